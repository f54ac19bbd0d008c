// The master track's look-ahead limiter, driven through its effect wrapper as the engine drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "app/hosting/MasteringLimiter.h"
#include "app/hosting/PluginEffect.h"
#include "tests/app/hosting/HostingTestSupport.h"

using orvane::testsupport::Rendered;
using orvane::testsupport::StereoBlock;
using vesk::effect::MasteringLimiter;
using vesk::effect::PluginEffect;
using vesk::morv::MidiMessage;

namespace {

using Limiter = PluginEffect<MasteringLimiter>;

// Ceiling and threshold values are tenths of a decibel, so the linear gain is 10^(value / 200):
// -120 is -12 dB and gives 10^-0.6, about 0.2512.
constexpr float kCeiling12dB = 0.25118864f; // 10^(-120 x 0.005)

Rendered render(Limiter& limiter, const std::vector<float>& inLeft, const std::vector<float>& inRight,
                std::uint32_t blockSize = 256) {
    return orvane::testsupport::renderStereo(limiter, inLeft, inRight, blockSize);
}

std::vector<float> sine(std::size_t frames, float amplitude, double hz) {
    std::vector<float> s(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        s[n] = amplitude *
               static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / 44100.0));
    }
    return s;
}

// Looks at the half-open range [from, to), with `to` cut to the vector's length. An empty range
// answers 0, just as silence does.
float peakOf(const std::vector<float>& v, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float peak = 0.0f;
    for (std::size_t n = from; n < std::min(to, v.size()); ++n)
        peak = std::max(peak, std::fabs(v[n]));
    return peak;
}

} // namespace

TEST(MasteringLimiter, DescribesAndFormatsItsParameters) {
    Limiter limiter;
    EXPECT_EQ(limiter.numParameters(), 5);
    // Rows 0 and 1 are in tenths of a decibel (-257 reads -25.7dB), row 2 in hundredths of a
    // millisecond (5 reads 0.05ms), and rows 3 and 4 are plain numbers. An index outside 0 to 4
    // gives an empty text.
    const struct {
        int index;
        int value;
        const char* text;
    } texts[] = {{0, -120, "-12dB"},    {1, -257, "-25.7dB"}, {0, -3, "-0.3dB"},
                 {0, 0, "0dB"},         {2, 100, "1ms"},      {2, 5, "0.05ms"},
                 {2, 100000, "1000ms"}, {2, 1, "0.01ms"},     {3, 64, "64"},
                 {4, 0, "0"},           {5, 3, ""},           {-1, 3, ""}};
    for (const auto& t : texts) {
        EXPECT_EQ(limiter.effect().FormatParameter(t.index, t.value), t.text) << t.index << " " << t.value;
    }
    EXPECT_EQ(limiter.getParameterDisplay(1), "-12dB");
    EXPECT_EQ(limiter.getParameterDisplay(2), "1ms");

    vesk::morv::ParameterDescription d{};
    ASSERT_TRUE(limiter.getParameterDescription(1, d));
    EXPECT_STREQ(d.name, "OutCeiling");
    EXPECT_EQ(d.minimum, -300.0f);
    EXPECT_EQ(d.defaultValue, -120.0f);
    // An index past the table still answers true and fills the description in, so a caller has to
    // recognise the name INVALID and can't rely on the return value.
    ASSERT_TRUE(limiter.getParameterDescription(7, d));
    EXPECT_STREQ(d.name, "INVALID");

    // Normalised 0.5 on a 0..127 parameter stores 64 and reads back as 64/127.
    limiter.setParameter(3, 0.5f);
    EXPECT_EQ(limiter.effect().GetParameter(3), 64);
    EXPECT_FLOAT_EQ(limiter.getParameter(3), 64.0f / 127.0f);
    EXPECT_EQ(limiter.effect().SetParameter(9, 5), 0);
    EXPECT_EQ(limiter.effect().GetParameter(9), 0);
}

TEST(MasteringLimiter, DerivedValuesOfTheParameterTable) {
    MasteringLimiter l;
    EXPECT_NEAR(l.CeilingTarget(), kCeiling12dB, 1e-6);
    EXPECT_EQ(l.ThresholdTarget(), 1.0f);
    EXPECT_FLOAT_EQ(l.WetTarget(), 1.0f);
    EXPECT_EQ(l.DryTarget(), 0.0f);

    l.SetParameter(MasteringLimiter::kRelease, 1);
    // Value 1 is 0.01 ms, or 0.441 samples. The coefficient is the per-sample factor 10^(-1 /
    // samples), here 10^-2.268 = 0.0054; a release of 44100 samples comes to 0.99995.
    EXPECT_NEAR(l.ReleaseCoefficient(), 0.0054, 1e-4);
    l.SetParameter(MasteringLimiter::kRelease, 100000);
    EXPECT_NEAR(l.ReleaseCoefficient(), 0.99995, 1e-5);
    // Value 100 (1 ms): the distance to a higher target shrinks tenfold in 44.1 samples.
    l.SetParameter(MasteringLimiter::kRelease, 100);
    EXPECT_NEAR(std::pow(static_cast<double>(l.ReleaseCoefficient()), 44.1), 0.1, 1e-6);
    l.SetParameter(MasteringLimiter::kThreshold, -300);
    EXPECT_NEAR(l.ThresholdTarget(), 0.0316228, 1e-6);
    // 0x85 loses its top bit and becomes 5, and the call returns the stored value, not the one
    // passed in. Levels follow a square law, so 5 gives (5/127)^2, about 0.00155.
    EXPECT_EQ(l.SetParameter(MasteringLimiter::kWetLevel, 0x80 + 5), 5); // masked to 7 bits
    EXPECT_FLOAT_EQ(l.WetTarget(), (5.0f / 127.0f) * (5.0f / 127.0f));
}

TEST(MasteringLimiter, QuietSignalComesOutDelayedAndScaledByTheCeiling) {
    Limiter limiter;
    limiter.resume();
    // A peak of 0.5 stays below the default threshold gain of 1.0, so there is nothing to reduce
    // and the output shows just the delay and the ceiling.
    const std::vector<float> in = sine(44100, 0.5f, 441.0);
    const Rendered out = render(limiter, in, in, 100);
    // After the wet level's fade-in: the input 64 samples earlier times the ceiling (and the
    // window's unity gain, within its integer rounding).
    for (std::size_t n = 22050; n < in.size(); ++n) {
        ASSERT_NEAR(out.left[n], kCeiling12dB * in[n - 64], 0.003f * 0.5f) << n;
        ASSERT_EQ(out.left[n], out.right[n]);
    }
    // The first 64 samples carry the (silent) delay line.
    EXPECT_EQ(peakOf(out.left, 0, 64), 0.0f);
}

TEST(MasteringLimiter, ASpikeNeverPassesTheCeilingAndTheGainRecovers) {
    for (const int ceiling : {-120, 0}) {
        Limiter limiter;
        limiter.effect().SetParameter(MasteringLimiter::kOutCeiling, ceiling);
        limiter.resume();
        std::vector<float> left = sine(44100, 0.25f, 200.0);
        // The right channel is copied before the spike goes into the left one. It stays a plain
        // sine, so dividing its output by its input shows the gain that the spike causes on both
        // channels.
        std::vector<float> right = left;
        left[30000] = 2.0f;
        const Rendered out = render(limiter, left, right);
        const float ceilingGain = ceiling == 0 ? 1.0f : kCeiling12dB;
        EXPECT_LE(peakOf(out.left), ceilingGain + 1e-6f);
        EXPECT_LE(peakOf(out.right), ceilingGain + 1e-6f);
        // The spike leaves at its delayed time brought down to (about) full scale, not clipped.
        EXPECT_GT(std::fabs(out.left[30064]), 0.95f * ceilingGain);
        // The gain dips ahead of the spike's output time, smoothly, on both channels.
        const auto gainAt = [&](std::size_t n) { return out.right[n] / (ceilingGain * right[n - 64]); };
        std::size_t dipped = 0;
        // These are the 60 output samples just before the spike comes out at 30000 + 64. More than
        // ten of them below 0.9 show that the gain falls ahead of the spike.
        for (std::size_t n = 30004; n < 30064; ++n) {
            if (std::fabs(right[n - 64]) > 0.05f && gainAt(n) < 0.9f)
                ++dipped;
        }
        EXPECT_GT(dipped, 10u);
        // With the 1 ms release the gain is back within 1 % a few windows later.
        for (std::size_t n = 30064 + 400; n < 31000; ++n) {
            if (std::fabs(right[n - 64]) > 0.05f) {
                ASSERT_NEAR(gainAt(n), 1.0, 0.01) << n;
            }
        }
    }
}

TEST(MasteringLimiter, ThresholdRaisesQuietMaterial) {
    Limiter limiter;
    limiter.effect().SetParameter(MasteringLimiter::kThreshold, -300);
    limiter.effect().SetParameter(MasteringLimiter::kOutCeiling, 0);
    limiter.resume();
    const std::vector<float> in = sine(44100, 0.001f, 300.0);
    const Rendered out = render(limiter, in, in);
    // A threshold of -30 dB makes a gain of 1 / 0.0316 = 31.62. The input of 0.001 becomes 0.0316,
    // far under the 0 dB ceiling, so no limiting takes part in the result.
    EXPECT_NEAR(peakOf(out.left, 22050), 0.001f * 31.62f, 0.001f * 31.62f * 0.01f);
}

TEST(MasteringLimiter, DryOnlyGivesTheDelayedInputClamped) {
    Limiter limiter;
    limiter.effect().SetParameter(MasteringLimiter::kDryLevel, 127);
    limiter.effect().SetParameter(MasteringLimiter::kWetLevel, 0);
    limiter.resume();
    std::vector<float> in = sine(44100, 1.5f, 100.0);
    // The output ceiling is left at its default of -12 dB, yet the expected peak is 1.0: the
    // ceiling does not scale the dry path, which is cut at full scale instead.
    const Rendered out = render(limiter, in, in);
    for (std::size_t n = 22050; n < in.size(); ++n) {
        ASSERT_NEAR(out.left[n], std::clamp(in[n - 64], -1.0f, 1.0f), 1e-5f) << n;
    }
}

TEST(MasteringLimiter, ResetMessagesClearTheDelayAtTheirSample) {
    // A reset needs both a status of 0xF4 or 0xFA and a second byte of 0x03; the last two rows
    // each break one half of that.
    const struct {
        std::uint8_t status;
        std::uint8_t kind;
        bool resets;
    } cases[] = {{0xF4, 0x03, true}, {0xFA, 0x03, true}, {0xF4, 0x05, false}, {0xB0, 0x03, false}};
    for (const auto& c : cases) {
        Limiter limiter;
        limiter.effect().SetParameter(MasteringLimiter::kOutCeiling, 0);
        limiter.resume();
        const std::vector<float> in(44100, 0.5f);
        render(limiter, in, in);
        StereoBlock block;
        std::fill(block.inL.begin(), block.inL.end(), 0.5f);
        std::fill(block.inR.begin(), block.inR.end(), 0.5f);
        // The last argument is the message's sample position in the block, so sample 9 still
        // carries the old signal and sample 10 is the first one after the reset.
        block.messages.push_back(MidiMessage(c.status, c.kind, 0, 10));
        limiter.process2(block.frames(256));
        EXPECT_GT(block.outL[9], 0.45f);
        if (c.resets) {
            // The emptied delay line gives 64 samples of exact silence, 10 to 73. Input taken in
            // at sample 10 comes out at 74, so sample 80 sounds again.
            EXPECT_EQ(peakOf(block.outL, 10, 74), 0.0f) << int(c.status);
            EXPECT_GT(block.outL[80], 0.4f); // the new input comes through after the delay
        } else {
            EXPECT_GT(peakOf(block.outL, 10, 74), 0.45f) << int(c.status);
        }
    }
}

TEST(MasteringLimiter, RunningSumsWrapWithoutDisturbingTheOutput) {
    Limiter limiter;
    limiter.effect().SetParameter(MasteringLimiter::kThreshold, -300); // large gain words: sums wrap soon
    limiter.effect().SetParameter(MasteringLimiter::kOutCeiling, 0);
    limiter.resume();
    const std::vector<float> in = sine(4410, 0.01f, 441.0); // whole periods
    float firstPeak = 0.0f;
    for (int second = 0; second < 14; ++second) { // about 600,000 samples: the gain sum wraps twice
        for (int part = 0; part < 10; ++part) {
            const Rendered out = render(limiter, in, in, 2048);
            // Five parts of 4410 samples are the first half second, left out while the levels fade
            // in.
            if (second == 0 && part < 5)
                continue;
            const float peak = peakOf(out.left, 64);
            if (firstPeak == 0.0f)
                firstPeak = peak;
            ASSERT_NEAR(peak, firstPeak, firstPeak * 0.005f) << second << "/" << part;
        }
    }
    // The expected peak is 0.01 x 31.62 = 0.316. Without this check a silent output would pass,
    // since the loop would compare zero with zero.
    EXPECT_GT(firstPeak, 0.3f);
}

TEST(MasteringLimiter, ChunkRoundTripsAndForeignChunksAreRefused) {
    Limiter a;
    a.effect().SetParameter(0, -57);
    a.effect().SetParameter(1, -3);
    a.effect().SetParameter(2, 4321);
    a.effect().SetParameter(3, 99);
    a.effect().SetParameter(4, 12);
    void* data = nullptr;
    std::uint32_t size = 0;
    a.getChunk(&data, &size);
    ASSERT_EQ(size, 64u);
    std::vector<std::uint8_t> chunk(static_cast<std::uint8_t*>(data),
                                    static_cast<std::uint8_t*>(data) + size);
    std::free(data);
    EXPECT_EQ(chunk[0], 0x00);
    EXPECT_EQ(chunk[1], 0x10);
    // Four header bytes and five 32-bit values end at byte 24; the rest of the 64 bytes is zero
    // filling.
    EXPECT_TRUE(std::all_of(chunk.begin() + 24, chunk.end(), [](std::uint8_t b) { return b == 0; }));

    Limiter b;
    b.setChunk(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(b.effect().GetParameter(i), a.effect().GetParameter(i)) << i;

    // The second one holds the header and all five values, yet it is refused too: the length has
    // to be exactly 64.
    std::vector<std::vector<std::uint8_t>> refused = {
        std::vector<std::uint8_t>(chunk.begin(), chunk.begin() + 10),
        std::vector<std::uint8_t>(chunk.begin(), chunk.begin() + 24), chunk, chunk};
    refused[2][0] = 0x01;    // another version
    refused[3].push_back(0); // another length
    for (const auto& r : refused) {
        Limiter c;
        c.setChunk(r.data(), static_cast<std::uint32_t>(r.size()));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(c.effect().GetParameter(i), Limiter().effect().GetParameter(i));
    }
    // Values beyond a row's range are brought into it.
    auto wild = chunk;
    // Values are stored low byte first, value i at byte 4 + 4 x i, so Release (index 2) takes
    // bytes 12 to 15.
    wild[12] = 0x00, wild[13] = 0x00, wild[14] = 0x00, wild[15] = 0x80; // Release = INT32_MIN
    Limiter d;
    d.setChunk(wild.data(), 64);
    EXPECT_EQ(d.effect().GetParameter(2), 1);
    EXPECT_TRUE(std::isfinite(d.effect().ReleaseCoefficient()));
}
