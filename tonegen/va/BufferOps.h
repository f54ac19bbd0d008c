// Sample-by-sample operations on blocks, four samples at a time: each sample gets the same single
// operation as a plain loop would give it.
#pragma once

#include <cstddef>
#include <xmmintrin.h>

namespace vesk::bramel::plugin::va {

// to[i] += from[i].
inline void AddInto(float* to, const float* from, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_ps(to + i, _mm_add_ps(_mm_loadu_ps(to + i), _mm_loadu_ps(from + i)));
    }
    for (; i < n; ++i) {
        to[i] += from[i];
    }
}

// to[i] = +0 + from[i]: what AddInto leaves in a block of +0, without reading it (a -0 becomes +0).
inline void AddToZero(float* to, const float* from, std::size_t n) {
    const __m128 zero = _mm_setzero_ps();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_ps(to + i, _mm_add_ps(zero, _mm_loadu_ps(from + i)));
    }
    for (; i < n; ++i) {
        to[i] = 0.0f + from[i];
    }
}

// block[i] *= gain.
inline void ScaleBy(float* block, float gain, std::size_t n) {
    const __m128 g = _mm_set1_ps(gain);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_ps(block + i, _mm_mul_ps(_mm_loadu_ps(block + i), g));
    }
    for (; i < n; ++i) {
        block[i] *= gain;
    }
}

} // namespace vesk::bramel::plugin::va
