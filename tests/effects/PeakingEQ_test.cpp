// "Peaking EQ": centre frequencies, gain at the centre, output limit, adapter behaviour.
#include "effects/PeakingEQ.h"
#include "effects/framework/EffectAdapter.h"
#include "effects/framework/OrvaneMultiEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace vesk::bramel::effect;

// Steady-state gain in dB of a sine at `hz` through `process` (after one second of settling).
template <class Process> double MeasuredGainDb(double hz, Process process) {
    constexpr unsigned kFrames = 44100;
    std::vector<float> left(kFrames), right(kFrames);
    for (unsigned k = 0; k < kFrames; ++k) {
        // Both channels get the same signal, so that they can be compared afterwards. Amplitude
        // 0.5 stays clear of the output limit of 10 even at +15 dB, where it grows to about 2.8.
        left[k] = right[k] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * k / 44100.0));
    }
    // Processing overwrites the buffers in place, so the input level has to be taken from a copy.
    const auto input = left;
    for (unsigned start = 0; start < kFrames; start += 256) {
        float* channels[2] = {left.data() + start, right.data() + start};
        // 44100 is not a multiple of 256: the last call gets 68 frames.
        process(channels, std::min(256u, kFrames - start));
    }
    double in = 0.0, out = 0.0;
    // Only frames 22050 to 44099 are summed; the first half second is left out because it holds
    // the filter's settling.
    for (unsigned k = kFrames / 2; k < kFrames; ++k) {
        in += static_cast<double>(input[k]) * input[k];
        out += static_cast<double>(left[k]) * left[k];
        EXPECT_EQ(left[k], right[k]);
    }
    // The sums are energies, hence 10 and not 20 times the logarithm: twice the amplitude gives a
    // ratio of 4, or 6.02 dB.
    return 10.0 * std::log10(out / in);
}

TEST(PeakingEQ, CentreFrequencies) {
    // The three values fit twelve steps per octave around 61: 440 * 2^(-61/12) is 12.98 and 440 *
    // 2^(66/12) is about 19912.
    EXPECT_FLOAT_EQ(PeakingEQ::FrequencyHz(61), 440.0f);
    EXPECT_NEAR(PeakingEQ::FrequencyHz(0), 12.98f, 0.01f);
    EXPECT_NEAR(PeakingEQ::FrequencyHz(127), 19912.0f, 2.0f);
}

TEST(PeakingEQ, DefaultGainAt440HzIsAbout1Point54Db) {
    PeakingEQ eq;
    const double db = MeasuredGainDb(440.0, [&](float** ch, unsigned n) { eq.process(ch, n); });
    EXPECT_NEAR(db, 1.535, 0.03);
    // Far from the centre the filter is flat.
    PeakingEQ far;
    EXPECT_NEAR(MeasuredGainDb(8000.0, [&](float** ch, unsigned n) { far.process(ch, n); }), 0.0, 0.05);
}

TEST(PeakingEQ, GainValuesSpanMinus15ToPlus15Db) {
    struct Case {
        int gain;
        double db;
    };
    // The expected values follow (gain - 63.5) * 15 / 63.5, so no whole value gives exactly 0 dB:
    // 63 and 64 lie equally far on either side.
    const Case cases[] = {{0, -15.0}, {63, -0.118}, {64, 0.118}, {127, 15.0}};
    for (const Case& c : cases) {
        PeakingEQ eq;
        EXPECT_EQ(eq.setParameter(PeakingEQ::kGainIndex, c.gain), c.gain);
        EXPECT_NEAR(MeasuredGainDb(440.0, [&](float** ch, unsigned n) { eq.process(ch, n); }), c.db, 0.05)
            << c.gain;
    }
}

TEST(PeakingEQ, ThroughTheSlotEditsSetFrequencyAndGain) {
    OrvaneMultiEffect slot{kModFxSlotMask};
    IParameter* param = slot.getParameterIF();
    int type = 7, frequency = 61, gain = 70;
    param->setParameter(0, type);
    param->setParameter(2, frequency);
    param->setParameter(3, gain);
    slot.Reset();
    const double db = MeasuredGainDb(440.0, [&](float** ch, unsigned n) { slot.ProcessReplacing(ch, n); });
    // The same gain as the default filter above: (70 - 63.5) * 15 / 63.5 = 1.535.
    EXPECT_NEAR(db, 1.535, 0.03);
}

TEST(PeakingEQ, OutputIsLimitedButTheMemoryIsNot) {
    PeakingEQ eq;
    eq.setParameter(PeakingEQ::kGainIndex, 127);
    const auto c = eq.coefficients();
    float left[2] = {100.0f, 0.0f}, right[2] = {0.0f, 0.0f};
    float* channels[2] = {left, right};
    eq.process(channels, 2);
    // The first output before limiting. It must exceed 10, or the test would not tell a limited
    // memory from an unlimited one.
    const float y0 = c.b0 * 100.0f;
    ASSERT_GT(y0, 10.0f);
    EXPECT_EQ(left[0], 10.0f);
    // The second input is 0, so only the b1 and a1 terms remain. The feedback term uses y0 itself;
    // had the filter stored the limited 10, the result would differ.
    EXPECT_FLOAT_EQ(left[1], std::clamp(c.b1 * 100.0f - c.a1 * y0, -10.0f, 10.0f));
}

TEST(PeakingEQ, AdaptedUnitSetsEditsAndResetsOnEventAndMessage) {
    std::unique_ptr<OrvaneEffect> unit(createPeakingEq());
    // The downcast relies on createPeakingEq returning an EffectAdapter around a PeakingEQ.
    auto& block = static_cast<EffectAdapter<PeakingEQ>&>(*unit).block();
    EXPECT_EQ(unit->SetParameter(4, 99), 99);
    EXPECT_EQ(unit->SetParameter(2, 61), 61);
    EXPECT_EQ(unit->SetParameter(3, 100), 100);
    EXPECT_EQ(block.setParameter(3, 7), 7);
    EXPECT_EQ(block.setParameter(4, 7), 0);

    // Taken after the last edit, so that the expected outputs use the coefficients in force during
    // processing.
    const auto c = block.coefficients();
    float left[4] = {1.0f, 0.5f, 0.0f, 0.0f}, right[4] = {};
    float* channels[2] = {left, right};
    unit->Process(channels, 2);
    unit->HandleEvent(5);
    left[0] = 0.75f;
    unit->Process(channels, 1);
    // With an empty memory the first output is b0 times the input alone; anything kept from the
    // two earlier samples would add to it.
    EXPECT_FLOAT_EQ(left[0], c.b0 * 0.75f);

    // A timed reset at sample 1 clears the memory before the second sample.
    left[0] = 1.0f;
    left[1] = 0.5f;
    unit->SetMidiMessages({vesk::morv::MidiMessage(0xF4, 0x03, 0, 1)});
    unit->Process(channels, 2);
    EXPECT_FLOAT_EQ(left[1], c.b0 * 0.5f);
    EXPECT_TRUE(block.midiMessages().empty());
}

TEST(PeakingEQ, ExtremeInputAndRandomSettingsStayFiniteAndLimited) {
    PeakingEQ eq;
    // The fixed seed repeats the same settings and signs on every run, so a failing block number
    // can be reproduced.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> value(0, 127);
    std::uniform_int_distribution<int> sign(0, 1);
    std::vector<float> left(256), right(256);
    for (int block = 0; block < 200; ++block) {
        // Parameters 0, 1 and 2 change in turn without a reset, so new coefficients meet the
        // memory left by the old ones.
        eq.setParameter(block % 3, value(random));
        for (unsigned k = 0; k < 256; ++k) {
            left[k] = sign(random) ? 100000.0f : -100000.0f;
            // In odd blocks the right channel falls silent, which tests the decay after a huge
            // input as well as the input itself.
            right[k] = (block % 2) ? 0.0f : left[k];
        }
        float* channels[2] = {left.data(), right.data()};
        eq.process(channels, 256);
        for (unsigned k = 0; k < 256; ++k) {
            ASSERT_TRUE(std::isfinite(left[k]) && std::isfinite(right[k])) << block;
            ASSERT_LE(std::fabs(left[k]), 10.0f);
            ASSERT_LE(std::fabs(right[k]), 10.0f);
        }
    }
}

} // namespace
