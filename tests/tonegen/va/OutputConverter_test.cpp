// The output converter's Kaiser/sinc design, its decimating filter and its measured response.
#include "tonegen/va/CConverter88_2kHz_To_44_1kHz.h"
#include "tonegen/va/CDecimationFilter.h"
#include "tonegen/va/CFirLpfCoeffs.h"
#include "tonegen/va/CKaiserWindowCoeffs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using namespace vesk::bramel::plugin::va;

namespace {

// A decimating filter as the synthesizer's converter builds it.
std::unique_ptr<CDecimationFilter> makeHalfBand(int channels = 1, double attenuationDb = 120.0,
                                                int length = 193) {
    // The cutoff is a quarter of the input rate, so the ideal low-pass has a centre tap of 2 *
    // 22050 / 88200 = 0.5 and a zero at every second tap counted from there; the tests below rely
    // on both. The default 193 taps and 120 dB have to match the converter's quality 0, whose
    // output is compared with this filter.
    auto filter = std::make_unique<CDecimationFilter>(channels);
    filter->SetSideLobeAttenuation(attenuationDb);
    filter->SetFilterCoeffs(length, 88200, 22050, 2, 0.0);
    return filter;
}

// Joins the outputs of one filter fed in blocks whose sizes repeat in turn, so its history and
// phase carry over from block to block. Only one channel pointer is passed, so the filter must be
// mono. An empty size list would divide by zero in the modulo, and a size of 0 makes no progress.
// At two inputs per output, the 1024-sample buffer is enough for blocks of up to 2048 inputs.
std::vector<float> runBlocks(CDecimationFilter& filter, const std::vector<float>& input,
                             const std::vector<int>& blockSizes) {
    std::vector<float> output;
    std::size_t at = 0;
    std::size_t block = 0;
    std::vector<float> out(1024);
    while (at < input.size()) {
        // The last block is cut to what remains: 5000 inputs in blocks of 511 end with a block of
        // 401.
        const std::size_t n =
            std::min<std::size_t>(blockSizes[block++ % blockSizes.size()], input.size() - at);
        const float* in[] = {input.data() + at};
        float* outs[] = {out.data()};
        const auto produced = filter.Process(in, outs, static_cast<std::uint32_t>(n));
        output.insert(output.end(), out.begin(), out.begin() + produced);
        at += n;
    }
    return output;
}

// Gain in dB of the filter's coefficients at a frequency, for an input rate of 88.2 kHz.
double responseDb(const CDecimationFilter& filter, double frequencyHz) {
    std::complex<double> sum = 0.0;
    const double w = 2.0 * std::numbers::pi * frequencyHz / 88200.0;
    for (int i = 0; i < filter.GetTapCount(); ++i) {
        sum += static_cast<double>(filter.GetCoefficient(i)) * std::polar(1.0, -w * i);
    }
    // The tiny term keeps the logarithm finite: a sum of exactly zero reads as -6000 dB instead of
    // minus infinity.
    return 20.0 * std::log10(std::abs(sum) + 1e-300);
}

} // namespace

TEST(KaiserWindow, DefaultsAndBetaRegions) {
    CKaiserWindowCoeffs window;
    EXPECT_EQ(window.GetFilterLength(), 48);
    // An even length has its centre between two samples: (48 - 1) / 2 = 23.5.
    EXPECT_DOUBLE_EQ(window.GetCentre(), 23.5);
    // This beta is what the formula for high attenuations gives at 80 dB: 0.1102 * 80 - 0.95874 =
    // 7.857. The normalisation below is 1 / I0(beta), with I0 the modified Bessel function of
    // order zero.
    EXPECT_NEAR(window.GetBeta(), 7.857, 1e-3);
    EXPECT_NEAR(window.GetNormalisation(), 0.002673, 1e-6);

    struct Case {
        double db, beta;
    };
    // The cases cover the three regions of Kaiser's beta formula: zero up to 21 dB, a power law in
    // the middle and a straight line at the top. At exactly 50 dB the line is expected, giving
    // 4.5513; the power law would give about 4.5335, which the tolerance of 1e-9 rejects.
    for (const Case c :
         {Case{10.0, 0.0}, Case{21.0, 0.0}, Case{30.0, 0.5842 * std::pow(9.0, 0.4) + 0.07886 * 9.0},
          Case{50.0, 0.1102 * 50.0 - 0.95874}, Case{120.0, 12.26526}}) {
        window.SetSideLobeAttenuation(c.db);
        EXPECT_NEAR(window.GetBeta(), c.beta, 1e-9) << c.db << " dB";
    }
    // Normalised so the centre of an odd window is 1; the ends fall off symmetrically.
    window.SetFilterLength(49);
    EXPECT_NEAR(window.GetFilterCoeff(24), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(window.GetFilterCoeff(0), window.GetFilterCoeff(48));
    EXPECT_LT(window.GetFilterCoeff(0), 0.01);
    // Index 49 is one past the last tap and must read as zero.
    EXPECT_EQ(window.GetFilterCoeff(49), 0.0);
}

TEST(FirLpfCoeffs, DelayOffsetAndGain) {
    CFirLpfCoeffs designer;
    designer.SetFilterLength(49);
    EXPECT_EQ(designer.GetDelayOffsetInputSamples(), 24);
    designer.SetSampleRate(88200);
    designer.SetCutoffFreq(22050);
    designer.SetGain(0.0);
    // The centre tap of the sinc is 2 * 22050 / 88200 = 0.5 at 0 dB.
    EXPECT_DOUBLE_EQ(designer.GetFilterCoeff(24), 0.5);
    designer.SetGain(20.0);
    // The gain is in decibels of amplitude, so 20 dB multiplies the tap by 10.
    EXPECT_NEAR(designer.GetFilterCoeff(24), 5.0, 1e-12);
    EXPECT_EQ(designer.GetFilterCoeff(49), 0.0);
}

struct TapCase {
    int length;
    int taps;
};

class DecimationTaps : public ::testing::TestWithParam<TapCase> {};

// The tap counts are odd, so the delay taps / 2 is a whole number of input samples and points at
// the centre tap: 193 gives 96 and 1 gives 0.
TEST_P(DecimationTaps, LengthRounding) {
    CDecimationFilter filter(2);
    filter.SetFilterCoeffs(GetParam().length, 88200, 22050, 2, 0.0);
    EXPECT_EQ(filter.GetTapCount(), GetParam().taps);
    EXPECT_EQ(filter.GetDelayOffsetInputSamples(), GetParam().taps / 2);
}

// The expected counts are all one more than a multiple of 8. A request of 48 goes up to 49,
// requests from 510 on end at the ceiling of 505, and a negative length still leaves one tap.
INSTANTIATE_TEST_SUITE_P(Lengths, DecimationTaps,
                         ::testing::Values(TapCase{193, 193}, TapCase{481, 481}, TapCase{48, 49},
                                           TapCase{1, 1}, TapCase{510, 505}, TapCase{511, 505},
                                           TapCase{4000, 505}, TapCase{-3, 1}));

TEST(DecimationFilter, ChannelCountIsCapped) {
    EXPECT_EQ(CDecimationFilter(2).GetChannelCount(), 2);
    EXPECT_EQ(CDecimationFilter(12).GetChannelCount(), 8);
    // A negative count ends at the cap of 8, not at zero channels.
    EXPECT_EQ(CDecimationFilter(-1).GetChannelCount(), 8);
}

TEST(Converter, QualityTable) {
    CConverter88_2kHz_To_44_1kHz q0(2, CConverterDspBase::kConverterQuality0);
    CConverter88_2kHz_To_44_1kHz q1(2, CConverterDspBase::kConverterQuality1);
    EXPECT_EQ(q0.GetDecimationRate(), 2);
    EXPECT_EQ(q0.GetOversamplingRate(), 1);
    // The delays are half the tap counts, rounded down: 193 / 2 = 96 for quality 0 and 481 / 2 =
    // 240 for quality 1. They count samples at 88.2 kHz, so they amount to 48 and 120 output
    // samples.
    EXPECT_EQ(q0.GetDelayOffsetInputSamples(), 96);
    EXPECT_EQ(q1.GetDelayOffsetInputSamples(), 240);
}

TEST(Converter, HalfBandShape) {
    const auto filterOwner = makeHalfBand();
    const CDecimationFilter& filter = *filterOwner;
    ASSERT_EQ(filter.GetTapCount(), 193);
    EXPECT_FLOAT_EQ(filter.GetCoefficient(96), 0.5f);
    for (int m = 1; m <= 96; ++m) {
        EXPECT_FLOAT_EQ(filter.GetCoefficient(96 - m), filter.GetCoefficient(96 + m)) << m;
        // With the cutoff at a quarter of the rate the sinc is proportional to sin(pi * m / 2),
        // which vanishes for even m. Rounding of pi leaves a tiny residue, hence a tolerance here
        // instead of an exact zero.
        if (m % 2 == 0) {
            EXPECT_NEAR(filter.GetCoefficient(96 + m), 0.0f, 1e-12f) << m;
        } else {
            EXPECT_NE(filter.GetCoefficient(96 + m), 0.0f) << m;
        }
    }
    // DC gain 1.
    double sum = 0.0;
    for (int i = 0; i < 193; ++i) {
        sum += filter.GetCoefficient(i);
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);
}

TEST(Converter, ImpulsesLandWhereTheCoefficientsSay) {
    for (int offset : {0, 1}) {
        CConverter88_2kHz_To_44_1kHz converter(1, CConverterDspBase::kConverterQuality0);
        const auto referenceFilter = makeHalfBand();
        const CDecimationFilter& reference = *referenceFilter;
        // The output starts at -1 so that a sample the converter fails to write cannot pass for a
        // zero.
        std::vector<float> input(400, 0.0f), output(200, -1.0f);
        input[offset] = 1.0f;
        const float* in[] = {input.data()};
        float* out[] = {output.data()};
        ASSERT_EQ(converter.Process(in, out, 400), 200u);
        for (int m = 0; m < 200; ++m) {
            // Output m is formed when input 2m arrives, so an impulse at input `offset` is then 2m
            // - offset samples old and meets that tap. Offset 0 reads the even taps, where only
            // the centre, tap 96, is not zero, and it appears at output 96 / 2 = 48. Offset 1
            // reads the odd taps, and its output 0 is zero because the impulse has not arrived
            // yet.
            const int tap = 2 * m - offset;
            const float expected = tap >= 0 && tap < 193 ? reference.GetCoefficient(tap) : 0.0f;
            EXPECT_NEAR(output[m], expected, 1e-7f) << "offset " << offset << " output " << m;
        }
        if (offset == 0) {
            EXPECT_NEAR(output[48], 0.5f, 1e-7f);
            for (int m = 0; m < 200; ++m) {
                if (m != 48) {
                    EXPECT_NEAR(output[m], 0.0f, 1e-9f) << m;
                }
            }
        }
    }
}

TEST(DecimationFilter, FirstInputMeetsTheLastCoefficient) {
    auto filterPtr = makeHalfBand();
    CDecimationFilter& filter = *filterPtr;
    float input[] = {0.75f, 0.25f};
    float output[2] = {};
    const float* in[] = {input};
    float* out[] = {output};
    ASSERT_EQ(filter.Process(in, out, 2), 1u);
    // The one output is formed at the first input, so the second sample, 0.25, must not
    // contribute. A filter that waited for both samples would add a term for it.
    EXPECT_FLOAT_EQ(output[0], 0.75f * filter.GetCoefficient(192));
}

TEST(DecimationFilter, SingleInputBlocksAlternate) {
    auto filterPtr = makeHalfBand();
    CDecimationFilter& filter = *filterPtr;
    float input = 1.0f, output = 0.0f;
    const float* in[] = {&input};
    float* out[] = {&output};
    for (int i = 0; i < 8; ++i) {
        // The decimation phase survives between calls: the first sample yields an output, the next
        // only enters the history. Callers therefore have to use the returned count and not assume
        // half the block size.
        EXPECT_EQ(filter.Process(in, out, 1), i % 2 == 0 ? 1u : 0u) << i;
    }
}

TEST(DecimationFilter, BlockSizesDoNotChangeTheOutput) {
    std::mt19937 random(5489);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> input(5000);
    for (float& x : input) {
        x = noise(random);
    }
    auto whole = makeHalfBand();
    const auto reference = runBlocks(*whole, input, {1000});
    ASSERT_EQ(reference.size(), 2500u);
    // The sizes are chosen to cut the stream at odd places. A cycle of 3, 7, 1 and 64 is 75
    // samples long, so the phase flips from one cycle to the next, and blocks of 511 yield 256 and
    // 255 outputs in turn.
    for (const std::vector<int>& sizes : {std::vector<int>{1}, {3, 7, 1, 64}, {511}, {2, 2, 5}}) {
        auto filterPtr = makeHalfBand();
        const auto output = runBlocks(*filterPtr, input, sizes);
        ASSERT_EQ(output.size(), reference.size());
        for (std::size_t i = 0; i < output.size(); ++i) {
            ASSERT_FLOAT_EQ(output[i], reference[i]) << i;
        }
    }
}

TEST(DecimationFilter, ChannelsAreIndependentAndExtraInputsIgnored) {
    auto filterPtr = makeHalfBand(2);
    CDecimationFilter& filter = *filterPtr;
    // The third input is all ones, so if it leaked into either output the exact zeros expected on
    // the right would break.
    std::vector<float> left(256, 0.0f), right(256, 0.0f), third(256, 1.0f);
    left[0] = 1.0f;
    std::vector<float> outLeft(128), outRight(128);
    const float* in[] = {left.data(), right.data(), third.data()};
    float* out[] = {outLeft.data(), outRight.data()};
    ASSERT_EQ(filter.Process(in, out, 256), 128u);
    EXPECT_NEAR(outLeft[48], 0.5f, 1e-7f);
    for (float y : outRight) {
        EXPECT_EQ(y, 0.0f);
    }
    filter.Reset();
    left.assign(256, 0.0f);
    ASSERT_EQ(filter.Process(in, out, 256), 128u);
    for (float y : outLeft) {
        EXPECT_EQ(y, 0.0f);
    }
}

// Everything above 24.1 kHz folds into the audible band (below 20 kHz) of the 44.1 kHz output, so that is
// the stop band that must meet the design's side-lobe attenuation; 0..20 kHz must pass flat.
TEST(Converter, StopBandRejection) {
    for (const auto& [attenuation, length] : {std::pair{120.0, 193}, std::pair{144.0, 481}}) {
        const auto filterOwner = makeHalfBand(1, attenuation, length);
        const CDecimationFilter& filter = *filterOwner;
        double worst = -400.0;
        // A frequency f in this band lands at 44100 - f after decimation: 24100 Hz folds to 20000
        // Hz and 44100 Hz to 0. The stretch between 20000 and 24100 Hz is the filter's transition
        // band and is left unchecked.
        for (double f = 24100.0; f <= 44100.0; f += 3.0) {
            worst = std::max(worst, responseDb(filter, f));
        }
        double passRipple = 0.0;
        for (double f = 0.0; f <= 20000.0; f += 5.0) {
            passRipple = std::max(passRipple, std::abs(responseDb(filter, f)));
        }
        std::printf("%d taps: stop band %.1f dB, pass-band ripple %.2e dB\n", length, worst, passRipple);
        EXPECT_LT(worst, -attenuation) << length;
        EXPECT_LT(passRipple, 1e-3) << length;
    }
}

// Sines in the audible band come out at full level; a 30 kHz tone that would fold to 14.1 kHz is gone.
TEST(Converter, SinesPassAndImagesAreRemoved) {
    struct Case {
        double hz;
        double minDb;
        double maxDb;
    };
    for (const Case c : {Case{1000.0, -1e-3, 1e-3}, Case{10000.0, -1e-3, 1e-3}, Case{19000.0, -1e-3, 1e-3},
                         Case{30000.0, -400.0, -120.0}}) {
        CConverter88_2kHz_To_44_1kHz converter(2, CConverterDspBase::kConverterQuality0);
        constexpr int kInput = 8192;
        std::vector<float> input(kInput), left(kInput / 2), right(kInput / 2);
        for (int k = 0; k < kInput; ++k) {
            input[k] = static_cast<float>(std::sin(2.0 * std::numbers::pi * c.hz / 88200.0 * k));
        }
        const float* in[] = {input.data(), input.data()};
        float* out[] = {left.data(), right.data()};
        ASSERT_EQ(converter.Process(in, out, kInput), static_cast<std::uint32_t>(kInput / 2));
        double peak = 0.0;
        // Skips the start-up, where the 193-tap window still reaches back before the first input;
        // it is filled from output 96 on. These tones repeat after 441 output samples, so the
        // remaining samples come within 1e-4 dB of the true peak.
        for (int k = 200; k < kInput / 2; ++k) {
            peak = std::max(peak, static_cast<double>(std::abs(left[k])));
            ASSERT_EQ(left[k], right[k]);
        }
        // A completely silent output reads as -600 dB and so fails even the -400 dB lower limit of
        // the 30 kHz case.
        const double db = 20.0 * std::log10(peak + 1e-30);
        EXPECT_GE(db, c.minDb) << c.hz;
        EXPECT_LE(db, c.maxDb) << c.hz;
    }
}
