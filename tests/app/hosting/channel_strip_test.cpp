// The channel strip (level, pan, mute, send, meters), the mixer and their chunks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/hosting/ChannelStrip.h"
#include "tests/app/hosting/HostingTestSupport.h"

using orvane::testsupport::StereoBlock;
using vesk::morv::ChannelStrip;
using vesk::morv::PXMixerPlugin;

namespace {

// Share of the remaining distance that the gain smoother covers per sample. After 512 samples
// about 20% of a step is still left, so tests of settled gains render 44100 frames first.
constexpr float kA = 0.003112888f;

// Renders `frames` of constant input through the strip with four outputs.
void renderConstant(ChannelStrip& strip, StereoBlock& block, std::uint32_t frames, float left = 0.5f,
                    float right = 0.5f) {
    // Outputs 0 and 1 are the main pair, 2 and 3 the send pair; the send checks need all four.
    block.record.outputCount = 4;
    while (frames > 0) {
        // A run is cut into blocks of at most 512, and n never exceeds frames, so the unsigned
        // count ends exactly at 0. 44100 frames make 86 full blocks and one of 68, so index 511
        // then shows a sample from before the last block.
        const std::uint32_t n = std::min<std::uint32_t>(frames, 512);
        std::fill(block.inL.begin(), block.inL.begin() + n, left);
        std::fill(block.inR.begin(), block.inR.begin() + n, right);
        strip.process2(block.frames(n));
        frames -= n;
    }
}

// Turns a stored step into the 0 to 1 value that setParameter takes: 101 of 127 becomes 0.795 and
// is stored as 101 again.
float normalised(int v, int maximum) {
    return static_cast<float>(v) / static_cast<float>(maximum);
}

} // namespace

TEST(ChannelStrip, DisplayTexts) {
    const struct {
        // The formatter takes stored steps, not normalised values. Pan counts from 64, so 2 is
        // L62, and 0 shares L63 with 1. Steps out of range, such as pan 128 or mute 2, give an
        // empty text, and an unknown index gives three digits padded with zeros.
        int index;
        int value;
        const char* text;
    } cases[] = {{1, 0, "L63"},     {1, 1, "L63"},  {1, 2, "L62"},   {1, 63, "L01"},
                 {1, 64, "Center"}, {1, 65, "R01"}, {1, 127, "R63"}, {1, 128, ""},
                 {0, 101, "101"},   {0, 5, "  5"},  {2, 0, "  0"},   {3, 64, " 64"},
                 {4, 0, "Off"},     {4, 1, "On"},   {5, 2, ""},      {9, 7, "007"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ChannelStrip::FormatParameter(c.index, c.value), c.text) << c.index << " " << c.value;
    }
    ChannelStrip strip;
    strip.setParameter(ChannelStrip::kPan, 1.0f);
    EXPECT_EQ(strip.getParameterDisplay(ChannelStrip::kPan), "R63");
}

TEST(ChannelStrip, CurvesAndDescriptions) {
    EXPECT_EQ(ChannelStrip::LevelCurve()[101], 1.0f);
    EXPECT_EQ(ChannelStrip::LevelCurve()[127], 1.99526f);
    EXPECT_EQ(ChannelStrip::LevelCurve()[0], 0.0f);
    // Both pan curves are 1 at the centre, step 64, so panning turns down the far side and leaves
    // the near side at full gain.
    EXPECT_EQ(ChannelStrip::PanRightCurve()[64], 1.0f);
    EXPECT_EQ(ChannelStrip::PanRightCurve()[100], 1.0f);
    EXPECT_EQ(ChannelStrip::PanRightCurve()[2], 0.022481f);
    EXPECT_EQ(ChannelStrip::PanLeftCurve()[0], 1.0f);
    EXPECT_EQ(ChannelStrip::PanLeftCurve()[64], 1.0f);
    EXPECT_EQ(ChannelStrip::PanLeftCurve()[127], 0.0f);
    EXPECT_EQ(ChannelStrip::PanLeftCurve()[126], 0.022481f);
    // Left and right mirror each other around 64: left 126 equals right 2. The loop starts at 1
    // because step 0 would need a partner at 128, past the end of the table.
    for (int v = 1; v < 128; ++v) {
        ASSERT_EQ(ChannelStrip::PanLeftCurve()[static_cast<std::size_t>(v)],
                  ChannelStrip::PanRightCurve()[static_cast<std::size_t>(128 - v)]);
    }
    ChannelStrip strip;
    EXPECT_EQ(strip.numOutputs(), 4);
    EXPECT_EQ(strip.numInputs(), 2);
    EXPECT_EQ(strip.kind(), vesk::morv::kGeneratorKindEffect);
    vesk::morv::ParameterDescription d{};
    ASSERT_TRUE(strip.getParameterDescription(0, d));
    EXPECT_STREQ(d.name, "Level");
    // The default is given in stored steps, while the step size is on the normalised scale.
    EXPECT_EQ(d.defaultValue, 101.0f);
    EXPECT_FLOAT_EQ(d.step, 1.0f / 127.0f);
    ASSERT_TRUE(strip.getParameterDescription(4, d));
    EXPECT_STREQ(d.name, "Mute");
    EXPECT_EQ(d.step, 1.0f);
    EXPECT_FALSE(strip.getParameterDescription(6, d));
}

TEST(ChannelStrip, LevelPanAndSendReachTheirOutputs) {
    ChannelStrip strip;
    // Level step 101 has a gain of 1, so the expected outputs below are the 0.5 input times the
    // pan curves alone.
    strip.setParameter(ChannelStrip::kLevel, normalised(101, 127));
    strip.setParameter(ChannelStrip::kPan, normalised(32, 127));
    strip.setParameter(ChannelStrip::kSend1, 0.5f);
    EXPECT_EQ(strip.GetStoredValue(ChannelStrip::kLevel), 101);
    EXPECT_FLOAT_EQ(strip.getParameter(ChannelStrip::kLevel), 101.0f / 127.0f);
    StereoBlock block;
    renderConstant(strip, block, 44100);
    const float mainLeft = 0.5f * ChannelStrip::PanLeftCurve()[32];
    const float mainRight = 0.5f * ChannelStrip::PanRightCurve()[32];
    EXPECT_NEAR(block.outL[511], mainLeft, 1e-5f);
    EXPECT_NEAR(block.outR[511], mainRight, 1e-5f);
    // Send 0.5 is 0.25 of the main gain, on the strip's input.
    EXPECT_NEAR(block.sendL[511], 0.25f * mainLeft, 1e-5f);
    EXPECT_NEAR(block.sendR[511], 0.25f * mainRight, 1e-5f);
    // The send target is a fraction of the main target, so level, pan and mute act on the send as
    // well.
    EXPECT_FLOAT_EQ(strip.SendTarget(0), 0.25f * strip.MainTarget(0));
    // Send2 is stored only.
    strip.setParameter(ChannelStrip::kSend2, 1.0f);
    EXPECT_EQ(strip.GetStoredValue(ChannelStrip::kSend2), 127);
    EXPECT_FLOAT_EQ(strip.SendTarget(0), 0.25f * strip.MainTarget(0));
}

TEST(ChannelStrip, MuteFadesWithTheSmootherAndSoloChangesNothing) {
    ChannelStrip strip;
    // A full send has the same gain as the main output, so one expected value serves both in the
    // loop below.
    strip.setParameter(ChannelStrip::kSend1, 1.0f);
    StereoBlock block;
    renderConstant(strip, block, 44100);
    ASSERT_NEAR(block.outL[0], 0.5f, 1e-5f);

    strip.setParameter(ChannelStrip::kSolo, 1.0f);
    EXPECT_EQ(strip.MainTarget(0), 1.0f);

    // The mute arrives through the parameter ring and is picked up by the render itself. A single
    // block of 512 follows, so index n is the nth sample after the change.
    block.ring.push(ChannelStrip::kMute, 1.0f);
    renderConstant(strip, block, 512);
    // After n samples of the smoother the gain is (1 - a)^n.
    for (std::uint32_t n : {0u, 100u, 511u}) {
        // The exponent is n + 1 because the smoother steps before the gain is used: sample 0 is
        // already 0.4984, sample 100 is 0.365 and sample 511 about 0.101.
        const float expected = 0.5f * std::pow(1.0f - kA, static_cast<float>(n + 1));
        EXPECT_NEAR(block.outL[n], expected, 1e-4f) << n;
        EXPECT_NEAR(block.sendL[n], expected, 1e-4f) << n;
    }
    renderConstant(strip, block, 44100);
    // By now the decaying gain is far below the smallest float, so the comparison is exact.
    EXPECT_EQ(block.outL[511], 0.0f);
    EXPECT_EQ(block.sendR[511], 0.0f);
    strip.setParameter(ChannelStrip::kMute, 0.0f);
    renderConstant(strip, block, 44100);
    EXPECT_NEAR(block.outL[511], 0.5f, 1e-5f);
}

TEST(ChannelStrip, PeaksAreTakenOnRead) {
    ChannelStrip strip;
    StereoBlock block;
    renderConstant(strip, block, 512, 0.75f, -0.25f);
    // Reading a peak clears it: the second read returns 0 because no block ran in between. Channel
    // 1 keeps its own peak, held as a magnitude, so -0.25 reads as 0.25. Channels that do not
    // exist read 0.
    EXPECT_FLOAT_EQ(strip.getStatus(0), 0.75f);
    EXPECT_EQ(strip.getStatus(0), 0.0f);
    EXPECT_FLOAT_EQ(strip.TakePeakLevel(1), 0.25f);
    EXPECT_EQ(strip.getStatus(7), 0.0f);
    EXPECT_EQ(strip.TakePeakLevel(2), 0.0f);
}

TEST(ChannelStrip, ChunkRoundTripsAndForeignChunksChangeNothing) {
    ChannelStrip a;
    a.setParameter(ChannelStrip::kLevel, normalised(90, 127));
    a.setParameter(ChannelStrip::kPan, normalised(20, 127));
    a.setParameter(ChannelStrip::kSend1, normalised(40, 127));
    a.setParameter(ChannelStrip::kSend2, normalised(7, 127));
    a.setParameter(ChannelStrip::kMute, 1.0f);
    void* data = nullptr;
    std::uint32_t size = 0;
    a.getChunk(&data, &size);
    ASSERT_EQ(size, 32u);
    // The caller owns the buffer from getChunk, so the bytes are copied before it is freed.
    std::vector<std::uint8_t> chunk(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + 32);
    std::free(data);
    EXPECT_EQ(chunk[0], 0x00);
    EXPECT_EQ(chunk[1], 0x01);
    EXPECT_EQ(chunk[4], 0x73); // "pxcs" as a little-endian word
    EXPECT_EQ(chunk[7], 0x70);

    ChannelStrip b;
    b.setChunk(chunk.data(), 32);
    for (int i = 0; i < ChannelStrip::kNumParameters; ++i)
        EXPECT_EQ(b.GetStoredValue(i), a.GetStoredValue(i)) << i;
    // Loading has to renew the gain targets as well as the stored values, or a muted strip would
    // come back audible.
    EXPECT_EQ(b.MainTarget(0), 0.0f); // muted

    // Four copies of a valid chunk, each broken in one way. The size must match exactly, so 10 and
    // 33 bytes are both refused.
    std::vector<std::vector<std::uint8_t>> refused(4, chunk);
    refused[0][4] = 'x';     // magic
    refused[1][0] = 0x02;    // version
    refused[2].resize(10);   // short
    refused[3].push_back(0); // long
    for (const auto& r : refused) {
        ChannelStrip c;
        // The chunk holds level 90 and mute on, so 101 and 0 afterwards show that nothing was
        // taken from it, not even in part.
        c.setParameter(ChannelStrip::kLevel, normalised(101, 127));
        c.setChunk(r.data(), static_cast<std::uint32_t>(r.size()));
        EXPECT_EQ(c.GetStoredValue(ChannelStrip::kLevel), 101);
        EXPECT_EQ(c.GetStoredValue(ChannelStrip::kMute), 0);
    }
}

TEST(Mixer, SumsStereoPairsAndIgnoresAnOddChannel) {
    PXMixerPlugin mixer;
    EXPECT_EQ(mixer.kind(), vesk::morv::kGeneratorKindMixer);
    EXPECT_EQ(mixer.numInputs(), 0);
    EXPECT_EQ(mixer.numParameters(), 0);
    EXPECT_EQ(mixer.typeName(), "Mixer");
    EXPECT_EQ(mixer.getParameterDisplay(0), "000");
    vesk::morv::ParameterDescription d{};
    ASSERT_TRUE(mixer.getParameterDescription(42, d));
    EXPECT_STREQ(d.name, "N/A");
    EXPECT_EQ(d.maximum, 1.0f);
    EXPECT_EQ(d.step, 1.0f);

    std::vector<std::vector<float>> channels(5, std::vector<float>(64));
    // Channel c holds the constant c + 1, so each sum tells which channels went into it.
    for (std::size_t c = 0; c < 5; ++c)
        std::fill(channels[c].begin(), channels[c].end(), static_cast<float>(c + 1));
    std::vector<float*> inputs;
    for (auto& c : channels)
        inputs.push_back(c.data());
    // The outputs start at 9 so that the cases with no complete pair show the mixer writing
    // silence, not leaving the buffers alone.
    std::vector<float> left(64, 9.0f), right(64, 9.0f);
    float* outputs[2] = {left.data(), right.data()};
    vesk::morv::ProcessDataStructure data;
    data.inputs = inputs.data();
    data.outputs = outputs;
    data.frames = 64;
    const struct {
        int inputs;
        float left, right;
    } cases[] = {{0, 0.0f, 0.0f}, {1, 0.0f, 0.0f}, {2, 1.0f, 2.0f}, {4, 4.0f, 6.0f}, {5, 4.0f, 6.0f}};
    for (const auto& c : cases) {
        data.inputCount = c.inputs;
        // The buffers are not reset between cases, so the sums also show that each call overwrites
        // the outputs; adding to them would give 5 on the left for four inputs.
        mixer.process2(data);
        EXPECT_EQ(left[63], c.left) << c.inputs;
        EXPECT_EQ(right[0], c.right) << c.inputs;
    }
}
