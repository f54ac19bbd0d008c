// The effect bus's hall reverb: its fixed design, the parameter values it derives, the first samples
// of its impulse response worked out by hand, resets and chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/hosting/PluginEffect.h"
#include "app/hosting/ReverbSmoothHall.h"
#include "tests/app/hosting/HostingTestSupport.h"

using orvane::testsupport::StereoBlock;
using vesk::effect::PluginEffect;
using vesk::effect::ReverbSmoothHall;
using vesk::morv::MidiMessage;

namespace {

using Reverb = PluginEffect<ReverbSmoothHall>;

// Renders an impulse of `amplitude` on the left input at sample 0 followed by silence.
std::vector<float> impulseResponse(Reverb& reverb, std::size_t frames, float amplitude,
                                   std::vector<float>* right = nullptr) {
    std::vector<float> left(frames, 0.0f);
    left[0] = amplitude;
    orvane::testsupport::Rendered out =
        orvane::testsupport::renderStereo(reverb, left, std::vector<float>(frames, 0.0f), 512);
    if (right != nullptr)
        *right = std::move(out.right);
    return out.left;
}

double energy(const std::vector<float>& v, std::size_t from, std::size_t to) {
    double e = 0.0;
    for (std::size_t n = from; n < to; ++n)
        e += double(v[n]) * v[n];
    return e;
}

} // namespace

TEST(HallReverb, FixedLengthsAndCoefficients) {
    const ReverbSmoothHall r;
    EXPECT_EQ(r.DiffusionLengths(), (ReverbSmoothHall::LaneLengths{1281, 2391, 1699, 1042}));
    EXPECT_EQ(r.TankLengths(), (ReverbSmoothHall::LaneLengths{6525, 6084, 5467, 5070}));
    EXPECT_EQ(r.LeftTaps(), (ReverbSmoothHall::LaneLengths{2552, 2419, 1758, 1096}));
    EXPECT_EQ(r.RightTaps(), (ReverbSmoothHall::LaneLengths{3301, 1537, 1317, 655}));
    EXPECT_EQ(r.GetBufferSize(), 262144);
    EXPECT_STREQ(r.GetName(), "ReverbSmoothHall");
    EXPECT_EQ(r.GetNumParameters(), 5);
}

TEST(HallReverb, FeedbackTablesFollowTheDecayTime) {
    const ReverbSmoothHall r;
    const float time0[4] = {0.0000364f, -0.0000727f, 0.000191f, -0.000356f};
    const float time127[4] = {0.9028f, -0.9091f, 0.9179f, -0.9237f};
    const double loop[4] = {0.14795834, 0.13795833, 0.12395833, 0.11495833};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(r.FeedbackTable(k, 0), time0[k], 1e-4) << k;
        EXPECT_NEAR(r.FeedbackTable(k, 127), time127[k], 1e-4) << k;
        // Every row is 60 dB of decay over the row's time.
        for (int i : {0, 1, 64, 127}) {
            const double rt = 0.1 + 0.07795275 * i;
            const double g = std::pow(10.0, -3.0 * loop[k] / rt) * (k % 2 == 0 ? 1.0 : -1.0);
            EXPECT_NEAR(r.FeedbackTable(k, i), g, 1e-5) << k << " " << i;
        }
    }
}

TEST(HallReverb, ParametersTakeEffectAtTheNextUpdatePoint) {
    Reverb reverb;
    reverb.resume();
    StereoBlock block;
    reverb.process2(block.frames(64));
    const ReverbSmoothHall& r = reverb.effect();
    EXPECT_EQ(r.EarlyReflectionDelay(), 442u); // 10 ms plus one sample
    EXPECT_NEAR(r.DampingCoefficients()[0], 0.3647, 1e-4);
    EXPECT_FLOAT_EQ(r.InputGain(), 127.0f * 127.0f * 0.00003100006f);
    EXPECT_NEAR(r.InputGain(), 0.5f, 1e-6);

    for (const auto& [value, delay] : {std::pair{200, 8821u}, std::pair{0, 1u}, std::pair{1, 45u}}) {
        reverb.effect().SetParameter(2, value);
        reverb.process2(block.frames(64));
        EXPECT_EQ(r.EarlyReflectionDelay(), delay) << value;
    }
    for (const auto& [value, damping] :
         {std::pair{20001, 0.0f}, std::pair{20000, 0.0579f}, std::pair{0, 1.0f}}) {
        reverb.effect().SetParameter(3, value);
        reverb.process2(block.frames(64));
        EXPECT_NEAR(r.DampingCoefficients()[0], damping, 1e-4) << value;
    }
    // HiDamp 0: lane k gets L_k / L_0; HiDamp above 20000: no damping at all.
    for (int k = 1; k < 4; ++k) {
        EXPECT_FLOAT_EQ(r.DampingCoefficients()[static_cast<std::size_t>(k)],
                        static_cast<float>(r.TankLengths()[static_cast<std::size_t>(k)]) * (1.0f / 6525.0f));
    }
    // A change inside a block waits for the next multiple of 64 samples.
    reverb.effect().SetParameter(0, 0);
    EXPECT_EQ(r.FeedbackGains()[0], r.FeedbackTable(0, 127));
    reverb.process2(block.frames(1));
    EXPECT_EQ(r.FeedbackGains()[0], r.FeedbackTable(0, 0));
}

TEST(HallReverb, FirstSamplesOfTheImpulseResponseByHand) {
    Reverb reverb; // defaults: Time 127, Level 127, EaryRef 10, HiDamp 7080, InTrim 127
    reverb.resume();
    std::vector<float> right;
    const std::vector<float> left = impulseResponse(reverb, 1200, 1.0f, &right);

    // Sample 0: m = 1 x 0.5; x = 0.12 m (the pre-delay is still empty); lane 0's all-pass is empty,
    // so y0 = -c0 x. Sample 1: lane 1 takes y0: y1 = -c1 y0; the tank lanes write s = h_k a - a with
    // a = y1. Lane 3's line reaches the left tap 1096 samples later, the right tap of lane 3 after
    // 655: the tap sum 0.5 s3 enters the output all-pass (empty: y = -c v) one sample later.
    const float c0 = -0.5570068359375f, c1 = -0.516998291015625f, c2 = -0.5369873046875f,
                c3 = -0.53900146484375f;
    const float x = 0.5f * 0.12f;
    const float y0 = 0.0f - c0 * x;
    const float y1 = 0.0f - c1 * y0;
    const float h = static_cast<float>(std::exp(static_cast<double>(7080.0f * -6.2831855f / 44100.0f)));
    const float damp3 = h * 5070.0f * (1.0f / 6525.0f);
    float state = 0.0f;
    std::vector<float> lane3; // what lane 3 writes at samples 1, 2, 3, ...
    for (int n = 1; n <= 4; ++n) {
        const float a = n == 1 ? y1 : 0.0f;
        state = damp3 * (state + a) - a;
        lane3.push_back(state);
    }
    float level = 0.0f;
    std::vector<float> levels;
    for (int n = 0; n < 1200; ++n) {
        level += 0.003112887f * (127.0f * 0.007874016f - level);
        levels.push_back(level);
    }
    for (int n = 0; n < 657; ++n)
        ASSERT_EQ(right[static_cast<std::size_t>(n)], 0.0f) << n;
    for (int n = 0; n < 1098; ++n)
        ASSERT_EQ(left[static_cast<std::size_t>(n)], 0.0f) << n;
    for (int i = 0; i < 4; ++i) {
        const float tap = 0.5f * lane3[static_cast<std::size_t>(i)];
        EXPECT_FLOAT_EQ(left[static_cast<std::size_t>(1098 + i)],
                        levels[static_cast<std::size_t>(1098 + i)] * (-c2 * tap))
            << i;
        EXPECT_FLOAT_EQ(right[static_cast<std::size_t>(657 + i)],
                        levels[static_cast<std::size_t>(657 + i)] * (-c3 * tap))
            << i;
    }
}

TEST(HallReverb, DecayFollowsTimeAndLevelFadesWhileTheTankRuns) {
    Reverb longHall;
    longHall.resume();
    Reverb shortHall;
    shortHall.effect().SetParameter(0, 0);
    shortHall.resume();
    const std::vector<float> slow = impulseResponse(longHall, 88200, 1.0f);
    const std::vector<float> fast = impulseResponse(shortHall, 88200, 1.0f);
    EXPECT_GT(energy(slow, 44100, 88200), 1e-4);
    EXPECT_LT(energy(fast, 44100, 88200), 1e-4 * energy(slow, 44100, 88200));
    for (float s : slow)
        ASSERT_TRUE(std::isfinite(s) && std::fabs(s) <= 1.0f);

    // Level 0: the output fades with the level smoother; back at 127 the tail is still there.
    Reverb hall;
    hall.resume();
    impulseResponse(hall, 8192, 1.0f);
    hall.setParameter(1, 0.0f);
    const std::vector<float> faded = impulseResponse(hall, 8192, 0.0f);
    EXPECT_LT(std::fabs(faded.back()), 1e-9f);
    hall.setParameter(1, 1.0f);
    const std::vector<float> back = impulseResponse(hall, 8192, 0.0f);
    EXPECT_GT(energy(back, 4096, 8192), 1e-8);
}

TEST(HallReverb, ResetMessagesSilenceTheTailAtOnce) {
    for (const std::uint8_t status : {std::uint8_t{0xF4}, std::uint8_t{0xFA}}) {
        Reverb reverb;
        reverb.resume();
        impulseResponse(reverb, 8192, 1.0f);
        StereoBlock block;
        block.messages.push_back(MidiMessage(status, 0x03, 0, 100));
        reverb.process2(block.frames(512));
        EXPECT_NE(block.outL[50], 0.0f);
        for (std::size_t n = 101; n < 512; ++n)
            ASSERT_EQ(block.outL[n], 0.0f) << n;
    }
}

TEST(HallReverb, ChunkRoundTripsAndForeignChunksAreRefused) {
    Reverb a;
    const int values[5] = {33, 90, 150, 12000, 64};
    for (int i = 0; i < 5; ++i)
        a.effect().SetParameter(i, values[i]);
    EXPECT_EQ(a.getParameterDisplay(3), "12000");
    void* data = nullptr;
    std::uint32_t size = 0;
    a.getChunk(&data, &size);
    ASSERT_EQ(size, 64u);
    std::vector<std::uint8_t> chunk(static_cast<std::uint8_t*>(data),
                                    static_cast<std::uint8_t*>(data) + size);
    std::free(data);
    Reverb b;
    b.setChunk(chunk.data(), 64);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(b.effect().GetParameter(i), values[i]);

    for (std::size_t length : {std::size_t{10}, std::size_t{24}, std::size_t{63}}) {
        Reverb c;
        c.setChunk(chunk.data(), static_cast<std::uint32_t>(length));
        EXPECT_EQ(c.effect().GetParameter(0), 127) << length;
    }
    auto wrongVersion = chunk;
    wrongVersion[1] = 0x20;
    Reverb d;
    d.setChunk(wrongVersion.data(), 64);
    EXPECT_EQ(d.effect().GetParameter(3), 7080);
    // An early-reflection time beyond its row is brought into it.
    auto wild = chunk;
    wild[12] = 0xFF, wild[13] = 0xFF, wild[14] = 0xFF, wild[15] = 0x7F;
    Reverb e;
    e.setChunk(wild.data(), 64);
    EXPECT_EQ(e.effect().GetParameter(2), 200);
}
