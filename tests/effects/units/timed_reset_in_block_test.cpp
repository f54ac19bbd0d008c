// Units that run their blocks in runs between hand-over points: a timed reset in the middle of a block
// acts on its own sample, exactly as a block cut at that sample followed by a reset does.
#include "tests/effects/units/ModFxTestSignals.h"

#include "core/midi/MidiMessage.h"
#include "effects/framework/EffectConstants.h"
#include "effects/units/OrvaneFxQuentaEffects.h"
#include "effects/units/SansAmpDistortion.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vesk::bramel::effect;
using orvane::testsupport::modfx::Render;
using orvane::testsupport::modfx::Stereo;

struct ResetUnitCase {
    const char* name;
    std::function<std::unique_ptr<OrvaneEffect>()> make;
};

std::unique_ptr<OrvaneEffect> Marquin(int kind) {
    auto unit = std::make_unique<OrvaneFxQuentaEffects>(kind);
    unit->Reset();
    unit->SetParameter(2, 100);
    unit->SetParameter(3, 70);
    return unit;
}

std::unique_ptr<OrvaneEffect> Driver() {
    auto unit = std::make_unique<SansAmpDistortion>();
    unit->SetParameter(SansAmpDistortion::kDrive, 90);
    unit->SetParameter(SansAmpDistortion::kTone, 30);
    unit->Reset();
    return unit;
}

Stereo ResetNoise(std::size_t frames, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.4f, 0.4f);
    Stereo s = Stereo::Constant(frames, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        s.left[i] = value(random);
        s.right[i] = value(random);
    }
    return s;
}

class TimedResetInBlock : public testing::TestWithParam<ResetUnitCase> {};

TEST_P(TimedResetInBlock, ActsOnItsOwnSample) {
    const std::vector<unsigned> resets = {0, 300, 301, 777, 1999};
    constexpr unsigned kFrames = 2000;
    auto timed = GetParam().make();
    auto cut = GetParam().make();
    // Both run long enough for their glides to settle, so where a block starts no longer matters.
    for (auto* unit : {timed.get(), cut.get()}) {
        Stereo warm = ResetNoise(5 * 44100, 3);
        Render(*unit, warm);
    }
    const Stereo input = ResetNoise(kFrames, 4);

    Stereo a = input;
    std::vector<vesk::morv::MidiMessage> messages;
    for (unsigned at : resets) {
        messages.emplace_back(kInternalMessageStatus, kInternalResetKind, 0, at);
    }
    timed->SetMidiMessages(messages);
    float* whole[2] = {a.left.data(), a.right.data()};
    timed->Process(whole, kFrames);
    EXPECT_TRUE(timed->MidiMessages().empty());

    Stereo b = input;
    unsigned from = 0;
    for (std::size_t k = 0; k <= resets.size(); ++k) {
        const unsigned to = k < resets.size() ? resets[k] : kFrames;
        if (to > from) {
            float* piece[2] = {b.left.data() + from, b.right.data() + from};
            cut->Process(piece, to - from);
        }
        if (k < resets.size()) {
            cut->HandleEvent(kEventReset);
        }
        from = to;
    }
    for (unsigned i = 0; i < kFrames; ++i) {
        ASSERT_EQ(a.left[i], b.left[i]) << "left at " << i;
        ASSERT_EQ(a.right[i], b.right[i]) << "right at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Units, TimedResetInBlock,
                         testing::Values(ResetUnitCase{"MarquinChorus", [] { return Marquin(1); }},
                                         ResetUnitCase{"MarquinPhase", [] { return Marquin(2); }},
                                         ResetUnitCase{"MarquinEnsemble", [] { return Marquin(3); }},
                                         ResetUnitCase{"DIDriver", Driver}),
                         [](const testing::TestParamInfo<ResetUnitCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
