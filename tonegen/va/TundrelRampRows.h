// Four ramps ticked together, one a lane: the values each Tick returns, frame by frame, into four rows.
#pragma once

#include "tonegen/va/TundrelVoice.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <xmmintrin.h>

namespace vesk::bramel::plugin::va {

// Ticks each of `ramps` `frames` times (at most `Capacity`), ramp k's values into rows[k][0..frames).
// Per lane the same operations as Tick: a ticking lane adds its step, and at its last step takes its
// target; a lane with no steps left keeps its value (it is not added to, so even a -0 or a value the
// processor would flush stays as it is).
template <int Capacity>
inline void TickRampRows(const std::array<TundrelRamp*, 4>& ramps, const std::array<float*, 4>& rows, int frames) {
    alignas(16) float values[Capacity][4];
    alignas(16) float value[4], step[4], target[4];
    int remaining[4];
    for (int k = 0; k < 4; ++k) {
        value[k] = ramps[k]->value;
        step[k] = ramps[k]->step;
        target[k] = ramps[k]->target;
        remaining[k] = ramps[k]->remaining;
    }
    __m128 v = _mm_load_ps(value);
    const __m128 s = _mm_load_ps(step);
    for (int i = 0; i < frames;) {
        // Up to the next frame where a lane takes its last step (or the end), the same lanes tick.
        int run = frames - i;
        alignas(16) float mask[4];
        for (int k = 0; k < 4; ++k) {
            mask[k] = std::bit_cast<float>(remaining[k] > 0 ? ~std::uint32_t{0} : std::uint32_t{0});
            if (remaining[k] > 0) run = std::min(run, remaining[k]);
        }
        // The ticking lanes add their steps to lanes that hold +0 elsewhere (+0 plus +0 stays +0), and the
        // others' values are put back in: only the addition stays on the chain from frame to frame.
        const __m128 ticking = _mm_load_ps(mask);
        const __m128 kept = _mm_andnot_ps(ticking, v), steps = _mm_and_ps(ticking, s);
        __m128 sums = _mm_and_ps(ticking, v);
        for (int j = 0; j < run; ++j) {
            sums = _mm_add_ps(sums, steps);
            _mm_store_ps(values[i + j], _mm_or_ps(sums, kept));
        }
        i += run;
        _mm_store_ps(value, _mm_or_ps(sums, kept));
        for (int k = 0; k < 4; ++k) {
            if (remaining[k] <= 0) continue;
            remaining[k] -= run;
            if (remaining[k] == 0) {
                value[k] = target[k];
                values[i - 1][k] = target[k];
            }
        }
        v = _mm_load_ps(value);
    }
    // Frames to rows, four at a time.
    int i = 0;
    for (; i + 4 <= frames; i += 4) {
        __m128 a = _mm_load_ps(values[i]), b = _mm_load_ps(values[i + 1]), c = _mm_load_ps(values[i + 2]),
               d = _mm_load_ps(values[i + 3]);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_storeu_ps(rows[0] + i, a);
        _mm_storeu_ps(rows[1] + i, b);
        _mm_storeu_ps(rows[2] + i, c);
        _mm_storeu_ps(rows[3] + i, d);
    }
    for (; i < frames; ++i) {
        for (int k = 0; k < 4; ++k) rows[k][i] = values[i][k];
    }
    for (int k = 0; k < 4; ++k) {
        ramps[k]->value = value[k];
        ramps[k]->remaining = remaining[k];
    }
}

} // namespace vesk::bramel::plugin::va
