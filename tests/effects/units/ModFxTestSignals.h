// Small signal helpers for the modulation and drive unit tests: building and running stereo buffers
// through a unit, and measuring cycle lengths.
#pragma once

#include "effects/framework/OrvaneEffect.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace orvane::testsupport::modfx {

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;

    static Stereo Constant(std::size_t frames, float value) {
        return {std::vector<float>(frames, value), std::vector<float>(frames, value)};
    }
    static Stereo Sine(std::size_t frames, double hz, float amplitude = 0.5f) {
        Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
        for (std::size_t i = 0; i < frames; ++i) {
            s.left[i] = s.right[i] =
                amplitude *
                static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / 44100.0));
        }
        return s;
    }
};

// Runs the buffers through the unit in blocks of `block` frames, in place.
inline void Render(vesk::bramel::effect::OrvaneEffect& unit, Stereo& s, unsigned block = 512) {
    for (std::size_t at = 0; at < s.left.size(); at += block) {
        const auto n = static_cast<unsigned>(std::min<std::size_t>(block, s.left.size() - at));
        float* channels[2] = {s.left.data() + at, s.right.data() + at};
        unit.Process(channels, n);
    }
}

// Mean distance in samples between upward crossings of the signal's mean value in [from, end).
inline double MeanCycle(const std::vector<float>& signal, std::size_t from) {
    double mean = 0.0;
    for (std::size_t i = from; i < signal.size(); ++i) {
        mean += signal[i];
    }
    mean /= static_cast<double>(signal.size() - from);
    std::size_t first = 0, last = 0, crossings = 0;
    for (std::size_t i = from + 1; i < signal.size(); ++i) {
        if (signal[i - 1] < mean && signal[i] >= mean) {
            if (crossings == 0) {
                first = i;
            }
            last = i;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : static_cast<double>(last - first) / static_cast<double>(crossings - 1);
}

inline double Rms(const std::vector<float>& signal, std::size_t from) {
    double sum = 0.0;
    for (std::size_t i = from; i < signal.size(); ++i) {
        sum += static_cast<double>(signal[i]) * signal[i];
    }
    return std::sqrt(sum / static_cast<double>(signal.size() - from));
}

inline double Peak(const std::vector<float>& signal, std::size_t from) {
    double peak = 0.0;
    for (std::size_t i = from; i < signal.size(); ++i) {
        peak = std::max(peak, static_cast<double>(std::fabs(signal[i])));
    }
    return peak;
}

} // namespace orvane::testsupport::modfx
