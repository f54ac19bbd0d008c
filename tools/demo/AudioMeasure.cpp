#include "tools/demo/AudioMeasure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace orvane::tools::demo {
namespace {
constexpr std::size_t kPitchWindow = 4096;
constexpr std::size_t kPitchGap = 4096;
} // namespace

float Peak(const std::vector<float>& x, std::size_t from) {
    float peak = 0.0f;
    for (std::size_t i = from; i < x.size(); ++i) {
        peak = std::max(peak, std::fabs(x[i]));
    }
    return peak;
}

float Rms(const std::vector<float>& x, std::size_t from) {
    if (from >= x.size()) {
        return 0.0f;
    }
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i) {
        sum += static_cast<double>(x[i]) * x[i];
    }
    return static_cast<float>(std::sqrt(sum / static_cast<double>(x.size() - from)));
}

bool AllFinite(const std::vector<float>& x) {
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

float LargestStep(const std::vector<float>& x, std::size_t from) {
    float largest = 0.0f;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < x.size(); ++i) {
        largest = std::max(largest, std::fabs(x[i] - x[i - 1]));
    }
    return largest;
}

namespace {
// Phase advance of the component near `hz` between windows at `from` and `from + gap`; the result is
// unambiguous within sampleRate / (2 gap) of `hz`.
double phaseAdvanceHz(const std::vector<float>& x, std::size_t from, std::size_t gap, double expectedHz,
                      double sampleRate) {
    const double w = 2.0 * std::numbers::pi * expectedHz / sampleRate;
    auto component = [&](std::size_t start) {
        std::complex<double> z = 0;
        for (std::size_t n = 0; n < kPitchWindow; ++n) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / kPitchWindow);
            const double t = static_cast<double>(start + n);
            z += hann * static_cast<double>(x[start + n]) * std::complex<double>(std::cos(w * t), -std::sin(w * t));
        }
        return z;
    };
    const std::complex<double> a = component(from), b = component(from + gap);
    if (std::abs(a) == 0.0 || std::abs(b) == 0.0) {
        return 0.0;
    }
    return expectedHz + std::arg(b / a) / (2.0 * std::numbers::pi * static_cast<double>(gap)) * sampleRate;
}
} // namespace

double MeasureHz(const std::vector<float>& x, std::size_t from, double expectedHz, double sampleRate) {
    if (x.size() < from + kPitchGap + kPitchWindow) {
        return 0.0;
    }
    // A coarse estimate over a short gap, refined over the longest gap the signal allows, which also
    // averages out a vibrato.
    const double coarse = phaseAdvanceHz(x, from, kPitchGap, expectedHz, sampleRate);
    std::size_t gap = x.size() - from - kPitchWindow;
    while (gap > kPitchGap && sampleRate / (2.0 * static_cast<double>(gap)) < 0.125 * sampleRate / kPitchGap) {
        gap /= 2;
    }
    if (coarse <= 0.0 || gap <= kPitchGap) {
        return coarse;
    }
    return phaseAdvanceHz(x, from, gap, coarse, sampleRate);
}

double Cents(double hz, double referenceHz) {
    return hz > 0.0 && referenceHz > 0.0 ? 1200.0 * std::log2(hz / referenceHz) : 0.0;
}

} // namespace orvane::tools::demo
