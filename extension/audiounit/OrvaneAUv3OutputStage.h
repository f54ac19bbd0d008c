// The program layer's output arithmetic: the fade-out gain of a program change and the soft clipper
// that every rendered sample passes. Single precision throughout.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvane::extension {

// A program change fades out over this many engine samples (50 ms at 44,100 Hz).
inline constexpr std::uint64_t kFadeSamples = 2205;
inline constexpr float kFadeStep = 0.00045351475f; // 1 / 2205 in single precision
// Below the knee the stage is a plain gain; above it a cubic term bends the curve to meet +-1 flat.
inline constexpr float kSoftClipKnee = 0.42264974f; // 1 - 1 / sqrt(3)
inline constexpr float kSoftClipGain = 1.2383127f;

// Gain of fade sample c (counted from 0): (1 - min(c / 2205, 1)) squared; 0 from sample 2205 on.
inline float FadeGain(std::uint64_t c) {
    const float g = 1.0f - std::min(std::max(static_cast<float>(c) * kFadeStep, 0.0f), 1.0f);
    return g * g;
}

inline float SoftClip(float sample) {
    const float x = std::clamp(sample, -1.0f, 1.0f);
    const float t = std::max(std::fabs(x) - kSoftClipKnee, 0.0f);
    const float t3 = t * t * t;
    const float y = (x >= 0.0f ? x - t3 : x + t3) * kSoftClipGain;
    return std::clamp(y, -1.0f, 1.0f);
}

} // namespace orvane::extension
