// The noise source of a virtual-analogue voice: a phase that, each time it wraps, holds a new ±0.5 whose
// sign is the top feedback bit of a 32-bit shift register, and a one-pole smoothing of the held value.
// One frame at a time while it is heard; while nobody hears it, whole spans in one go to the same state.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace vesk::bramel::plugin::va::noise {

struct State {
    float phase = 0.0f;
    float held = 0.0f;
    float smoothed = 0.0f;
    std::uint32_t reg = 1;
};

// The feedback bit the register's next step takes (its bit 30).
[[gnu::always_inline]] inline std::uint32_t NextBit(std::uint32_t reg) {
    return (reg >> 30) & 1u;
}

// ±0.5 with the sign of `bit` (1 negative).
[[gnu::always_inline]] inline float HeldOf(std::uint32_t bit) {
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(0.5f) | (bit << 31));
}

// The phase after one frame and whether it wrapped.
[[gnu::always_inline]] inline float NextPhase(float phase, float rate, bool& wrapped) {
    phase += rate;
    wrapped = phase >= 1.0f;
    if (!wrapped)
        return phase;
    // Below 2 (a phase under 1 plus a rate up to 1) frac is one subtraction, off the rounding.
    return phase < 2.0f ? phase - 1.0f : phase - std::floor(phase);
}

// One frame; the smoothed value.
[[gnu::always_inline]] inline float Step(State& s, float rate, float coefficient) {
    // The register's bit is random: selected by masks rather than a branch it would mispredict half the time.
    const std::uint32_t bit = NextBit(s.reg);
    s.reg = (s.reg << 1) ^ (0x20C9u & (bit - 1u));
    bool wrapped = false;
    s.phase = NextPhase(s.phase, rate, wrapped);
    if (wrapped)
        s.held = HeldOf(bit);
    s.smoothed += coefficient * (s.held - s.smoothed);
    return s.smoothed;
}

// The register after `steps` (at most 16) steps, and the feedback bit of the last one in `lastBit`. Step j
// takes bit 30 - j of the starting register (what earlier steps feed in reaches bit 30 only from step 18
// on), and a step whose bit is 0 adds the feedback word: the sum of those words, each shifted by the steps
// that follow it, is the carry-less product of the inverted bits with the word.
inline std::uint32_t Jump(std::uint32_t reg, int steps, std::uint32_t& lastBit) {
    const int shift = 31 - steps;
    lastBit = (reg >> shift) & 1u;
    const std::uint32_t q = (~reg >> shift) & ((1u << steps) - 1u);
    return (reg << steps) ^ q ^ (q << 3) ^ (q << 6) ^ (q << 7) ^ (q << 13); // 0x20C9: bits 0, 3, 6, 7, 13
}

// Whether a value is one the held value can take or starts from: ±0.5 or +0 (bit for bit).
inline bool HeldLike(float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    return bits == 0u || (bits & 0x7FFFFFFFu) == std::bit_cast<std::uint32_t>(0.5f);
}

// `frames` frames nobody hears: the state exactly as that many Steps leave it.
// - With a coefficient of 1 and held and smoothed values among ±0.5 and +0, each frame's smoothing gives
//   the held value itself (h - s is exact among those values, and so is s + (h - s)).
// - With a rate of 1 and a phase in [0, 1) every frame wraps, and the phase stands still after its first
//   frame (one more than a multiple of 2^-23 below 1 is exact): the register steps in jumps, and the held
//   value comes from the last step's bit.
inline void Skip(State& s, float rate, float coefficient, int frames) {
    if (frames <= 0)
        return;
    const bool smoothingFollows = coefficient == 1.0f && HeldLike(s.held) && HeldLike(s.smoothed);
    if (!smoothingFollows) {
        for (int i = 0; i < frames; ++i)
            Step(s, rate, coefficient);
        return;
    }
    if (rate == 1.0f && s.phase >= 0.0f && s.phase < 1.0f) {
        for (int i = 0; i < frames; ++i) {
            bool wrapped = false;
            const float next = NextPhase(s.phase, rate, wrapped);
            if (std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(s.phase))
                break;
            s.phase = next;
        }
        std::uint32_t bit = 0;
        for (int left = frames; left > 0; left -= 16)
            s.reg = Jump(s.reg, left < 16 ? left : 16, bit);
        s.held = HeldOf(bit);
        s.smoothed = s.held;
        return;
    }
    for (int i = 0; i < frames; ++i) {
        const std::uint32_t bit = NextBit(s.reg);
        s.reg = (s.reg << 1) ^ (0x20C9u & (bit - 1u));
        bool wrapped = false;
        s.phase = NextPhase(s.phase, rate, wrapped);
        if (wrapped)
            s.held = HeldOf(bit);
    }
    s.smoothed = s.held;
}

} // namespace vesk::bramel::plugin::va::noise
