// A current and a target set of coefficients. The parameter thread writes targets word by word
// (relaxed atomics, no lock); the audio thread moves the current set toward them once per sample.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>

#include "effects/units/InstrumentFxConstants.h"

namespace vesk::bramel::effect {

template <std::size_t N>
class SmoothedCoefficientSet {
public:
    static constexpr std::size_t kSize = N;

    void SetTarget(std::size_t i, float value) { target_[i].store(value, std::memory_order_relaxed); }
    float Target(std::size_t i) const { return target_[i].load(std::memory_order_relaxed); }
    float operator[](std::size_t i) const { return current_[i]; }
    const float* Current() const { return current_.data(); }

    /// current <- target for every coefficient.
    void JumpToTarget() {
        for (std::size_t i = 0; i < N; ++i)
            current_[i] = Target(i);
    }

    /// One smoothing step: current <- target*r + current*(1 - r); r = 1 jumps.
    void Step(bool jump, float rate = kSmoothingRate) {
        if (jump) {
            JumpToTarget();
            return;
        }
        for (std::size_t i = 0; i < N; ++i)
            current_[i] += rate * (Target(i) - current_[i]);
    }

    /// Ends glides that are within kSettleEpsilon of their target (called once per block).
    void SettleNearTargets() {
        for (std::size_t i = 0; i < N; ++i) {
            const float t = Target(i);
            if (std::fabs(t - current_[i]) < instrumentfx::kSettleEpsilon)
                current_[i] = t;
        }
    }

private:
    std::array<float, N> current_{};
    std::array<std::atomic<float>, N> target_{};
};

/// Clears a signal-state value that has decayed below the flush threshold.
inline void FlushTiny(float& v) {
    if (std::fabs(v) < instrumentfx::kStateFlushThreshold)
        v = 0.0f;
}

template <typename Range>
inline void FlushTinyAll(Range& values) {
    for (float& v : values)
        FlushTiny(v);
}

} // namespace vesk::bramel::effect
