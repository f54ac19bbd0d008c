// Tremolo, auto pan and ring modulator: cycle lengths, depth, stereo phase, tempo sync and the carrier.
#include "tests/effects/units/ModFxTestSignals.h"

#include "effects/framework/EffectAdapter.h"
#include "effects/units/Q40700Autopan.h"
#include "effects/units/Q40700Tremolo.h"
#include "effects/units/Ringmod.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace vesk::bramel::effect;
using orvane::testsupport::modfx::MeanCycle;
using orvane::testsupport::modfx::Peak;
using orvane::testsupport::modfx::Render;
using orvane::testsupport::modfx::Stereo;

// A unit made current as a slot does it: reset, edit values, time constants applied at once.
template <class Block> std::unique_ptr<EffectAdapter<Block>> Current(int edit1, int edit2) {
    // The unit is held through its adapter, whose parameters 2 and 3 carry the two edits.
    auto unit = std::make_unique<EffectAdapter<Block>>();
    unit->Reset();
    unit->SetParameter(2, edit1);
    unit->SetParameter(3, edit2);
    unit->UpdateTimeConstants(true);
    return unit;
}

TEST(Tremolo, ConstructionValues) {
    Q40700Tremolo tremolo;
    EXPECT_FLOAT_EQ(tremolo.modulator().SteadyShareTarget(), 0.50395215f);
    EXPECT_NEAR(tremolo.modulator().ShapeCoefficient(), 0.06750694f, 1e-7);
    EXPECT_EQ(tremolo.modulator().PhaseOffset(), 0);
    // An index that is not one of the unit's edits is answered with 0.
    EXPECT_EQ(tremolo.setParameter(7, 5), 0);
    EXPECT_EQ(Q40700Tremolo::getTimeValueExpression(96), "96");
}

struct RateCase {
    int value;
    double cycleSamples;
};

class TremoloRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(TremoloRate, CycleOfTheTriangle) {
    const RateCase c = GetParam();
    // The increment is added to a 32-bit phase once per sample, so 2^32 / increment is the cycle
    // in samples. At 44100 Hz the expected 2205 samples are 20 Hz.
    EXPECT_NEAR(4294967296.0 / Q40700Tremolo::IncrementForRate(c.value), c.cycleSamples, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Values, TremoloRate,
                         ::testing::Values(RateCase{0, 50592}, RateCase{72, 11280}, RateCase{127, 2205}));

TEST(Tremolo, Rate127RepeatsEvery2205Samples) {
    auto unit = Current<Q40700Tremolo>(127, 127);
    // A constant input of 1 makes the output equal to the gain, so the modulator can be measured
    // directly.
    Stereo s = Stereo::Constant(44100, 1.0f);
    Render(*unit, s);
    // Skipping 4410 samples leaves out the first two cycles, where values may still be gliding.
    EXPECT_NEAR(MeanCycle(s.left, 4410), 2205.0, 2.0);
    // Depth 127: the gain is the modulator itself, 0 .. 2.
    EXPECT_GT(Peak(s.left, 4410), 1.8);
}

TEST(Tremolo, DepthZeroPassesTheSignalUnchanged) {
    auto unit = Current<Q40700Tremolo>(100, 0);
    unit->Reset(); // the steady share jumps to its target 1
    Stereo s = Stereo::Sine(4096, 440.0);
    const Stereo in = s;
    unit->UpdateTimeConstants(false);
    // Blocks of 333 split 4096 frames into twelve full blocks and one of 100, so uneven block
    // edges must not disturb the signal either.
    Render(*unit, s, 333);
    for (std::size_t i = 0; i < s.left.size(); ++i) {
        ASSERT_FLOAT_EQ(s.left[i], in.left[i]) << i;
        ASSERT_FLOAT_EQ(s.right[i], in.right[i]) << i;
    }
}

TEST(Tremolo, InternalResetMessageRestartsAtTheTop) {
    auto unit = Current<Q40700Tremolo>(127, 127);
    // 700 samples are about a third of the 2205-sample cycle, so the modulator is well away from
    // its start when the restart comes.
    Stereo first = Stereo::Constant(700, 1.0f);
    Render(*unit, first);
    unit->Reset();
    Stereo fresh = Stereo::Constant(300, 1.0f);
    Render(*unit, fresh);
    // The same restart through the timed message F4 03 at sample 0 of a block.
    auto other = Current<Q40700Tremolo>(127, 127);
    Stereo again = Stereo::Constant(700, 1.0f);
    Render(*other, again);
    std::vector<vesk::morv::MidiMessage> messages{vesk::morv::MidiMessage(0xF4, 0x03, 0, 0)};
    other->SetMidiMessages(messages);
    // 300 frames fit into one block of Render, so the message and the whole comparison fall in the
    // same Process call.
    Stereo viaMessage = Stereo::Constant(300, 1.0f);
    Render(*other, viaMessage);
    for (std::size_t i = 0; i < fresh.left.size(); ++i) {
        ASSERT_FLOAT_EQ(viaMessage.left[i], fresh.left[i]) << i;
    }
}

TEST(AutoPan, ConstructionIsAQuarterTripletAt120Bpm) {
    Q40700Autopan pan;
    // A quarter at 120 bpm lasts 22050 samples; two thirds of that is 14700, the length of the
    // triplet.
    EXPECT_EQ(pan.modulator().Increment(), static_cast<std::int32_t>(4294967296.0f / 14700.0f));
    // 32767 * 65536 is just under 2^31, half of the 32-bit cycle, and still fits a signed 32-bit
    // integer.
    EXPECT_EQ(pan.modulator().PhaseOffset(), 32767 * 65536);
    EXPECT_EQ(Q40700Autopan::baseNoteTbl_[8], 13);
    EXPECT_EQ(Q40700Autopan::baseNoteTbl_[45], 8);
    // Values 55 and 56 lie on either side of a table step, which pins the boundary itself.
    EXPECT_EQ(Q40700Autopan::baseNoteTbl_[55], 8);
    EXPECT_EQ(Q40700Autopan::baseNoteTbl_[56], 7);
    EXPECT_EQ(Q40700Autopan::baseNoteTbl_[127], 0);
}

// Tempo is in tenths of a bpm: 1200 means 120 bpm.
struct ModulatorTempoCase {
    int tenthsBpm;
    int value;
    double cycleSamples;
};

class AutoPanTempo : public ::testing::TestWithParam<ModulatorTempoCase> {};

TEST_P(AutoPanTempo, CycleFollowsTheTempo) {
    const ModulatorTempoCase c = GetParam();
    // CycleSamples takes whole bpm, whereas SetTempo below takes tenths, hence the factor 0.1.
    EXPECT_FLOAT_EQ(Q40700Autopan::CycleSamples(c.value, static_cast<float>(c.tenthsBpm) * 0.1f),
                    static_cast<float>(c.cycleSamples));
    auto unit = Current<Q40700Autopan>(c.value, 127);
    unit->SetTempo(c.tenthsBpm);
    // Four cycles are rendered and the first is skipped in the measurement, which leaves enough
    // upward crossings for a mean.
    const auto frames = static_cast<std::size_t>(c.cycleSamples * 4);
    Stereo s = Stereo::Constant(frames, 1.0f);
    Render(*unit, s);
    // The increment is truncated to an integer: long cycles come out a few samples longer.
    EXPECT_NEAR(MeanCycle(s.left, static_cast<std::size_t>(c.cycleSamples)), c.cycleSamples,
                2.0 + c.cycleSamples * 1e-4);
}

// Value 50 is a quarter note: 44100 * 60 / 120 = 22050 samples, or 26460 at 100 bpm. Value 0 lasts
// four quarters. Value 127 is a sixteenth of a quarter, 1378.125, expected as the whole number
// 1378.
INSTANTIATE_TEST_SUITE_P(Tempos, AutoPanTempo,
                         ::testing::Values(ModulatorTempoCase{1200, 50, 22050},
                                           ModulatorTempoCase{1000, 50, 26460},
                                           ModulatorTempoCase{1200, 127, 1378},
                                           ModulatorTempoCase{1200, 0, 88200}));

TEST(AutoPan, ChannelsAreHalfACycleApart) {
    auto unit = Current<Q40700Autopan>(100, 127);
    Stereo s = Stereo::Constant(44100, 1.0f);
    Render(*unit, s);
    // The search starts in the second half of the render, after any glide at the start.
    std::size_t loudest = 22050;
    for (std::size_t i = 22050; i < s.left.size(); ++i) {
        if (s.left[i] > s.left[loudest]) {
            loudest = i;
        }
    }
    EXPECT_GT(s.left[loudest], 1.9f);
    // Half a cycle apart, one channel is near gain 0 when the other is near its top of 2.
    EXPECT_LT(s.right[loudest], 0.1f);
}

TEST(AutoPan, ExtremeTempoKeepsTheIncrementInRange) {
    // An enormous tempo must stop at the largest signed value instead of wrapping to a negative
    // increment, and tempo 0 must give a standstill.
    EXPECT_EQ(Q40700Autopan::IncrementFor(127, 1e9f), INT32_MAX);
    EXPECT_EQ(Q40700Autopan::IncrementFor(0, 0.0f), 0);
}

TEST(RingMod, FrequencyZeroDoublesTheInputWhateverTheBalance) {
    for (int balance : {0, 64, 127}) {
        auto unit = Current<Ringmod>(0, balance);
        Stereo s = Stereo::Sine(1024, 300.0);
        const Stereo in = s;
        // At frequency 0 the carrier does not move, so the output is a fixed multiple of the input
        // and the balance has nothing to blend.
        Render(*unit, s);
        for (std::size_t i = 0; i < s.left.size(); ++i) {
            ASSERT_NEAR(s.left[i], 2.0f * in.left[i], 1e-5f) << "balance " << balance << " at " << i;
        }
    }
}

TEST(RingMod, CarrierFrequencyAndLowSevenBits) {
    // The three points lie on a straight line of about 32.55 Hz per step: 32.6 + 63 * 32.55 is
    // roughly 2083.
    EXPECT_NEAR(Ringmod::CarrierHz(1), 32.6, 0.1);
    EXPECT_NEAR(Ringmod::CarrierHz(64), 2083.0, 1.0);
    EXPECT_NEAR(Ringmod::CarrierHz(127), 4134.0, 1.0);
    Ringmod ring;
    // Only the low seven bits count: 200 - 128 = 72.
    EXPECT_EQ(ring.setParameter(0, 200), 72);
    EXPECT_EQ(ring.value(0), 72);
    EXPECT_EQ(ring.setParameter(2, 5), 0);
    EffectAdapter<Ringmod> unit;
    // Unlike the bare unit, which answers 0 for an unknown index, the adapter hands back the value
    // for parameter 4.
    EXPECT_EQ(unit.SetParameter(4, 99), 99);

    // Balance 127 on a constant input: the output is about twice the carrier, at the carrier frequency.
    auto current = Current<Ringmod>(64, 127);
    Stereo s = Stereo::Constant(44100, 0.5f);
    Render(*current, s);
    // A cycle is about 21 samples, too coarse to time singly; the mean over some 2000 cycles
    // brings the error under 5 Hz.
    EXPECT_NEAR(44100.0 / MeanCycle(s.left, 1000), Ringmod::CarrierHz(64), 5.0);
}

TEST(RingMod, FirstStagedValuesGlideWithoutTheTimeConstantFlag) {
    EffectAdapter<Ringmod> unit;
    unit.Reset();
    // With no UpdateTimeConstants(true) before the render, the first sample shows where the glide
    // begins.
    Stereo s = Stereo::Constant(64, 1.0f);
    Render(unit, s);
    // Targets are taken at the first sample; the balance glides up from 0 (gain 2 at first).
    EXPECT_NEAR(s.left[0], 2.0f, 0.02f);
}

} // namespace
