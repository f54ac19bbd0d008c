// Every factory program and variation of every instrument this build renders: a middle C through the
// record's macro controls sounds, is in tune, stays below full scale, is finite and starts and loops
// without a click.
// The measures themselves are checked first on signals whose answer is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "tools/demo/AudioMeasure.h"
#include "tools/demo/DemoPhrase.h"
#include "tools/demo/InstrumentRig.h"
#include "tools/factory/FactoryDesign.h"

namespace {

using namespace orvane::tools::demo;

// Long enough for the held note to pass the first loop seam of every multisound held in memory.
constexpr double kHeldSeconds = 1.6;
// Pitch and loop seams are judged after the attack (a brass scoop has settled by then).
constexpr double kSustainFromSeconds = 0.1;
constexpr double kMaxCents = 5.0;
constexpr float kMinRms = 1e-3f;
constexpr float kMaxPeak = 1.0f;
// A click at the note's start: within the first 10 ms a step well beyond the largest step the note's
// own waveform makes in the 50 ms after, both in size and in proportion to the level of its stretch. A
// note whose level falls after its attack (a compressor closing in on a loud onset, a damped pluck) has
// larger steps first without a click: the waveform keeps its shape, only smaller. A note that swells has
// steeper steps for its level first: its attack is soft, no click either.
constexpr std::size_t kOnsetFrames = 441;
constexpr std::size_t kAfterOnsetFrames = 2205;
constexpr double kMaxOnsetStepRatio = 2.0;
// A click in the sustained part (a loop seam that does not join): a 10 ms block whose largest step is
// well beyond those of the blocks within 50 ms of it.
constexpr std::size_t kClickBlockFrames = 441;
constexpr std::size_t kClickNeighbourBlocks = 5;
constexpr double kMaxStepOutlier = 3.0;

constexpr double kRate = kDemoSampleRate;

std::filesystem::path bundleDir() {
    const char* dir = std::getenv("ORVANE_BUNDLE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(ORVANE_DEFAULT_BUNDLE_DIR);
}

std::size_t frames(double seconds) {
    return static_cast<std::size_t>(seconds * kRate);
}

float peakOf(const std::vector<float>& x, std::size_t from, std::size_t to) {
    float peak = 0.0f;
    for (std::size_t i = from; i < to && i < x.size(); ++i) {
        peak = std::max(peak, std::fabs(x[i]));
    }
    return peak;
}

// Whether the note that starts at x[0] after silence (the step into it counts) starts with a click.
bool clickAtOnset(const std::vector<float>& x) {
    const std::size_t end = kOnsetFrames + kAfterOnsetFrames;
    const double first = std::max(std::fabs(x.at(0)), LargestStep(x, 1, kOnsetFrames));
    const double after = LargestStep(x, kOnsetFrames, end);
    const bool larger = first > kMaxOnsetStepRatio * after;
    const bool steeper =
        first * peakOf(x, kOnsetFrames, end) > kMaxOnsetStepRatio * after * peakOf(x, 0, kOnsetFrames);
    return larger && steeper;
}

// ---- the measures on known signals ---------------------------------------------------------------

struct Component {
    double cents; // offset from middle C
    double level;
    double phase;
};

// Partials 1..3 of each component (falling 1/k), an optional vibrato (depth in cents at `vibratoHz`),
// an exponential decay with time constant `tau` (0: steady), silence from `soundSeconds` on.
std::vector<float> synthesise(const std::vector<Component>& components, double vibratoCents, double vibratoHz,
                              double tau, double soundSeconds, double seconds) {
    std::vector<float> x(frames(seconds));
    for (const Component& c : components) {
        double phase = c.phase;
        for (std::size_t n = 0; n < x.size(); ++n) {
            const double t = static_cast<double>(n) / kRate;
            if (t >= soundSeconds) {
                break;
            }
            const double vibrato = vibratoCents * std::sin(2.0 * std::numbers::pi * vibratoHz * t);
            const double hz = kMiddleCHz * std::pow(2.0, (c.cents + vibrato) / 1200.0);
            const double envelope = tau > 0.0 ? std::exp(-t / tau) : 1.0;
            double sample = 0.0;
            for (int k = 1; k <= 3; ++k) {
                sample += std::sin(k * phase) / k;
            }
            x[n] += static_cast<float>(0.2 * c.level * envelope * sample);
            phase += 2.0 * std::numbers::pi * hz / kRate;
        }
    }
    return x;
}

struct PitchCase {
    const char* what;
    std::vector<Component> components;
    double vibratoCents, vibratoHz, tau, soundSeconds;
    double expectedCents;
};

TEST(AudioMeasureTest, PitchIsTheFundamentalsLoudnessWeightedMeanFrequency) {
    const std::vector<PitchCase> cases = {
        {"in tune", {{0.0, 1.0, 0.0}}, 0.0, 0.0, 0.0, 9.0, 0.0},
        {"a little sharp", {{3.0, 1.0, 0.3}}, 0.0, 0.0, 0.0, 9.0, 3.0},
        {"a quarter tone flat", {{-50.0, 1.0, 0.3}}, 0.0, 0.0, 0.0, 9.0, -50.0},
        {"detuned unison centred on the pitch",
         {{-9.0, 1.0, 0.1}, {-3.0, 1.0, 2.0}, {3.0, 1.0, 4.0}, {9.0, 1.0, 1.0}},
         0.0,
         0.0,
         0.0,
         9.0,
         0.0},
        {"three voices a dozen cents apart",
         {{-12.0, 1.0, 0.0}, {0.0, 1.0, 1.0}, {12.0, 1.0, 2.0}},
         0.0,
         0.0,
         0.0,
         9.0,
         0.0},
        {"unison centred above the pitch", {{0.0, 1.0, 0.0}, {16.0, 1.0, 2.5}}, 0.0, 0.0, 0.0, 9.0, 8.0},
        {"vibrato", {{0.0, 1.0, 0.0}}, 12.0, 5.2, 0.0, 9.0, 0.0},
        {"a pluck that dies away early", {{-2.0, 1.0, 0.0}}, 0.0, 0.0, 0.15, 0.6, -2.0},
    };
    for (const PitchCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> x =
            synthesise(c.components, c.vibratoCents, c.vibratoHz, c.tau, c.soundSeconds, 1.6);
        // Unison voices beat within the window, which moves the measure by about a cent.
        EXPECT_NEAR(Cents(MeasureHz(x, frames(kSustainFromSeconds), kMiddleCHz, kRate), kMiddleCHz),
                    c.expectedCents, 1.5);
    }
    EXPECT_EQ(MeasureHz(std::vector<float>(frames(1.0)), 0, kMiddleCHz, kRate), 0.0)
        << "silence has no pitch";
    EXPECT_EQ(MeasureHz(std::vector<float>(100, 0.5f), 0, kMiddleCHz, kRate), 0.0) << "too short to measure";
}

TEST(AudioMeasureTest, ClicksStandOutFromTheWaveformsOwnSteps) {
    // A mellow tone and a bright, band-limited sawtooth: smooth, and with steep edges every period.
    std::vector<float> mellow(frames(1.0)), bright(frames(1.0));
    for (std::size_t n = 0; n < mellow.size(); ++n) {
        const double phase = 2.0 * std::numbers::pi * kMiddleCHz * static_cast<double>(n) / kRate;
        mellow[n] = static_cast<float>(0.3 * std::sin(phase) * std::exp(-static_cast<double>(n) / kRate));
        double saw = 0.0;
        for (int k = 1; k * kMiddleCHz < 0.45 * kRate; ++k) {
            saw += std::sin(k * phase) / k;
        }
        bright[n] = static_cast<float>(0.2 * saw);
    }
    EXPECT_LT(StepOutlierRatio(mellow, 0, kClickBlockFrames, kClickNeighbourBlocks), 1.5);
    EXPECT_LT(StepOutlierRatio(bright, 0, kClickBlockFrames, kClickNeighbourBlocks), 1.5);
    // A seam where the waveform jumps by a tenth of its amplitude.
    std::vector<float> seam = mellow;
    for (std::size_t n = frames(0.5); n < seam.size(); ++n) {
        seam[n] += 0.03f * static_cast<float>(std::exp(-static_cast<double>(n) / kRate));
    }
    EXPECT_GT(StepOutlierRatio(seam, 0, kClickBlockFrames, kClickNeighbourBlocks), kMaxStepOutlier);
    // The bright wave's edges are its own, not a click at its start; a mellow note that starts at full
    // level is one.
    EXPECT_FALSE(clickAtOnset(bright));
    std::vector<float> abrupt(frames(0.1));
    for (std::size_t n = 0; n < abrupt.size(); ++n) {
        abrupt[n] = static_cast<float>(
            0.3 * std::cos(2.0 * std::numbers::pi * kMiddleCHz * static_cast<double>(n) / kRate));
    }
    EXPECT_TRUE(clickAtOnset(abrupt));
    // A note that fades in over 2 ms and then falls by 10 dB within 20 ms (a compressor closing in on its
    // onset) is no click.
    std::vector<float> squeezed(frames(0.1));
    for (std::size_t n = 0; n < squeezed.size(); ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double gain = std::min(1.0, t / 0.002) * (0.316 + 0.684 * std::exp(-t / 0.007));
        squeezed[n] = static_cast<float>(0.3 * gain * std::sin(2.0 * std::numbers::pi * kMiddleCHz * t));
    }
    EXPECT_FALSE(clickAtOnset(squeezed));
    // The same note starting at full level clicks all the same.
    for (std::size_t n = 0; n < squeezed.size(); ++n) {
        const double t = static_cast<double>(n) / kRate;
        squeezed[n] = static_cast<float>(0.3 * (0.316 + 0.684 * std::exp(-t / 0.007)) *
                                         std::cos(2.0 * std::numbers::pi * kMiddleCHz * t));
    }
    EXPECT_TRUE(clickAtOnset(squeezed));
}

// ---- every factory program ----------------------------------------------------------------------

class FactoryRenderTest : public ::testing::TestWithParam<std::string> {};

// Each program plays on a fresh instrument, as after loading it into a new instance: no reverb tail or
// modulation phase of the program before reaches its note.
TEST_P(FactoryRenderTest, EveryProgramPlaysMiddleCCleanlyAndInTune) {
    if (!InstrumentRig::CanRender(GetParam())) {
        GTEST_SKIP() << "no processor for " << GetParam() << " in this build";
    }
    const std::size_t programs = InstrumentRig(bundleDir(), GetParam()).ProgramCount();
    ASSERT_GT(programs, 0u);
    const std::size_t held = frames(kHeldSeconds);
    const std::size_t sustain = frames(kSustainFromSeconds);
    std::vector<float> left(held), right(held), mid(held);
    // A variation stored with the values of a program played before sounds as that program.
    std::set<std::vector<float>> played;
    for (std::size_t p = 0; p < programs; ++p) {
        InstrumentRig rig(bundleDir(), GetParam());
        SCOPED_TRACE(rig.StoredName(p));
        if (!played.insert(rig.Controller().getBank(0).getProgramValues(p)).second) {
            continue;
        }
        rig.LoadProgram(p);
        rig.Midi(0x90, kMiddleC, kHeldVelocity);
        rig.Render(left.data(), right.data(), held);
        ASSERT_TRUE(AllFinite(left) && AllFinite(right));
        for (std::size_t i = 0; i < held; ++i) {
            mid[i] = 0.5f * (left[i] + right[i]);
        }
        EXPECT_GT(Rms(mid), kMinRms);
        EXPECT_LT(std::max(Peak(left), Peak(right)), kMaxPeak);
        for (const std::vector<float>* channel : {&left, &right}) {
            const char* side = channel == &left ? "left" : "right";
            EXPECT_FALSE(clickAtOnset(*channel)) << side;
            EXPECT_LE(StepOutlierRatio(*channel, sustain, kClickBlockFrames, kClickNeighbourBlocks),
                      kMaxStepOutlier)
                << side;
        }
        EXPECT_NEAR(Cents(MeasureHz(mid, sustain, kMiddleCHz, kRate), kMiddleCHz), 0.0, kMaxCents);
    }
}

std::vector<std::string> folders() {
    std::vector<std::string> names;
    for (const auto& instrument : orvane::tools::factory::FactoryInstruments()) {
        names.push_back(instrument.folder);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(AllInstruments, FactoryRenderTest, ::testing::ValuesIn(folders()),
                         [](const auto& info) { return info.param; });

} // namespace
