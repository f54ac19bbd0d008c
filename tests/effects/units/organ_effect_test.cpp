// Organ vibrato/chorus, rotary speaker and the "Organ Effect" composite: presets and wet/dry, the
// rotary's parameter scaling, parking at stop, modulation rates measured from the output, forwarding.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/midi/MidiMessage.h"
#include "effects/framework/EffectConstants.h"
#include "effects/framework/FxMemoryAllocator.h"
#include "effects/units/OrvaneFxNewRotarySpeaker.h"
#include "effects/units/OrvaneFxOrganEffect.h"
#include "effects/units/OrvaneFxVibratoChorus.h"
#include "tests/support/EffectHarness.h"

namespace {

using namespace vesk::bramel::effect;
using Rotary = OrvaneFxNewRotarySpeaker;
using orvane::testsupport::ProcessInBlocks;

constexpr double kOrganRate = 44100.0;

std::vector<float> Sine(double hz, std::size_t n, double amplitude = 0.3) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kOrganRate));
    return v;
}

// ---- vibrato and chorus ----

TEST(VibratoChorus, WetDryZeroPassesBothChannels) {
    OrvaneFxVibratoChorus vc;
    vc.SetParameter(3, 0);
    vc.Reset();
    auto l = Sine(440, 5000), r = Sine(660, 5000, 0.2);
    const auto inL = l, inR = r;
    ProcessInBlocks(vc, l, r, 100);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);
}

TEST(VibratoChorus, FullWetGivesTheSameMonoSignalOnBothSides) {
    OrvaneFxVibratoChorus vc;
    vc.Reset();
    auto l = Sine(440, 5000), r = Sine(660, 5000, 0.2);
    ProcessInBlocks(vc, l, r, 100);
    EXPECT_EQ(l, r);
}

TEST(VibratoChorus, PresetQuantizationAndWetDryFolding) {
    OrvaneFxVibratoChorus vc;
    EXPECT_EQ(vc.SetParameter(2, 127), 5);
    EXPECT_EQ(vc.SetParameter(2, 13), 1);
    EXPECT_EQ(vc.SetParameter(2, 0), 0);
    EXPECT_EQ(vc.SetParameter(3, 64), 64);
    EXPECT_EQ(vc.SetParameter(4, 99), 99);
    EXPECT_EQ(vc.SetParameterInternal(7, 1), 0);
    EXPECT_EQ(vc.SetParameterInternal(2, 3), 1); // "Mode" folds modulo 2
    EXPECT_EQ(vc.Parameter(OrvaneFxVibratoChorus::kInTrim), 127);
}

// Mean of the absolute output pitch deviation: vibrato moves the zero crossings, more at deeper presets.
double ZeroCrossingJitter(int preset) {
    OrvaneFxVibratoChorus vc;
    vc.SetParameter(2, preset * 127 / 5 + (preset ? 1 : 0));
    vc.Reset();
    auto l = Sine(500, 44100), r = l;
    ProcessInBlocks(vc, l, r);
    std::vector<double> periods;
    double last = -1;
    for (std::size_t i = 4410; i + 1 < l.size(); ++i) {
        if (l[i] <= 0 && l[i + 1] > 0) {
            const double t = static_cast<double>(i) + l[i] / (l[i] - l[i + 1]);
            if (last >= 0)
                periods.push_back(t - last);
            last = t;
        }
    }
    double mean = 0;
    for (double p : periods)
        mean += p;
    mean /= static_cast<double>(periods.size());
    double dev = 0;
    for (double p : periods)
        dev += std::fabs(p - mean);
    return dev / static_cast<double>(periods.size());
}

TEST(VibratoChorus, DeeperPresetsModulateThePitchMore) {
    const double d1 = ZeroCrossingJitter(0), d2 = ZeroCrossingJitter(2), d3 = ZeroCrossingJitter(4);
    EXPECT_GT(d1, 0.0);
    EXPECT_GT(d2, d1);
    EXPECT_GT(d3, d2);
}

TEST(VibratoChorus, ResetEventSilencesTheDelayAtOnce) {
    OrvaneFxVibratoChorus vc;
    vc.Reset();
    auto l = Sine(300, 3000), r = l;
    ProcessInBlocks(vc, l, r);
    vc.HandleEvent(2); // ignored
    std::vector<float> a(1, 0.0f), b(1, 0.0f);
    ProcessInBlocks(vc, a, b);
    EXPECT_NE(a[0], 0.0f);
    vc.HandleEvent(5);
    std::vector<float> c(64, 0.0f), d(64, 0.0f);
    ProcessInBlocks(vc, c, d);
    for (float v : c)
        ASSERT_EQ(v, 0.0f);
}

// ---- rotary speaker ----

class RotaryTest : public ::testing::Test {
protected:
    FxMemoryAllocator allocator_;
};

TEST_F(RotaryTest, ReservesItsDelayMemoryAndTakesABlockAtReset) {
    Rotary rotary(&allocator_);
    EXPECT_EQ(allocator_.BlockSize(), 49152u);
    EXPECT_FALSE(rotary.HasDelayMemory());
    rotary.Reset();
    EXPECT_TRUE(rotary.HasDelayMemory());
    EXPECT_EQ(allocator_.NextBlock(), 1u);
}

TEST_F(RotaryTest, APoolTooSmallForTheLinesLeavesTheUnitDry) {
    FxMemoryAllocator small;
    small.Reserve(1024);
    small.EnsureMemory();
    Rotary rotary(&small);
    rotary.Reset();
    EXPECT_FALSE(rotary.HasDelayMemory());
    auto l = Sine(440, 1000), r = l;
    const auto in = l;
    ProcessInBlocks(rotary, l, r);
    EXPECT_EQ(l, in);
}

TEST_F(RotaryTest, SetParameterScalesSwitchesAndSpeed) {
    Rotary rotary(&allocator_);
    EXPECT_EQ(rotary.SetParameter(7, 64), Rotary::kSlow);
    EXPECT_EQ(rotary.SetParameter(7, 0), Rotary::kStop);
    EXPECT_EQ(rotary.SetParameter(7, 127), Rotary::kFast);
    EXPECT_EQ(rotary.SetParameter(2, 63), 0);
    EXPECT_EQ(rotary.SetParameter(2, 64), 1);
    EXPECT_EQ(rotary.SetParameter(3, 200), 72);
    EXPECT_EQ(rotary.SetParameter(6, 0), 0);
    EXPECT_FALSE(rotary.SimulatorOn());
    // "Drive Level" and "Drive Tone" are not reachable.
    EXPECT_EQ(rotary.SetParameter(4, 5), 5);
    EXPECT_EQ(rotary.SetParameter(5, 9), 9);
    EXPECT_EQ(rotary.Parameter(Rotary::kDriveLevel), 38);
    EXPECT_EQ(rotary.Parameter(Rotary::kDriveTone), 42);
}

TEST_F(RotaryTest, DefaultsGiveFullWetAndTheSpreads) {
    Rotary rotary(&allocator_);
    EXPECT_FLOAT_EQ(rotary.TargetCoefficient(Rotary::kDryGain), 0.0f);
    EXPECT_FLOAT_EQ(rotary.TargetCoefficient(Rotary::kWetGain), 1.0f);
    EXPECT_EQ(rotary.HornSpread(), 2147483647);
    EXPECT_NEAR(rotary.TargetCoefficient(Rotary::kTrimGain), 0.5f, 1e-6);
    EXPECT_TRUE(rotary.SimulatorOn());
}

TEST(RotarySpeedShape, RoomDelayOnlyAboveKnob44) {
    EXPECT_EQ(Rotary::SpeedShape(43.9f), 0.0f);
    EXPECT_NEAR(Rotary::SpeedShape(45.0f), 45.0f / 96 - 11.0f / 24, 1e-6);
    EXPECT_NEAR(Rotary::SpeedShape(60.0f), 60.0f / 24 - 23.0f / 12, 1e-6);
    EXPECT_NEAR(Rotary::SpeedShape(94.0f), 4.0f / 3.0f, 1e-6);
}

TEST_F(RotaryTest, StopParksBothRotorsAtHalfTheNegatedSpread) {
    Rotary rotary(&allocator_);
    rotary.SetParameter(7, 64);
    rotary.Reset();
    std::vector<float> l(44100, 0.0f), r(44100, 0.0f);
    ProcessInBlocks(rotary, l, r, 2048);
    rotary.SetParameter(7, 0); // glide down with the stop acceleration, then park
    std::vector<float> a(20 * 44100, 0.0f), b(20 * 44100, 0.0f);
    ProcessInBlocks(rotary, a, b, 2048);
    EXPECT_EQ(rotary.HornPhase(), -1073741824);
    EXPECT_EQ(rotary.RotorPhase(), (-rotary.RotorSpread()) >> 1);
    // Parked: the phases stay.
    std::vector<float> c(5000, 0.1f), d(5000, 0.1f);
    ProcessInBlocks(rotary, c, d);
    EXPECT_EQ(rotary.HornPhase(), -1073741824);
    EXPECT_EQ(rotary.RotorPhase(), (-rotary.RotorSpread()) >> 1);
}

TEST_F(RotaryTest, AStoppedRotorStillColoursTheSound) {
    Rotary rotary(&allocator_);
    rotary.SetParameter(7, 0);
    rotary.Reset();
    auto l = Sine(3000, 44100), r = Sine(3000, 44100);
    const auto in = l;
    ProcessInBlocks(rotary, l, r);
    EXPECT_NE(l, in);
    double energy = 0;
    for (std::size_t i = 22050; i < l.size(); ++i)
        energy += l[i] * l[i];
    EXPECT_GT(energy, 1.0);
}

// Modulation frequency of the output's envelope near `expectedHz` (the local spectral peak of the
// block-RMS envelope, searched within +-searchFraction).
double EnvelopeRate(const std::vector<float>& signal, std::size_t from, double expectedHz,
                    double searchFraction) {
    constexpr std::size_t kWindow = 64;
    std::vector<double> env;
    for (std::size_t i = from; i + kWindow <= signal.size(); i += kWindow) {
        double e = 0;
        for (std::size_t k = 0; k < kWindow; ++k)
            e += signal[i + k] * signal[i + k];
        env.push_back(std::sqrt(e / kWindow));
    }
    double mean = 0;
    for (double e : env)
        mean += e;
    mean /= static_cast<double>(env.size());
    const double envRate = kOrganRate / kWindow;
    double bestHz = 0, best = -1;
    for (double hz = expectedHz * (1 - searchFraction); hz <= expectedHz * (1 + searchFraction);
         hz += expectedHz * 0.0005) {
        std::complex<double> sum = 0;
        for (std::size_t k = 0; k < env.size(); ++k) {
            const double win = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(k) /
                                                    static_cast<double>(env.size()));
            sum += win * (env[k] - mean) *
                   std::polar(1.0, -2 * std::numbers::pi * hz * static_cast<double>(k) / envRate);
        }
        if (std::abs(sum) > best)
            best = std::abs(sum), bestHz = hz;
    }
    return bestHz;
}

struct RateCase {
    const char* name;
    int speedValue;
    double toneHz;      // 4 kHz reaches the horn only, 150 Hz mostly the rotor
    int speedParameter; // knob of the expected rotor: turns per sample = (knob - 1) * 1.8453561e-6
    double seconds;
};

class RotaryRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(RotaryRate, AmplitudeModulationMatchesTheSpeedConstants) {
    const RateCase c = GetParam();
    FxMemoryAllocator allocator;
    Rotary rotary(&allocator);
    rotary.SetParameter(7, c.speedValue);
    rotary.Reset(); // starts at the target speed
    const auto n = static_cast<std::size_t>(c.seconds * kOrganRate);
    auto l = Sine(c.toneHz, n), r = l;
    ProcessInBlocks(rotary, l, r, 1024);
    const double expected =
        (c.speedParameter - 1) * static_cast<double>(Rotary::kTurnsPerKnobStep) * kOrganRate;
    EXPECT_NEAR(EnvelopeRate(l, 4410, expected, 0.1), expected, expected * 0.01) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Speeds, RotaryRate,
                         ::testing::Values(RateCase{"HornFast", 127, 4000, 94, 4},
                                           RateCase{"RotorFast", 127, 150, 80, 4},
                                           RateCase{"HornSlow", 64, 4000, 12, 12},
                                           RateCase{"RotorSlow", 64, 150, 8, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RotaryTest, PitchModulationOfTheHornFollowsItsRotation) {
    Rotary rotary(&allocator_);
    rotary.SetParameter(7, 127);
    rotary.Reset();
    auto l = Sine(2000, 4 * 44100), r = l;
    ProcessInBlocks(rotary, l, r);
    // Zero-crossing periods form a pitch curve; its modulation rate is the horn's rotation rate.
    std::vector<float> pitch;
    double last = -1;
    std::size_t next = 0;
    for (std::size_t i = 4410; i + 1 < l.size(); ++i) {
        if (l[i] <= 0 && l[i + 1] > 0) {
            const double t = static_cast<double>(i) + l[i] / (l[i] - l[i + 1]);
            if (last >= 0) {
                // Hold the period over the samples it covers, so the curve keeps the audio time base.
                for (next = std::max(next, static_cast<std::size_t>(std::ceil(last)));
                     static_cast<double>(next) < t; ++next)
                    pitch.push_back(static_cast<float>(t - last));
            }
            last = t;
        }
    }
    const double expected = 93 * static_cast<double>(Rotary::kTurnsPerKnobStep) * kOrganRate;
    EXPECT_NEAR(EnvelopeRate(pitch, 0, expected, 0.1), expected, expected * 0.02);
}

TEST_F(RotaryTest, SpeedChangesGlideInsteadOfJumping) {
    Rotary rotary(&allocator_);
    rotary.SetParameter(7, 64);
    rotary.Reset();
    const float slow = rotary.HornSpeed();
    rotary.SetParameter(7, 127);
    std::vector<float> l(4410, 0.0f), r(4410, 0.0f);
    ProcessInBlocks(rotary, l, r);
    EXPECT_GT(rotary.HornSpeed(), slow);
    EXPECT_LT(rotary.HornSpeed(), rotary.HornTargetSpeed() * 0.5f);
    EXPECT_GT(rotary.RotorSpeed(), 0.0f);
}

// ---- organ effect ----

// Renders a stereo test signal through a fresh rotary (drive on, fast, the given simulator setting) in
// blocks of `block` frames. `resetAt` >= 0 posts a timed reset at that frame of the block that holds it;
// `holdFrameByFrame` keeps a message pending past the end, which holds the unit to its frame-by-frame path.
// `driveGain` >= 0 sets the drive's gain (127 drives the clicks and the sines' peaks into the clip).
struct RotaryRun {
    bool simulator = true;
    unsigned block = 256;
    long resetAt = -1;
    bool holdFrameByFrame = false;
    int driveGain = -1;
};

std::pair<std::vector<float>, std::vector<float>> RenderRotary(const RotaryRun& run) {
    FxMemoryAllocator allocator;
    Rotary rotary(&allocator);
    rotary.SetParameter(Rotary::kDriveSwitchId, 127);
    rotary.SetParameter(Rotary::kSimulatorId, run.simulator ? 127 : 0);
    rotary.SetParameter(Rotary::kSpeedId, 127);
    if (run.driveGain >= 0)
        rotary.SetParameter(Rotary::kDriveGainId, run.driveGain);
    rotary.Reset();
    auto l = Sine(440, 9000), r = Sine(1250, 9000, 0.5);
    for (std::size_t i = 0; i < l.size(); i += 997)
        l[i] = 0.9f; // clicks reach every section's recursion
    for (std::size_t start = 0; start < l.size(); start += run.block) {
        const auto n = static_cast<unsigned>(std::min<std::size_t>(run.block, l.size() - start));
        std::vector<vesk::morv::MidiMessage> messages;
        if (run.resetAt >= static_cast<long>(start) && run.resetAt < static_cast<long>(start + n))
            messages.emplace_back(0xF4, 0x03, 0, static_cast<std::uint64_t>(run.resetAt) - start);
        if (run.holdFrameByFrame)
            messages.emplace_back(0xF4, 0x03, 0, std::uint64_t{1} << 40);
        rotary.SetMidiMessages(messages);
        float* channels[2] = {l.data() + start, r.data() + start};
        rotary.Process(channels, n);
    }
    return {l, r};
}

// The unit runs stage by stage over chunks while nothing can change within one, else frame by frame:
// both, and any block size (chunks of every length, four-frame groups that wrap around the lines' end),
// give the same samples, with the drive gentle or clipping.
TEST(RotaryPaths, ChunksAndBlockSizesLeaveTheSamplesUnchanged) {
    for (const int driveGain : {-1, 127}) {
        for (const bool simulator : {true, false}) {
            const auto reference = RenderRotary({simulator, 256, -1, true, driveGain});
            for (const unsigned block : {1u, 37u, 64u, 100u, 256u, 1000u}) {
                const auto chunked = RenderRotary({simulator, block, -1, false, driveGain});
                const auto where = ::testing::Message() << "simulator " << simulator << " block " << block
                                                        << " drive " << driveGain;
                EXPECT_EQ(chunked.first, reference.first) << where;
                EXPECT_EQ(chunked.second, reference.second) << where;
            }
        }
    }
}

// A timed reset inside a block lands on its frame: the output equals that of a render split there with
// the reset between the halves, and differs from a reset one frame later and from no reset.
TEST(RotaryPaths, ATimedResetLandsOnItsFrame) {
    constexpr long kResetFrame = 4 * 256 + 77;
    const auto timed = RenderRotary({true, 256, kResetFrame, false});
    const auto later = RenderRotary({true, 256, kResetFrame + 1, false});
    const auto plain = RenderRotary({true, 256, -1, false});
    // By hand: a block boundary at the reset frame and the reset between the halves.
    FxMemoryAllocator allocator;
    Rotary rotary(&allocator);
    rotary.SetParameter(Rotary::kDriveSwitchId, 127);
    rotary.SetParameter(Rotary::kSimulatorId, 127);
    rotary.SetParameter(Rotary::kSpeedId, 127);
    rotary.Reset();
    auto l = Sine(440, 9000), r = Sine(1250, 9000, 0.5);
    for (std::size_t i = 0; i < l.size(); i += 997)
        l[i] = 0.9f;
    const auto run = [&](std::size_t from, std::size_t to) {
        float* channels[2] = {l.data() + from, r.data() + from};
        rotary.Process(channels, static_cast<unsigned>(to - from));
    };
    run(0, kResetFrame);
    rotary.HandleEvent(kEventReset);
    run(kResetFrame, l.size());
    EXPECT_EQ(timed.first, l);
    EXPECT_EQ(timed.second, r);
    EXPECT_NE(later.first, l);
    // Up to the reset frame the timed render is the plain one.
    EXPECT_TRUE(std::equal(timed.first.begin(), timed.first.begin() + kResetFrame, plain.first.begin()));
    EXPECT_NE(timed.first, plain.first);
}

TEST(OrganEffect, ForwardsEditValuesToItsTwoUnits) {
    FxMemoryAllocator allocator;
    OrvaneFxOrganEffect organ(&allocator);
    EXPECT_EQ(organ.SetParameter(2, 127), 5);
    EXPECT_EQ(organ.VibratoChorus().Parameter(OrvaneFxVibratoChorus::kPreset), 5);
    EXPECT_EQ(organ.SetParameter(3, 40), 40);
    EXPECT_EQ(organ.VibratoChorus().Parameter(OrvaneFxVibratoChorus::kWetDry), 40);
    EXPECT_EQ(organ.SetParameter(4, 127), 1);
    EXPECT_EQ(organ.RotarySpeaker().Parameter(Rotary::kDriveSwitch), 1);
    EXPECT_EQ(organ.SetParameter(5, 90), 90);
    EXPECT_EQ(organ.RotarySpeaker().Parameter(Rotary::kDriveGain), 90);
    EXPECT_EQ(organ.SetParameter(6, 11), 11);
    EXPECT_EQ(organ.SetParameter(7, 12), 12);
    EXPECT_EQ(organ.RotarySpeaker().Parameter(Rotary::kDriveTone), 42);
    EXPECT_EQ(organ.SetParameter(8, 0), 0);
    EXPECT_FALSE(organ.RotarySpeaker().SimulatorOn());
    EXPECT_EQ(organ.SetParameter(9, 0), Rotary::kStop);
    EXPECT_EQ(organ.SetParameter(9, 64), Rotary::kSlow);
    EXPECT_EQ(organ.SetParameter(9, 127), Rotary::kFast);
    EXPECT_EQ(organ.SetParameter(10, 50), 0);
    EXPECT_EQ(organ.SetParameter(11, 50), 0);
}

TEST(OrganEffect, VibratoDryLetsTheRotaryHearTheInput) {
    FxMemoryAllocator a1, a2;
    OrvaneFxOrganEffect organ(&a1);
    Rotary rotary(&a2);
    organ.SetParameter(3, 0);
    organ.Reset();
    rotary.Reset();
    auto l = Sine(700, 8000), r = Sine(300, 8000);
    auto l2 = l, r2 = r;
    ProcessInBlocks(organ, l, r);
    ProcessInBlocks(rotary, l2, r2);
    EXPECT_EQ(l, l2);
    EXPECT_EQ(r, r2);
}

TEST(OrganEffect, TimedResetMessagesReachNeitherUnit) {
    FxMemoryAllocator a1, a2;
    OrvaneFxOrganEffect withMessage(&a1), without(&a2);
    for (OrvaneFxOrganEffect* fx : {&withMessage, &without}) {
        fx->Reset();
        auto l = Sine(500, 3000), r = l;
        ProcessInBlocks(*fx, l, r);
    }
    std::vector<vesk::morv::MidiMessage> messages;
    messages.emplace_back(0xF4, 0x03, 0, 0);
    withMessage.SetMidiMessages(messages);
    std::vector<float> a(64, 0.0f), b(64, 0.0f), c(64, 0.0f), d(64, 0.0f);
    ProcessInBlocks(withMessage, a, b);
    ProcessInBlocks(without, c, d);
    EXPECT_EQ(a, c);
}

} // namespace
