// Shared stress harness for effect units: drives a unit with silence, full-scale noise, +-100000
// inputs and random edit-value changes over many blocks of 1..2048 frames, and checks that the output
// stays finite and within the unit's stated bound, and that it falls silent (with no subnormal
// numbers) after the input stops. Also small measuring helpers for per-unit tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "effects/framework/OrvaneEffect.h"

namespace orvane::testsupport {

struct EffectHarnessOptions {
    /// Edit indexes the random parameter changes pick from (slot indexes 2..11 by default).
    std::vector<int> editIndexes = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    /// When above 0, every output sample must stay within +-absoluteLimit.
    double absoluteLimit = 0.0;
    /// Otherwise the bound is gainLimit * (peak input so far) + offsetLimit.
    double gainLimit = 100.0;
    double offsetLimit = 10.0;
    /// Silent frames after the input stops by which the output must have fallen below silenceThreshold.
    unsigned settleFrames = 2 * 44100;
    double silenceThreshold = 1e-10;
    /// False for units whose output legitimately never returns to silence.
    bool fallsSilent = true;
    /// Blocks per stress run and the seed of the run's random numbers.
    int blocks = 120;
    std::uint32_t seed = 20240611u;
};

class EffectHarness {
public:
    using Unit = vesk::bramel::effect::OrvaneEffect;
    /// Builds a fresh unit for each check (the harness resets it as a slot would before use).
    using Factory = std::function<std::unique_ptr<Unit>()>;

    EffectHarness(Factory factory, EffectHarnessOptions options = {});

    /// Silence in gives exact silence (or below the threshold) out, with random parameter changes.
    ::testing::AssertionResult SilenceStaysSilent();
    /// Uniform noise in [-1, 1] on both channels.
    ::testing::AssertionResult FullScaleNoiseStaysBounded();
    /// Samples of +-100000 with random signs.
    ::testing::AssertionResult ExtremeInputStaysBounded();
    /// Noise and extreme bursts while edit values change at random between blocks.
    ::testing::AssertionResult RandomParameterChangesStayBounded();
    /// After loud input with random parameters, silence in gives silence out within settleFrames, and
    /// no output sample in the silent tail is subnormal.
    ::testing::AssertionResult FallsSilentAfterInput();

    /// Runs every check above with EXPECT_TRUE.
    void RunAll();

private:
    enum class Signal { kSilence, kNoise, kExtreme, kMixed };

    std::unique_ptr<Unit> FreshUnit_();
    unsigned RandomBlock_();
    void Fill_(Signal signal, std::vector<float>& l, std::vector<float>& r, unsigned n);
    void RandomParameter_(Unit& unit);
    ::testing::AssertionResult Drive_(Unit& unit, Signal signal, int blocks, bool changeParameters,
                                      double& peakIn);

    Factory factory_;
    EffectHarnessOptions options_;
    std::mt19937 random_;
};

/// Processes the two channels through the unit in blocks of blockFrames.
void ProcessInBlocks(vesk::bramel::effect::OrvaneEffect& unit, std::vector<float>& left,
                     std::vector<float>& right, unsigned blockFrames = 512);

/// Amplitude of the component at `hz` in samples [from, end) (single-bin DFT at 44.1 kHz).
double ToneAmplitude(const std::vector<float>& signal, double hz, std::size_t from);

/// Feeds a sine of `hz` to both channels and returns the gain (dB) of the left output at that
/// frequency, measured after `settleFrames`.
double MeasureGainDb(vesk::bramel::effect::OrvaneEffect& unit, double hz, double amplitude = 0.1,
                     unsigned settleFrames = 22050, unsigned measureFrames = 44100);

/// True when the sample is a subnormal float.
bool IsSubnormal(float v);

} // namespace orvane::testsupport
