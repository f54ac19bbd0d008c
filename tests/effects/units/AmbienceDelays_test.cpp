// The stereo delays, the tempo-synchronised delay and the tape echo: the shared stress harness, echo
// positions of an impulse, the feedback and level laws, glides, and the "Ambi Fx" slot that hosts them.
#include "effects/framework/OrvaneMultiEffect.h"
#include "effects/units/OrvaneFxAmbrev.h"
#include "effects/units/OrvaneFxBpmSyncDelay.h"
#include "effects/units/OrvaneFxStereoModDelay.h"
#include "effects/units/OrvaneFxTapeEcho.h"
#include "tests/effects/units/PooledUnit.h"
#include "tests/support/EffectHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace vesk::bramel::effect;
using orvane::testsupport::EffectHarness;
using orvane::testsupport::EffectHarnessOptions;
using orvane::testsupport::MakePooled;
using orvane::testsupport::ProcessInBlocks;
using TapeEchoImpl::OrvaneFxTapeEcho;

// Renders impulses, steady signals and silence through the ambience units and checks where echoes
// land, how loud they are and how controls move to their targets. A typical test sets parameters,
// calls Immediate so that the targets hold from the first frame, renders in place and then
// searches the output with FirstAbove. Glide tests lower the time-constant flag again before the
// edit they measure. The law tests compare mapping functions and target values without rendering
// audio. The last tests drive a whole slot through its parameter interface.
struct DelayStereo {
    std::vector<float> left;
    std::vector<float> right;
};

// An impulse of 1 on the chosen channels at sample 0, then silence, processed in blocks of 512.
DelayStereo Impulse(OrvaneEffect& unit, std::size_t frames, bool left = true, bool right = true) {
    // `frames` must be at least 1, because sample 0 is written unconditionally.
    DelayStereo s{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    s.left[0] = left ? 1.0f : 0.0f;
    s.right[0] = right ? 1.0f : 0.0f;
    // The unit works in place, so these vectors now hold the output. Sample 0 may still carry the
    // dry impulse, which is why callers looking for an echo on an excited channel start at index
    // 1.
    ProcessInBlocks(unit, s.left, s.right, 512);
    return s;
}

// First index at or after `from` whose magnitude exceeds `threshold`, or the size when none.
std::size_t FirstAbove(const std::vector<float>& v, std::size_t from, float threshold = 1e-6f) {
    for (std::size_t i = from; i < v.size(); ++i) {
        // A NaN never compares greater than the threshold and is passed over, so a test that cares
        // about non-finite output has to check for it separately.
        if (std::fabs(v[i]) > threshold) {
            return i;
        }
    }
    return v.size();
}

// Builds the unit as the slot would and sets the time-constant flag so that targets apply at once.
template <class Unit> void Immediate(Unit& unit) {
    // The flag goes up before Reset and is still up on return. Parameters are set before this call
    // so that the unit starts on them; a test that wants a glide afterwards calls
    // UpdateTimeConstants(false) itself.
    unit.UpdateTimeConstants(true);
    unit.Reset();
}

// ---- Shared harness -------------------------------------------------------------------------------

struct HarnessCase {
    std::string name;
    std::function<std::unique_ptr<OrvaneEffect>()> make;
    unsigned settleFrames; // silence needed after loud input, with only the time changing
};

class DelayHarness : public ::testing::TestWithParam<HarnessCase> {};

TEST_P(DelayHarness, StaysBoundedUnderStress) {
    EffectHarnessOptions options;
    options.editIndexes = {2, 3, 4, 11};
    // The silence check is left out of the stress run, which edits several parameters. The next
    // test makes that check with just one parameter moving and a settling time suited to the unit.
    options.fallsSilent = false;
    EffectHarness(GetParam().make, options).RunAll();
}

TEST_P(DelayHarness, FallsSilentAtItsDefaultFeedback) {
    EffectHarnessOptions options;
    // Feedback has to stay at its default here, because the settling times in the table are chosen
    // for that decay; a higher feedback would ring for longer.
    options.editIndexes = {2};
    options.settleFrames = GetParam().settleFrames;
    options.blocks = 40;
    EXPECT_TRUE(EffectHarness(GetParam().make, options).FallsSilentAfterInput());
}

// Settling times are in frames at 44,100 per second: 4 * 44100 is 176,400 frames, and the tape
// echo gets three times that. The names become part of the test names, so they must be unique and
// purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    AmbienceDelays, DelayHarness,
    ::testing::Values(
        HarnessCase{"Delay", [] { return MakePooled<OrvaneFxStereoModDelay>(1); }, 4 * 44100},
        HarnessCase{"PingPongDelay", [] { return MakePooled<OrvaneFxStereoModDelay>(2); }, 4 * 44100},
        HarnessCase{"ModDelay", [] { return MakePooled<OrvaneFxStereoModDelay>(3); }, 4 * 44100},
        HarnessCase{"TempoDelay", [] { return MakePooled<OrvaneFxBpmSyncDelay>(); }, 3 * 44100},
        HarnessCase{"TapeEcho", [] { return MakePooled<OrvaneFxTapeEcho>(); }, 12 * 44100}),
    [](const auto& info) { return info.param.name; });

// ---- Stereo delays --------------------------------------------------------------------------------

struct EchoCase {
    int variant;
    // Both ends of these ranges are inclusive. An unmodulated variant uses the same number twice
    // and so demands an exact sample.
    std::size_t leftFrom, leftTo; // where the left echo's first sample may fall
    std::size_t rightFrom, rightTo;
};

class StereoDelayEcho : public ::testing::TestWithParam<EchoCase> {};

TEST_P(StereoDelayEcho, TimeAt127PlacesTheEchoes) {
    const EchoCase& c = GetParam();
    auto unit = MakePooled<OrvaneFxStereoModDelay>(c.variant);
    EXPECT_EQ(unit->SetParameter(OrvaneFxStereoModDelay::kTime, 127), 127);
    // The left target is 44,100 for each variant, even for the one whose left echo arrives at
    // 29,400. The left time scale is therefore not part of the target and shows up only in the
    // rendered echo.
    EXPECT_EQ(unit->TargetValue(OrvaneFxStereoModDelay::kLeftDelay), 44100.0f);
    EXPECT_EQ(unit->TargetValue(OrvaneFxStereoModDelay::kRightDelay), 44100.0f);
    Immediate(*unit);
    // The latest permitted first echo is at 44,541 + 171 = 44,712, so 46,000 frames leave room for
    // it and for the two samples read after it.
    const DelayStereo out = Impulse(*unit, 46000);
    const std::size_t left = FirstAbove(out.left, 1);
    const std::size_t right = FirstAbove(out.right, 1);
    EXPECT_GE(left, c.leftFrom);
    EXPECT_LE(left, c.leftTo);
    EXPECT_GE(right, c.rightFrom);
    EXPECT_LE(right, c.rightTo);
    // The echo is the input scaled by the input gain (0.2 at this length), the tap polarity and the wet
    // level (0.4 for the default feedback index 45).
    // (A fractional read point shares the impulse between neighbouring samples.)
    const float echo =
        std::fabs(out.right[right]) + std::fabs(out.right[right + 1]) + std::fabs(out.right[right + 2]);
    // The product is about 0.080, so the tolerance of 0.002 allows an error of some 2.5 %. Adding
    // three neighbouring magnitudes recovers the level however the fractional read divides the
    // impulse.
    EXPECT_NEAR(echo, 0.2f * 0.9998169f * 0.4f, 2e-3f);
}

// Variant 2 scales the left time by two thirds: 44,100 * 2 / 3 = 29,400. Variant 3 scales it by
// 1.01, giving 44,541; its modulation of 1.01 * 168 = 169.7 samples is rounded up to 171 for the
// upper bound.
INSTANTIATE_TEST_SUITE_P(Variants, StereoDelayEcho,
                         ::testing::Values(EchoCase{1, 44100, 44100, 44100, 44100},
                                           EchoCase{2, 29400, 29400, 44100, 44100},
                                           // 44,541 plus up to 1.01 x 168 samples of modulation; the right
                                           // side reads up to 168 samples earlier.
                                           EchoCase{3, 44541, 44541 + 171, 44100 - 169, 44100}));

TEST(StereoDelay, DepthSetsFeedbackAndWetLevel) {
    auto unit = MakePooled<OrvaneFxStereoModDelay>(1);
    unit->SetParameter(OrvaneFxStereoModDelay::kTime, 64);
    // The delay length is read back because the feedback gain depends on it as well as on "Depth".
    const double left = unit->TargetValue(OrvaneFxStereoModDelay::kLeftDelay);

    EXPECT_EQ(unit->SetParameter(OrvaneFxStereoModDelay::kDepth, 0), 0);
    EXPECT_EQ(unit->TargetValue(OrvaneFxStereoModDelay::kWet), 0.0f);
    EXPECT_EQ(unit->TargetValue(OrvaneFxStereoModDelay::kLeftFeedbackGain), 0.0f);
    EXPECT_EQ(unit->TargetValue(OrvaneFxStereoModDelay::kRightFeedbackGain), 0.0f);

    unit->SetParameter(OrvaneFxStereoModDelay::kDepth, 9);
    // The wet level grows by 1/80 per step: 9 / 80 = 0.1125 and 31 / 80 = 0.3875. It reaches 0.4
    // at 32, and the default index 45 gives 0.4 as well.
    EXPECT_FLOAT_EQ(unit->TargetValue(OrvaneFxStereoModDelay::kWet), 0.1125f);
    // An exponent of -5.617 per second of delay is a loss of 112.34 dB per second, so a longer
    // delay gets a smaller gain per pass and the decay over time keeps its rate.
    EXPECT_NEAR(unit->TargetValue(OrvaneFxStereoModDelay::kLeftFeedbackGain),
                0.9 * std::pow(10.0, -5.617 * left / 44100.0), 1e-4);

    // -12 dB per second at 127: one second of delay loses 12 dB.
    EXPECT_NEAR(OrvaneFxStereoModDelay::FeedbackFor(127, 44100.0), std::pow(10.0, -0.6), 1e-4);
    EXPECT_EQ(OrvaneFxStereoModDelay::FeedbackFor(0, 44100.0), 0.0f); // faded out at 0
    EXPECT_FLOAT_EQ(OrvaneFxStereoModDelay::WetFor(31), 0.3875f);
    EXPECT_FLOAT_EQ(OrvaneFxStereoModDelay::WetFor(32), 0.4f);
}

TEST(StereoDelay, DelayAndInputGainLaws) {
    EXPECT_EQ(OrvaneFxStereoModDelay::DelayFor(0), 667);
    EXPECT_EQ(OrvaneFxStereoModDelay::DelayFor(127), 44100);
    // Longer delays take in a quieter input. The 0.2 at 44,100 samples is the input gain that
    // enters the echo level expected in TimeAt127PlacesTheEchoes.
    EXPECT_NEAR(OrvaneFxStereoModDelay::InputGainFor(667.0), 1.0, 1e-3);
    EXPECT_NEAR(OrvaneFxStereoModDelay::InputGainFor(44100.0), 0.2, 1e-3);
    EXPECT_NEAR(OrvaneFxStereoModDelay::InputGainFor(1e9), 0.2, 1e-6); // never below exp(-1.60944)
}

TEST(StereoDelay, VariantRowsSetScaleDepthAndReturnValues) {
    const float scales[] = {1.0f, 2.0f / 3.0f, 1.01f};
    const int depths[] = {0, 0, 64};
    for (int variant = 1; variant <= 3; ++variant) {
        auto unit = MakePooled<OrvaneFxStereoModDelay>(variant);
        EXPECT_FLOAT_EQ(unit->LeftTimeScale(), scales[variant - 1]);
        EXPECT_EQ(unit->InternalValue(OrvaneFxStereoModDelay::kModulationDepth), depths[variant - 1]);
        EXPECT_EQ(unit->InternalValue(OrvaneFxStereoModDelay::kCrossFeed), 0);
        // Edits of the unit keep their low seven bits, so 200 becomes 72. Index 5 below comes back
        // unmasked.
        EXPECT_EQ(unit->SetParameter(2, 200), 200 & 127);
        EXPECT_EQ(unit->SetParameter(5, 99), 99); // not an edit of the unit: the value comes back
    }
    auto unit = MakePooled<OrvaneFxStereoModDelay>(1);
    unit->SetParameterInternal(OrvaneFxStereoModDelay::kSpread, -20);
    EXPECT_EQ(unit->InternalValue(OrvaneFxStereoModDelay::kSpread), -7);
}

TEST(StereoDelay, DepthZeroPassesTheInputUnchanged) {
    auto unit = MakePooled<OrvaneFxStereoModDelay>(3);
    // Variant 3 is the one with a modulation depth of 64, so the identity is checked with the
    // modulation configured. The comparison is exact: at a wet level of 0 the dry path may not
    // even round a sample. Different signals per side would also expose swapped or mixed channels.
    unit->SetParameter(OrvaneFxStereoModDelay::kDepth, 0);
    Immediate(*unit);
    std::vector<float> l(20000), r(20000);
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = std::sin(0.01f * static_cast<float>(i));
        r[i] = std::cos(0.013f * static_cast<float>(i));
    }
    std::vector<float> l0 = l, r0 = r;
    ProcessInBlocks(*unit, l, r, 300);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

// ---- Tempo-synchronised delay ---------------------------------------------------------------------

struct TempoCase {
    int tenthsBpm;
    int timeIndex;
    float delay;
    int longestNote;
};

class TempoDelayTimes : public ::testing::TestWithParam<TempoCase> {};

TEST_P(TempoDelayTimes, FollowTheNoteAndItsLimit) {
    const TempoCase& c = GetParam();
    auto unit = MakePooled<OrvaneFxBpmSyncDelay>();
    unit->SetTempo(c.tenthsBpm);
    EXPECT_EQ(unit->SetParameter(OrvaneFxBpmSyncDelay::kTime, c.timeIndex), c.timeIndex);
    EXPECT_EQ(unit->DelayTarget(), c.delay);
    EXPECT_EQ(unit->LongestNote(), c.longestNote);
}

// A beat lasts 60 * 44100 / BPM samples, with the tempo cut to whole BPM: 19 tenths count as 1
// BPM, not 1.9. Index 0 is a sixteenth of a beat, so at 120 BPM it gives 22050 / 16 = 1378.125,
// cut to 1378, and at 2 BPM 1323000 / 16, cut to 82687. At 30 BPM the four beats of index 127 are
// held to 88200 * 4 / 3 = 117600.
INSTANTIATE_TEST_SUITE_P(Examples, TempoDelayTimes,
                         ::testing::Values(TempoCase{1200, 72, 22050.0f, 13}, // a quarter note at 120
                                           TempoCase{300, 72, 88200.0f, 9},   // 30 BPM
                                           TempoCase{300, 127, 117600.0f, 9}, // 4 beats limited to 4/3
                                           TempoCase{5, 72, 0.0f, 13},        // 0 BPM: no delay, no limit
                                           TempoCase{1200, 0, 1378.0f, 13},   // a sixteenth at 120
                                           TempoCase{1200, 127, 88200.0f, 13},
                                           // Below 2 BPM a note outgrows the line: the longest delay
                                           // the line holds.
                                           TempoCase{15, 127, 131071.0f, 13},
                                           TempoCase{10, 72, 131071.0f, 13}, TempoCase{19, 0, 131071.0f, 13},
                                           TempoCase{20, 127, 82687.0f, 0}));

TEST(TempoDelay, AtOneBpmTheEchoIsTheLongestTheLineHolds) {
    auto unit = MakePooled<OrvaneFxBpmSyncDelay>();
    unit->SetTempo(15);
    unit->SetParameter(OrvaneFxBpmSyncDelay::kTime, 127);
    unit->SetParameter(OrvaneFxBpmSyncDelay::kFeedback, 127);
    Immediate(*unit);
    // The run must outlast the 131,072 frames before the echo. Exciting the left side alone means
    // that whatever appears on the right has passed through the delay line.
    const DelayStereo out = Impulse(*unit, 140000, true, false);
    // The left impulse comes back on the right one sample after the 131,071-sample read.
    EXPECT_EQ(FirstAbove(out.right, 0, 1e-3f), 131072u);
    // Needed besides the position check, since FirstAbove skips NaNs.
    for (float v : out.right)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(TempoDelay, NoteIndexesAndFeedback) {
    // The lowest time index of each of the 14 notes. Testing that index and the one just below it
    // pins both sides of a boundary. The bands are nine wide except the quarter note's, which runs
    // from 72 to 82.
    const int firsts[] = {0, 9, 18, 27, 36, 45, 54, 63, 72, 83, 92, 101, 110, 119};
    for (int note = 0; note < 14; ++note) {
        EXPECT_EQ(OrvaneFxBpmSyncDelay::NoteIndexFor(firsts[note]), note);
        if (note > 0) {
            EXPECT_EQ(OrvaneFxBpmSyncDelay::NoteIndexFor(firsts[note] - 1), note - 1);
        }
    }
    EXPECT_NEAR(OrvaneFxBpmSyncDelay::FeedbackFor(127, 0), 0.9 * 32767.0 / 32768.0, 1e-6);
    // A second argument of 127 takes off almost another eighth: 0.89997 * 0.875 is about 0.7875.
    EXPECT_NEAR(OrvaneFxBpmSyncDelay::FeedbackFor(127, 127),
                0.9 * 32767.0 / 32768.0 * (1.0 - 32767.0 / 262144.0), 1e-6);
    auto unit = MakePooled<OrvaneFxBpmSyncDelay>();
    EXPECT_EQ(unit->SetParameter(OrvaneFxBpmSyncDelay::kFeedback, 127), 127);
    // The dry gain gives way as feedback rises: a feedback of 0.8 would leave a dry gain of 0.6.
    EXPECT_FLOAT_EQ(unit->DryTarget(), 1.0f - 0.5f * unit->FeedbackTarget());
    // This unit answers an index it does not handle with 0, whereas the stereo delay and the tape
    // echo return the value they were given.
    EXPECT_EQ(unit->SetParameter(4, 50), 0);
}

TEST(TempoDelay, EchoesCrossToTheOtherChannelInverted) {
    auto unit = MakePooled<OrvaneFxBpmSyncDelay>();
    unit->SetTempo(1200);
    unit->SetParameter(OrvaneFxBpmSyncDelay::kTime, 72);
    unit->SetParameter(OrvaneFxBpmSyncDelay::kFeedback, 127);
    Immediate(*unit);
    const DelayStereo out = Impulse(*unit, 50000, true, false);
    // The echo of the left impulse arrives on the right one sample after the 22,050-sample read.
    const std::size_t echo = FirstAbove(out.right, 0);
    EXPECT_NEAR(static_cast<double>(echo), 22051.0, 1.0);
    // The left input entered the line at the dry gain; the echo is that times the feedback, inverted.
    const float expected = -unit->DryTarget() * unit->FeedbackTarget();
    // The two samples are added with their signs, so this checks the inversion along with the
    // level, wherever between them the fractional read falls.
    EXPECT_NEAR(out.right[echo] + out.right[echo + 1], expected, 0.01f);
    // Its own echo comes back to the left, inverted again (so positive).
    const std::size_t second = FirstAbove(out.left, 1);
    EXPECT_NEAR(static_cast<double>(second), 2.0 * 22051.0, 2.0);
    EXPECT_NEAR(out.left[second] + out.left[second + 1], -expected * unit->FeedbackTarget(), 0.01f);
}

TEST(TempoDelay, TempoChangeGlidesTheDelay) {
    auto unit = MakePooled<OrvaneFxBpmSyncDelay>();
    unit->SetTempo(1200);
    unit->SetParameter(OrvaneFxBpmSyncDelay::kTime, 72);
    Immediate(*unit);
    // Immediate has put the delay on 22,050; with the flag lowered, the tempo change that follows
    // must glide instead of jumping.
    unit->UpdateTimeConstants(false);
    EXPECT_FLOAT_EQ(unit->CurrentDelay(), 22050.0f);
    unit->SetTempo(600); // 44,100 samples
    std::vector<float> l(1365, 0.0f), r(1365, 0.0f);
    ProcessInBlocks(*unit, l, r, 256);
    // One time constant (about 1,365 samples) covers 63 % of the way.
    const double covered = (unit->CurrentDelay() - 22050.0) / 22050.0;
    EXPECT_NEAR(covered, 1.0 - std::exp(-1.0), 0.01);
}

// ---- Glides end on their targets ------------------------------------------------------------------

// Edits change the targets; with the time constants off every control and delay time glides, and after
// enough silence each sits exactly on its target (no value left a float step short, none crawling
// toward zero through subnormal numbers).
template <class Unit, class Edit, class Pairs> void ExpectGlidesArrive(Unit& unit, Edit edit, Pairs pairs) {
    // The order matters: the unit first settles on its starting values, then the flag is lowered,
    // and only then does the edit move the targets. With the flag still up the values could jump
    // and no glide would be tested.
    Immediate(unit);
    unit.UpdateTimeConstants(false);
    edit(unit);
    // 200,000 frames are more than 21 of the tape echo's time constants of about 9,190 samples,
    // the slowest glide measured in these tests.
    std::vector<float> l(200000, 0.0f), r(200000, 0.0f);
    ProcessInBlocks(unit, l, r, 512);
    // The rows are collected after the silence, so they hold the final values. Equality is exact
    // on purpose: near 44,100 neighbouring floats are about 0.004 apart, and a glide that stalls
    // one step short fails.
    for (const auto& [name, current, target] : pairs(unit))
        EXPECT_EQ(current, target) << name;
}

using ValueRow = std::tuple<std::string, float, float>;

TEST(AmbienceGlides, EveryControlAndDelayTimeArrives) {
    {
        SCOPED_TRACE("tempo delay");
        auto unit = MakePooled<OrvaneFxBpmSyncDelay>();
        unit->SetTempo(1200);
        unit->SetParameter(OrvaneFxBpmSyncDelay::kTime, 72);
        ExpectGlidesArrive(
            *unit,
            [](auto& u) {
                u.SetTempo(600);
                u.SetParameter(OrvaneFxBpmSyncDelay::kFeedback, 127);
            },
            [](auto& u) {
                return std::vector<ValueRow>{{"delay", u.CurrentDelay(), u.DelayTarget()},
                                             {"feedback", u.CurrentFeedback(), u.FeedbackTarget()},
                                             {"dry", u.CurrentDry(), u.DryTarget()}};
            });
    }
    {
        SCOPED_TRACE("tape echo");
        auto unit = MakePooled<OrvaneFxTapeEcho>();
        // This start value and the edit below put the delay at opposite ends of its range, while
        // "Feedback" at 0 sends the feedback gain down to exactly zero, where a decaying glide
        // could linger in tiny values.
        unit->SetParameter(OrvaneFxTapeEcho::kTime, 0);
        ExpectGlidesArrive(
            *unit,
            [](auto& u) {
                u.SetParameter(OrvaneFxTapeEcho::kTime, 127);
                u.SetParameter(OrvaneFxTapeEcho::kFeedback, 0);
            },
            [](auto& u) {
                std::vector<ValueRow> rows{{"delay", u.CurrentDelay(), u.DelayTarget()}};
                for (int v = 0; v < OrvaneFxTapeEcho::kValueCount; ++v) {
                    const auto value = static_cast<OrvaneFxTapeEcho::Value>(v);
                    rows.emplace_back("value " + std::to_string(v), u.Current(value), u.Target(value));
                }
                return rows;
            });
    }
    for (int type : {1, 2, 3}) {
        SCOPED_TRACE("stereo delay " + std::to_string(type));
        auto unit = MakePooled<OrvaneFxStereoModDelay>(type);
        unit->SetParameter(OrvaneFxStereoModDelay::kTime, 0);
        unit->SetParameter(OrvaneFxStereoModDelay::kDepth, 127);
        ExpectGlidesArrive(
            *unit,
            [](auto& u) {
                u.SetParameter(OrvaneFxStereoModDelay::kTime, 127);
                u.SetParameter(OrvaneFxStereoModDelay::kDepth, 0);
            },
            [](auto& u) {
                std::vector<ValueRow> rows;
                // Walking the enumeration up to its count brings a newly added target into the
                // check without a change here.
                for (int t = 0; t < OrvaneFxStereoModDelay::kTargetCount; ++t) {
                    const auto target = static_cast<OrvaneFxStereoModDelay::Target>(t);
                    rows.emplace_back("target " + std::to_string(t), u.CurrentValue(target),
                                      u.TargetValue(target));
                }
                return rows;
            });
    }
    for (int type : {0, 1, 2, 3}) {
        SCOPED_TRACE("reverb " + std::to_string(type));
        auto unit = MakePooled<AmbrevImpl::OrvaneFxAmbrev>(type);
        unit->SetParameter(AmbrevImpl::OrvaneFxAmbrev::kTime, 0);
        unit->SetParameter(AmbrevImpl::OrvaneFxAmbrev::kLevel, 127);
        ExpectGlidesArrive(
            *unit,
            [](auto& u) {
                u.SetParameter(AmbrevImpl::OrvaneFxAmbrev::kTime, 127);
                u.SetParameter(AmbrevImpl::OrvaneFxAmbrev::kLevel, 0);
            },
            [](auto& u) {
                std::vector<ValueRow> rows;
                for (int c = 0; c < AmbrevImpl::OrvaneFxAmbrev::kControlCount; ++c) {
                    const auto control = static_cast<AmbrevImpl::OrvaneFxAmbrev::Control>(c);
                    rows.emplace_back("control " + std::to_string(c), u.Current(control), u.Target(control));
                }
                return rows;
            });
    }
}

// ---- Tape echo ------------------------------------------------------------------------------------

TEST(TapeEcho, FeedbackZeroIsTheIdentity) {
    auto unit = MakePooled<OrvaneFxTapeEcho>();
    EXPECT_EQ(unit->SetParameter(OrvaneFxTapeEcho::kFeedback, 128), 0); // modulo 128
    EXPECT_EQ(unit->Target(OrvaneFxTapeEcho::kFeedbackGain), 0.0f);
    Immediate(*unit);
    // The longest delay is 44,100 samples, so 100,000 frames would show an echo at any setting of
    // "Time".
    std::vector<float> l(100000), r(100000);
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = 0.9f * std::sin(0.02f * static_cast<float>(i));
        r[i] = (i % 7 == 0) ? 1.0f : -0.3f;
    }
    std::vector<float> l0 = l, r0 = r;
    ProcessInBlocks(*unit, l, r, 333);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

TEST(TapeEcho, DelayAndFeedbackLaws) {
    EXPECT_EQ(OrvaneFxTapeEcho::DelayFor(0), 667);
    EXPECT_EQ(OrvaneFxTapeEcho::DelayFor(127), 44100);
    // The law is the square of the index times 2.6928513 plus 667, cut to an integer: 5776 *
    // 2.6928513 + 667 = 16220.9, which gives 16220.
    EXPECT_EQ(OrvaneFxTapeEcho::DelayFor(76), static_cast<int>(76.0 * 76.0 * 2.6928513 + 667.0));
    // -7 dB per second at full feedback, halved by the saturation amount of 1.
    EXPECT_NEAR(OrvaneFxTapeEcho::FeedbackGainFor(127, 127), 0.5 * std::pow(10.0, -0.35), 1e-4);
    EXPECT_EQ(OrvaneFxTapeEcho::FeedbackGainFor(127, 0), 0.0f);
    auto unit = MakePooled<OrvaneFxTapeEcho>();
    EXPECT_NEAR(unit->Target(OrvaneFxTapeEcho::kWet), 0.7519685f, 1e-6);
    EXPECT_NEAR(unit->Target(OrvaneFxTapeEcho::kLowPass), 0.4881890f, 1e-6);
    EXPECT_NEAR(unit->Target(OrvaneFxTapeEcho::kHighPassPole), -0.8685040f, 1e-6);
    // The gain follows from the pole above it: (1 + 0.8685040) / 2 = 0.9342520. The two have to
    // change together.
    EXPECT_NEAR(unit->Target(OrvaneFxTapeEcho::kHighPassGain), 0.9342520f, 1e-6);
    EXPECT_NEAR(unit->Target(OrvaneFxTapeEcho::kModulationDepth), 24.307f, 1e-3);
    EXPECT_EQ(unit->SetParameter(7, 300), 300);
}

TEST(TapeEcho, FirstEchoAfterTheDelayPlusModulation) {
    for (int time : {0, 40, 127}) {
        auto unit = MakePooled<OrvaneFxTapeEcho>();
        unit->SetParameter(OrvaneFxTapeEcho::kTime, time);
        Immediate(*unit);
        const std::size_t d = static_cast<std::size_t>(OrvaneFxTapeEcho::DelayFor(time));
        const DelayStereo out = Impulse(*unit, d + 2000);
        const std::size_t echo = FirstAbove(out.left, 1);
        EXPECT_GE(echo, d) << "time " << time;
        // The margin of 26 comes from the default modulation depth of 24.307 samples, rounded up
        // to 25, plus one sample for the read position.
        EXPECT_LE(echo, d + 26) << "time " << time;
    }
}

TEST(TapeEcho, TimeChangeGlidesSlowly) {
    auto unit = MakePooled<OrvaneFxTapeEcho>();
    unit->SetParameter(OrvaneFxTapeEcho::kTime, 0);
    Immediate(*unit);
    unit->UpdateTimeConstants(false);
    unit->SetParameter(OrvaneFxTapeEcho::kTime, 127);
    // 9,190 frames are one time constant, almost seven times the tempo delay's. By then the delay
    // should have gone from 667 to about 28,100 samples.
    std::vector<float> l(9190, 0.0f), r(9190, 0.0f);
    ProcessInBlocks(*unit, l, r, 512);
    const double covered = (unit->CurrentDelay() - 667.0) / (44100.0 - 667.0);
    EXPECT_NEAR(covered, 1.0 - std::exp(-1.0), 0.01);
}

// ---- The "Ambi Fx" slot ---------------------------------------------------------------------------

TEST(AmbienceSlot, PoolHoldsTwoBlocksOfTheLargestReservation) {
    OrvaneMultiEffect slot{kAmbiFxSlotMask};
    // The pool's block size equals the tape echo's reservation, 2^21 bytes, so a change to that
    // constant changes the memory of the whole slot.
    EXPECT_EQ(slot.Allocator().BlockSize(), OrvaneFxTapeEcho::kReservedBytes);
    EXPECT_EQ(slot.Allocator().BlockSize(), 2097152u);
    EXPECT_EQ(slot.Allocator().BlockCount(), 2u);
}

TEST(AmbienceSlot, EveryAmbienceTypeIsOfferedAndSounds) {
    OrvaneMultiEffect slot{kAmbiFxSlotMask};
    IParameter* param = slot.getParameterIF();
    slot.Reset();
    for (int type = 28; type <= 35; ++type) {
        const std::string text = param->getValueExpression(0, type);
        EXPECT_EQ(text.find("(unavailable)"), std::string::npos) << text;
        // The call gets a copy, so the loop counter cannot be altered through the argument.
        int t = type;
        param->setParameter(0, t);
        int depth = 90;
        param->setParameter(3, depth);
        std::vector<float> l(512), r(512);
        double energy = 0.0;
        // 200 blocks of 512 make 102,400 frames. Sound fills the first 2,048, and the rest leaves
        // time for an echo of the longest one-second delay.
        for (int block = 0; block < 200; ++block) {
            for (std::size_t i = 0; i < l.size(); ++i) {
                l[i] = block < 4 ? 0.5f * std::sin(0.05f * static_cast<float>(i)) : 0.0f;
                r[i] = l[i];
            }
            float* channels[2] = {l.data(), r.data()};
            slot.ProcessReplacing(channels, 512);
            for (std::size_t i = 0; i < l.size(); ++i) {
                ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << "type " << type;
                // Energy is counted only once the input has gone silent, so it must come from an
                // echo or a tail and not from the dry signal.
                if (block >= 4) {
                    energy += static_cast<double>(l[i]) * l[i] + static_cast<double>(r[i]) * r[i];
                }
            }
        }
        EXPECT_GT(energy, 1e-3) << "type " << type << " left no echo or tail";
    }
}

} // namespace
