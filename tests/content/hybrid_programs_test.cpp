// The synthesizer's factory programs sound like their names, judged on a held middle C: pads swell in
// slowly, basses sit low, the arpeggio re-articulates the held key, leads hold their level, and the
// bells carry the sub oscillator's bell sample, which the rig reads from the generated content folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "core/program/ProgramDescriptor.h"
#include "tools/demo/DemoPhrase.h"
#include "tools/demo/InstrumentRig.h"

namespace {

using orvane::tools::demo::InstrumentRig;
using orvane::tools::demo::kDemoSampleRate;
using orvane::tools::demo::kMiddleC;
using orvane::tools::demo::kMiddleCHz;

constexpr const char* kSynthesizerFolder = "BramelVA";
constexpr double kHeldSeconds = 1.5;
// A bell partial the oscillators cannot make: the sub oscillator's bell sample has one at 2.5 times its
// pitch (a frequency-modulated tone with a 3.5:1 modulator).
constexpr double kBellPartialRatio = 2.5;

enum class Character { SlowAttack, Low, Articulated, Sustained, Bell };

struct Expectation {
    const char* program;
    Character character;
};

const Expectation kExpectations[] = {
    {"Saw Lead", Character::Sustained},
    {"Square Lead", Character::Sustained},
    {"Soft Sine Lead", Character::Sustained},
    {"Deep Bass", Character::Low},
    {"Square Bass", Character::Low},
    {"Warm Pad", Character::SlowAttack},
    {"Glass Pad", Character::SlowAttack},
    {"Glass Pad", Character::Bell},
    {"Pulse Sequence", Character::Articulated},
    {"Bell Keys", Character::Bell},
};

std::filesystem::path bundleDir() {
    const char* dir = std::getenv("ORVANE_BUNDLE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(ORVANE_DEFAULT_BUNDLE_DIR);
}

std::size_t frameAt(double seconds) {
    return static_cast<std::size_t>(seconds * kDemoSampleRate);
}

double rms(const std::vector<float>& x, double fromSeconds, double toSeconds) {
    double sum = 0.0;
    const std::size_t from = frameAt(fromSeconds), to = std::min(frameAt(toSeconds), x.size());
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(x[i]) * x[i];
    }
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// Amplitude of the component at `hz` in a Hann-windowed stretch.
double amplitudeAt(const std::vector<float>& x, double fromSeconds, double toSeconds, double hz) {
    const std::size_t from = frameAt(fromSeconds), n = frameAt(toSeconds) - from;
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / kDemoSampleRate;
        sum += window * static_cast<double>(x[from + i]) * std::polar(1.0, -phase);
    }
    return 4.0 * std::abs(sum) / static_cast<double>(n);
}

// Amplitude-weighted mean frequency of the partials at multiples of half the note's pitch (the
// sub-octave, the fundamental and its harmonics) up to 8 kHz.
double partialCentroidHz(const std::vector<float>& x, double fromSeconds, double toSeconds) {
    const double step = kMiddleCHz / 2.0;
    double weighted = 0.0, total = 0.0;
    for (double hz = step; hz < 8000.0; hz += step) {
        const double a = amplitudeAt(x, fromSeconds, toSeconds, hz);
        weighted += a * hz;
        total += a;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

class HybridProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InstrumentRig rig(bundleDir(), kSynthesizerFolder);
        for (std::size_t p = 0; p < rig.ProgramCount(); ++p) {
            rig.LoadProgram(p);
            std::vector<float> left(frameAt(kHeldSeconds)), right(left.size()), mid(left.size());
            rig.Midi(0x90, kMiddleC, orvane::tools::demo::kHeldVelocity);
            rig.Render(left.data(), right.data(), left.size());
            rig.Midi(0x80, kMiddleC, 0);
            for (std::size_t i = 0; i < mid.size(); ++i) {
                mid[i] = 0.5f * (left[i] + right[i]);
            }
            names_.push_back(vesk::uilayer::ProgramDescriptor::DecodeName(rig.StoredName(p)).ProgramName);
            notes_.push_back(std::move(mid));
        }
    }
    const std::vector<float>* note(const std::string& name) const {
        const auto it = std::find(names_.begin(), names_.end(), name);
        return it == names_.end() ? nullptr : &notes_[static_cast<std::size_t>(it - names_.begin())];
    }
    static std::vector<std::string> names_;
    static std::vector<std::vector<float>> notes_;
};

std::vector<std::string> HybridProgramTest::names_;
std::vector<std::vector<float>> HybridProgramTest::notes_;

TEST_F(HybridProgramTest, ProgramsSoundLikeTheirNames) {
    for (const Expectation& e : kExpectations) {
        SCOPED_TRACE(e.program);
        const std::vector<float>* x = note(e.program);
        ASSERT_NE(x, nullptr) << "no factory program of this name";
        switch (e.character) {
        case Character::SlowAttack:
            // The first tenth of a second is far quieter than the swelled sound.
            EXPECT_LT(rms(*x, 0.0, 0.1), 0.5 * rms(*x, 0.8, 1.0));
            break;
        case Character::Low:
            // The partials centre below the fifth above the played key.
            EXPECT_LT(partialCentroidHz(*x, 0.5, 1.0), 1.5 * kMiddleCHz);
            break;
        case Character::Articulated: {
            // The held key sounds as separate notes: the level drops deeply between them, more than once.
            std::vector<double> blocks;
            for (double t = 0.1; t + 0.01 <= kHeldSeconds; t += 0.01) {
                blocks.push_back(rms(*x, t, t + 0.01));
            }
            const double loudest = *std::max_element(blocks.begin(), blocks.end());
            int rises = 0;
            bool low = false;
            for (double b : blocks) {
                if (b < 0.25 * loudest) {
                    low = true;
                } else if (low && b > 0.75 * loudest) {
                    ++rises;
                    low = false;
                }
            }
            EXPECT_GE(rises, 3);
            break;
        }
        case Character::Sustained:
            // A lead holds its level while the key is held.
            EXPECT_GT(rms(*x, 1.3, 1.5), 0.7 * rms(*x, 0.2, 0.4));
            break;
        case Character::Bell: {
            const double bell = amplitudeAt(*x, 0.0, 0.3, kBellPartialRatio * kMiddleCHz);
            EXPECT_GT(bell, 0.05 * amplitudeAt(*x, 0.0, 0.3, kMiddleCHz));
            break;
        }
        }
    }
}

} // namespace
