// A current and a target set of coefficients. The parameter thread writes targets word by word
// (relaxed atomics, no lock); the audio thread moves the current set toward them once per sample.
// Once every coefficient sits exactly on its target, a step would change nothing: the set is settled
// and steps cost nothing until a target is written again.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "effects/units/InstrumentFxConstants.h"

namespace vesk::bramel::effect {

template <std::size_t N>
class SmoothedCoefficientSet {
public:
    static constexpr std::size_t kSize = N;

    void SetTarget(std::size_t i, float value) {
        target_[i].store(value, std::memory_order_relaxed);
        version_.fetch_add(1, std::memory_order_release);
    }
    float Target(std::size_t i) const { return target_[i].load(std::memory_order_relaxed); }
    float operator[](std::size_t i) const { return current_[i]; }
    /// True while steps are skipped (audio thread).
    bool Settled() const { return settled_ && version_.load(std::memory_order_acquire) == settledVersion_; }
    const float* Current() const { return current_.data(); }

    /// current <- target for every coefficient.
    void JumpToTarget() {
        for (std::size_t i = 0; i < N; ++i)
            current_[i] = Target(i);
    }

    /// One smoothing step: current <- target*r + current*(1 - r); r = 1 jumps.
    void Step(bool jump, float rate = kSmoothingRate) {
        if (settled_) {
            if (version_.load(std::memory_order_acquire) == settledVersion_)
                return;
            settled_ = false;
        }
        if (jump) {
            JumpToTarget();
            return;
        }
        for (std::size_t i = 0; i < N; ++i)
            current_[i] += rate * (Target(i) - current_[i]);
    }

    /// Ends glides that are within kSettleEpsilon of their target (called once per block).
    /// The set counts as settled when every coefficient equals its target and a step would leave it
    /// unchanged: a step adds +0 to a finite value, which changes only -0 (into +0). A -0 or a value
    /// that is not finite keeps the set stepping; negative values settle like any other.
    void SettleNearTargets() {
        const std::uint32_t version = version_.load(std::memory_order_acquire);
        bool settled = true;
        for (std::size_t i = 0; i < N; ++i) {
            const float t = Target(i);
            if (std::fabs(t - current_[i]) < instrumentfx::kSettleEpsilon)
                current_[i] = t;
            const float c = current_[i];
            settled = settled && c == t && std::isfinite(c) && !(c == 0.0f && std::signbit(c));
        }
        settled_ = settled;
        settledVersion_ = version;
    }

private:
    std::array<float, N> current_{};
    std::array<std::atomic<float>, N> target_{};
    // Counts target writes (any thread). The audio thread's settled_ holds while the count is still the
    // settledVersion_ it read before finding every coefficient on its target.
    std::atomic<std::uint32_t> version_{0};
    std::uint32_t settledVersion_ = 0;
    bool settled_ = false;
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
