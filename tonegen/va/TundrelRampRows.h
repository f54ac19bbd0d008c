// Four ramps ticked together, one a lane: the values each Tick returns, frame by frame, into four rows.
#pragma once

#include "tonegen/va/TundrelVoice.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <xmmintrin.h>

namespace vesk::bramel::plugin::va {

// Four ramps as the lanes of one register, ticked in runs of frames in which the same lanes tick: per
// lane the same operations as Tick. A ticking lane adds its step and at its last step takes its target; a
// lane with no steps left keeps its value (it is not added to, so even a -0 or a value the processor would
// flush stays as it is). The ticking lanes add their steps to lanes that hold +0 elsewhere (+0 plus +0
// stays +0) and the others' values are put back in, so only the addition stays on the chain from frame
// to frame.
struct RampLanes {
    alignas(16) float value[4], step[4], target[4];
    int remaining[4];

    explicit RampLanes(const std::array<TundrelRamp*, 4>& ramps) {
        for (int k = 0; k < 4; ++k) {
            value[k] = ramps[k]->value;
            step[k] = ramps[k]->step;
            target[k] = ramps[k]->target;
            remaining[k] = ramps[k]->remaining;
        }
    }
    // The next run, at most `frames` long: up to the next frame where a lane takes its last step. A frame's
    // values are Next(sums) after sums = _mm_add_ps(sums, steps).
    int Begin(int frames, __m128& sums, __m128& steps) {
        int run = frames;
        alignas(16) std::uint32_t mask[4];
        for (int k = 0; k < 4; ++k) {
            mask[k] = remaining[k] > 0 ? ~std::uint32_t{0} : std::uint32_t{0};
            if (remaining[k] > 0)
                run = std::min(run, remaining[k]);
        }
        const __m128 ticking = _mm_load_ps(reinterpret_cast<const float*>(mask));
        const __m128 v = _mm_load_ps(value);
        kept_ = _mm_andnot_ps(ticking, v);
        steps = _mm_and_ps(ticking, _mm_load_ps(step));
        sums = _mm_and_ps(ticking, v);
        return run;
    }
    [[gnu::always_inline]] __m128 Values(__m128 sums) const { return _mm_or_ps(sums, kept_); }
    // The values of a run's last frame (`last`, from Values) after the lanes at their last step take their
    // targets; the lanes continue from them.
    __m128 End(int run, __m128 last) {
        _mm_store_ps(value, last);
        for (int k = 0; k < 4; ++k) {
            if (remaining[k] <= 0)
                continue;
            remaining[k] -= run;
            if (remaining[k] == 0)
                value[k] = target[k];
        }
        return _mm_load_ps(value);
    }
    void StoreTo(const std::array<TundrelRamp*, 4>& ramps) const {
        for (int k = 0; k < 4; ++k) {
            ramps[k]->value = value[k];
            ramps[k]->remaining = remaining[k];
        }
    }

private:
    __m128 kept_ = _mm_setzero_ps();
};

// Four frames of four lanes (a frame a register) into four rows at [i, i + 4), lane k into rows[k].
[[gnu::always_inline]] inline void StoreFourFrames(__m128 a, __m128 b, __m128 c, __m128 d, float* const* rows,
                                                   int i) {
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_storeu_ps(rows[0] + i, a);
    _mm_storeu_ps(rows[1] + i, b);
    _mm_storeu_ps(rows[2] + i, c);
    _mm_storeu_ps(rows[3] + i, d);
}

// Ticks each of `ramps` `frames` times (at most `Capacity`), ramp k's values into rows[k][0..frames).
template <int Capacity>
inline void TickRampRows(const std::array<TundrelRamp*, 4>& ramps, const std::array<float*, 4>& rows,
                         int frames) {
    alignas(16) float values[Capacity][4];
    RampLanes lanes(ramps);
    for (int i = 0; i < frames;) {
        __m128 sums, steps;
        const int run = lanes.Begin(frames - i, sums, steps);
        for (int j = 0; j < run - 1; ++j) {
            sums = _mm_add_ps(sums, steps);
            _mm_store_ps(values[i + j], lanes.Values(sums));
        }
        sums = _mm_add_ps(sums, steps);
        _mm_store_ps(values[i + run - 1], lanes.End(run, lanes.Values(sums)));
        i += run;
    }
    // Frames to rows, four at a time.
    int i = 0;
    for (; i + 4 <= frames; i += 4) {
        StoreFourFrames(_mm_load_ps(values[i]), _mm_load_ps(values[i + 1]), _mm_load_ps(values[i + 2]),
                        _mm_load_ps(values[i + 3]), rows.data(), i);
    }
    for (; i < frames; ++i) {
        for (int k = 0; k < 4; ++k)
            rows[k][i] = values[i][k];
    }
    lanes.StoreTo(ramps);
}

} // namespace vesk::bramel::plugin::va
