// "Test Tone": pitch, level and the discarded input.
#include "effects/OrvaneFxTestTone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using vesk::bramel::effect::TestToneImpl::OrvaneFxTestTone;

// Fills both channels with a constant, which would show up in the result if the tone mixed its
// input in. Processes in place, in blocks of at most 512 frames, and returns the left channel
// after checking that the right one equals it.
std::vector<float> Render(OrvaneFxTestTone& tone, unsigned frames, float input) {
    std::vector<float> left(frames, input), right(frames, input);
    for (unsigned start = 0; start < frames; start += 512) {
        float* channels[2] = {left.data() + start, right.data() + start};
        tone.Process(channels, std::min(512u, frames - start));
    }
    for (unsigned k = 0; k < frames; ++k) {
        EXPECT_EQ(left[k], right[k]);
    }
    return left;
}

// Correlates the signal with a cosine and a sine of one frequency. Over N samples holding whole
// periods, a sine of amplitude A gives A * N / 2, while a constant c gives c * N at 0 Hz.
double Magnitude(const std::vector<float>& x, double hz) {
    double re = 0.0, im = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double a = 2.0 * std::numbers::pi * hz * static_cast<double>(k) / 44100.0;
        re += x[k] * std::cos(a);
        im -= x[k] * std::sin(a);
    }
    return std::hypot(re, im);
}

TEST(TestTone, PitchIsTruncatedToWholeHertz) {
    EXPECT_EQ(OrvaneFxTestTone::FrequencyHz(0), 100);
    // 100 * 100^(64/127) is about 1018.3, and the fraction is dropped.
    EXPECT_EQ(OrvaneFxTestTone::FrequencyHz(64), 1018);
    EXPECT_EQ(OrvaneFxTestTone::FrequencyHz(127), 10000);
    OrvaneFxTestTone tone;
    EXPECT_EQ(tone.Increment(), 99144591);
    // 192 comes back as 64, and the increment stays that of pitch 64, which is also the default.
    EXPECT_EQ(tone.SetParameter(2, 64 + 128), 64);
    EXPECT_EQ(tone.Increment(), 99144591);
    EXPECT_EQ(tone.SetParameter(7, 300), 300);
}

TEST(TestTone, SpectralPeakOfPitch64IsAt1018Hz) {
    OrvaneFxTestTone tone;
    // Sets the level without a glide, so the amplitude is steady over the measured second.
    tone.UpdateTimeConstants(true);
    const auto out = Render(tone, 44100, 0.9f);
    int best = 0;
    double bestMagnitude = 0.0;
    for (int hz = 990; hz <= 1030; ++hz) {
        const double m = Magnitude(out, hz);
        if (m > bestMagnitude) {
            bestMagnitude = m;
            best = hz;
        }
    }
    EXPECT_EQ(best, 1018);
    // A pure tone of level 64/127: the input (a loud constant) is discarded.
    EXPECT_NEAR(bestMagnitude / (44100 / 2.0), 64.0 / 127.0, 0.01);
    // The 0.9 input would give 0.9 here if it leaked through.
    EXPECT_LT(Magnitude(out, 0.0) / 44100.0, 0.001);
}

TEST(TestTone, LevelZeroIsSilentAnd127IsFullScale) {
    OrvaneFxTestTone tone;
    tone.SetParameter(3, 0);
    // Without this the level would glide down from its default and the first samples would not be
    // zero.
    tone.Reset();
    for (float v : Render(tone, 2048, 1.0f)) {
        ASSERT_EQ(v, 0.0f);
    }
    tone.SetParameter(3, 127);
    tone.SetParameter(2, 20);
    tone.Reset();
    float peak = 0.0f;
    for (float v : Render(tone, 4410, -1.0f)) {
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_NEAR(peak, 1.0f, 1e-3f);
    EXPECT_LE(peak, 1.0f);
}

TEST(TestTone, LevelGlidesUnlessTimeConstantsAreSet) {
    OrvaneFxTestTone tone;
    tone.SetParameter(3, 0);
    // Current level still 64/127: it glides toward 0 with r = 0.003 per sample.
    const auto gliding = Render(tone, 64, 0.0f);
    float peak = 0.0f;
    for (float v : gliding) {
        peak = std::max(peak, std::fabs(v));
    }
    // The first crest comes after about 11 samples, when the level has hardly fallen: 0.504 *
    // 0.997^11 is about 0.49.
    EXPECT_GT(peak, 0.3f);
    tone.UpdateTimeConstants(true);
    Render(tone, 1, 0.0f);
    for (float v : Render(tone, 64, 0.0f)) {
        ASSERT_EQ(v, 0.0f);
    }
}

} // namespace
