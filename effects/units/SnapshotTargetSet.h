// A target set that the editing thread writes word by word (relaxed atomics, no lock) and the audio
// thread reads once per block, with the current set that glides toward that block's targets per sample
// and settles on them at the end of the block. Used by the modulation and filter units. SetTargets
// writes a whole set: the audio thread takes targets only while no such write is under way and none
// ended while it read them, and keeps the last whole set otherwise (a filter's coefficients from two
// designs can make it unstable).
#pragma once

#include "effects/units/ModulationFxConstants.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vesk::bramel::effect {

template <std::size_t N> class SnapshotTargetSet {
public:
    using Values = std::array<float, N>;

    // Editing thread.
    void SetTarget(std::size_t i, float value) {
        target_[i].store(value, std::memory_order_release);
        version_.fetch_add(1, std::memory_order_release);
    }
    // The targets' release stores order the opened write before them: an audio thread that reads one
    // of them also sees the write under way (or the version it ended with).
    void SetTargets(const Values& values) {
        writers_.fetch_add(1, std::memory_order_relaxed);
        for (std::size_t i = 0; i < N; ++i) {
            target_[i].store(values[i], std::memory_order_release);
        }
        version_.fetch_add(1, std::memory_order_release);
        writers_.fetch_sub(1, std::memory_order_release);
    }
    float Target(std::size_t i) const { return target_[i].load(std::memory_order_acquire); }

    // Audio thread: the targets as they stand at the start of a block (the last whole set while one is
    // being written).
    Values Targets() {
        const std::uint32_t version = version_.load(std::memory_order_acquire);
        if (version == takenVersion_ || writers_.load(std::memory_order_acquire) != 0) {
            return taken_;
        }
        Values values{};
        for (std::size_t i = 0; i < N; ++i) {
            values[i] = Target(i);
        }
        if (writers_.load(std::memory_order_acquire) == 0 &&
            version_.load(std::memory_order_acquire) == version) {
            taken_ = values;
            takenVersion_ = version;
        }
        return taken_;
    }

    // current <- target for every value.
    void JumpToTargets() { current_ = Targets(); }

    Values& Current() { return current_; }

    // One per-sample step toward the block's targets: current += (target - current) * rate.
    void Glide(const Values& target, float rate) {
        for (std::size_t i = 0; i < N; ++i) {
            current_[i] += (target[i] - current_[i]) * rate;
        }
    }

    // End of a block: glides within modfx::kSettleEpsilon of the block's targets end on them.
    void Settle(const Values& target) {
        for (std::size_t i = 0; i < N; ++i) {
            modfx::Settle(current_[i], target[i]);
        }
    }

private:
    std::array<std::atomic<float>, N> target_{};
    std::atomic<std::uint32_t> version_{0}; // counts target writes
    std::atomic<std::uint32_t> writers_{0}; // whole-set writes under way
    Values taken_{};                        // audio thread: the last whole set
    std::uint32_t takenVersion_ = 0;
    Values current_{};
};

} // namespace vesk::bramel::effect
