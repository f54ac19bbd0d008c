// Talking modulator, auto-wah, resonant filter and stereo compressor: coefficient laws, responses,
// envelope behaviour and gain reduction.
#include "tests/effects/units/ModFxTestSignals.h"
#include "tests/support/EffectHarness.h"

#include "effects/framework/MultiEffectMask.h"
#include "effects/framework/OrvaneMultiEffect.h"
#include "effects/units/OrvaneFxEPTarnWah.h"
#include "effects/units/OrvaneFxOrbiskFilter.h"
#include "effects/units/OrvaneFxStereoCompressor.h"
#include "effects/units/OrvaneFxTalkingModulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vesk::bramel::effect;
using EPTarnWahImpl::OrvaneFxEPTarnWah;
using orvane::testsupport::MeasureGainDb;
using orvane::testsupport::modfx::Peak;
using orvane::testsupport::modfx::Render;
using orvane::testsupport::modfx::Stereo;
using StereoCompressorImpl::OrvaneFxStereoCompressor;

// Brings a unit to the settings under test before the first frame: the reset comes first so that
// no earlier signal carries over, then edits 2 and 3 are written, then the time constants are
// updated. Reset alone would leave the edits as they were.
void MakeFilterCurrent(OrvaneEffect& unit, int edit1, int edit2) {
    unit.Reset();
    unit.SetParameter(2, edit1);
    unit.SetParameter(3, edit2);
    unit.UpdateTimeConstants(true);
}

// One entry is pinned from each of the three formant tables, at indices 1, 32 and 127. Dividing
// top[0] by the band factor leaves the bare law at offset 127, so an error in the factor and one
// in the law show up separately.
TEST(TalkingMod, CoefficientsOfFormantAndOffset) {
    const auto c = OrvaneFxTalkingModulator::CoefficientsFor(0, 0);
    EXPECT_FLOAT_EQ(c[0], 0.010154724f);
    EXPECT_FLOAT_EQ(c[1], 0.034774780f);
    EXPECT_NEAR(c[2], 0.070076f, 1e-6);
    EXPECT_NEAR(c[3], 0.130676f, 1e-6);
    const auto top = OrvaneFxTalkingModulator::CoefficientsFor(0, 127);
    EXPECT_NEAR(top[0] / OrvaneFxTalkingModulator::kBand0Factor, 0.74998093f, 1e-6);
    EXPECT_EQ(OrvaneFxTalkingModulator::sm_formantTables[0][1], 4516);
    EXPECT_EQ(OrvaneFxTalkingModulator::sm_formantTables[1][32], 11171);
    EXPECT_EQ(OrvaneFxTalkingModulator::sm_formantTables[2][127], 21100);
}

// Values over 127 keep their low seven bits, they are not clamped: 130 - 128 = 2, both as the
// result and as the stored formant. Index 5 is answered with 0.
TEST(TalkingMod, ParameterResults) {
    OrvaneFxTalkingModulator unit;
    EXPECT_EQ(unit.SetParameter(2, 130), 2);
    EXPECT_EQ(unit.formant(), 2);
    EXPECT_EQ(unit.SetParameter(5, 10), 0);
    EXPECT_EQ(unit.SetParameter(3, 127), 127);
}

TEST(TalkingMod, PassesItsFormantBandsAndStopsTheRest) {
    OrvaneFxTalkingModulator unit;
    MakeFilterCurrent(unit, 0, 0);
    // Band 1 of formant 0 at offset 0 lies near 244 Hz; 5 kHz is far above every band.
    const double inBand = MeasureGainDb(unit, 244.0, 0.05);
    // The edits are not written again here, so the comparison relies on formant 0 and offset 0
    // holding across a reset.
    unit.Reset();
    const double outOfBand = MeasureGainDb(unit, 5000.0, 0.05);
    EXPECT_GT(inBand, outOfBand + 20.0);
}

// The limit of 10 allows 20 dB over the full-scale sine, looked for from the first frame on, so
// the onset counts too.
TEST(TalkingMod, FullScaleInputStaysWithinTen) {
    OrvaneFxTalkingModulator unit;
    MakeFilterCurrent(unit, 64, 64);
    Stereo s = Stereo::Sine(22050, 500.0, 1.0f);
    Render(unit, s);
    EXPECT_LE(Peak(s.left, 0), 10.0);
}

// In a slot, at every formant and offset (0 to 127 in steps of 16, and 127), noise at -12 dB comes out no
// louder than it went in and peaks below full scale.
TEST(TalkingMod, NoSettingRaisesTheLevelOrReachesFullScale) {
    double loudest = -HUGE_VAL, highest = 0.0;
    // Each loop takes nine values; the last one, 128, is cut to 127 below because 128 would not be
    // a valid edit. That makes 81 settings, each in a new slot.
    for (int formant = 0; formant <= 128; formant += 16) {
        for (int offset = 0; offset <= 128; offset += 16) {
            SCOPED_TRACE(std::to_string(formant) + " " + std::to_string(offset));
            OrvaneMultiEffect slot{kModFxSlotMask};
            slot.SetSampleRate(44100.0f);
            IParameter* param = slot.getParameterIF();
            // Index 0 picks the type and index 1 switches the slot on; with the slot off the input
            // would come back unchanged and the test would measure nothing.
            for (const auto& [index, wanted] :
                 {std::pair{0, 12}, {1, 1}, {2, std::min(formant, 127)}, {3, std::min(offset, 127)}}) {
                // The slot clamps through the reference it is given, so it needs a variable of its
                // own; the bound pair is const.
                int value = wanted;
                param->setParameter(index, value);
            }
            slot.Reset();
            // The same seed for each setting gives all 81 the same noise, so their gains differ by
            // the setting alone. The -12 dB is the peak: 20 log10(0.25) = -12.04.
            std::mt19937 random(7);
            std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
            std::vector<float> l(256), r(256);
            // The two energies cover the left channel, while the peak covers both.
            double in = 0.0, out = 0.0, peak = 0.0;
            // Energy counts from block 172, after 172 * 256 = 44032 frames or about one second, so
            // the start does not colour the gain. The peak is taken from block 0, since an
            // overshoot at the start matters as well.
            for (int block = 0; block < 600; ++block) {
                for (std::size_t k = 0; k < l.size(); ++k) {
                    // The input energy has to be summed while filling, because ProcessReplacing
                    // overwrites these buffers with the output.
                    l[k] = noise(random);
                    r[k] = noise(random);
                    in += block >= 172 ? static_cast<double>(l[k]) * l[k] : 0.0;
                }
                float* channels[2] = {l.data(), r.data()};
                slot.ProcessReplacing(channels, 256);
                for (std::size_t k = 0; k < l.size(); ++k) {
                    out += block >= 172 ? static_cast<double>(l[k]) * l[k] : 0.0;
                    peak = std::max(
                        {peak, static_cast<double>(std::fabs(l[k])), static_cast<double>(std::fabs(r[k]))});
                }
            }
            // Both sums run over the same frames, so their ratio is a power ratio without dividing
            // by a count, hence 10 log10 and not 20.
            const double gain = 10.0 * std::log10(out / in);
            EXPECT_LE(gain, 0.0);
            EXPECT_LT(peak, 1.0);
            loudest = std::max(loudest, gain);
            highest = std::max(highest, peak);
        }
    }
    std::printf("Talking Mod on noise at -12 dB: loudest %.2f dB over the input, highest peak %.3f\n",
                loudest, highest);
}

// The detector gain is proportional to the first edit: 23 * 0.12598425 = 2.898. At edit 0 it is
// zero, which the attack-zero test below builds on.
TEST(TarnWah, TargetsOfTheFixedSettings) {
    const auto t = OrvaneFxEPTarnWah::TargetsFor(23, 64);
    EXPECT_NEAR(t[OrvaneFxEPTarnWah::kEnvelopeSmoothing], 0.0010311758f, 1e-8);
    EXPECT_NEAR(t[OrvaneFxEPTarnWah::kWetMix], 0.8937008f, 1e-6);
    EXPECT_NEAR(t[OrvaneFxEPTarnWah::kDetectorGain], 23 * 0.12598425f, 1e-6);
    OrvaneFxEPTarnWah unit;
    EXPECT_EQ(unit.SetParameter(2, 130), 2);
    EXPECT_EQ(unit.SetParameter(7, 99), 99);
}

// Noise three times over full scale drives the clipper hard. Taking the dry share out of the
// output leaves the wet mix times a clipped signal of at most 1. With a wet mix of 0.8937, an
// input of 3 gives 0.319 dry and so at most 1.213 in all.
TEST(TarnWah, ProcessedShareStaysWithinTheWetMix) {
    OrvaneFxEPTarnWah unit;
    MakeFilterCurrent(unit, 127, 127);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-3.0f, 3.0f);
    Stereo s = Stereo::Constant(20000, 0.0f);
    for (std::size_t i = 0; i < s.left.size(); ++i) {
        s.left[i] = noise(random);
        s.right[i] = noise(random);
    }
    const Stereo in = s;
    Render(unit, s);
    const float wet = OrvaneFxEPTarnWah::TargetsFor(127, 127)[OrvaneFxEPTarnWah::kWetMix];
    for (std::size_t i = 0; i < s.left.size(); ++i) {
        ASSERT_LE(std::fabs(s.left[i] - (1.0f - wet) * in.left[i]), wet + 1e-5f) << i;
    }
}

TEST(TarnWah, ChannelsShareTheEnvelopeButNotTheFilters) {
    // A loud left channel opens the filter; a silent right channel stays silent.
    OrvaneFxEPTarnWah unit;
    MakeFilterCurrent(unit, 127, 64);
    Stereo s = Stereo::Sine(8192, 220.0, 0.8f);
    // The right input is exactly zero, so a single nonzero right sample would mean that left
    // signal had reached the right channel's filter.
    std::fill(s.right.begin(), s.right.end(), 0.0f);
    Render(unit, s);
    EXPECT_GT(Peak(s.left, 0), 0.1);
    EXPECT_EQ(Peak(s.right, 0), 0.0);
}

// Gain (dB) of the wah's filter path for a sine of `amplitude`, with the soft clipper, drive and mix
// taken back out of the output: the filter alone is linear, so only a moving filter changes this gain.
double WahFilterGainDb(int attack, float amplitude) {
    OrvaneFxEPTarnWah unit;
    MakeFilterCurrent(unit, attack, 64);
    Stereo s = Stereo::Sine(22050, 700.0, amplitude);
    const Stereo in = s;
    Render(unit, s);
    const auto t = OrvaneFxEPTarnWah::TargetsFor(attack, 64);
    const float wet = t[OrvaneFxEPTarnWah::kWetMix];
    const float drive = t[OrvaneFxEPTarnWah::kDriveGain];
    double sum = 0.0;
    // The first quarter second is left out for settling. The remaining 11025 frames hold 175 whole
    // cycles of 700 Hz, so no partial cycle biases the sum.
    for (std::size_t i = 11025; i < s.left.size(); ++i) {
        const float v = (s.left[i] - (1.0f - wet) * in.left[i]) / wet;
        // Inverts the clipper y = 1 - (1 - x)^2 on the magnitude and restores the sign: 0.75 gives
        // 1 - sqrt(0.25) = 0.5. The max keeps rounding just above 1 from putting a negative number
        // under the root. A saturated sample cannot be recovered, so amplitudes must stay small.
        const float clipped = std::copysign(1.0f - std::sqrt(std::max(1.0f - std::fabs(v), 0.0f)), v);
        const double linear = clipped / drive;
        sum += linear * linear;
    }
    // RMS over the sine's peak reads 3.01 dB below a peak-to-peak ratio. The offset is constant
    // and drops out, as callers compare two results.
    return 20.0 * std::log10(std::sqrt(sum / 11025.0) / amplitude);
}

TEST(TarnWah, AttackZeroKeepsTheFilterAtTheHeel) {
    // Without detector gain the filter stays put whatever the level; with full attack a loud input
    // moves it toward the toe.
    EXPECT_NEAR(WahFilterGainDb(0, 0.001f), WahFilterGainDb(0, 0.05f), 0.02);
    // The levels lie 34 dB apart. The absolute value is taken because a moving filter may raise or
    // lower the gain at 700 Hz.
    EXPECT_GT(std::fabs(WahFilterGainDb(127, 0.001f) - WahFilterGainDb(127, 0.05f)), 0.5);
}

TEST(OrbiskFilter, ResonanceLaw) {
    const float kMax = OrvaneFxOrbiskFilter::CutoffCoefficient(127);
    const float qMax = OrvaneFxOrbiskFilter::ResonanceAmount(127);
    EXPECT_NEAR(kMax, 0.9612245f, 1e-6);
    EXPECT_NEAR(qMax, 0.9960320f, 1e-6);
    // Both results agree with gain = k (1 + e) and damping = (2 - k)(1 - e) at e = 0.839: 0.9612 *
    // 1.839 = 1.7675 and 1.0388 * 0.1612 = 0.1674. So near the top cutoff the resonance in effect
    // is below the 0.996 asked for. With e = 0 the same formulas give the plain case below.
    const auto reduced = OrvaneFxOrbiskFilter::TargetsFor(kMax, qMax);
    EXPECT_NEAR(reduced.damping, 0.1674f, 1e-3);
    EXPECT_NEAR(reduced.gain, 1.7675f, 1e-3);
    const float k = OrvaneFxOrbiskFilter::CutoffCoefficient(40);
    const auto plain = OrvaneFxOrbiskFilter::TargetsFor(k, 0.0f);
    EXPECT_FLOAT_EQ(plain.damping, 2.0f - k);
    EXPECT_FLOAT_EQ(plain.gain, k);
    EXPECT_NEAR(OrvaneFxOrbiskFilter::CutoffCoefficient(0), 0.0010723f, 1e-7);
}

class OrbiskModes : public ::testing::TestWithParam<int> {};

TEST_P(OrbiskModes, PassAndStopBands) {
    // Cutoff index 70 (coefficient 0.0544) puts the corner near 380 Hz; no resonance.
    const int mode = GetParam();
    OrvaneFxOrbiskFilter unit(mode);
    double gain[3] = {};
    // The outer tones lie about 9.5 times below and 21 times above the corner. A slope of 6 dB per
    // octave would reach only about -20 and -26 dB there, so the -30 dB limits demand a steeper
    // one.
    const double hz[3] = {40.0, 380.0, 8000.0};
    for (int k = 0; k < 3; ++k) {
        MakeFilterCurrent(unit, 70, 0);
        gain[k] = MeasureGainDb(unit, hz[k], 0.1, 4096, 8192);
    }
    if (mode == OrvaneFxOrbiskFilter::kLowPass) {
        EXPECT_NEAR(gain[0], 0.0, 1.0);
        EXPECT_LT(gain[2], -30.0);
    } else if (mode == OrvaneFxOrbiskFilter::kHighPass) {
        EXPECT_LT(gain[0], -30.0);
        EXPECT_NEAR(gain[2], 0.0, 1.0);
    } else {
        EXPECT_GT(gain[1], gain[0] + 10.0);
        EXPECT_GT(gain[1], gain[2] + 10.0);
    }
}

TEST(OrbiskFilter, ResonanceRaisesTheCornerPeak) {
    // Full resonance doubles the integrator gain (F = k (1 + e)) and leaves little damping: a sharp peak
    // at the frequency of that gain, 44100 / pi * asin(F / 2).
    OrvaneFxOrbiskFilter plain(0), resonant(0);
    MakeFilterCurrent(plain, 70, 0);
    MakeFilterCurrent(resonant, 70, 127);
    const auto t = OrvaneFxOrbiskFilter::TargetsFor(OrvaneFxOrbiskFilter::CutoffCoefficient(70),
                                                    OrvaneFxOrbiskFilter::ResonanceAmount(127));
    // With k = 0.0544 nearly doubled, F is about 0.109 and the peak falls near 760 Hz, an octave
    // above the plain corner. Taking F from the targets keeps the probe on the narrow peak if the
    // law changes.
    const double peakHz = 44100.0 / std::numbers::pi * std::asin(t.gain / 2.0);
    EXPECT_GT(MeasureGainDb(resonant, peakHz, 0.001, 22050, 8192),
              MeasureGainDb(plain, peakHz, 0.001, 22050, 8192) + 20.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, OrbiskModes, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return std::string("mode") + std::to_string(info.param); });

TEST(OrbiskFilter, ParameterResultsAndReset) {
    OrvaneFxOrbiskFilter unit(0);
    // The low seven bits again: 200 - 128 = 72.
    EXPECT_EQ(unit.SetParameter(2, 200), 72);
    EXPECT_EQ(unit.SetParameter(6, 10), 0);
    // An internal reset clears the states: a filled filter rings out no more.
    MakeFilterCurrent(unit, 60, 100);
    Stereo loud = Stereo::Sine(4096, 300.0, 0.8f);
    Render(unit, loud);
    unit.HandleEvent(5);
    Stereo silence = Stereo::Constant(256, 0.0f);
    Render(unit, silence);
    // Exact zero is the right test: zero input into cleared states gives zero, while any leftover
    // state would ring.
    EXPECT_EQ(Peak(silence.left, 0), 0.0);
}

TEST(Compressor, FullScaleConstantInputReduction) {
    // L = R = 1 settles at 3.01 dB of mid power: no reduction at attack 0 (threshold +10 dB),
    // 0.9 * 33.01 = 29.7 dB at attack 127 (threshold -30 dB).
    struct Case {
        int attack;
        double reductionDb;
    };
    for (const Case c : {Case{0, 0.0}, Case{127, 29.71}}) {
        OrvaneFxStereoCompressor unit;
        MakeFilterCurrent(unit, c.attack, 64);
        Stereo s = Stereo::Constant(30000, 1.0f);
        Render(unit, s);
        const double outputGain = unit.Target(OrvaneFxStereoCompressor::kOutputGain);
        EXPECT_NEAR(outputGain, 0.6404, 1e-3);
        EXPECT_NEAR(10.0 * std::log10(unit.Envelope()), 3.0103, 0.01);
        // The input is 1, so the last sample divided by the output gain is the compressor's gain
        // itself. At attack 127 that sample is about 0.6404 * 0.0327 = 0.0209.
        EXPECT_NEAR(-20.0 * std::log10(s.left.back() / outputGain), c.reductionDb, 0.05) << c.attack;
        EXPECT_EQ(s.left.back(), s.right.back());
    }
}

// The detector works on the power of the sum, (L + R)^2 / 2: 0.5 for both channels at 0.5 and
// 0.125 for one. The ratio of 4 is 6.02 dB; adding the channels' separate powers would give just 3
// dB.
TEST(Compressor, OneChannelIsDetectedSixDecibelsLower) {
    OrvaneFxStereoCompressor both;
    OrvaneFxStereoCompressor one;
    MakeFilterCurrent(both, 127, 64);
    MakeFilterCurrent(one, 127, 64);
    Stereo a = Stereo::Constant(30000, 0.5f);
    Stereo b = Stereo::Constant(30000, 0.5f);
    std::fill(b.right.begin(), b.right.end(), 0.0f);
    Render(both, a);
    Render(one, b);
    EXPECT_NEAR(10.0 * std::log10(both.Envelope() / one.Envelope()), 6.02, 0.02);
    EXPECT_EQ(b.right.back(), 0.0f);
}

// The gain law is straight in decibels, from -20 dB (0.1) to +12 dB (3.98). Edit 64 gives -20 + 32
// * 64 / 127 = -3.87 dB, the 0.640 expected in the reduction test.
TEST(Compressor, OutputGainLawAndSilence) {
    EXPECT_NEAR(OrvaneFxStereoCompressor::TargetsFor(0, 0)[OrvaneFxStereoCompressor::kOutputGain], 0.1, 1e-6);
    EXPECT_NEAR(OrvaneFxStereoCompressor::TargetsFor(0, 127)[OrvaneFxStereoCompressor::kOutputGain], 3.98,
                0.01);
    EXPECT_NEAR(OrvaneFxStereoCompressor::TargetsFor(127, 0)[OrvaneFxStereoCompressor::kThresholdDb], -30.0,
                1e-4);
    OrvaneFxStereoCompressor unit;
    EXPECT_EQ(unit.SetParameter(9, 44), 44);
    MakeFilterCurrent(unit, 127, 127);
    // Zero power has no finite level in decibels, yet at the lowest threshold and highest output
    // gain the output must still be exactly zero.
    Stereo s = Stereo::Constant(1024, 0.0f);
    Render(unit, s);
    EXPECT_EQ(Peak(s.left, 0), 0.0);
}

} // namespace
