// Distortion, drive, decimator and tube drive: gain laws, curves, equaliser, hold rates and levels.
#include "tests/effects/units/ModFxTestSignals.h"

#include "effects/framework/EffectAdapter.h"
#include "effects/units/Decimator.h"
#include "effects/units/OrvaneFxLumbrel.h"
#include "effects/units/Q40700Distortion.h"
#include "effects/units/Q40700Drive.h"

#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <numbers>

namespace {

using namespace vesk::bramel::effect;
using orvane::testsupport::modfx::Peak;
using orvane::testsupport::modfx::Render;
using orvane::testsupport::modfx::Rms;
using orvane::testsupport::modfx::Stereo;

// Both edit values are in place before UpdateTimeConstants(true) is called, so the tests can judge
// a unit from its first samples instead of waiting for a glide. The one-sample drive check below
// depends on this.
template <class Unit> void MakeCurrent(Unit& unit, int edit1, int edit2) {
    unit.Reset();
    unit.SetParameter(2, edit1);
    unit.SetParameter(3, edit2);
    unit.UpdateTimeConstants(true);
}

// Gain in dB of the distortion's output equaliser at `hz`.
double EqualiserGainDb(const Q40700Distortion::EqCoefficients& c, double hz) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / 44100.0);
    const std::complex<double> z2 = z1 * z1;
    const double c0 = c.c0, c1 = c.c1, c2 = c.c2, c3 = c.c3, c4 = c.c4;
    // The coefficients are held at a quarter of their size, hence the factors of 4: a flat setting
    // has c0 = 0.25, and 4 * 0.25 = 1. The feedback terms c3 and c4 are stored with the sign they
    // are added with, so they appear subtracted in the denominator.
    const std::complex<double> h = 4.0 * (c0 + c1 * z1 + c2 * z2) / (1.0 - 4.0 * c3 * z1 - 4.0 * c4 * z2);
    return 20.0 * std::log10(std::abs(h));
}

TEST(Distortion, GainAndLevelLaws) {
    // Neither law reaches zero at edit value 0, and both end just below 1, at about 32767 / 32768
    // = 0.99997.
    EXPECT_NEAR(Q40700Distortion::GainFor(0), 0.0454, 1e-4);
    EXPECT_NEAR(Q40700Distortion::GainFor(64), 0.28781, 1e-5);
    EXPECT_NEAR(Q40700Distortion::GainFor(127), 0.99997, 1e-5);
    EXPECT_NEAR(Q40700Distortion::LevelFor(0), 0.0390, 1e-4);
    EXPECT_NEAR(Q40700Distortion::LevelFor(73), 0.35651, 1e-5);
    EXPECT_NEAR(Q40700Distortion::LevelFor(127), 0.99997, 1e-5);
}

TEST(Distortion, ConstructionEqualiserCuts12DbAt8kHz) {
    // The second argument counts half decibels: -24 gives a 12 dB cut and 24 a 12 dB boost. At 200
    // Hz, far below the cut, the response must be back at 0 dB.
    const auto eq = Q40700Distortion::EqualiserFor(50, -24, 40);
    EXPECT_NEAR(EqualiserGainDb(eq, 8000.0), -12.0, 0.2);
    EXPECT_NEAR(EqualiserGainDb(eq, 200.0), 0.0, 0.2);
    const auto boost = Q40700Distortion::EqualiserFor(33, 24, 40);
    EXPECT_NEAR(EqualiserGainDb(boost, 1000.0), 12.0, 0.2);
    const auto flat = Q40700Distortion::EqualiserFor(20, 0, 40);
    EXPECT_FLOAT_EQ(flat.c0, 0.25f);
    EXPECT_NEAR(EqualiserGainDb(flat, 3000.0), 0.0, 1e-6);
}

TEST(Distortion, LowestSettingsAreQuietButNotSilent) {
    auto unit = std::unique_ptr<OrvaneEffect>(createDistortion());
    MakeCurrent(*unit, 0, 0);
    Stereo s = Stereo::Sine(8192, 1000.0, 0.9f);
    Render(*unit, s);
    const double rms = Rms(s.left, 2048);
    // The two laws alone would scale the sine by 0.0454 * 0.0390 = 0.0018, a peak of about 0.0016
    // for an input of 0.9. The bounds are wide enough to leave room for what the curve does to it.
    EXPECT_GT(rms, 1e-4);
    EXPECT_LT(rms, 0.05);
    EXPECT_LE(Peak(s.left, 0), 2.0);
}

TEST(Distortion, CurveFoldsBackAboveHalfScale) {
    // The same sine driven harder comes out smaller once the curve's input passes 0.5.
    double rms[2] = {};
    // Only the gain differs between the two runs. The level stays at 127 and each run gets a fresh
    // unit, so a lower second RMS can come only from the curve.
    const int gains[2] = {40, 127};
    for (int k = 0; k < 2; ++k) {
        auto unit = std::unique_ptr<OrvaneEffect>(createDistortion());
        MakeCurrent(*unit, gains[k], 127);
        Stereo s = Stereo::Sine(8192, 1000.0, 0.9f);
        Render(*unit, s);
        rms[k] = Rms(s.left, 2048);
    }
    EXPECT_LT(rms[1], rms[0]);
}

TEST(Drive, TargetsAndThreshold) {
    // 63 / 127 of 32767 is 16254.5, and 16254 / 32768 = 0.49603271, so the target sits on a whole
    // step of 1 / 32768. The tolerance of 1e-7 is far smaller than such a step.
    EXPECT_NEAR(Q40700Drive::GainTargetFor(63), 0.49603271, 1e-7);
    EXPECT_NEAR(Q40700Drive::GainTargetFor(127), 0.99997, 1e-5);
    EXPECT_NEAR(Q40700Drive::LevelTargetFor(100), 0.6347981, 1e-6);
    Q40700Drive drive;
    // Called on the block itself, setParameter(2, 5) returns 0, and the gain target afterwards is
    // the one for 63, not for 5.
    EXPECT_EQ(drive.setParameter(2, 5), 0);
    EXPECT_FLOAT_EQ(drive.gainTarget(), Q40700Drive::GainTargetFor(63));
}

TEST(Drive, GainZeroLeavesSmallSignalsUnbentAndFullGainBendsThem) {
    // With gain 0 the threshold is 0.6: a signal of 0.3 passes scaled by the level only.
    auto clean = std::unique_ptr<OrvaneEffect>(createDriver());
    MakeCurrent(*clean, 0, 127);
    Stereo s = Stereo::Sine(4096, 500.0, 0.3f);
    const Stereo in = s;
    Render(*clean, s);
    const float level = Q40700Drive::LevelTargetFor(127);
    for (std::size_t i = 100; i < s.left.size(); ++i) {
        ASSERT_NEAR(s.left[i], in.left[i] * level, 1e-5f) << i;
    }
    // With gain 127 the threshold is 0: every sample is bent toward zero by 0.8 * y^2.
    auto bent = std::unique_ptr<OrvaneEffect>(createDriver());
    MakeCurrent(*bent, 127, 127);
    // 0.25 - 0.8 * 0.0625 = 0.2, then scaled by the level. A single sample leaves no time for a
    // glide, so this holds only if gain and level are already current.
    Stereo one = Stereo::Constant(1, 0.25f);
    Render(*bent, one);
    EXPECT_NEAR(one.left[0], (0.25f - 0.8f * 0.25f * 0.25f) * level, 1e-6f);
}

TEST(Decimator, HoldRates) {
    EXPECT_NEAR(Decimator::HoldRateHz(127), 1000.0, 1.0);
    EXPECT_NEAR(Decimator::HoldRateHz(64), 4065.0, 1.0);
    EXPECT_NEAR(Decimator::HoldRateHz(0), 44099.0, 1.0);
    // Counted on a ramp: every renewal of the held sample shows as a change of the output.
    for (int value : {127, 64}) {
        auto unit = std::unique_ptr<OrvaneEffect>(createDecimator());
        MakeCurrent(*unit, value, 127);
        // One second of ramp makes the count of renewals equal the rate in Hz. The ramp climbs 1 /
        // 44100 = 2.3e-5 per sample, above the 1e-5 threshold, so even a one-sample hold would be
        // counted, and it stays within -0.5 to 0.5, clear of the clamp at 1.
        Stereo s = Stereo::Constant(44100, 0.0f);
        for (std::size_t i = 0; i < s.left.size(); ++i) {
            s.left[i] = s.right[i] = static_cast<float>(i) / 44100.0f - 0.5f;
        }
        Render(*unit, s);
        int renewals = 0;
        for (std::size_t i = 1; i < s.left.size(); ++i) {
            renewals += std::fabs(s.left[i] - s.left[i - 1]) > 1e-5f ? 1 : 0;
        }
        EXPECT_NEAR(renewals, Decimator::HoldRateHz(value), 2.0) << value;
    }
}

TEST(Decimator, BalanceZeroAndFrequencyZeroPassTheSignal) {
    // Balance 0 must hide the held signal even at a low hold rate, while frequency 0 renews the
    // sample at nearly every step, so the balance no longer matters.
    for (auto [frequency, balance] : {std::pair{64, 0}, std::pair{0, 127}, std::pair{0, 50}}) {
        auto unit = std::unique_ptr<OrvaneEffect>(createDecimator());
        MakeCurrent(*unit, frequency, balance);
        // The peak of 1.5 is deliberate: a passed signal is still limited to -1 to 1, which the
        // clamp in the expected value reflects.
        Stereo s = Stereo::Sine(2048, 700.0, 1.5f);
        const Stereo in = s;
        Render(*unit, s);
        for (std::size_t i = 1; i < s.left.size(); ++i) {
            ASSERT_NEAR(s.left[i], std::clamp(in.left[i], -1.0f, 1.0f), 1e-6f)
                << "frequency " << frequency << " balance " << balance << " at " << i;
        }
    }
}

TEST(Decimator, ParameterResults) {
    auto unit = std::unique_ptr<OrvaneEffect>(createDecimator());
    // 200 - 128 = 72: values wrap at 128 instead of being limited to 127. The result is not the
    // stored value for each id, since id 3 answers 0, and the unhandled id 4 gives its argument
    // back.
    EXPECT_EQ(unit->SetParameter(2, 200), 72);
    EXPECT_EQ(unit->SetParameter(3, 100), 0);
    EXPECT_EQ(unit->SetParameter(4, 99), 99);
    Decimator block;
    EXPECT_EQ(block.setParameter(2, 5), 5);
    EXPECT_EQ(block.setParameter(3, 5), 0);
}

TEST(TubeDrive, GainZeroPassesTheInputScaledByTheLevel) {
    OrvaneFxLumbrel unit;
    unit.SetParameter(2, 0);
    unit.SetParameter(3, 127);
    Stereo s = Stereo::Sine(8192, 440.0, 0.8f);
    const Stereo in = s;
    Render(unit, s);
    // After the level's glide (about 321 samples of time constant) the output is the input.
    for (std::size_t i = 6000; i < s.left.size(); ++i) {
        ASSERT_NEAR(s.left[i], in.left[i] * 127 * 127 * OrvaneFxLumbrel::kLevelPerSquare, 1e-5f) << i;
    }
}

TEST(TubeDrive, SaturatesAsymmetricallyAndLevelZeroSilences) {
    // The two limits differ, 0.755 upwards and 0.765 downwards, so a loud symmetric input comes
    // out slightly lopsided.
    EXPECT_NEAR(OrvaneFxLumbrel::Saturate(3.0f), 0.755f * (1.0f - std::exp(-18.0f)), 1e-7f);
    EXPECT_NEAR(OrvaneFxLumbrel::Saturate(-3.0f), -0.765f, 1e-6f);
    OrvaneFxLumbrel unit;
    EXPECT_EQ(unit.SetParameter(2, 127), 127);
    EXPECT_EQ(unit.SetParameter(3, 255), 127);
    // An unhandled id answers 0 here, whereas the decimator returns the value it was given.
    EXPECT_EQ(unit.SetParameter(4, 10), 0);
    Stereo high = Stereo::Constant(8192, 1.0f);
    Render(unit, high);
    EXPECT_NEAR(high.left.back(), 0.755f * 127 * 127 * OrvaneFxLumbrel::kLevelPerSquare, 1e-4f);
    // The same unit goes on, so its level has already settled and only the polarity changes.
    Stereo low = Stereo::Constant(8192, -1.0f);
    Render(unit, low);
    EXPECT_NEAR(low.left.back(), -0.765f * 127 * 127 * OrvaneFxLumbrel::kLevelPerSquare, 1e-4f);

    unit.SetParameter(3, 0);
    // The level now glides down to 0. By sample 12000, about 37 time constants later, the
    // remainder must be under 1e-3.
    Stereo quiet = Stereo::Sine(16384, 440.0, 0.8f);
    Render(unit, quiet);
    EXPECT_LT(Peak(quiet.left, 12000), 1e-3);
}

TEST(TubeDrive, LevelGlidesWithATimeConstantOfAbout321Samples) {
    OrvaneFxLumbrel unit;
    unit.SetParameter(2, 0);
    unit.SetParameter(3, 127);
    Stereo s = Stereo::Constant(2000, 1.0f);
    Render(unit, s);
    const float full = 127 * 127 * OrvaneFxLumbrel::kLevelPerSquare;
    // With gain 0 and a constant input of 1 the output is the level itself, rising from zero.
    // After one time constant it stands at 1 - 1/e = 0.632 of its final value.
    EXPECT_NEAR(s.left[320] / full, 1.0f - std::exp(-1.0f), 0.01f);
}

} // namespace
