// The voice filter of the virtual-analogue tone generator: a state-variable filter (high-, band- and
// low-pass) followed by two one-pole stages, each value held to ±kFilterClamp. Shared by the tone
// generator's one-voice and four-voice paths, which give the same samples for a voice.
#pragma once

#include "tonegen/va/TundrelRampRows.h"
#include "tonegen/va/TundrelToneConstants.h"
#include "tonegen/va/TundrelVoice.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <emmintrin.h>
#include <type_traits>
#include <xmmintrin.h>

namespace vesk::bramel::plugin::va::filter {

using tg::kFilterClamp;

// Up to four filter channels side by side, one a lane.
struct Lanes {
    __m128 hp, bp, lp, p1, p2;
};

// One frame of the filter channels in `s`: input `in`, and per lane the input gain, 2 × damping, 2 × cutoff
// and the two pole coefficients. Each value is clamped to ±kFilterClamp as it is made; as a value within
// that range is exactly what the clamp returns, the frame is first run without the clamps, and only when
// one of its values lies outside (or is a NaN) is it run again from the state before it, clamping.
[[gnu::always_inline]] inline void Step(Lanes& s, __m128 in, __m128 gin, __m128 twoDelta, __m128 twoPhi,
                                        __m128 f, __m128 g) {
    const __m128 hp = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(gin, in), s.lp), _mm_mul_ps(twoDelta, s.bp));
    const __m128 bp = _mm_add_ps(s.bp, _mm_mul_ps(twoPhi, hp));
    const __m128 lp = _mm_add_ps(s.lp, _mm_mul_ps(twoPhi, bp));
    const __m128 p1 = _mm_add_ps(_mm_mul_ps(f, lp), _mm_mul_ps(g, s.p1));
    const __m128 p2 = _mm_add_ps(_mm_mul_ps(f, p1), _mm_mul_ps(g, s.p2));
    const __m128 sign = _mm_set1_ps(-0.0f), limit = _mm_set1_ps(kFilterClamp);
    auto outside = [&](__m128 v) { return _mm_cmpnle_ps(_mm_andnot_ps(sign, v), limit); };
    const __m128 any = _mm_or_ps(
        _mm_or_ps(_mm_or_ps(outside(hp), outside(bp)), _mm_or_ps(outside(lp), outside(p1))), outside(p2));
    if (_mm_movemask_ps(any) == 0) [[likely]] {
        s = {hp, bp, lp, p1, p2};
        return;
    }
    // min and max take their operands in the order that makes _mm_min_ps / _mm_max_ps pick exactly what
    // std::min / std::max pick, NaN included.
    const __m128 lo = _mm_set1_ps(-kFilterClamp), hi = _mm_set1_ps(kFilterClamp);
    auto clamp = [&](__m128 v) { return _mm_min_ps(hi, _mm_max_ps(lo, v)); };
    s.hp = clamp(_mm_sub_ps(_mm_sub_ps(_mm_mul_ps(gin, in), s.lp), _mm_mul_ps(twoDelta, s.bp)));
    s.bp = clamp(_mm_add_ps(s.bp, _mm_mul_ps(twoPhi, s.hp)));
    s.lp = clamp(_mm_add_ps(s.lp, _mm_mul_ps(twoPhi, s.bp)));
    s.p1 = clamp(_mm_add_ps(_mm_mul_ps(f, s.lp), _mm_mul_ps(g, s.p1)));
    s.p2 = clamp(_mm_add_ps(_mm_mul_ps(f, s.p1), _mm_mul_ps(g, s.p2)));
}

[[gnu::always_inline]] inline __m128 Output(const Lanes& s, int filterType) {
    switch (filterType) {
    case 0:
        return s.hp;
    case 1:
        return s.bp;
    case 2:
        return s.lp;
    case 3:
        return s.p2;
    default:
        return _mm_setzero_ps();
    }
}

// A voice's left and right filter channels as lanes 0 and 1.
inline Lanes Load(const std::array<TundrelFilterChannel, 2>& filter) {
    auto field = [&](float TundrelFilterChannel::*m) {
        return _mm_setr_ps(filter[0].*m, filter[1].*m, 0.0f, 0.0f);
    };
    return {field(&TundrelFilterChannel::hp), field(&TundrelFilterChannel::bp),
            field(&TundrelFilterChannel::lp), field(&TundrelFilterChannel::p1),
            field(&TundrelFilterChannel::p2)};
}

inline void Store(const Lanes& s, std::array<TundrelFilterChannel, 2>& filter) {
    alignas(16) float hp[4], bp[4], lp[4], p1[4], p2[4];
    _mm_store_ps(hp, s.hp);
    _mm_store_ps(bp, s.bp);
    _mm_store_ps(lp, s.lp);
    _mm_store_ps(p1, s.p1);
    _mm_store_ps(p2, s.p2);
    for (int ch = 0; ch < 2; ++ch)
        filter[ch] = {hp[ch], bp[ch], lp[ch], p1[ch], p2[ch]};
}

// One frame of a voice's filter (channels as from Load): the left and right input, the cutoff (phi),
// damping (delta), input gain and amplifier; the output times the amplifier in lanes 0 and 1.
[[gnu::always_inline]] inline __m128 Frame(Lanes& s, int filterType, float left, float right, float phi,
                                           float delta, float gin, float amp) {
    const float f = std::min(2.6664f * phi, 1.0f);
    const float g = (1.0f - f) + phi * std::max(0.5f - phi, 0.0f);
    Step(s, _mm_setr_ps(left, right, 0.0f, 0.0f), _mm_set1_ps(gin), _mm_set1_ps(2.0f * delta),
         _mm_set1_ps(2.0f * phi), _mm_set1_ps(f), _mm_set1_ps(g));
    return _mm_mul_ps(Output(s, filterType), _mm_set1_ps(amp));
}

// One frame of a voice's two channels (lanes 0 and 1) from the input already times the input gain: the
// values of Step. A value is clamped only when it leaves the range (a NaN passes the clamp unchanged, so
// a frame whose values are within the range or NaN needs no clamping): the largest magnitude is found
// with max, which, where a NaN meets a value past the range, gives one or the other, both of which fail
// the test below.
[[gnu::always_inline]] inline void StepScaled(Lanes& s, __m128 scaledIn, __m128 twoDelta, __m128 twoPhi,
                                              __m128 f, __m128 g) {
    const __m128 hp = _mm_sub_ps(_mm_sub_ps(scaledIn, s.lp), _mm_mul_ps(twoDelta, s.bp));
    const __m128 bp = _mm_add_ps(s.bp, _mm_mul_ps(twoPhi, hp));
    const __m128 lp = _mm_add_ps(s.lp, _mm_mul_ps(twoPhi, bp));
    const __m128 p1 = _mm_add_ps(_mm_mul_ps(f, lp), _mm_mul_ps(g, s.p1));
    const __m128 p2 = _mm_add_ps(_mm_mul_ps(f, p1), _mm_mul_ps(g, s.p2));
    const __m128 sign = _mm_set1_ps(-0.0f);
    auto size = [&](__m128 v) { return _mm_andnot_ps(sign, v); };
    // Lanes 2 and 3 carry no channel, so hp, bp, lp and p1 are taken two to a register (p2 with whatever
    // those lanes hold, which at most sends a frame through the clamps, where its values come out the same).
    const __m128 largest =
        _mm_max_ps(size(p2), _mm_max_ps(size(_mm_movelh_ps(hp, bp)), size(_mm_movelh_ps(lp, p1))));
    if (_mm_movemask_ps(_mm_cmpnle_ps(largest, _mm_set1_ps(kFilterClamp))) == 0) [[likely]] {
        s = {hp, bp, lp, p1, p2};
        return;
    }
    const __m128 lo = _mm_set1_ps(-kFilterClamp), hi = _mm_set1_ps(kFilterClamp);
    auto clamp = [&](__m128 v) { return _mm_min_ps(hi, _mm_max_ps(lo, v)); };
    s.hp = clamp(_mm_sub_ps(_mm_sub_ps(scaledIn, s.lp), _mm_mul_ps(twoDelta, s.bp)));
    s.bp = clamp(_mm_add_ps(s.bp, _mm_mul_ps(twoPhi, s.hp)));
    s.lp = clamp(_mm_add_ps(s.lp, _mm_mul_ps(twoPhi, s.bp)));
    s.p1 = clamp(_mm_add_ps(_mm_mul_ps(f, s.lp), _mm_mul_ps(g, s.p1)));
    s.p2 = clamp(_mm_add_ps(_mm_mul_ps(f, s.p1), _mm_mul_ps(g, s.p2)));
}

// Frames a voice's filter prepares its coefficients for at a time.
inline constexpr int kPreparedFrames = 64;

// The per-frame values of a stretch of frames, made four frames at a time ahead of the recursion: the
// input times the input gain (left and right side by side), 2 × cutoff, 2 × damping, the pole
// coefficients and the amplifier, each with the operations Frame uses.
struct Prepared {
    alignas(16) float scaledIn[2 * kPreparedFrames + 4];
    alignas(16) float twoPhi[kPreparedFrames + 4], twoDelta[kPreparedFrames + 4], f[kPreparedFrames + 4],
        g[kPreparedFrames + 4], amp[kPreparedFrames + 4];

    // Frames [from, from + n) of the rows (n at most kPreparedFrames).
    void Make(const float* rows, int stride, int from, int n) {
        const float* left = rows + from;
        const float* right = rows + stride + from;
        const float* phi = rows + 2 * stride + from;
        const float* delta = rows + 3 * stride + from;
        const float* gin = rows + 4 * stride + from;
        const float* gain = rows + 5 * stride + from;
        const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
        const __m128 two = _mm_set1_ps(2.0f), slope = _mm_set1_ps(2.6664f);
        // Past the last frame the rows' values are read but not used.
        alignas(16) float tail[6][4];
        for (int i = 0; i < n; i += 4) {
            const float* at[6] = {left + i, right + i, phi + i, delta + i, gin + i, gain + i};
            if (i + 4 > n) {
                for (int r = 0; r < 6; ++r) {
                    for (int k = 0; k < 4; ++k)
                        tail[r][k] = i + k < n ? at[r][k] : 0.0f;
                    at[r] = tail[r];
                }
            }
            const __m128 p = _mm_loadu_ps(at[2]), gi = _mm_loadu_ps(at[4]);
            const __m128 fv = _mm_min_ps(one, _mm_mul_ps(slope, p));
            _mm_store_ps(f + i, fv);
            _mm_store_ps(
                g + i, _mm_add_ps(_mm_sub_ps(one, fv), _mm_mul_ps(p, _mm_max_ps(zero, _mm_sub_ps(half, p)))));
            _mm_store_ps(twoPhi + i, _mm_mul_ps(two, p));
            _mm_store_ps(twoDelta + i, _mm_mul_ps(two, _mm_loadu_ps(at[3])));
            _mm_store_ps(amp + i, _mm_loadu_ps(at[5]));
            const __m128 l = _mm_mul_ps(gi, _mm_loadu_ps(at[0])), r = _mm_mul_ps(gi, _mm_loadu_ps(at[1]));
            _mm_store_ps(scaledIn + 2 * i, _mm_unpacklo_ps(l, r));
            _mm_store_ps(scaledIn + 2 * i + 4, _mm_unpackhi_ps(l, r));
        }
    }
};

// Calls run with the filter type as a constant (0..3; any other type, which is silent, as 4).
template <class Run> inline void WithType(int filterType, Run run) {
    switch (filterType) {
    case 0:
        run(std::integral_constant<int, 0>{});
        break;
    case 1:
        run(std::integral_constant<int, 1>{});
        break;
    case 2:
        run(std::integral_constant<int, 2>{});
        break;
    case 3:
        run(std::integral_constant<int, 3>{});
        break;
    default:
        run(std::integral_constant<int, 4>{});
        break;
    }
}

// Frames [0, n) of `prepared` through the filter of type `Type`, the output times the amplifier into
// left[0..n) and right[0..n).
template <int Type>
inline void Run(Lanes& state, const Prepared& prepared, float* left, float* right, int n) {
    Lanes s = state; // in registers through the loop, not in memory the stores might reach
    for (int i = 0; i < n; ++i) {
        const __m128 in =
            _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(prepared.scaledIn + 2 * i)));
        StepScaled(s, in, _mm_load1_ps(prepared.twoDelta + i), _mm_load1_ps(prepared.twoPhi + i),
                   _mm_load1_ps(prepared.f + i), _mm_load1_ps(prepared.g + i));
        const __m128 out = _mm_mul_ps(Output(s, Type), _mm_load1_ps(prepared.amp + i));
        _mm_store_ss(left + i, out);
        _mm_store_ss(right + i, _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    state = s;
}

// One voice's filter over frames [from, to), left and right channel side by side: its input and
// coefficients from the rows, its output (times the amplifier) written over the input. Per frame the
// values of Frame.
inline void Voice(std::array<TundrelFilterChannel, 2>& filter, int filterType, float* rows, int stride,
                  int from, int to) {
    Lanes s = Load(filter);
    Prepared prepared;
    for (int start = from; start < to; start += kPreparedFrames) {
        const int n = std::min(kPreparedFrames, to - start);
        prepared.Make(rows, stride, start, n);
        float* left = rows + start;
        float* right = rows + stride + start;
        WithType(filterType, [&](auto type) { Run<decltype(type)::value>(s, prepared, left, right, n); });
    }
    Store(s, filter);
}

// One voice's filter over frames [0, n) of `left` and `right` (its input, overwritten with its output
// times the amplifier), with its cutoff, damping, input gain and amplifier ticked from `ramps` (in that
// order) frame by frame: the values TickRampRows gives, through the operations of Frame. The ramps'
// additions run beside the filter's recursion instead of in a pass of their own.
template <int Type>
inline void RunTicking(Lanes& state, const std::array<TundrelRamp*, 4>& ramps, float* left, float* right,
                       int n) {
    Lanes s = state;
    RampLanes lanes(ramps);
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
    const __m128 slope = _mm_set1_ps(2.6664f), doubled = _mm_setr_ps(2.0f, 2.0f, 1.0f, 1.0f);
    for (int i = 0; i < n;) {
        __m128 sums, steps;
        const int run = lanes.Begin(n - i, sums, steps);
        const int end = i + run;
        for (; i < end; ++i) {
            sums = _mm_add_ps(sums, steps);
            __m128 c = lanes.Values(sums); // cutoff, damping, input gain, amplifier
            if (i == end - 1)
                c = lanes.End(run, c);
            const __m128 phi = _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 0, 0, 0));
            const __m128 twice = _mm_mul_ps(doubled, c); // 2 × cutoff, 2 × damping
            const __m128 f = _mm_min_ps(one, _mm_mul_ps(slope, phi));
            const __m128 g =
                _mm_add_ps(_mm_sub_ps(one, f), _mm_mul_ps(phi, _mm_max_ps(zero, _mm_sub_ps(half, phi))));
            const __m128 gin = _mm_shuffle_ps(c, c, _MM_SHUFFLE(2, 2, 2, 2));
            const __m128 in = _mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i));
            StepScaled(s, _mm_mul_ps(gin, in), _mm_shuffle_ps(twice, twice, _MM_SHUFFLE(1, 1, 1, 1)),
                       _mm_shuffle_ps(twice, twice, _MM_SHUFFLE(0, 0, 0, 0)), f, g);
            const __m128 out = _mm_mul_ps(Output(s, Type), _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3)));
            _mm_store_ss(left + i, out);
            _mm_store_ss(right + i, _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)));
        }
    }
    lanes.StoreTo(ramps);
    state = s;
}

// RunTicking for the filter type `filterType`, on a voice's filter state.
inline void VoiceTicking(std::array<TundrelFilterChannel, 2>& filter, int filterType,
                         const std::array<TundrelRamp*, 4>& ramps, float* left, float* right, int n) {
    Lanes s = Load(filter);
    WithType(filterType, [&](auto type) { RunTicking<decltype(type)::value>(s, ramps, left, right, n); });
    Store(s, filter);
}

} // namespace vesk::bramel::plugin::va::filter
