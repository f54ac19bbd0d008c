// Piano EQ, clav EQ and 2-band EQ: identity settings, measured magnitude responses against the design
// formulas, edit-value folding, the clav voicing switches and saturation, the 2-band EQ's tables.
#include <cmath>
#include <complex>
#include <numbers>
#include <ostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/midi/MidiMessage.h"
#include "effects/units/OrvaneFxClavEQ.h"
#include "effects/units/OrvaneFxEQ.h"
#include "effects/units/OrvaneFxToneEQ.h"
#include "tests/support/EffectHarness.h"

namespace {

using namespace vesk::bramel::effect;
using orvane::testsupport::MeasureGainDb;
using orvane::testsupport::ProcessInBlocks;
using Complex = std::complex<double>;

constexpr double kEqRate = 44100.0;
const std::vector<double> kEqProbesHz = {30, 80, 150, 400, 1000, 2500, 5000, 8000, 12000, 16000};

Complex EqZ1(double hz) {
    // One sample of delay on the unit circle, at which the responses below are evaluated.
    return std::polar(1.0, -2.0 * std::numbers::pi * hz / kEqRate);
}

// First-order bilinear shelves exactly as the design rules give them.
Complex LowShelf(double hz, double cornerHz, double gainDb) {
    // The tangent places the corner exactly at cornerHz despite the frequency warping of the
    // bilinear transform.
    const double k = std::tan(std::numbers::pi * cornerHz / kEqRate);
    const double a = std::pow(10.0, std::fabs(gainDb) / 20.0);
    double b0, b1, a1;
    if (gainDb > 0) {
        // At DC the boost gives 2ka / 2k = a, and at Nyquist 1. The cut branch swaps numerator and
        // denominator, so it is the exact reciprocal, and a gain of 0 dB, which also lands there,
        // makes both equal.
        b0 = (1 + k * a) / (1 + k), b1 = (k * a - 1) / (1 + k), a1 = (k - 1) / (k + 1);
    } else {
        b0 = (1 + k) / (1 + k * a), b1 = (k - 1) / (1 + k * a), a1 = (k * a - 1) / (1 + k * a);
    }
    const Complex z = EqZ1(hz);
    return (b0 + b1 * z) / (1.0 + a1 * z);
}

Complex HighShelf(double hz, double cornerHz, double gainDb) {
    const double k = std::tan(std::numbers::pi * cornerHz / kEqRate);
    const double a = std::pow(10.0, std::fabs(gainDb) / 20.0);
    double b0, b1, a1;
    if (gainDb > 0) {
        // Here the gain is reached at Nyquist, where b0 - b1 over 1 - a1 is a, while DC stays at
        // 1. Boost and cut are again reciprocal.
        b0 = (a + k) / (1 + k), b1 = (k - a) / (1 + k), a1 = (k - 1) / (k + 1);
    } else {
        b0 = (1 + k) / (k + a), b1 = (k - 1) / (k + a), a1 = (k - a) / (k + a);
    }
    const Complex z = EqZ1(hz);
    return (b0 + b1 * z) / (1.0 + a1 * z);
}

// H = 1 + (A - 1)/2 (1 - AP) with the second-order allpass of bandwidth term tan(B/2) = sin w0 / 2L.
Complex AllpassPeak(double hz, double centreHz, double gainDb, double width) {
    // The formula would give 1 here as well, except for a width of 0, which would turn t into
    // infinity and the result into NaN.
    if (gainDb == 0.0)
        return 1.0;
    const double a = std::pow(10.0, gainDb / 20.0);
    const double w0 = 2.0 * std::numbers::pi * centreHz / kEqRate;
    // Scaling the width by a for cuts makes a cut the mirror image of the boost of the same size.
    // For -36 dB and width 0.1, l is about 0.0016, so the poles move far apart while the zeros
    // keep the stated width.
    const double l = gainDb >= 0 ? width : width * a;
    const double t = std::sin(w0) / (2.0 * l);
    const double d = -(1.0 - t) / (1.0 + t); // allpass pole radius squared, negated
    const double c = 2.0 * std::cos(w0) / (1.0 + t);
    const Complex z = EqZ1(hz);
    const Complex ap = (-d - c * z + z * z) / (1.0 - c * z - d * z * z);
    // The allpass is 1 at DC and at Nyquist, which leaves H = 1 there. At the centre it is -1, so
    // H = 1 + (a - 1) = a, the full gain.
    return 1.0 + (a - 1.0) / 2.0 * (1.0 - ap);
}

double EqDb(Complex h) {
    return 20.0 * std::log10(std::abs(h));
}

// ---- 3-Band Piano EQ ----

TEST(PianoEQ, CentreValuesAreTheIdentity) {
    ToneEQImpl::OrvaneFxToneEQ eq;
    eq.Reset();
    // The fixed seed repeats the same noise on every run, and noise excites the whole band at
    // once, so a deviation in one filter cannot hide between probe tones.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> l(20000), r(20000);
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = noise(random), r[i] = noise(random);
    const auto inL = l, inR = r;
    ProcessInBlocks(eq, l, r, 333);
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_NEAR(l[i], inL[i], 1e-6) << i;
        ASSERT_NEAR(r[i], inR[i], 1e-6) << i;
    }
}

struct PianoSetting {
    int low, mid, high, freq;
    friend void PrintTo(const PianoSetting& s, std::ostream* os) {
        *os << "low " << s.low << " mid " << s.mid << " high " << s.high << " freq " << s.freq;
    }
};

class PianoEQResponse : public ::testing::TestWithParam<PianoSetting> {};

TEST_P(PianoEQResponse, MatchesShelvesAndPeakWithinATenthOfADecibel) {
    const PianoSetting s = GetParam();
    // The constants are ln(100) and ln(100) / 127, so the edit range runs evenly in pitch from 100
    // Hz at 0 to 10000 Hz at 127. The value 64 lies near 1018 Hz.
    const double fM = std::exp(4.6051702 + 0.036261182 * s.freq);
    for (double hz : kEqProbesHz) {
        ToneEQImpl::OrvaneFxToneEQ eq;
        eq.SetParameter(2, s.low);
        eq.SetParameter(3, s.mid);
        eq.SetParameter(4, s.high);
        eq.SetParameter(5, s.freq);
        eq.Reset();
        // Each step is 0.25 dB around 64, so 127 gives +15.75 dB and 0 gives -16 dB. The three
        // bands are in series, so their responses multiply.
        const double expected =
            EqDb(LowShelf(hz, 80, (s.low - 64) * 0.25) * HighShelf(hz, 10000, (s.high - 64) * 0.25) *
                 AllpassPeak(hz, fM, (s.mid - 64) * 0.25, 1.0));
        EXPECT_NEAR(MeasureGainDb(eq, hz), expected, 0.1) << hz << " Hz";
    }
}

// The last setting leaves both shelves flat and tests the peak alone, at +9 dB on the lowest
// centre frequency. The others overlap all three bands.
INSTANTIATE_TEST_SUITE_P(Settings, PianoEQResponse,
                         ::testing::Values(PianoSetting{127, 0, 127, 64}, PianoSetting{0, 127, 0, 30},
                                           PianoSetting{100, 20, 40, 110}, PianoSetting{64, 100, 64, 0}));

TEST(PianoEQ, StoresEditValuesModulo128AndReturnsOtherIndexesUnchanged) {
    ToneEQImpl::OrvaneFxToneEQ eq;
    EXPECT_EQ(eq.SetParameter(2, 200), 72);
    EXPECT_EQ(eq.SetParameter(5, 127), 127);
    EXPECT_EQ(eq.SetParameter(6, 99), 99);
    // Wrapping applies only to the ids the unit handles, so 300 comes back whole here.
    EXPECT_EQ(eq.SetParameter(1, 300), 300);
}

TEST(PianoEQ, GlidesToNewSettingsUnlessTheTimeConstantFlagIsSet) {
    for (bool immediate : {false, true}) {
        ToneEQImpl::OrvaneFxToneEQ eq;
        eq.Reset();
        // The flag is set after the reset and before the change, because it decides how the change
        // that follows is taken up.
        eq.UpdateTimeConstants(immediate);
        eq.SetParameter(4, 0); // high shelf -16 dB
        std::vector<float> l(64), r(64);
        for (std::size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = (i % 2) ? 0.5f : -0.5f; // Nyquist tone
        ProcessInBlocks(eq, l, r, 64);
        // A cut of 16 dB is a factor of 0.158, so an immediate change leaves 0.079 at sample 40,
        // below the limit of 0.15. A glide is still near its start there and must keep more than
        // 0.4.
        if (immediate)
            EXPECT_LT(std::fabs(l[40]), 0.5f * 0.3f);
        else
            EXPECT_GT(std::fabs(l[40]), 0.5f * 0.8f);
    }
}

TEST(PianoEQ, TimedResetMessageClearsTheFiltersAtItsSample) {
    ToneEQImpl::OrvaneFxToneEQ eq;
    eq.SetParameter(2, 127);
    eq.Reset();
    std::vector<float> l(100, 1.0f), r(100, 1.0f);
    ProcessInBlocks(eq, l, r, 100); // charge the low shelf
    std::vector<float> a(20, 0.0f), b(20, 0.0f);
    std::vector<vesk::morv::MidiMessage> messages;
    // The last argument is the sample within the next block at which the message applies.
    messages.emplace_back(0xF4, 0x03, 0, 10);
    eq.SetMidiMessages(messages);
    ProcessInBlocks(eq, a, b, 20);
    EXPECT_NE(a[9], 0.0f);  // the tail rings on before the message
    EXPECT_EQ(a[10], 0.0f); // and is gone from its sample on
    // Processing uses the message up, so the next block does not reset the filters again.
    EXPECT_TRUE(eq.MidiMessages().empty());
}

// ---- 4-Band Clav EQ ----

TEST(ClavEQ, AllSwitchesOnPassesBothChannelsUntouched) {
    // No switch is set, so this also fixes the default as all on. The comparison is exact and the
    // channels differ, which rules out both filtering and mixing to mono.
    ClavEQImpl::OrvaneFxClavEQ eq;
    eq.Reset();
    std::vector<float> l(4096), r(4096);
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = std::sin(0.01f * i), r[i] = 0.3f * std::cos(0.07f * i);
    const auto inL = l, inR = r;
    ProcessInBlocks(eq, l, r, 100);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);
}

class ClavEQCombination : public ::testing::TestWithParam<int> {};

TEST_P(ClavEQCombination, AnySwitchOffGivesTheSameMonoSignalOnBothChannels) {
    const int k = GetParam();
    ClavEQImpl::OrvaneFxClavEQ eq;
    // Bit 0 of k drives id 2 and bit 3 drives id 5. For example, k = 5 turns on ids 2 and 4 only.
    for (int bit = 0; bit < 4; ++bit)
        eq.SetParameter(2 + bit, (k >> bit) & 1 ? 127 : 0);
    eq.Reset();
    std::vector<float> l(2048), r(2048);
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = 0.2f * std::sin(0.05f * i), r[i] = 0.1f * std::sin(0.31f * i);
    ProcessInBlocks(eq, l, r, 256);
    EXPECT_EQ(l, r);
    // Equal channels alone would also pass for silence, so the output has to carry some energy.
    double energy = 0;
    for (float v : l)
        energy += v * v;
    EXPECT_GT(energy, 0.0);
}

// Range leaves out its upper end, so this runs 0 to 14. Combination 15 has all switches on and
// passes the input through in stereo, so the mono check would fail for it.
INSTANTIATE_TEST_SUITE_P(Combinations, ClavEQCombination, ::testing::Range(0, 15));

TEST(ClavEQ, AllSwitchesOffScalesByMinus36DbAndAddsTwoCuts) {
    ClavEQImpl::OrvaneFxClavEQ eq;
    for (int i = 2; i <= 5; ++i)
        eq.SetParameter(i, 0);
    eq.Reset();
    // Far from the 3 kHz and 500 Hz cuts only the input gain remains.
    const double expected = 20.0 * std::log10(0.015848929) + EqDb(AllpassPeak(15000, 3000, -36, 0.1)) +
                            EqDb(AllpassPeak(15000, 500, -36, 0.1));
    // 0.015848929 is 10^(-36/20). Both cuts are so wide that they still weigh in at 15 kHz, so
    // they have to be part of the expected value.
    EXPECT_NEAR(MeasureGainDb(eq, 15000), expected, 0.1);
    const double atCut = 20.0 * std::log10(0.015848929) + EqDb(AllpassPeak(3000, 3000, -36, 0.1)) +
                         EqDb(AllpassPeak(3000, 500, -36, 0.1));
    ClavEQImpl::OrvaneFxClavEQ eq2;
    for (int i = 2; i <= 5; ++i)
        eq2.SetParameter(i, 0);
    eq2.Reset();
    // At 3000 Hz the input gain and the centre of the first cut take 36 dB each, and the skirt of
    // the 500 Hz cut comes on top. More than 72 dB down, the measurement gets a wider tolerance.
    EXPECT_NEAR(MeasureGainDb(eq2, 3000), atCut, 0.5);
}

TEST(ClavEQ, VoicingMatchesItsNineSections) {
    // Brilliant only (row 1), at a few probes.
    for (double hz : {100.0, 1000.0, 3500.0, 8000.0}) {
        ClavEQImpl::OrvaneFxClavEQ eq;
        // Ids 3 to 5 go off and id 2 keeps its default of on, so the switch pattern is 0001 and
        // selects row 1.
        eq.SetParameter(3, 0);
        eq.SetParameter(4, 0);
        eq.SetParameter(5, 0);
        eq.Reset();
        const auto& row = ClavEQImpl::OrvaneFxClavEQ::kVoicings[1];
        Complex h = 1.0;
        // The nine peaks are in series, so their responses multiply. A section with a gain of 0 dB
        // contributes a factor of 1.
        for (std::size_t j = 0; j < 9; ++j)
            h *= AllpassPeak(hz, row.frequencyHz[j], row.gainDb[j], row.width[j]);
        EXPECT_NEAR(MeasureGainDb(eq, hz, 0.01), EqDb(h), 0.1) << hz;
    }
}

TEST(ClavEQ, SaturationCurve) {
    using Clav = ClavEQImpl::OrvaneFxClavEQ;
    // 0.96875 is 31/32, or 1 - 0.5^5, so the curve is already close to its limit at half scale. It
    // is odd, and inputs beyond full scale give exactly 1 or -1 instead of folding back.
    EXPECT_FLOAT_EQ(Clav::Saturate(0.5f), 0.96875f);
    EXPECT_FLOAT_EQ(Clav::Saturate(-0.5f), -0.96875f);
    EXPECT_EQ(Clav::Saturate(3.0f), 1.0f);
    EXPECT_EQ(Clav::Saturate(-1e5f), -1.0f);
    EXPECT_EQ(Clav::Saturate(0.0f), 0.0f);
}

TEST(ClavEQ, SwitchValuesAreThresholdedAt64) {
    ClavEQImpl::OrvaneFxClavEQ eq;
    EXPECT_EQ(eq.SetParameter(2, 63), 0);
    EXPECT_EQ(eq.SetParameter(2, 64), 1);
    // Id 6 is thresholded like the four switches, although it takes no part in the combinations
    // tested above. Id 7 is not handled and returns its argument.
    EXPECT_EQ(eq.SetParameter(6, 127), 1);
    EXPECT_EQ(eq.SetParameter(7, 55), 55);
}

TEST(ClavEQ, SilenceGainDecaysWhileTheInputIsZero) {
    ClavEQImpl::OrvaneFxClavEQ eq;
    // One switch must be off, because with all of them on the unit only passes its input through.
    eq.SetParameter(2, 0);
    eq.Reset();
    std::vector<float> l(1, 0.5f), r(1, 0.5f);
    ProcessInBlocks(eq, l, r);
    EXPECT_EQ(eq.SilenceGain(), 1.0f);
    std::vector<float> z(100, 0.0f), z2(100, 0.0f);
    ProcessInBlocks(eq, z, z2);
    // The gain falls by a factor of 0.9999478 per silent sample, to about 0.9948 after 100. At
    // that pace it takes roughly 13300 samples, or 0.3 s, to halve.
    EXPECT_NEAR(eq.SilenceGain(), std::pow(0.9999478, 100), 1e-5);
}

TEST(ClavEQ, ChangingASwitchJumpsAndClearsTheFilters) {
    ClavEQImpl::OrvaneFxClavEQ eq;
    eq.SetParameter(2, 0);
    eq.Reset();
    // A steady 0.7 charges the filters, so without the clearing their tails would make the silent
    // sample below differ from 0.
    std::vector<float> l(500, 0.7f), r(500, 0.7f);
    ProcessInBlocks(eq, l, r);
    eq.SetParameter(3, 0); // another combination: state cleared before the next sample
    std::vector<float> a(1, 0.0f), b(1, 0.0f);
    ProcessInBlocks(eq, a, b);
    EXPECT_EQ(a[0], 0.0f);
}

// ---- 2Band EQ ----

TEST(TwoBandEQ, TablesHoldTheGivenRows) {
    using T = OrvaneFxEQ::TableEntry;
    // Each entry holds three coefficients in steps of 1/32768, so 16384 stands for 0.5. In the
    // centre row the first and third are equal, which makes zero and pole of the low band nearly
    // cancel.
    EXPECT_EQ(OrvaneFxEQ::LowTable()[64], (T{-16198, 16384, -16198}));
    EXPECT_EQ(OrvaneFxEQ::HighTable()[64], (T{569, 8192, 569}));
    // The boost rows keep the third coefficient of the centre row and change the other two, while
    // the rows for 0 change all three.
    EXPECT_EQ(OrvaneFxEQ::LowTable()[127], (T{-15553, 17028, -16198}));
    EXPECT_EQ(OrvaneFxEQ::HighTable()[127], (T{-22599, 31361, 569}));
    EXPECT_EQ(OrvaneFxEQ::LowTable()[0], (T{-15585, 15763, -14964}));
    EXPECT_EQ(OrvaneFxEQ::HighTable()[0], (T{134, 1936, -6120}));
}

// The unit's own two-stage structure with the table coefficients.
double TwoBandExpectedDb(double hz, int low, int high) {
    const auto& lo = OrvaneFxEQ::LowTable()[static_cast<std::size_t>(low)];
    const auto& hi = OrvaneFxEQ::HighTable()[static_cast<std::size_t>(high)];
    const double c0 = lo[0] / 32768.0, c1 = lo[1] / 32768.0, c2 = lo[2] / 32768.0;
    const double c3 = hi[0] / 32768.0, c4 = hi[1] / 32768.0, c5 = hi[2] / 32768.0;
    // The constants are rounded to float first and widened afterwards, so that the reference works
    // with single-precision values and not with slightly different doubles.
    const double dA = static_cast<double>(0.9998169f), dB = static_cast<double>(0.9998779f);
    const Complex z = EqZ1(hz);
    const Complex w = c4 / (1.0 - c3 * z);
    const Complex v = 4.0 * w / (1.0 + 4.0 * dA * c5 * z);
    // At the centre c1 is 0.5, so 2 * c1 = 1, and c0 equals c2. Numerator and denominator then
    // differ only through dA and dB, which leaves a dip of about 0.05 dB near DC.
    const Complex y = 2.0 * (c1 + dB * c0 * z) / (1.0 + 2.0 * dA * c2 * z);
    return EqDb(v * y);
}

class TwoBandEQResponse : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(TwoBandEQResponse, MatchesTheTableDesignWithinATenthOfADecibel) {
    const auto [low, high] = GetParam();
    for (double hz : kEqProbesHz) {
        OrvaneFxEQ eq;
        eq.SetParameter(2, low);
        eq.SetParameter(3, high);
        eq.Reset();
        // Changes to this unit are staged, so the flag is raised before measuring to have the
        // response taken at the new setting and not on the way to it.
        eq.UpdateTimeConstants(true);
        EXPECT_NEAR(MeasureGainDb(eq, hz), TwoBandExpectedDb(hz, low, high), 0.1) << hz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, TwoBandEQResponse,
                         ::testing::Values(std::pair{64, 64}, std::pair{127, 0}, std::pair{0, 127},
                                           std::pair{100, 30}));

TEST(TwoBandEQ, CentreIsNearlyFlatAsDesigned) {
    // Of this -0.48 dB, about -0.43 comes from the high band, whose centre row gives 1 / (0.9826 *
    // 1.0694) = 0.952 at DC, and the rest from the low band.
    EXPECT_NEAR(TwoBandExpectedDb(30, 64, 64), -0.48, 0.05);
    EXPECT_NEAR(TwoBandExpectedDb(20000, 64, 64), 0.45, 0.05);
    // The high band's first stage also lifts low frequencies.
    EXPECT_NEAR(TwoBandExpectedDb(30, 64, 127) - TwoBandExpectedDb(30, 64, 64), 6.5, 0.5);
}

TEST(TwoBandEQ, SetParameterMasksValuesAndIgnoresOtherIndexes) {
    OrvaneFxEQ eq;
    EXPECT_EQ(eq.SetParameter(2, 130), 2);
    EXPECT_EQ(eq.SetParameter(3, 127), 127);
    // An id this unit does not handle answers 0, unlike in the piano and clav equalisers, which
    // hand the value back.
    EXPECT_EQ(eq.SetParameter(4, 50), 0);
}

TEST(TwoBandEQ, StagedChangesTakeEffectInTheNextBlock) {
    OrvaneFxEQ eq;
    eq.SetParameter(2, 64);
    eq.SetParameter(3, 64);
    eq.Reset();
    eq.UpdateTimeConstants(true);
    // This first block lets the unit settle at the centre setting, so that any later drift comes
    // from the staged change and not from start-up.
    std::vector<float> l(100, 0.5f), r(100, 0.5f);
    ProcessInBlocks(eq, l, r, 100);
    // The change is staged; the audio thread takes it at the first 64-sample boundary of the block.
    eq.SetParameter(2, 0);
    std::vector<float> a(128, 0.5f), b(128, 0.5f);
    ProcessInBlocks(eq, a, b, 128);
    EXPECT_NE(a[0], 0.0f);
    // With a constant input and unchanged settings the output would stay level, so a difference
    // across the block shows that the low cut is at work and pulling the steady signal down.
    EXPECT_GT(std::fabs(a[0] - a[127]), 0.01f); // took effect within the block (at sample 0)
}

} // namespace
