// The fade-out gain of a program change and the soft clipper, against worked values.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "extension/audiounit/OrvaneAUv3OutputStage.h"

using namespace orvane::extension;

// Pins the fade gain and the sample clipper to numbers worked out beforehand, then holds the
// in-place block clipper to the sample clipper byte for byte. The sample clipper is thus the
// reference, and the block version only has to agree with it.
TEST(OutputStage, FadeGains) {
    // The gains fit (1 - n/2205) squared: sample 1102 gives (1103/2205)^2 = 0.25023, sample 2204
    // gives about 2.06e-7, and from 2205 on the gain is 0.
    const struct {
        std::uint64_t sample;
        float gain;
    } cases[] = {{0, 1.0f}, {1, 0.99909f}, {1102, 0.25023f}, {2204, 2.1e-7f}, {2205, 0.0f}, {9000, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(FadeGain(c.sample), c.gain, c.sample == 1 || c.sample == 1102 ? 1e-5 : 1e-7) << c.sample;
    }
}

TEST(OutputStage, SoftClip) {
    // Up to 0.42264974 the expected curve is a straight gain of 1.2383127 (0.25 gives 0.30957818).
    // Above that it bends, so 0.5 gives 0.61858 and not 0.61916, and from 1.0 on it is flat.
    const struct {
        float in;
        float out;
    } cases[] = {{0.0f, 0.0f},          {0.25f, 0.30957818f}, {0.5f, 0.61858326f},
                 {-0.5f, -0.61858326f}, {0.8f, 0.92411304f},  {1.0f, 0.9999994f},
                 {1.5f, 0.9999994f},    {-3.0f, -0.9999994f}, {0.42264974f, 0.42264974f * 1.2383127f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(SoftClip(c.in), c.out, 1e-7) << c.in;
    }
    // Monotonic and within [-1, 1] over the whole input range.
    float previous = SoftClip(-2.0f);
    for (float x = -2.0f; x <= 2.0f; x += 0.001f) {
        const float y = SoftClip(x);
        EXPECT_GE(y, previous);
        EXPECT_LE(std::abs(y), 1.0f);
        previous = y;
    }
}

// The block clipper gives the same bits as the sample clipper for every kind of input, and zeros of either
// sign pass unchanged (a silent block may skip the clipper).
TEST(OutputStage, SoftClipBlockIsTheSampleClipperBitForBit) {
    // The order matters: the AllZeros checks at the end rely on two zeros coming first and a tiny
    // non-zero value third.
    std::vector<float> in = {0.0f,
                             -0.0f,
                             1e-40f,
                             -1e-40f,
                             0.42264974f,
                             -0.42264974f,
                             1.0f,
                             -1.0f,
                             1.0000001f,
                             7.0f,
                             -7.0f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()};
    std::uint32_t seed = 99;
    for (int i = 0; i < 20001; ++i) {
        // Unsigned wrap-around keeps this repeatable; the signed result divided by 1.2e9 spans
        // about -1.79 to 1.79, so both flat ends are hit.
        seed = seed * 1664525u + 1013904223u;
        in.push_back(static_cast<float>(static_cast<std::int32_t>(seed)) / 1.2e9f);
    }
    std::vector<float> block = in;
    SoftClipBlock(block.data(), static_cast<std::uint32_t>(block.size()));
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float expected = SoftClip(in[i]);
        // Bytes are compared because == would fail on NaN and would take -0.0 for 0.0.
        EXPECT_EQ(std::memcmp(&block[i], &expected, sizeof expected), 0) << in[i];
    }
    for (const float zero : {0.0f, -0.0f}) {
        const float clipped = SoftClip(zero);
        EXPECT_EQ(std::memcmp(&clipped, &zero, sizeof zero), 0);
    }
    EXPECT_TRUE(AllZeros(in.data(), 2));
    EXPECT_FALSE(AllZeros(in.data(), 3));
}
