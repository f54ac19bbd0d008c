// A target set that the editing thread writes word by word (relaxed atomics, no lock) and the audio
// thread reads once per block, with the current set that glides toward that block's targets per sample
// and settles on them at the end of the block. Used by the modulation and filter units.
#pragma once

#include "effects/units/ModulationFxConstants.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace vesk::bramel::effect {

template <std::size_t N> class SnapshotTargetSet {
public:
    using Values = std::array<float, N>;

    // Editing thread.
    void SetTarget(std::size_t i, float value) { target_[i].store(value, std::memory_order_relaxed); }
    void SetTargets(const Values& values) {
        for (std::size_t i = 0; i < N; ++i) {
            SetTarget(i, values[i]);
        }
    }
    float Target(std::size_t i) const { return target_[i].load(std::memory_order_relaxed); }

    // Audio thread: the targets as they stand at the start of a block.
    Values Targets() const {
        Values values{};
        for (std::size_t i = 0; i < N; ++i) {
            values[i] = Target(i);
        }
        return values;
    }

    // current <- target for every value.
    void JumpToTargets() {
        for (std::size_t i = 0; i < N; ++i) {
            current_[i] = Target(i);
        }
    }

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
    Values current_{};
};

} // namespace vesk::bramel::effect
