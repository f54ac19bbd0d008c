// "Delay", "Ping Pong Delay" and "Mod Delay" (effect types 28, 29 and 30): two delay lines with per-pass
// feedback set in decibels per second, an input gain that falls with the delay time, and a triangle
// modulation that moves the two read points in opposite directions. The lines (65,536 samples each)
// come from the slot's delay-memory pool; targets are written as single words and followed by the audio
// thread through its smoothing. The tempo is ignored.
#pragma once

#include "effects/framework/FxMemoryAllocator.h"
#include "effects/framework/OrvaneEffect.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk::bramel::effect {

// The variant a stereo delay is built as.
enum class StereoModDelayType : int { kDelay = 1, kPingPongDelay = 2, kModDelay = 3 };

class OrvaneFxStereoModDelay : public OrvaneEffect {
public:
    enum Edit : int { kTime = 2, kDepth = 3 };
    // Internal values, set from the variant's row at construction and partly by the edits.
    enum Internal : int {
        kUnused0,
        kCrossFeed,
        kLeftTime,
        kRightTime,
        kSpread,
        kModulationRate,
        kModulationDepth,
        kLeftFeedback,
        kRightFeedback,
        kUnused9,
        kLeftTimeScale,
        kInternalCount
    };
    static constexpr std::uint32_t kLineLength = 65536;
    static constexpr std::uint64_t kReservedBytes = 2u * kLineLength * sizeof(float); // 524,288
    static constexpr int kMinimumDelay = 667;
    static constexpr double kMaximumDelayScale = 44100.0;

    // variant 1, 2 or 3 (anything else is taken as 1).
    OrvaneFxStereoModDelay(FxMemoryAllocator& allocator, int variant);

    void Process(float** channels, unsigned frames) override;
    // value & 127: 2 "Time" (both sides), 3 "Depth" (both feedbacks); returns the stored value for 2 and
    // 3 and the given value otherwise.
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override { timeConstantFlag_ = immediate; }
    void HandleEvent(int code) override;

    // Sets one internal value (see Internal) and what depends on it.
    void SetParameterInternal(int index, int value);

    // Delay in samples of a time index (667 at 0, 44,100 at 127).
    static int DelayFor(int timeIndex);
    // Per-pass feedback of a feedback index for a delay of `delaySamples`.
    static float FeedbackFor(int feedbackIndex, double delaySamples);
    // Wet level of the right feedback index.
    static float WetFor(int feedbackIndex);
    // Input gain for the mean delay of both sides.
    static float InputGainFor(double meanDelay);

    enum Target : int {
        kInputGain,
        kWet,
        kDepthTarget,
        kLeftFeedbackGain,
        kRightFeedbackGain,
        kLeftDelay,
        kRightDelay,
        kTargetCount
    };
    float TargetValue(Target t) const {
        return targets_[static_cast<std::size_t>(t)].load(std::memory_order_relaxed);
    }
    float CurrentValue(Target t) const { return current_[static_cast<std::size_t>(t)]; }
    float LeftTimeScale() const { return leftTimeScale_.load(std::memory_order_relaxed); }
    int InternalValue(int index) const { return internal_[static_cast<std::size_t>(index)]; }

private:
    void SetSideDelay_(int side);
    void SetSideFeedback_(int side);
    void SetInputGain_();
    void SetWet_();
    bool ControlsAtRest_(const std::array<float, kTargetCount>& targets, float r, float q) const;
    void RunAtRest_(float** channels, unsigned frames, std::uint32_t increment, float leftScale,
                    const float* leftSource, const float* rightSource);
    // RunAtRest_'s frames four at a time while they fit, from the given phase and write position (both
    // advanced); returns the frames done.
    unsigned RunAtRestOfFour_(float** channels, unsigned frames, std::uint32_t increment, float leftScale,
                              const float* leftSource, const float* rightSource, std::uint32_t& phase,
                              std::uint32_t& write);
    void Store_(Target t, double value) {
        targets_[static_cast<std::size_t>(t)].store(static_cast<float>(value), std::memory_order_relaxed);
    }

    FxMemoryAllocator& allocator_;
    std::array<int, kInternalCount> internal_{};
    std::atomic<bool> crossFeed_{false};
    std::atomic<float> leftTimeScale_{1.0f};
    std::atomic<std::int32_t> increment_{0};
    std::array<std::atomic<float>, kTargetCount> targets_{};
    std::array<float, kTargetCount> current_{};
    std::uint32_t phase_ = 0;
    float* lines_[2] = {nullptr, nullptr};
    std::uint32_t write_ = 0;
    bool timeConstantFlag_ = false;
};

} // namespace vesk::bramel::effect
