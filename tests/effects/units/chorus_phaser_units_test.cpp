// Chorus/flanger, EP chorus, the two phasers and the Marquin chorus, phase and ensemble: depth laws,
// delay positions, speed tables, stereo relations and resets.
#include "tests/effects/units/ModFxTestSignals.h"

#include "effects/framework/FxMemoryAllocator.h"
#include "effects/units/OrvaneFxChorusFlanger.h"
#include "effects/units/OrvaneFxEPChorus.h"
#include "effects/units/OrvaneFxEPOrangePhaser.h"
#include "effects/units/OrvaneFxEPSmallPhaser.h"
#include "effects/units/OrvaneFxQuentaEffects.h"
#include "effects/units/PhaserSpeedTable.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace vesk::bramel::effect;
using orvane::testsupport::modfx::Peak;
using orvane::testsupport::modfx::Render;
using orvane::testsupport::modfx::Stereo;

// Checks the chorus and phaser units in two ways: static laws and tables are compared with known
// numbers, and short renders are searched for echoes, level changes, channel differences or exact
// silence. MakeCurrent prepares a unit for most renders: it resets, sets parameters 2 and 3 and
// then has the values applied at once, since a glide from older values would blur what is
// measured. Tests that need another start state call Reset or HandleEvent themselves. Units that
// take an FxMemoryAllocator need the pool declared before them, so that it outlives them.
void MakeCurrent(OrvaneEffect& unit, int edit1, int edit2) {
    unit.Reset();
    unit.SetParameter(2, edit1);
    unit.SetParameter(3, edit2);
    unit.UpdateTimeConstants(true);
}

// Both channels get the same samples, so a difference between them in the output comes from the
// unit. The fixed seed repeats the same noise on each run.
Stereo Noise(std::size_t frames, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    Stereo s = Stereo::Constant(frames, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        s.left[i] = s.right[i] = value(random);
    }
    return s;
}

// Index of the largest |sample| in [from, end).
std::size_t LoudestAt(const std::vector<float>& signal, std::size_t from) {
    // The strict comparison below keeps the earliest index when several samples are equally loud.
    std::size_t best = from;
    for (std::size_t i = from; i < signal.size(); ++i) {
        if (std::fabs(signal[i]) > std::fabs(signal[best])) {
            best = i;
        }
    }
    return best;
}

TEST(ChorusFlanger, DepthLaws) {
    EXPECT_FLOAT_EQ(OrvaneFxChorusFlanger::MixFor(0), 0.0f);
    // The mix is already full at 32, where feedback is still 0; towards 127 feedback climbs to
    // about 0.99, which stays below 1 so that the loop can decay.
    EXPECT_FLOAT_EQ(OrvaneFxChorusFlanger::MixFor(32), 1.0f);
    EXPECT_FLOAT_EQ(OrvaneFxChorusFlanger::FeedbackFor(32), 0.0f);
    EXPECT_FLOAT_EQ(OrvaneFxChorusFlanger::FeedbackFor(127), 32440.0f / 32767.0f);
    // 33554432 is 2^25, so the 32-bit phase wraps every 128 samples, about 344.5 Hz.
    EXPECT_EQ(OrvaneFxChorusFlanger::sm_speedTable[127], 33554432);
    // Table entries are phase steps per sample; times 44100 / 2^32 they become Hz.
    EXPECT_NEAR(OrvaneFxChorusFlanger::sm_speedTable[64] * 44100.0 / 4294967296.0, 5.03, 0.01);
    OrvaneFxChorusFlanger unit;
    EXPECT_EQ(unit.SetParameter(2, 200), 72);
    EXPECT_EQ(unit.SetParameter(4, 9), 0);
}

TEST(ChorusFlanger, DepthZeroPassesTheInputUnchanged) {
    OrvaneFxChorusFlanger unit;
    MakeCurrent(unit, 100, 0);
    Stereo s = Noise(4096, 1);
    const Stereo in = s;
    Render(unit, s, 100);
    for (std::size_t i = 0; i < s.left.size(); ++i) {
        // Compared exactly, not within a tolerance: at mix 0 not even a rounding error may reach
        // the output.
        ASSERT_EQ(s.left[i], in.left[i]) << i;
    }
}

TEST(ChorusFlanger, FullDepthStaysWithinTenAndResetSilencesTheLines) {
    OrvaneFxChorusFlanger unit;
    MakeCurrent(unit, 64, 127);
    // Amplitude 4 is far above normal level, so that the feedback path is driven hard before the
    // bound is checked.
    Stereo loud = Stereo::Sine(22050, 150.0, 4.0f);
    Render(unit, loud);
    EXPECT_LE(Peak(loud.left, 0), 10.0);
    // Event 2 must act as a reset. The output that follows has to be exactly zero, which a
    // leftover sample in a delay line would spoil.
    unit.HandleEvent(2);
    Stereo silence = Stereo::Constant(1024, 0.0f);
    Render(unit, silence);
    EXPECT_EQ(Peak(silence.left, 0), 0.0);
}

TEST(EPChorus, SpeedIndexAndRateTable) {
    EXPECT_EQ(OrvaneFxEPChorus::SpeedIndexFor(127), 205);
    EXPECT_EQ(OrvaneFxEPChorus::SpeedIndexFor(0), 0);
    EXPECT_EQ(OrvaneFxEPChorus::sm_rateTable[93], 190887);
    EXPECT_NEAR(OrvaneFxEPChorus::sm_rateTable[205] * 44100.0 / 4294967296.0, 10.0, 1e-4);
    FxMemoryAllocator pool;
    OrvaneFxEPChorus unit(pool);
    // Constructing the unit is enough to size the pool's blocks to its reservation.
    EXPECT_EQ(pool.BlockSize(), OrvaneFxEPChorus::kReservedBytes);
    // The return value is the table index, not the edit: 127 maps to the last index, 205.
    EXPECT_EQ(unit.SetParameter(2, 127), 205);
    // 130 is cut to its low seven bits, 2.
    EXPECT_EQ(unit.SetParameter(3, 130), 2);
    EXPECT_EQ(unit.SetParameter(6, 77), 77);
    EXPECT_NEAR(unit.WetGain(), 0.7519685f, 1e-6);
    EXPECT_NEAR(unit.DryGain(), 1.488189f, 1e-6);
}

TEST(EPChorus, DepthZeroHoldsTheDelaysAt242And266Samples) {
    FxMemoryAllocator pool;
    OrvaneFxEPChorus unit(pool);
    MakeCurrent(unit, 64, 0);
    Stereo s = Stereo::Constant(1024, 0.0f);
    // With the impulse at frame 0, the index of its echo is the delay in samples.
    s.left[0] = s.right[0] = 1.0f;
    Render(unit, s);
    // The echo of the impulse, low-passed and DC-blocked, peaks a few samples after each delay.
    EXPECT_NEAR(static_cast<double>(LoudestAt(s.left, 1)), 243.0, 3.0);
    // The search starts at 1 to pass over the dry impulse. The two channels peak 24 samples apart,
    // as 266 - 242 requires.
    EXPECT_NEAR(static_cast<double>(LoudestAt(s.right, 1)), 267.0, 3.0);
}

TEST(EPChorus, EachResetTakesTheNextPoolBlockAndSilenceDrains) {
    FxMemoryAllocator pool;
    OrvaneFxEPChorus unit(pool);
    unit.Reset();
    EXPECT_EQ(pool.NextBlock(), 1u);
    unit.Reset();
    // Back to 0 after two resets: the pool hands out its two blocks in turn.
    EXPECT_EQ(pool.NextBlock(), 0u);
    MakeCurrent(unit, 90, 90);
    Stereo loud = Noise(8192, 3);
    Render(unit, loud);
    Stereo silence = Stereo::Constant(44100, 0.0f);
    Render(unit, silence);
    // The last 4100 samples must be exactly zero, so the tail has to end rather than shrink to
    // ever smaller values.
    EXPECT_EQ(Peak(silence.left, 40000), 0.0);
}

TEST(EPChorus, ProcessBeforeTheFirstResetLeavesTheBlockUntouched) {
    FxMemoryAllocator pool;
    OrvaneFxEPChorus unit(pool);
    Stereo s = Stereo::Sine(256, 440.0);
    const Stereo in = s;
    Render(unit, s);
    EXPECT_EQ(s.left, in.left);
}

struct SpeedCase {
    int edit;
    int index;
    double hz;
};

class PhaserSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(PhaserSpeed, EditSpreadOverTheTable) {
    const SpeedCase c = GetParam();
    // The edit is scaled by 205 / 127 and rounded: 14 gives 22.6, so index 23, and 28 gives 45.2,
    // so index 45.
    EXPECT_EQ(PhaserSpeedTable::IndexForEdit(c.edit), c.index);
    EXPECT_NEAR(OrvaneFxEPSmallPhaser::speedTable_[static_cast<std::size_t>(c.index)] * 44100.0 /
                    4294967296.0,
                c.hz, 1e-4);
    OrvaneFxEPOrangePhaser orange;
    orange.SetParameter(2, c.edit);
    // The orange phaser must reach the same index from the same edit as the shared table.
    EXPECT_EQ(orange.speedIndex(), c.index);
}

INSTANTIATE_TEST_SUITE_P(Edits, PhaserSpeed,
                         ::testing::Values(SpeedCase{0, 0, 0.10}, SpeedCase{14, 23, 0.56},
                                           SpeedCase{28, 45, 1.00}, SpeedCase{127, 205, 10.0}));

TEST(SmallPhaser, ColourZeroAndDefaults) {
    OrvaneFxEPSmallPhaser unit;
    // Index 23 is the one that edit 14 selects, about 0.56 Hz.
    EXPECT_EQ(unit.Internal(OrvaneFxEPSmallPhaser::kSpeed), 23);
    EXPECT_EQ(unit.Internal(OrvaneFxEPSmallPhaser::kColor), 127);
    EXPECT_FLOAT_EQ(unit.Target(OrvaneFxEPSmallPhaser::kColorAmount), 2.0f);
    EXPECT_EQ(unit.SetParameter(3, 0), 0);
    EXPECT_FLOAT_EQ(unit.Target(OrvaneFxEPSmallPhaser::kFeedbackB), 0.0f);
    EXPECT_FLOAT_EQ(unit.Target(OrvaneFxEPSmallPhaser::kFeedbackA), 0.11845165f);
    EXPECT_FLOAT_EQ(unit.Target(OrvaneFxEPSmallPhaser::kStage4Gain), 0.70791626f);
    EXPECT_FLOAT_EQ(unit.Target(OrvaneFxEPSmallPhaser::kColorAmount), 0.0f);
    // An internal index outside the unit's parameters is refused with 0.
    EXPECT_EQ(unit.SetParameterInternal(6, 3), 0);
    EXPECT_EQ(unit.SetParameterInternal(OrvaneFxEPSmallPhaser::kDryWet, 205), 3); // 205 modulo 101
    EXPECT_EQ(unit.SetParameter(7, 55), 55);
}

TEST(OrangePhaser, ColourLaw) {
    // The three calls differ just in the third argument, the colour, so a change in feedback comes
    // from it alone.
    const auto zero = OrvaneFxEPOrangePhaser::TargetsFor(45, 127, 0, 100);
    EXPECT_NEAR(zero[OrvaneFxEPOrangePhaser::kFeedback], 0.0f, 1e-4f);
    const auto top = OrvaneFxEPOrangePhaser::TargetsFor(45, 127, 127, 100);
    EXPECT_NEAR(top[OrvaneFxEPOrangePhaser::kFeedback], 0.698f, 1e-3f);
    const auto defaults = OrvaneFxEPOrangePhaser::TargetsFor(45, 127, 33, 100);
    EXPECT_NEAR(defaults[OrvaneFxEPOrangePhaser::kFeedback], 0.2261067f, 1e-5f);
    EXPECT_NEAR(defaults[OrvaneFxEPOrangePhaser::kManualShare], 0.44444445f, 1e-6f);
    OrvaneFxEPOrangePhaser unit;
    // 97391 * 44100 / 2^32 is 1.00 Hz, the speed at index 45.
    EXPECT_EQ(unit.increment(), 97391);
    EXPECT_EQ(unit.SetParameter(3, 130), 2);
}

TEST(Phasers, DryWetZeroPassesTheInput) {
    OrvaneFxEPSmallPhaser unit;
    // Set before Reset so that the render starts fully dry; a glide from another mix would break
    // the exact comparison below.
    unit.SetParameterInternal(OrvaneFxEPSmallPhaser::kDryWet, 0);
    unit.Reset();
    Stereo s = Noise(2048, 5);
    const Stereo in = s;
    Render(unit, s);
    EXPECT_EQ(s.left, in.left);
}

TEST(Phasers, NotchesMoveWithTheSweep) {
    // A phaser's output spectrum changes over its cycle: the level of a steady tone is not constant.
    for (int type = 0; type < 2; ++type) {
        std::unique_ptr<OrvaneEffect> unit;
        if (type == 0) {
            unit = std::make_unique<OrvaneFxEPSmallPhaser>();
        } else {
            unit = std::make_unique<OrvaneFxEPOrangePhaser>();
        }
        // Edit 127 is 10 Hz, so a sweep takes 4410 samples and the render holds ten of them.
        MakeCurrent(*unit, 127, 64);
        Stereo s = Stereo::Sine(44100, 800.0, 0.5f);
        Render(*unit, s);
        double quietest = 1e9, loudest = 0.0;
        // Each window of 441 samples is a tenth of a sweep and eight periods of the 800 Hz tone,
        // so its peak is a fair reading of the level at that point. The first sweep is skipped.
        for (std::size_t at = 4410; at + 441 <= s.left.size(); at += 441) {
            const double peak = Peak(std::vector<float>(s.left.begin() + at, s.left.begin() + at + 441), 0);
            quietest = std::min(quietest, peak);
            loudest = std::max(loudest, peak);
        }
        EXPECT_GT(loudest, 1.5 * quietest) << type;
    }
}

TEST(Marquin, SpeedRangeAndValueMask) {
    OrvaneFxQuentaEffects phase(OrvaneFxQuentaEffects::kPhase);
    // RateFor returns cycles per sample, so the factor 44100 turns it into Hz: 0.125 at the
    // bottom, 7 at the top and a straight line between.
    EXPECT_FLOAT_EQ(phase.RateFor(0.0f) * 44100.0f, 0.125f);
    EXPECT_NEAR(phase.RateFor(1.0f) * 44100.0f, 7.0f, 1e-5f);
    EXPECT_NEAR(phase.RateFor(0.5f) * 44100.0f, 0.125f + 6.875f * 0.5f, 1e-5f);
    EXPECT_EQ(phase.SetParameter(2, 200), 72);
    EXPECT_EQ(phase.SetParameter(5, 10), 0);
}

TEST(Marquin, SpreadZeroIsMonoAndTheEnsembleMatchesItsChannels) {
    for (int kind : {1, 2, 3}) {
        OrvaneFxQuentaEffects unit(kind);
        // Ensemble: Edit1 is the spread; chorus and phase: Edit2 is.
        if (kind == 3) {
            MakeCurrent(unit, 0, 100);
        } else {
            MakeCurrent(unit, 100, 0);
        }
        Stereo s = Noise(22050, 9);
        Render(unit, s);
        // The right triangle is the left one shifted by 0.5 - 0.5 * spread = 0 (up to float rounding).
        for (std::size_t i = 0; i < s.left.size(); ++i) {
            ASSERT_NEAR(s.left[i], s.right[i], 1e-3f) << "kind " << kind << " at " << i;
        }
    }
}

TEST(Marquin, FullSpreadSeparatesTheChannels) {
    OrvaneFxQuentaEffects unit(OrvaneFxQuentaEffects::kChorus);
    MakeCurrent(unit, 100, 127);
    Stereo s = Noise(22050, 9);
    Render(unit, s);
    double difference = 0.0;
    // The first quarter second is left out, to give the spread time to settle.
    for (std::size_t i = 11025; i < s.left.size(); ++i) {
        difference = std::max(difference, static_cast<double>(std::fabs(s.left[i] - s.right[i])));
    }
    EXPECT_GT(difference, 0.05);
    // The spread accumulator settles at 1 + p1^2 = 2.
    EXPECT_NEAR(unit.spreadAccumulator(), 2.0f, 1e-3f);
}

TEST(Marquin, ResetByEitherCodeRestoresTheStartState) {
    OrvaneFxQuentaEffects unit(OrvaneFxQuentaEffects::kEnsemble);
    MakeCurrent(unit, 64, 64);
    Stereo loud = Noise(4096, 2);
    Render(unit, loud);
    unit.HandleEvent(2);
    // 0.0016 s at 44100 Hz is 70.56 samples, the value the depth accumulator starts from.
    EXPECT_NEAR(unit.depthAccumulator(), 0.0016f * 44100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(unit.spreadAccumulator(), 1.0f);
    Stereo silence = Stereo::Constant(512, 0.0f);
    Render(unit, silence);
    // Noise was in the lines before the event, so exact silence shows that they were emptied.
    EXPECT_EQ(Peak(silence.left, 0), 0.0);
}

TEST(Marquin, PhaseAddsTheDryInputAndTheTap) {
    // With silence in the line, the first samples of the phase are 0.75 times the input.
    OrvaneFxQuentaEffects unit(OrvaneFxQuentaEffects::kPhase);
    MakeCurrent(unit, 0, 0);
    Stereo s = Stereo::Constant(30, 0.0f);
    s.left[0] = s.right[0] = 1.0f;
    Render(unit, s);
    EXPECT_FLOAT_EQ(s.left[0], 0.75f);
}

} // namespace
