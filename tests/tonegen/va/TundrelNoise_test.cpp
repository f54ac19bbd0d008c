// A voice's noise moved on over frames nobody hears ends, bit for bit, in the state as many single frames
// leave it: the shortcuts (a smoothing that gives the held value itself, a register that steps in jumps
// while every frame wraps) meet their edges here, and states outside them take the frame-by-frame way.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>

#include "tonegen/va/TundrelNoise.h"

namespace noise = vesk::bramel::plugin::va::noise;

namespace {

std::uint32_t noiseBits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

TEST(TundrelNoise, SkippedFramesLeaveTheStateThatSingleFramesLeave) {
    const float below1 = std::nextafter(1.0f, 0.0f);
    const float phases[] = {0.0f, 0.3f, 0.5f, below1, 1.0f - 1e-8f, 0.999f, 1.5f, -0.25f};
    // Rates of 1 (the noise's setting at full bit depth: 0.01 + 0.99 in float), just below, and slower.
    const float rates[] = {0.01f + 0.99f, below1, 0.5f, 0.01f, 0.37f};
    // A coefficient of 1 (the smoothing's setting at full cutoff: 0.001 + 0.999 in float) and smaller.
    const float coefficients[] = {0.001f + 0.999f, below1, 0.5f, 0.001f};
    const float values[] = {0.0f, -0.0f, 0.5f, -0.5f, 0.3f, std::numeric_limits<float>::quiet_NaN()};
    const std::uint32_t registers[] = {1u, 0u, 0xFFFFFFFFu, 0x40000000u, 0xBFFFFFFFu, 0x2468ACE1u};
    const int spans[] = {1, 2, 15, 16, 17, 18, 33, 66, 67, 256};
    ASSERT_EQ(rates[0], 1.0f);
    ASSERT_EQ(coefficients[0], 1.0f);
    std::mt19937 rng(42);
    int cases = 0;
    for (const float phase : phases) {
        for (const float rate : rates) {
            for (const float coefficient : coefficients) {
                for (const float held : values) {
                    for (const float smoothed : values) {
                        const std::uint32_t reg =
                            registers[rng() % std::size(registers)] ^ (rng() & 0x00FF00FFu);
                        const int frames = spans[rng() % std::size(spans)];
                        const noise::State start{phase, held, smoothed, reg};
                        noise::State stepped = start, skipped = start;
                        for (int i = 0; i < frames; ++i)
                            noise::Step(stepped, rate, coefficient);
                        noise::Skip(skipped, rate, coefficient, frames);
                        ASSERT_EQ(skipped.reg, stepped.reg)
                            << "phase " << phase << " rate " << rate << " frames " << frames;
                        ASSERT_EQ(noiseBits(skipped.phase), noiseBits(stepped.phase))
                            << "phase " << phase << " rate " << rate;
                        ASSERT_EQ(noiseBits(skipped.held), noiseBits(stepped.held))
                            << "phase " << phase << " rate " << rate << " held " << held << " frames "
                            << frames;
                        ASSERT_EQ(noiseBits(skipped.smoothed), noiseBits(stepped.smoothed))
                            << "coefficient " << coefficient << " held " << held << " smoothed " << smoothed;
                        ++cases;
                    }
                }
            }
        }
    }
    EXPECT_GT(cases, 5000);
}

// The jumps over every span length from 1 to 300 frames and many registers, at the noise's usual setting.
TEST(TundrelNoise, EveryJumpLengthMatchesTheRegistersSteps) {
    std::mt19937 rng(7);
    for (int frames = 1; frames <= 300; ++frames) {
        for (int n = 0; n < 20; ++n) {
            const noise::State start{0.0f, 0.5f, -0.5f, static_cast<std::uint32_t>(rng())};
            noise::State stepped = start, skipped = start;
            for (int i = 0; i < frames; ++i)
                noise::Step(stepped, 1.0f, 1.0f);
            noise::Skip(skipped, 1.0f, 1.0f, frames);
            ASSERT_EQ(skipped.reg, stepped.reg) << frames;
            ASSERT_EQ(noiseBits(skipped.held), noiseBits(stepped.held)) << frames;
            ASSERT_EQ(noiseBits(skipped.smoothed), noiseBits(stepped.smoothed)) << frames;
            ASSERT_EQ(noiseBits(skipped.phase), noiseBits(stepped.phase)) << frames;
        }
    }
}

} // namespace
