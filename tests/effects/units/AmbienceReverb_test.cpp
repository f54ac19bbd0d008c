// The plate-style reverb: the shared stress harness, the identity at "Level" 0, the silence gate that
// ends the tail in exact zeros, the "Time" mapping, the limit of the low-frequency decay, and the
// impulse response of the whole path against a model computed here from the design rules.
#include "core/midi/MidiMessage.h"
#include "effects/framework/EffectConstants.h"
#include "effects/units/OrvaneFxAmbrev.h"
#include "tests/effects/units/PooledUnit.h"
#include "tests/support/EffectHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vesk::bramel::effect;
using AmbrevImpl::OrvaneFxAmbrev;
using orvane::testsupport::EffectHarness;
using orvane::testsupport::EffectHarnessOptions;
using orvane::testsupport::MakePooled;
using orvane::testsupport::ProcessInBlocks;

// Checks the reverb in three ways: by properties such as the identity at "Level" 0 and the end of
// the tail, by comparing its chunked path with its frame-by-frame path, and by comparing its
// impulse response with RoomModel. Tests set parameters first, then raise the time-constant flag
// and call Reset, so that the response starts on the targets. RenderProgram gives both processing
// paths the same input, edits and block size. RoomModel repeats the signal path in double
// precision, one sample per call of Step.
const char* const kTypeNames[] = {"Default", "Room", "Chamber", "Hall"};

class ReverbType : public ::testing::TestWithParam<int> {
protected:
    std::unique_ptr<OrvaneFxAmbrev> Make() const { return MakePooled<OrvaneFxAmbrev>(GetParam()); }
};

TEST_P(ReverbType, StaysBoundedUnderStress) {
    EffectHarnessOptions options;
    options.editIndexes = {2, 3, 4};
    // The silence check is made by the next test, which leaves the decay time at its default and
    // allows 30 seconds for the tail to die away.
    options.fallsSilent = false;
    EffectHarness([this] { return std::unique_ptr<OrvaneEffect>(Make()); }, options).RunAll();
}

TEST_P(ReverbType, FallsSilentAtTheDefaultTime) {
    EffectHarnessOptions options;
    options.editIndexes = {3};
    options.blocks = 40;
    options.settleFrames = 30 * 44100;
    EXPECT_TRUE(EffectHarness([this] { return std::unique_ptr<OrvaneEffect>(Make()); }, options)
                    .FallsSilentAfterInput());
}

TEST_P(ReverbType, LevelZeroIsTheIdentity) {
    auto unit = Make();
    EXPECT_EQ(unit->SetParameter(OrvaneFxAmbrev::kLevel, 128), 0); // modulo 128
    EXPECT_EQ(unit->Target(OrvaneFxAmbrev::kWet), 0.0f);
    unit->UpdateTimeConstants(true);
    unit->Reset();
    // After 20,000 frames of sound come 10,000 of zeros. Any leak of the tail would show there,
    // where the expected output is exactly zero.
    std::vector<float> l(30000), r(30000);
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = i < 20000 ? 0.8f * std::sin(0.03f * static_cast<float>(i)) : 0.0f;
        r[i] = i < 20000 ? ((i % 5 == 0) ? 0.7f : -0.2f) : 0.0f;
    }
    std::vector<float> l0 = l, r0 = r;
    ProcessInBlocks(*unit, l, r, 500);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
    // The target follows the edit at once, without another block being processed.
    unit->SetParameter(OrvaneFxAmbrev::kLevel, 127);
    EXPECT_FLOAT_EQ(unit->Target(OrvaneFxAmbrev::kWet), 1.0f);
}

TEST_P(ReverbType, TailEndsInExactZerosAfterTheGate) {
    auto unit = Make();
    unit->SetParameter(OrvaneFxAmbrev::kTime, 40);
    unit->SetParameter(OrvaneFxAmbrev::kLevel, 127);
    unit->UpdateTimeConstants(true);
    unit->Reset();
    const std::size_t burst = 2000;
    const std::size_t total = 20 * 44100;
    std::vector<float> l(total, 0.0f), r(total, 0.0f);
    for (std::size_t i = 0; i < burst; ++i) {
        l[i] = 0.5f * std::sin(0.07f * static_cast<float>(i));
        r[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    }
    ProcessInBlocks(*unit, l, r, 512);
    std::size_t lastAudible = 0;
    std::size_t zerosFrom = total;
    // Searching backwards finds the last non-zero frame; zerosFrom is the index after it. The
    // decrement inside the condition lets the unsigned index reach 0 without wrapping. If the very
    // last frame is non-zero, zerosFrom equals `total` and the assertion below fails.
    for (std::size_t i = total; i-- > 0;) {
        if (l[i] != 0.0f || r[i] != 0.0f) {
            zerosFrom = i + 1;
            break;
        }
    }
    for (std::size_t i = 0; i < total; ++i) {
        // The gate's threshold is applied to the finished output, where the input is zero after
        // the burst, so what remains is the tail alone.
        if (std::fabs(l[i]) + std::fabs(r[i]) > 1e-10f) {
            lastAudible = i;
        }
    }
    EXPECT_GT(lastAudible, burst) << "no reverberation after the input";
    ASSERT_LT(zerosFrom, total) << "the tail never reached exact zeros";
    // The gate holds 44,100 samples after the last tail sample above 1e-10.
    EXPECT_GE(zerosFrom, lastAudible + 44100);
    // At least a full second of zeros must remain at the end, so that a chance run of zeros does
    // not pass for a closed gate.
    EXPECT_LE(zerosFrom, total - 44100);
    // A counter below 1 means that the gate is closed; RenderProgram's counters are read the same
    // way.
    EXPECT_EQ(unit->SilenceCounter() < 1, true);
}

INSTANTIATE_TEST_SUITE_P(Types, ReverbType, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return std::string(kTypeNames[info.param]); });

struct DecayCase {
    int type;
    int time;
    double decay;
};

class ReverbTime : public ::testing::TestWithParam<DecayCase> {};

TEST_P(ReverbTime, MapsToTheDecayGain) {
    const DecayCase& c = GetParam();
    auto unit = MakePooled<OrvaneFxAmbrev>(c.type);
    EXPECT_EQ(unit->SetParameter(OrvaneFxAmbrev::kTime, c.time), c.time);
    EXPECT_NEAR(unit->Target(OrvaneFxAmbrev::kDecay), c.decay, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Examples, ReverbTime,
                         ::testing::Values(DecayCase{1, 127, 0.99}, DecayCase{2, 127, 0.99},
                                           DecayCase{3, 127, 0.99}, DecayCase{1, 64, 0.5039},
                                           DecayCase{2, 64, 0.8357}, DecayCase{3, 64, 0.6596},
                                           DecayCase{1, 0, 0.01}));

// Gains of the decay shelf at DC and at Nyquist.
double ShelfLow(const OrvaneFxAmbrev& u) {
    // At DC consecutive samples are equal, so the gain of a first-order section is the sum of its
    // numerator coefficients over 1 + A1.
    return (u.Target(OrvaneFxAmbrev::kShelfB0) + u.Target(OrvaneFxAmbrev::kShelfB1)) /
           (1.0 + u.Target(OrvaneFxAmbrev::kShelfA1));
}
double ShelfHigh(const OrvaneFxAmbrev& u) {
    // At Nyquist the signal changes sign with every sample, which turns the sign of the B1 and A1
    // terms.
    return (u.Target(OrvaneFxAmbrev::kShelfB0) - u.Target(OrvaneFxAmbrev::kShelfB1)) /
           (1.0 - u.Target(OrvaneFxAmbrev::kShelfA1));
}

TEST(Reverb, DecayShelfCarriesTheLowFrequencyGainWithinItsLimit) {
    for (int type = 1; type <= 3; ++type) {
        for (int time : {0, 64, 100, 127}) {
            auto unit = MakePooled<OrvaneFxAmbrev>(type);
            unit->SetParameter(OrvaneFxAmbrev::kTime, time);
            const double g = unit->Target(OrvaneFxAmbrev::kDecay);
            // The internal gain counts tenths of a decibel: 33 gives 10^0.165 = 1.46. The cap of
            // 0.99 / g keeps the low-frequency loop gain below 1. For the hall at "Time" 64,
            // 0.6596 * 1.46 = 0.96 stays under it; at 127, g is already 0.99 and the factor is cut
            // to 1.
            const double v =
                std::min(std::pow(10.0, 0.005 * unit->InternalValue(OrvaneFxAmbrev::kGain)), 0.99 / g);
            EXPECT_NEAR(ShelfHigh(*unit), g, 1e-4) << type << " " << time;
            EXPECT_NEAR(ShelfLow(*unit), g * v, 1e-3) << type << " " << time;
            EXPECT_LE(ShelfLow(*unit), 0.99 + 1e-4) << type << " " << time;
        }
    }
    // The hall's "Gain" of 33 (+1.65 x) is cut back at long times.
    auto hall = MakePooled<OrvaneFxAmbrev>(3);
    hall->SetParameter(OrvaneFxAmbrev::kTime, 127);
    EXPECT_NEAR(ShelfLow(*hall), 0.99, 1e-3);
}

TEST(Reverb, TypeRowsAndDerivedValues) {
    auto hall = MakePooled<OrvaneFxAmbrev>(3);
    EXPECT_EQ(hall->InternalValue(OrvaneFxAmbrev::kType), 3);
    EXPECT_EQ(hall->InternalValue(OrvaneFxAmbrev::kSize), 100);
    EXPECT_NEAR(hall->Target(OrvaneFxAmbrev::kPreDelaySamples), 96 * 44.1, 1e-2);
    // The lengths are a factor times the size of 100, less 1/64, cut to an integer: 995.92 gives
    // 995 and 1345.05 gives 1345. RoomModel uses the same two factors with a size of 64.
    EXPECT_EQ(hall->Target(OrvaneFxAmbrev::kModLengthLeft), 995.0f);
    EXPECT_EQ(hall->Target(OrvaneFxAmbrev::kModLengthRight), 1345.0f);
    EXPECT_NEAR(hall->Target(OrvaneFxAmbrev::kTankDiffusion), -0.8, 1e-6);
    auto room = MakePooled<OrvaneFxAmbrev>(1);
    EXPECT_EQ(room->InternalValue(OrvaneFxAmbrev::kRolloff), 77);
    // 55.11581 * 64 = 3527.4: the target keeps its fraction, while RoomModel cuts the same length
    // to 3527 for whole-sample reads.
    EXPECT_NEAR(room->Target(static_cast<OrvaneFxAmbrev::Control>(OrvaneFxAmbrev::kTankLength0 + 4)),
                55.11581 * 64, 1e-2);
    auto plain = MakePooled<OrvaneFxAmbrev>(4); // type modulo 4: the description table's defaults
    EXPECT_EQ(plain->InternalValue(OrvaneFxAmbrev::kType), 0);
    EXPECT_EQ(plain->InternalValue(OrvaneFxAmbrev::kRolloff), 32);
    EXPECT_EQ(plain->SetParameter(9, 500), 500);
    // These four codes mark the joints of a piecewise linear scale with steps of 20 Hz up to code
    // 50, 50 Hz up to 230 and 100 Hz above. Code 250, for example, is 10000 + 20 * 100 = 12,000
    // Hz.
    EXPECT_EQ(OrvaneFxAmbrev::FrequencyOfCode(49), 980.0);
    EXPECT_EQ(OrvaneFxAmbrev::FrequencyOfCode(50), 1000.0);
    EXPECT_EQ(OrvaneFxAmbrev::FrequencyOfCode(230), 10000.0);
    EXPECT_EQ(OrvaneFxAmbrev::FrequencyOfCode(330), 20000.0);
}

// ---- Chunked and frame-by-frame paths ------------------------------------------------------------

// Renders a fixed program through a fresh reverb of `type` in blocks of `block` frames: sound with edits
// that start glides (one of them while the time-constant flag jumps the controls), silence until the
// gate has closed, then sound again with a timed reset inside a block. `frameByFrame` keeps a far
// message pending in every block, which holds the unit to its frame-by-frame path.
struct ReverbRun {
    std::vector<float> left, right;
    std::vector<int> counters; // the silence counter after each block
};

ReverbRun RenderProgram(int type, unsigned block, bool frameByFrame) {
    constexpr std::size_t kFrames = 254000;
    constexpr std::size_t kSoundEnd = 22050;
    constexpr std::size_t kSoundAgain = 240000;
    constexpr std::size_t kResetFrame = 244321;
    auto unit = MakePooled<OrvaneFxAmbrev>(type);
    // The flag is raised for Reset so that the unit starts settled, then lowered so that the edits
    // below glide.
    unit->UpdateTimeConstants(true);
    unit->Reset();
    unit->UpdateTimeConstants(false);
    ReverbRun run;
    run.left.resize(kFrames);
    run.right.resize(kFrames);
    // The fixed seed gives both runs of a comparison the same noise. Numbers are drawn only for
    // sounding frames, in the same order each time.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    for (std::size_t n = 0; n < kFrames; ++n) {
        const bool sound = n < kSoundEnd || n >= kSoundAgain;
        const float tone = 0.4f * std::sin(0.013f * static_cast<float>(n));
        run.left[n] = sound ? tone + noise(random) : 0.0f;
        run.right[n] = sound ? noise(random) - tone : 0.0f;
    }
    // Edits between blocks, at the first block boundary at or after their frame.
    struct Edit {
        std::size_t frame;
        int index; // -1: time constants jump (value 1) or glide (value 0)
        int value;
    };
    // Entries must stay sorted by frame, because the loop below stops at the first one that is not
    // yet due. At frame 12,000 the flag has to come before the "Level" edit, or that edit would
    // glide instead of jumping.
    const Edit edits[] = {{3000, OrvaneFxAmbrev::kLevel, 90},
                          {9000, OrvaneFxAmbrev::kTime, 0},
                          {12000, -1, 1},
                          {12000, OrvaneFxAmbrev::kLevel, 127},
                          {12500, -1, 0},
                          {15000, OrvaneFxAmbrev::kLevel, 40},
                          {241000, OrvaneFxAmbrev::kTime, 30},
                          {243000, OrvaneFxAmbrev::kLevel, 127}};
    std::size_t nextEdit = 0;
    for (std::size_t start = 0; start < kFrames; start += block) {
        // With blocks of 4,096 the edit for frame 3,000 takes effect at 4,096, so the output
        // depends on the block size. Two runs can be compared only if their blocks are equally
        // long.
        for (; nextEdit < std::size(edits) && edits[nextEdit].frame <= start; ++nextEdit) {
            const Edit& e = edits[nextEdit];
            if (e.index < 0) {
                unit->UpdateTimeConstants(e.value != 0);
            } else {
                unit->SetParameter(e.index, e.value);
            }
        }
        // The last block may be short: 254,000 frames in blocks of 4,096 leave 48.
        const auto n = static_cast<unsigned>(std::min<std::size_t>(block, kFrames - start));
        std::vector<vesk::morv::MidiMessage> messages;
        // Message times count from the start of the block. With blocks of 1,000 the reset falls
        // into the block at 244,000 with an offset of 321, so it acts in mid-block and not at an
        // edge.
        if (kResetFrame >= start && kResetFrame < start + n) {
            messages.emplace_back(0xF4, 0x03, 0, kResetFrame - start);
        }
        if (frameByFrame) {
            // 2^40 frames lies far beyond any block, so this message never falls due. It is added
            // after the reset, which keeps the list in time order.
            messages.emplace_back(0xF4, 0x03, 0, std::uint64_t{1} << 40);
        }
        unit->SetMidiMessages(messages);
        float* channels[2] = {run.left.data() + start, run.right.data() + start};
        unit->Process(channels, n);
        run.counters.push_back(unit->SilenceCounter());
    }
    return run;
}

TEST(ReverbPaths, ChunksGiveTheSamplesOfTheFrameByFramePath) {
    for (int type = 0; type <= 3; ++type) {
        // The sizes include single frames, odd lengths, and 128 with its neighbours on both sides,
        // so the chunked path meets whole chunks as well as remainders.
        for (const unsigned block : {1u, 37u, 127u, 128u, 129u, 256u, 1000u, 4096u}) {
            // The reference is rendered anew for each block size, because the edits move with the
            // block boundaries.
            const ReverbRun reference = RenderProgram(type, block, true);
            const ReverbRun chunked = RenderProgram(type, block, false);
            // The program reaches every state: a closed gate before the sound comes back, and sound after.
            ASSERT_TRUE(std::any_of(reference.counters.begin(), reference.counters.end(),
                                    [](int c) { return c < 1; }))
                << "type " << type << " block " << block;
            ASSERT_NE(reference.left.back(), 0.0f);
            // The comparison is exact, sample by sample: the faster path must give the same
            // floats, not merely similar ones.
            EXPECT_EQ(chunked.left, reference.left) << "type " << type << " block " << block;
            EXPECT_EQ(chunked.right, reference.right) << "type " << type << " block " << block;
            EXPECT_EQ(chunked.counters, reference.counters) << "type " << type << " block " << block;
        }
    }
}

// Input the four-frame and lane paths must pass through exactly as frame by frame does: runs of exact
// zeros (-0 on the left), subnormal samples, and an infinite sample whose NaNs fill the tank until the
// gate closes, then sound again into the NaN-filled lines.
TEST(ReverbPaths, ZerosSubnormalsAndNonFiniteInputGiveTheFrameByFrameSamples) {
    constexpr std::size_t kFrames = 72000;
    std::vector<float> left(kFrames), right(kFrames);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    for (std::size_t n = 0; n < kFrames; ++n) {
        left[n] = noise(random);
        right[n] = noise(random);
        if (n >= 4000 && n < 4500) {
            left[n] = -0.0f;
            right[n] = 0.0f;
        } else if (n >= 6000 && n < 6200) {
            // Both values lie below the smallest normal float, about 1.2e-38. Flushing them to
            // zero on one path and not on the other would show up as a difference.
            left[n] = (n % 2 == 0 ? 1.0f : -1.0f) * 3e-41f;
            right[n] = 1e-45f;
        } else if (n >= 9001 && n < 68000) {
            left[n] = right[n] = 0.0f;
        }
    }
    // Set after the loop, which has already put noise at this frame. The silence starts one frame
    // later.
    left[9000] = std::numeric_limits<float>::infinity();
    // Comparing bits tells -0 from +0, which operator== would not. Any NaN matches any other,
    // since its sign and payload may depend on the order of operations.
    auto same = [](float a, float b) {
        return (std::isnan(a) && std::isnan(b)) ||
               std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    };
    for (int type = 1; type <= 3; ++type) {
        for (const unsigned block : {128u, 1000u}) {
            // Index 0 holds the chunked output and index 1 the frame-by-frame output.
            std::array<std::vector<float>, 2> outputs[2];
            for (const bool frameByFrame : {false, true}) {
                auto unit = MakePooled<OrvaneFxAmbrev>(type);
                unit->Reset();
                auto& out = outputs[frameByFrame ? 1 : 0];
                out = {left, right};
                for (std::size_t start = 0; start < kFrames; start += block) {
                    const auto n = static_cast<unsigned>(std::min<std::size_t>(block, kFrames - start));
                    std::vector<vesk::morv::MidiMessage> messages;
                    if (frameByFrame) {
                        messages.emplace_back(0xF4, 0x03, 0, std::uint64_t{1} << 40);
                    }
                    unit->SetMidiMessages(messages);
                    float* channels[2] = {out[0].data() + start, out[1].data() + start};
                    unit->Process(channels, n);
                }
            }
            // The NaNs reach the output, the gate closes, and sound comes back.
            ASSERT_TRUE(std::isnan(outputs[1][0][20000])) << "type " << type;
            // Frame 67,000 is 58,000 frames after the infinite sample, past the gate's hold of
            // 44,100, and still before the sound returns at 68,000.
            ASSERT_EQ(outputs[1][0][67000], 0.0f) << "type " << type;
            for (std::size_t ch = 0; ch < 2; ++ch) {
                for (std::size_t n = 0; n < kFrames; ++n) {
                    ASSERT_TRUE(same(outputs[0][ch][n], outputs[1][ch][n]))
                        << "type " << type << " block " << block << " channel " << ch << " frame " << n
                        << ": " << outputs[0][ch][n] << " vs " << outputs[1][ch][n];
                }
            }
        }
    }
}

// ---- Impulse response against a model ------------------------------------------------------------

// The "Room" row with "Time" 100 and "Level" 127, built from the design rules in double precision: two
// peaking sections, roll-off, pre-delay, four input diffusers, then the two cross-coupled tank halves
// (modulated allpass, first delay, damping, decay shelf, second delay, tap delay) and the fourteen
// signed output taps. Its modulation depth is 0, so every line is read at whole samples.
class RoomModel {
public:
    RoomModel() {
        // The codes 54 and 250 stand for 1,200 Hz and 12,000 Hz, taken from the 50 Hz and 100 Hz
        // parts of the frequency scale.
        eq1_ = Peaking(50.0 * 54 - 1500, 2.0, 1.6);
        eq2_ = Peaking(100.0 * 250 - 13000, 1.9, 1.8);
        const double t = 100.0 / 127.0;
        // With "Time" at 100 this gives 0.98 * 0.7874 + 0.01 = 0.7817.
        g_ = 0.98 * t + 0.01;
        // Decay shelf: crossover 3,800 Hz, low-frequency multiplier 10^(-0.175) (below 1).
        const double k = std::tan(std::numbers::pi * (50.0 * 106 - 1500) / 44100.0);
        double v = std::pow(10.0, 0.005 * -35);
        if (v * g_ > 0.99)
            v = 0.99 / g_;
        // Dividing the crossover term by v sets the low end: the DC gain comes to g * k / kp = g *
        // v, while the gain at Nyquist stays g. These are the two gains that ShelfLow and
        // ShelfHigh measure on the unit.
        const double kp = k / v;
        shelfA1_ = (kp - 1) / (kp + 1);
        shelfB0_ = g_ * (k + 1) / (kp + 1);
        shelfB1_ = g_ * (k - 1) / (kp + 1);
        for (std::size_t n = 0; n < kFactors.size(); ++n)
            s_[n] = static_cast<int>(kFactors[n] * kSize);
        modLength_ = {static_cast<int>(9.9592495 * kSize - 1.0 / 64),
                      static_cast<int>(13.450499 * kSize - 1.0 / 64)};
    }

    std::array<double, 2> Step(double inL, double inR) {
        const double x = (inL + inR) * 0.5;
        const double e1 = eq1_.Run(x);
        const double e2 = eq2_.Run(e1);
        rolloff_ += (e2 - rolloff_) * 0.77;
        // The sample is written before the line is read, so a read n samples back counts from the
        // current sample. The other lines in this step keep to the same order.
        pre_.Write(w_, rolloff_);
        const double pre = pre_.Back(w_, static_cast<int>(6 * 44.1));
        const double d1 = diffusers_[0].Run(w_, 411, -0.208, pre);
        // From the second diffuser on, the input is the preceding stage's output of the last step,
        // which adds one sample of delay per stage. Feeding d1 straight in would move the whole
        // tail forward.
        const double d2 = diffusers_[1].Run(w_, 561, -0.208, previous_[0]);
        const double d3 = diffusers_[2].Run(w_, 159, -0.544, previous_[1]);
        const double d = diffusers_[3].Run(w_, 210, -0.544, previous_[2]);
        previous_ = {d1, d2, d3};
        // Each half is fed by the other half's output from the previous step, which closes the
        // loop with one extra sample of delay.
        const std::array<double, 2> inputs = {d + cross_[1], d + cross_[0]};
        for (int h = 0; h < 2; ++h) {
            Half& half = halves_[h];
            half.first.Write(w_, half.modAllpass.Run(w_, modLength_[h], -0.152, inputs[h]));
            const double tap = half.first.Back(w_, s_[4 + h]);
            // The shelf needs the damping filter's last output for its B1 term, so it is saved
            // before the next line overwrites it.
            const double previous = half.damping;
            half.damping = half.damping * 0.297 + tap * (1 - 0.297);
            half.shelf = shelfB0_ * half.damping + shelfB1_ * previous - shelfA1_ * half.shelf;
            half.second.Write(w_, half.shelf);
            half.tap.Write(w_, half.second.Back(w_, s_[h]));
        }
        // Computed after both halves have run, so neither half sees a newer value than the other.
        // The decay gain applies here a second time, after the shelf.
        cross_ = {g_ * halves_[0].second.Back(w_, s_[4]), g_ * halves_[1].second.Back(w_, s_[5])};
        const Half& l = halves_[0];
        const Half& r = halves_[1];
        // Four of the seven left taps come from the right half and three from the left; the right
        // output mirrors this with the neighbouring lengths. The signs belong to the wiring under
        // test.
        const double left = r.first.Back(w_, s_[8]) + r.first.Back(w_, s_[6]) + r.tap.Back(w_, s_[10]) +
                            l.first.Back(w_, s_[12]) - r.second.Back(w_, s_[16]) - l.second.Back(w_, s_[18]) -
                            l.tap.Back(w_, s_[14]);
        const double right = l.first.Back(w_, s_[9]) + l.first.Back(w_, s_[7]) + l.tap.Back(w_, s_[11]) +
                             r.first.Back(w_, s_[13]) - l.second.Back(w_, s_[17]) -
                             r.second.Back(w_, s_[19]) - r.tap.Back(w_, s_[15]);
        // Advanced last, because the reads and writes within a step share one position.
        ++w_;
        return {inL + 0.6 * left, inR + 0.6 * right};
    }

private:
    static constexpr double kSize = 64;
    static constexpr std::array<double, 20> kFactors = {19.238625, 36.74081,  66.14081,  62.631184, 55.11581,
                                                        46.73681,  3.9414372, 5.2276874, 44.072437, 53.746872,
                                                        29.574562, 39.60731,  29.491875, 31.283438, 15.793311,
                                                        1.7915624, 28.343437, 18.200438, 2.7746248, 4.96125};

    struct Line {
        // The length must exceed the longest delay, 66.14 * 64 = 4,233 samples. It must also be a
        // power of two, so that the unsigned difference in Back still finds the right slot after
        // wrapping: position 0 less 1 gives 4,294,967,295, and modulo 8,192 that is slot 8,191.
        std::vector<double> data = std::vector<double>(8192, 0.0);
        void Write(std::uint32_t w, double v) { data[w % data.size()] = v; }
        double Back(std::uint32_t w, int n) const {
            return data[(w - static_cast<std::uint32_t>(n)) % data.size()];
        }
    };
    struct Allpass {
        Line line;
        double Run(std::uint32_t w, int length, double k, double in) {
            // For an impulse with k = -0.208 the output is 0.208 at once and 1 - 0.208^2 = 0.957
            // after `length` samples. The second read returns the same old sample as the first,
            // because the write touches another slot; that holds for lengths from 1 to 8,191.
            const double u = in + k * line.Back(w, length);
            line.Write(w, u);
            return line.Back(w, length) - k * u;
        }
    };
    struct Section {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double Run(double x) {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The older values move first; the other way round, both history entries would hold
            // the newest sample.
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            return y;
        }
    };
    // Allpass-based peaking section with a positive gain (L = width).
    static Section Peaking(double hz, double width, double db) {
        const double a = std::pow(10.0, db / 20), w = 2 * std::numbers::pi * hz / 44100.0;
        const double s = std::sin(w), c = std::cos(w), l = width;
        // The gain is exactly 1 at DC and at Nyquist and equals `a` at the centre frequency, since
        // numerator and denominator differ only by e * (1 - z^-2). For 1.6 dB, `a` is 1.202.
        const double g = 2 * l + s, d = (s - 2 * l) / g, cc = 4 * c * l / g, e = (a - 1) / 2 * (1 + d);
        Section q;
        q.b0 = 1 + e, q.b1 = -cc, q.b2 = -(e + d), q.a1 = -cc, q.a2 = -d;
        return q;
    }
    struct Half {
        Allpass modAllpass;
        Line first, second, tap;
        double damping = 0, shelf = 0;
    };

    Section eq1_, eq2_;
    double g_ = 0, shelfA1_ = 0, shelfB0_ = 0, shelfB1_ = 0, rolloff_ = 0;
    std::array<int, 20> s_{};
    std::array<int, 2> modLength_{};
    Line pre_;
    std::array<Allpass, 4> diffusers_;
    // This and cross_ carry values from one step to the next; they start at zero, like the unit's
    // state after Reset.
    std::array<double, 3> previous_{};
    std::array<double, 2> cross_{};
    std::array<Half, 2> halves_;
    std::uint32_t w_ = 0;
};

TEST(Reverb, ImpulseResponseFollowsTheTankWiring) {
    auto unit = MakePooled<OrvaneFxAmbrev>(1);
    unit->SetParameter(OrvaneFxAmbrev::kTime, 100);
    unit->SetParameter(OrvaneFxAmbrev::kLevel, 127);
    unit->UpdateTimeConstants(true);
    unit->Reset();
    constexpr std::size_t kFrames = 12000; // three passes round the tank
    std::vector<float> l(kFrames, 0.0f), r(kFrames, 0.0f);
    l[0] = 1.0f;
    // Unequal sides tell the two dry paths apart, while the tank receives their mean, 0.75.
    r[0] = 0.5f;
    ProcessInBlocks(*unit, l, r, 256);
    RoomModel model;
    double energy = 0.0;
    for (std::size_t n = 0; n < kFrames; ++n) {
        const auto expected = model.Step(n == 0 ? 1.0 : 0.0, n == 0 ? 0.5 : 0.0);
        // The tolerance is 0.1 % of the expected value plus a floor of 1e-5, which leaves room for
        // the unit's single precision where the response is close to zero.
        ASSERT_NEAR(l[n], expected[0], 1e-5 + 1e-3 * std::fabs(expected[0])) << "left, sample " << n;
        ASSERT_NEAR(r[n], expected[1], 1e-5 + 1e-3 * std::fabs(expected[1])) << "right, sample " << n;
        // Sample 0 holds the dry impulse and would satisfy the energy check by itself, so it is
        // left out.
        if (n > 0)
            energy += expected[0] * expected[0] + expected[1] * expected[1];
    }
    EXPECT_GT(energy, 1e-4); // the tail is there to compare
}

} // namespace
