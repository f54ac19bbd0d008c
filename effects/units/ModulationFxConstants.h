// Tunables shared by the modulation, filter and drive effect units (tremolo, auto pan, ring modulator,
// distortion, drive, decimator, talking modulator, auto-wah, resonant filter, compressor, choruses,
// tube drive, phasers, Marquin effects), beyond the subsystem-wide ones of EffectConstants.h.
#pragma once

#include "effects/framework/EffectConstants.h"

#include <cmath>
#include <cstdint>

namespace vesk::bramel::effect::modfx {

// Samples between two looks at a unit's staged parameter set (the audio thread takes staged changes
// only at sample indexes of a block that are multiples of this).
inline constexpr unsigned kHandOverInterval = 64;

// 2^-31 and 2^-32 as floats: turn a signed 32-bit phase into -1..1 or -0.5..0.5.
inline constexpr float kPhaseToUnit = 4.656612873077392578125e-10f;
inline constexpr float kPhaseToHalfUnit = 2.3283064365386962890625e-10f;

// Signal state whose magnitude falls below this is cleared at the end of a block, so that filters and
// delay lines reach exact silence instead of ringing on in subnormal numbers.
inline constexpr float kStateFlushThreshold = 1e-15f;

// A smoothed value closer than this to its target is set to the target at the end of a block, so that
// glides toward zero end in an exact zero instead of a subnormal tail.
inline constexpr float kSettleEpsilon = 1e-12f;

// Clears a signal-state value that has decayed below the flush threshold.
inline void FlushTiny(float& value) {
    if (std::fabs(value) < kStateFlushThreshold) {
        value = 0.0f;
    }
}

// Ends a glide that is within kSettleEpsilon of its target.
inline void Settle(float& current, float target) {
    if (std::fabs(target - current) < kSettleEpsilon) {
        current = target;
    }
}

// |phase| of a signed 32-bit phase as a float; -2^31 stays negative (-2^31), as the units' triangle
// oscillators have always computed it.
inline float SignedPhaseMagnitude(std::int32_t phase) {
    return static_cast<float>(phase < 0 && phase != INT32_MIN ? -phase : phase);
}

// 32-bit wrapping addition of two signed phases.
inline std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

inline std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The remainder rule of edit values, never negative: value modulo (maximum + 1).
inline int FoldValue(int value, int maximum) {
    const int range = maximum + 1;
    const int folded = value % range;
    return folded < 0 ? folded + range : folded;
}

} // namespace vesk::bramel::effect::modfx
