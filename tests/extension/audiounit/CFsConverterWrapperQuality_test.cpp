// What a listener hears through the host/engine rate converter, measured against its own design: a Kaiser
// low-pass of 384 taps at 16 × 44.1 kHz with 85 dB side lobes, read out with linear interpolation between
// adjacent phases.
#include "extension/audiounit/CFsConverterWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <vector>

using OrvaneAUv3::CFsConverterWrapper;
using OrvaneAUv3::CFsConvListener;
using OrvaneAUv3::CFsCwInterpolation;

namespace {

constexpr double kEngineRate = 44100.0;
constexpr double kDesignAttenuationDb = 85.0;
constexpr double kCutoffHz = 22000.0;
constexpr double kTaps = 384.0;
constexpr double kPhases = 16.0;
constexpr double kPrototypeRate = kPhases * kEngineRate;
// Kaiser's estimate of the transition width for that attenuation and length, in Hz of the prototype.
const double kTransitionHz =
    (kDesignAttenuationDb - 7.95) / (2.285 * (kTaps - 1.0)) / (2.0 * std::numbers::pi) * kPrototypeRate;
const double kPassbandEdgeHz = kCutoffHz - kTransitionHz / 2.0;
const double kStopbandEdgeHz = kCutoffHz + kTransitionHz / 2.0;

class ToneListener : public CFsConvListener {
public:
    explicit ToneListener(double frequencyHz) : m_increment(frequencyHz / kEngineRate) {}
    void OnFsConvProcessReplacing(float**, float** outputs, std::uint32_t frames) override {
        for (std::uint32_t k = 0; k < frames; ++k) {
            outputs[0][k] = outputs[1][k] =
                static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * m_phase));
            m_phase += m_increment;
            m_phase -= std::floor(m_phase);
        }
    }

private:
    double m_increment;
    double m_phase = 0.0;
};

std::vector<float> convertTone(double frequencyHz, double hostRate, std::uint32_t frames,
                               std::uint32_t block) {
    ToneListener listener(frequencyHz);
    CFsConverterWrapper converter(&listener);
    converter.setInputSampleRate(static_cast<float>(kEngineRate));
    converter.setOutputSampleRate(static_cast<float>(hostRate));
    std::vector<float> left(frames), right(frames);
    for (std::uint32_t done = 0; done < frames; done += block) {
        float* outs[] = {left.data() + done, right.data() + done};
        converter.processReplacing(nullptr, outs, std::min(block, frames - done));
    }
    return left;
}

// Everything that is not the best-fitting sine of the known frequency, relative to that sine, in dB.
double residualDb(const std::vector<float>& y, std::size_t from, double cyclesPerSample) {
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (std::size_t k = from; k < y.size(); ++k) {
        const double s = std::sin(2.0 * std::numbers::pi * cyclesPerSample * k);
        const double c = std::cos(2.0 * std::numbers::pi * cyclesPerSample * k);
        ss += s * s, sc += s * c, cc += c * c, ys += y[k] * s, yc += y[k] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    double signal = 0, residual = 0;
    for (std::size_t k = from; k < y.size(); ++k) {
        const double fit = a * std::sin(2.0 * std::numbers::pi * cyclesPerSample * k) +
                           b * std::cos(2.0 * std::numbers::pi * cyclesPerSample * k);
        signal += fit * fit;
        residual += (y[k] - fit) * (y[k] - fit);
    }
    return 10.0 * std::log10(residual / signal + 1e-30);
}

// Level of the images that linear interpolation between phases leaves around multiples of the prototype
// rate: each is attenuated by sinc² of its distance from the tone, about (f / prototype rate)².
double interpolationImagesDb(double frequencyHz) {
    double power = 0.0;
    for (int m = 1; m <= 4; ++m) {
        for (double image : {m * kPrototypeRate - frequencyHz, m * kPrototypeRate + frequencyHz}) {
            const double x = image / kPrototypeRate;
            const double sinc = std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            power += std::pow(sinc, 4.0);
        }
    }
    return 10.0 * std::log10(power);
}

TEST(CFsConverterWrapperQuality, PrototypeStopBandMeetsTheKaiserDesign) {
    CFsCwInterpolation stage(2);
    stage.SetSideLobeAttenuation(CFsConverterWrapper::kSideLobeAttenuationDb);
    ASSERT_TRUE(stage.SetFilterCoeffsWithOutputSampleRate(384, 44100, 22000, 16, 1, 0.0, 48000));
    std::vector<double> h(384);
    for (std::size_t n = 0; n < h.size(); ++n) {
        h[n] = stage.PhaseTable(n % 16)[n / 16];
    }
    auto gainDb = [&](double frequencyHz) {
        std::complex<double> sum = 0.0;
        for (std::size_t n = 0; n < h.size(); ++n) {
            sum += h[n] * std::polar(1.0, -2.0 * std::numbers::pi * frequencyHz / kPrototypeRate * n);
        }
        return 20.0 * std::log10(std::abs(sum) / kPhases);
    };
    double worstStop = -300.0;
    for (double f = kStopbandEdgeHz; f <= kPrototypeRate / 2.0; f += 25.0) {
        worstStop = std::max(worstStop, gainDb(f));
    }
    double passRipple = 0.0;
    for (double f = 0.0; f <= kPassbandEdgeHz; f += 25.0) {
        passRipple = std::max(passRipple, std::fabs(gainDb(f)));
    }
    std::printf("stop band from %.0f Hz: %.2f dB; pass band to %.0f Hz: ripple %.5f dB\n", kStopbandEdgeHz,
                worstStop, kPassbandEdgeHz, passRipple);
    EXPECT_LT(worstStop, -kDesignAttenuationDb);
    // Kaiser's ripple is the same on both sides: 10^(-85/20) is 0.0005 dB.
    EXPECT_LT(passRipple, 0.001);
    EXPECT_NEAR(gainDb(kCutoffHz), -6.02, 0.1);
}

TEST(CFsConverterWrapperQuality, SineAt1kHzTo48kHzKeepsTheDesignSnr) {
    const std::vector<float> y = convertTone(1000.0, 48000.0, 48000, 512);
    const double snrDb = -residualDb(y, 1000, 1000.0 / 48000.0);
    std::printf("1 kHz, 44.1 -> 48 kHz: SNR %.1f dB\n", snrDb);
    EXPECT_GT(snrDb, kDesignAttenuationDb);
}

// A stepped sweep through the pass band: whatever is not the tone stays below the design's image level,
// the larger of the stop band and the interpolation images at that frequency.
TEST(CFsConverterWrapperQuality, SweepShowsNoImageAboveTheDesignLevel) {
    for (double hostRate : {48000.0, 96000.0}) {
        double worstMargin = -300.0;
        for (double f = 250.0; f < kPassbandEdgeHz; f *= 1.25) {
            const std::vector<float> y = convertTone(f, hostRate, 24000, 480);
            const double levelDb = residualDb(y, 1000, f / hostRate);
            const double boundDb = 10.0 * std::log10(std::pow(10.0, -kDesignAttenuationDb / 10.0) +
                                                     std::pow(10.0, interpolationImagesDb(f) / 10.0));
            std::printf("%.0f Hz -> %.0f kHz: %.1f dB (design %.1f dB)\n", f, hostRate / 1000.0, levelDb,
                        boundDb);
            worstMargin = std::max(worstMargin, levelDb - boundDb);
            EXPECT_LT(levelDb, boundDb + 1.0) << f << " Hz at " << hostRate;
        }
        std::printf("worst margin to the design at %.0f Hz: %.1f dB\n", hostRate, worstMargin);
    }
}

} // namespace
