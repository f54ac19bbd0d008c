// Named constants shared by the delay, echo, reverb and amplifier units, and the small helpers they use
// to keep their recirculating state out of subnormal numbers.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace vesk::bramel::effect::ambiencefx {

// Every unit here designs for the engine rate (Hz).
inline constexpr double kRate = 44100.0;

// Polarity of every delay tap: the read value is multiplied by this before use.
inline constexpr float kTapSign = -0.9998169f;

// Limit of the delay lines and outputs that clamp (+-).
inline constexpr float kClampLimit = 10.0f;

// 2^31 and its inverse, for reading a 32-bit phase as -1..1.
inline constexpr double kPhaseHalfRange = 2147483648.0;
inline constexpr float kInversePhaseHalfRange = 4.656612873e-10f;

// Phase increment per second of 1 Hz (2^32 / 44,100).
inline constexpr double kIncrementPerHz = 97391.54861678004;

// Smoothing: value <- target * r + value * (1 - r).
inline constexpr float kSmoothing = 0.003f;
inline constexpr float kImmediate = 1.0f;

// Recirculating state below this magnitude is cleared, so that tails end in exact zeros instead of
// subnormal numbers (which are slow and inaudible) even where the caller did not flush denormals.
inline constexpr float kStateFlushThreshold = 1e-15f;

inline float FlushTiny(float v) {
    return std::fabs(v) < kStateFlushThreshold ? 0.0f : v;
}
inline void FlushTinyInPlace(float& v) {
    v = FlushTiny(v);
}

// Glides end on their targets. A one-pole step alone stops a few float steps short of its target (its
// step rounds away) or, toward zero, crawls on through subnormal numbers: a smoothed control within
// kSettleRelative of its target (or kSettleAbsolute of a zero target) is set to it at the step that
// brings it there, so a glide ends at the same sample whatever the length of the blocks it runs in.
inline constexpr float kSettleRelative = 1e-4f;
inline constexpr float kSettleAbsolute = 1e-7f;

inline void Settle(float& current, float target) {
    if (std::fabs(target - current) <= kSettleRelative * std::fabs(target) + kSettleAbsolute) {
        current = target;
    }
}

// One step of a delay-time glide (`next`, computed from `current` by the unit's own law) that arrives:
// where the step rounds away it moves one float step instead, and within kDelayArrive samples (or four
// float steps) of the target it lands on it. Delay times glide slowly over large values, where a jump
// of the size kSettleRelative allows would be heard.
inline constexpr float kDelayArrive = 1e-3f;

inline float ArriveAt(float current, float next, float target) {
    if (next == current) {
        next = std::nextafter(current, target);
    }
    const float near = kDelayArrive + 4.0f * std::numeric_limits<float>::epsilon() * std::fabs(target);
    return std::fabs(target - next) <= near ? target : next;
}

inline float Clamp(float v, float limit) {
    return v > limit ? limit : (v < -limit ? -limit : v);
}

// c <- t * r + c * (1 - r)
inline float Smooth(float current, float target, float r) {
    return target * r + current * (1.0f - r);
}

// One step of a smoothed control: Smooth, then Settle.
inline float Glide(float current, float target, float r) {
    float next = Smooth(current, target, r);
    Settle(next, target);
    return next;
}

// Reads a delay line `delay` samples behind the write position with linear interpolation between the
// samples at (w - n) and (w - n - 1), n the integer part; `mask` is the line length minus one.
inline float ReadInterpolated(const float* line, std::uint32_t write, float delay, std::uint32_t mask) {
    const auto n = static_cast<std::int32_t>(delay);
    const float frac = delay - static_cast<float>(n);
    const float a = line[(write - static_cast<std::uint32_t>(n)) & mask];
    const float b = line[(write - static_cast<std::uint32_t>(n) - 1u) & mask];
    return a + (b - a) * frac;
}

} // namespace vesk::bramel::effect::ambiencefx
