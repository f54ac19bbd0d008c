// A current and a target set of coefficients. The parameter thread writes targets word by word
// (relaxed atomics, no lock); the audio thread moves the current set toward them once per sample.
// A writer that changes several targets that only make sense together (a filter's coefficients)
// brackets them with WriteTargets(): the audio thread takes the targets only while no bracket is open
// and none closed while it read them, and keeps gliding toward the last whole set otherwise, so a
// writer preempted half-way through a filter never leaves the audio thread on an unstable mix of two
// designs. Once every coefficient sits exactly on its target, a step would change nothing: the set is
// settled and steps cost nothing until a target is written again.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "effects/units/InstrumentFxConstants.h"

namespace vesk::bramel::effect {

template <std::size_t N> class SmoothedCoefficientSet {
public:
    static constexpr std::size_t kSize = N;

    /// Open while the writer sets targets that belong together (any thread; wait-free).
    class TargetWrite {
    public:
        explicit TargetWrite(SmoothedCoefficientSet& set) : set_(set) {
            // Ordered before the targets by their release stores: an audio thread that reads one of
            // them also sees the bracket open (or the version it closed with).
            set_.writers_.fetch_add(1, std::memory_order_relaxed);
        }
        ~TargetWrite() {
            set_.version_.fetch_add(1, std::memory_order_release);
            set_.writers_.fetch_sub(1, std::memory_order_release);
        }
        TargetWrite(const TargetWrite&) = delete;
        TargetWrite& operator=(const TargetWrite&) = delete;

    private:
        SmoothedCoefficientSet& set_;
    };
    [[nodiscard]] TargetWrite WriteTargets() { return TargetWrite(*this); }

    void SetTarget(std::size_t i, float value) {
        target_[i].store(value, std::memory_order_release);
        version_.fetch_add(1, std::memory_order_release);
    }
    float Target(std::size_t i) const { return target_[i].load(std::memory_order_acquire); }
    float operator[](std::size_t i) const { return current_[i]; }
    /// True while steps are skipped (audio thread).
    bool Settled() const { return settled_ && version_.load(std::memory_order_acquire) == settledVersion_; }
    const float* Current() const { return current_.data(); }

    /// current <- target for every coefficient.
    void JumpToTarget() {
        TakeTargets_();
        current_ = taken_;
    }

    /// One smoothing step: current <- target*r + current*(1 - r); r = 1 jumps.
    void Step(bool jump, float rate = kSmoothingRate) {
        if (settled_) {
            if (version_.load(std::memory_order_acquire) == settledVersion_)
                return;
            settled_ = false;
        }
        TakeTargets_();
        if (jump) {
            current_ = taken_;
            return;
        }
        for (std::size_t i = 0; i < N; ++i)
            current_[i] += rate * (taken_[i] - current_[i]);
    }

    /// `frames` steps, as many calls of Step would make; stops early once a step has taken no new targets
    /// and left every coefficient as it was (a glide that has come to rest a rounding step short of its
    /// target included), since the following steps would do the same.
    void StepFrames(unsigned frames, bool jump, float rate = kSmoothingRate) {
        for (unsigned i = 0; i < frames; ++i) {
            const std::array<float, N> before = current_;
            const std::uint32_t taken = takenVersion_;
            Step(jump, rate);
            if (takenVersion_ == taken && std::memcmp(before.data(), current_.data(), sizeof before) == 0)
                return;
        }
    }
    /// True when coefficient i and its target are both zero or above, +0 included and -0 not.
    bool NotNegative(std::size_t i) const { return !std::signbit(current_[i]) && !std::signbit(Target(i)); }

    /// Ends glides that are within kSettleEpsilon of their target (called once per block).
    /// The set counts as settled when every coefficient equals its target and a step would leave it
    /// unchanged: a step adds +0 to a finite value, which changes only -0 (into +0). A -0 or a value
    /// that is not finite keeps the set stepping; negative values settle like any other.
    void SettleNearTargets() {
        TakeTargets_();
        bool settled = true;
        for (std::size_t i = 0; i < N; ++i) {
            const float t = taken_[i];
            if (std::fabs(t - current_[i]) < instrumentfx::kSettleEpsilon)
                current_[i] = t;
            const float c = current_[i];
            settled = settled && c == t && std::isfinite(c) && !(c == 0.0f && std::signbit(c));
        }
        settled_ = settled;
        settledVersion_ = takenVersion_;
    }

private:
    // Audio thread: copies the targets when they changed, unless a write bracket is open or one
    // closed while they were read (then the last whole set stays). Each target is loaded with acquire
    // against its release store, so whatever the writer did before it (opening a bracket included) is
    // seen by the checks after the copy.
    void TakeTargets_() {
        const std::uint32_t version = version_.load(std::memory_order_acquire);
        if (version == takenVersion_ || writers_.load(std::memory_order_acquire) != 0)
            return;
        std::array<float, N> targets;
        for (std::size_t i = 0; i < N; ++i)
            targets[i] = Target(i);
        if (writers_.load(std::memory_order_acquire) != 0 ||
            version_.load(std::memory_order_acquire) != version)
            return;
        taken_ = targets;
        takenVersion_ = version;
    }

    std::array<float, N> current_{};
    std::array<float, N> taken_{}; // audio thread: the last whole set of targets
    std::uint32_t takenVersion_ = 0;
    std::array<std::atomic<float>, N> target_{};
    std::atomic<std::uint32_t> writers_{0}; // open write brackets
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

template <typename Range> inline void FlushTinyAll(Range& values) {
    for (float& v : values)
        FlushTiny(v);
}

} // namespace vesk::bramel::effect
