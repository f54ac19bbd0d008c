// "EP Chorus" (effect type 19): a stereo chorus with two triangle-swept delays in opposite phase, a
// band-limiting input filter, a DC blocker and a soft clipper, mixed with a louder dry signal. Its two
// delay lines live in a block of the slot's delay-memory pool, taken anew at every Reset. Targets and the
// phase increment are written word by word by the editing thread; designs for 44,100 Hz.
#pragma once

#include "effects/framework/FxMemoryAllocator.h"
#include "effects/framework/OrvaneEffect.h"
#include "effects/units/SnapshotTargetSet.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk::bramel::effect {

class OrvaneFxEPChorus : public OrvaneEffect {
public:
    enum Edit : int { kSpeed = 2, kDepth = 3 };
    static constexpr int kRateCount = 206;
    static constexpr int kDefaultSpeedIndex = 93; // 1.96 Hz
    static constexpr int kDefaultDepth = 70;
    static constexpr int kInputLevel = 80;
    static constexpr int kMix = 64;
    static constexpr std::size_t kLineLength = 1024;
    // Bytes the unit reserves in the slot's pool: two lines of 1024 floats.
    static constexpr std::uint64_t kReservedBytes = 8192;

    // Phase increments of 0.10 .. 10.0 Hz: round(f * 2^32 / 44100).
    static const std::array<std::int32_t, kRateCount> sm_rateTable;

    explicit OrvaneFxEPChorus(FxMemoryAllocator& allocator);

    void Process(float** channels, unsigned frames) override;
    // 2: speed index int(value * 1.6141732 + 0.5) modulo 206; 3: depth value modulo 128; either retargets.
    // Returns the stored value; other indexes return the value and change nothing.
    int SetParameter(int index, int value) override;
    // Takes the pool's next block, clears both lines and every state; current values jump to targets.
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override { timeConstantFlag_ = immediate; }
    void HandleEvent(int code) override;

    static int SpeedIndexFor(int value);
    int speedIndex() const { return speedIndex_.load(std::memory_order_relaxed); }
    std::int32_t increment() const { return increment_.load(std::memory_order_relaxed); }
    float WetGain() const { return smoothed_.Target(kWet); }
    float DryGain() const { return smoothed_.Target(kDry); }

private:
    enum Smoothed : std::size_t { kDepthShare, kInputGain, kDry, kWet, kSmoothedCount };
    struct ChannelState {
        float in1 = 0.0f, in2 = 0.0f, out1 = 0.0f, out2 = 0.0f; // input low-pass
        float sweep = 0.0f;
        float tapPrevious = 0.0f, blocked = 0.0f; // DC blocker
    };

    void Retarget_();

    FxMemoryAllocator& allocator_;
    std::atomic<int> speedIndex_{kDefaultSpeedIndex};
    std::atomic<int> depth_{kDefaultDepth};
    std::atomic<std::int32_t> increment_;
    std::int32_t phase_ = 0;
    SnapshotTargetSet<kSmoothedCount> smoothed_;
    std::array<ChannelState, 2> state_{};
    std::array<float*, 2> lines_{nullptr, nullptr};
    std::size_t write_ = 0;
    bool timeConstantFlag_ = false;
};

} // namespace vesk::bramel::effect
