// "Tape Echo" (effect type 31): a stereo echo whose feedback loop saturates, low-passes and high-passes
// every repeat; the delay glides slowly when the time changes and wobbles with a slow parabolic
// modulation. Two lines of 262,144 samples come from the slot's delay-memory pool; targets are written
// as single words and followed by the audio thread through its smoothing.
#pragma once

#include "effects/framework/FxMemoryAllocator.h"
#include "effects/framework/OrvaneEffect.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk::bramel::effect::TapeEchoImpl {

class OrvaneFxTapeEcho : public OrvaneEffect {
public:
    enum Edit : int { kTime = 2, kFeedback = 3 };
    static constexpr std::uint32_t kLineLength = 262144;
    static constexpr std::uint64_t kReservedBytes = 2u * kLineLength * sizeof(float); // 2,097,152
    static constexpr int kDefaultTime = 76;
    static constexpr int kDefaultFeedback = 36;

    // The smoothed values, in one array so that smoothing is one loop.
    enum Value : int {
        kInputCoefficient,
        kWet,
        kFeedbackGain,
        kLowPass,
        kHighPassGain,
        kHighPassPole,
        kSaturation,
        kModulationDepth,
        kValueCount
    };

    explicit OrvaneFxTapeEcho(FxMemoryAllocator& allocator);

    void Process(float** channels, unsigned frames) override;
    // value mod 128: 2 time, 3 feedback; returns the stored value (the given value for other indexes).
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override { timeConstantFlag_ = immediate; }
    void HandleEvent(int code) override;

    // Delay target in samples for a time value (667 at 0, 44,100 at 127).
    static int DelayFor(int time);
    // Feedback gain for a time and a feedback value (before the loop's saturation gain of 2).
    static float FeedbackGainFor(int time, int feedback);

    float Target(Value v) const { return targets_[v].load(std::memory_order_relaxed); }
    float DelayTarget() const { return delayTarget_.load(std::memory_order_relaxed); }
    float CurrentDelay() const { return delay_; }
    float Current(Value v) const { return current_[v]; }

private:
    struct Channel {
        float inputA = 0.0f;
        float inputB = 0.0f;
        float lowPass = 0.0f;
        float highPass = 0.0f;
        float feedback = 0.0f; // last tap x feedback gain
    };

    void SetupNextCoef_();

    FxMemoryAllocator& allocator_;
    std::atomic<int> time_{kDefaultTime};
    std::atomic<int> feedback_{kDefaultFeedback};
    std::array<std::atomic<float>, kValueCount> targets_{};
    std::atomic<float> delayTarget_{0.0f};
    std::atomic<std::int32_t> increment_{0};
    std::array<float, kValueCount> current_{};
    float delay_ = 0.0f;
    std::array<Channel, 2> channels_{};
    std::uint32_t phase_ = 0;
    float* lines_[2] = {nullptr, nullptr};
    std::uint32_t write_ = 0;
    bool timeConstantFlag_ = false;
};

} // namespace vesk::bramel::effect::TapeEchoImpl
