// The program layer's output arithmetic: the fade-out gain of a program change and the soft clipper
// that every rendered sample passes. Single precision throughout.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// Whether every sample is a zero of either sign (the soft clipper and the clamps leave those as they are).
inline bool AllZeros(const float* x, std::uint32_t frames) {
    __m128i wide = _mm_setzero_si128();
    std::uint32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        wide = _mm_or_si128(wide, _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)));
    }
    std::uint32_t bits = 0;
    for (; i < frames; ++i) {
        std::uint32_t b;
        std::memcpy(&b, x + i, sizeof b);
        bits |= b;
    }
    // Only the sign bits may be set.
    wide = _mm_or_si128(wide, _mm_set1_epi32(static_cast<int>(bits)));
    return _mm_movemask_ps(_mm_castsi128_ps(
               _mm_cmpeq_epi32(_mm_and_si128(wide, _mm_set1_epi32(0x7FFFFFFF)), _mm_setzero_si128()))) == 0xF;
}

// std::clamp(x, -1, 1) over a block from `in` to `out`, four samples at a time (keeps NaN as it does).
inline void ClampBlock(const float* in, float* out, std::uint32_t frames) {
    const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f);
    std::uint32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        _mm_storeu_ps(out + i, _mm_min_ps(hi, _mm_max_ps(lo, _mm_loadu_ps(in + i))));
    }
    for (; i < frames; ++i) {
        out[i] = std::clamp(in[i], -1.0f, 1.0f);
    }
}

// SoftClip over a block, four samples at a time with the same operations in the same order (clamps as
// max(lo, x) then min(hi, x), which keep x for NaN as std::clamp does), so every result is the same bits.
inline void SoftClipBlock(float* x, std::uint32_t frames) {
    const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 knee = _mm_set1_ps(kSoftClipKnee), gain = _mm_set1_ps(kSoftClipGain);
    const __m128 sign = _mm_set1_ps(-0.0f);
    std::uint32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128 v = _mm_min_ps(hi, _mm_max_ps(lo, _mm_loadu_ps(x + i)));
        const __m128 t = _mm_max_ps(zero, _mm_sub_ps(_mm_andnot_ps(sign, v), knee));
        const __m128 t3 = _mm_mul_ps(_mm_mul_ps(t, t), t);
        const __m128 positive = _mm_cmpge_ps(v, zero);
        const __m128 bent =
            _mm_or_ps(_mm_and_ps(positive, _mm_sub_ps(v, t3)), _mm_andnot_ps(positive, _mm_add_ps(v, t3)));
        _mm_storeu_ps(x + i, _mm_min_ps(hi, _mm_max_ps(lo, _mm_mul_ps(bent, gain))));
    }
    for (; i < frames; ++i) {
        x[i] = SoftClip(x[i]);
    }
}

} // namespace orvane::extension
