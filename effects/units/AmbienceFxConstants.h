// Named constants shared by the delay, echo, reverb and amplifier units, and the small helpers they use
// to keep their recirculating state out of subnormal numbers.
#pragma once

#include <cmath>
#include <cstdint>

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

inline float Clamp(float v, float limit) {
    return v > limit ? limit : (v < -limit ? -limit : v);
}

// c <- t * r + c * (1 - r)
inline float Smooth(float current, float target, float r) {
    return target * r + current * (1.0f - r);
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
