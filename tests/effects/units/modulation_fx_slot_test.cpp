// The modulation, filter and drive units inside a multi-effect slot: every type is built where the
// modulation mask is set, renders finite sound after a type change, and the auto pan follows tempo
// changes sent through the slot.
#include "tests/effects/units/ModFxTestSignals.h"

#include "effects/framework/EffectAdapter.h"
#include "effects/framework/MultiEffectMask.h"
#include "effects/framework/OrvaneMultiEffect.h"
#include "effects/units/Q40700Autopan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace vesk::bramel::effect;
using orvane::testsupport::modfx::MeanCycle;
using orvane::testsupport::modfx::Stereo;

// Each number serves both as the value of parameter 0 that selects the type and as the index
// passed to Unit().
constexpr int kOwnTypes[] = {5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};

// Processes the signal in place, so the caller's input is overwritten. The last block is shortened
// to what remains: 88200 frames in blocks of 256 give 344 full blocks and one of 136. A block of 0
// would never end the loop.
void Render(OrvaneMultiEffect& slot, Stereo& s, unsigned block = 256) {
    for (std::size_t at = 0; at < s.left.size(); at += block) {
        const auto n = static_cast<unsigned>(std::min<std::size_t>(block, s.left.size() - at));
        float* channels[2] = {s.left.data() + at, s.right.data() + at};
        slot.ProcessReplacing(channels, n);
    }
}

void SetSlot(OrvaneMultiEffect& slot, int index, int value) {
    slot.getParameterIF()->setParameter(index, value);
}

class ModulationTypeInSlot : public ::testing::TestWithParam<int> {};

TEST_P(ModulationTypeInSlot, BuiltForTheModulationMasksAndSounding) {
    const int type = GetParam();
    // A fresh slot for each mask keeps the first run's state out of the second.
    for (MultiEffectMask mask : {kModFxSlotMask, kInsertSlotMask}) {
        OrvaneMultiEffect slot(mask);
        EXPECT_FALSE(slot.IsBypassUnit(type)) << type;
        slot.Reset();
        SetSlot(slot, 0, type);
        SetSlot(slot, 2, 90);
        SetSlot(slot, 3, 90);
        Stereo s = Stereo::Sine(8192, 330.0, 0.5f);
        Render(slot, s);
        // Checked only after 32 blocks of 256 frames, which gives the type change time to
        // complete.
        EXPECT_EQ(slot.CurrentUnit(), slot.Unit(type));
        double energy = 0.0;
        for (std::size_t i = 0; i < s.left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(s.left[i]) && std::isfinite(s.right[i])) << type << " at " << i;
            energy +=
                static_cast<double>(s.left[i]) * s.left[i] + static_cast<double>(s.right[i]) * s.right[i];
        }
        // A sine of peak 0.5 on both sides sums to about 8192 * 2 * 0.125 = 2048, so this low
        // bound rejects only near silence and leaves room for units that cut the level.
        EXPECT_GT(energy, 1.0) << type;
    }
    OrvaneMultiEffect ambience(kAmbiFxSlotMask);
    EXPECT_TRUE(ambience.IsBypassUnit(type));
}

INSTANTIATE_TEST_SUITE_P(Types, ModulationTypeInSlot, ::testing::ValuesIn(kOwnTypes));

TEST(AutoPanInSlot, FollowsTempoChangesSentThroughTheSlot) {
    constexpr int kAutoPan = 26;
    OrvaneMultiEffect slot(kModFxSlotMask);
    slot.Reset();
    SetSlot(slot, 0, kAutoPan);
    SetSlot(slot, 2, 50);  // a quarter note per cycle
    SetSlot(slot, 3, 127); // full depth
    // Tempo is in tenths of a beat per minute: 1200 is 120 BPM, so a quarter note lasts 0.5 s, or
    // 22050 frames at 44.1 kHz.
    slot.SetTempo(1200);
    // With a constant input, the pan's gain is all that moves the output, so the measured cycle is
    // the pan's own.
    Stereo at120 = Stereo::Constant(22050 * 4, 1.0f);
    Render(slot, at120);
    EXPECT_NEAR(MeanCycle(at120.left, 22050), 22050.0, 3.0);

    // The slot is not reset, so the running pan has to change speed: 100 BPM gives 0.6 s, or 26460
    // frames.
    slot.SetTempo(1000);
    Stereo at100 = Stereo::Constant(26460 * 4, 1.0f);
    Render(slot, at100);
    EXPECT_NEAR(MeanCycle(at100.left, 26460), 26460.0, 3.0);
    // The cast is unchecked and holds only while type 26 is built as this adapter.
    auto* unit = static_cast<EffectAdapter<Q40700Autopan>*>(slot.Unit(kAutoPan));
    EXPECT_FLOAT_EQ(unit->block().tempo(), 100.0f);
}

TEST(AutoPanInSlot, TakesTheSlotTempoWhenItBecomesCurrent) {
    constexpr int kAutoPan = 26;
    OrvaneMultiEffect slot(kModFxSlotMask);
    slot.Reset();
    // Sent before the type is selected, so the auto pan has to pick the tempo up when it becomes
    // current, within the single 64-frame block below.
    slot.SetTempo(900);
    SetSlot(slot, 0, kAutoPan);
    Stereo s = Stereo::Constant(64, 1.0f);
    Render(slot, s);
    auto* unit = static_cast<EffectAdapter<Q40700Autopan>*>(slot.Unit(kAutoPan));
    EXPECT_FLOAT_EQ(unit->block().tempo(), 90.0f);
}

} // namespace
