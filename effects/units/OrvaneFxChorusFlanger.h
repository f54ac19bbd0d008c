// "Chorus/Flanger" (effect type 18): a short delay (3 to 336.5 samples) swept by a smoothed triangle,
// turning from chorus into flanger as the depth rises (depth 0..32 raises the mix without feedback,
// 33..127 raises the feedback to 0.99). Changes are staged under a lock and taken every 64 samples.
#pragma once

#include "effects/framework/OrvaneEffect.h"
#include "effects/units/StagedHandOver.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk::bramel::effect {

class OrvaneFxChorusFlanger : public OrvaneEffect {
public:
    enum Edit : int { kSpeed = 2, kDepth = 3 };
    static constexpr int kTableSize = 128;
    static constexpr std::size_t kLineLength = 1024;
    static constexpr float kLimit = 10.0f;

    // Phase increments per sample of the speed values (0 Hz at 0, 5.03 Hz at 64, 344.5 Hz at 127).
    static const std::array<std::int32_t, kTableSize> sm_speedTable;

    OrvaneFxChorusFlanger();

    void Process(float** channels, unsigned frames) override;
    // value & 127; 2 speed, 3 depth; both restage increment, feedback and mix; returns the stored value,
    // 0 for other indexes.
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override { timeConstantFlag_ = immediate; }
    // Codes 5 and 2 reset the unit.
    void HandleEvent(int code) override;

    // Feedback F(depth) / 32767 and mix M(depth) / 32767.
    static float FeedbackFor(int depth);
    static float MixFor(int depth);

private:
    struct Applied {
        std::int32_t increment = 0;
        float feedback = 0.0f;
        float mix = 0.0f;
    };

    std::atomic<int> speed_{0};
    std::atomic<int> depth_{0};
    Applied staged_; // guarded by handOver_
    StagedHandOver handOver_;
    Applied applied_;
    float feedback_ = 0.0f;
    float mix_ = 0.0f;
    std::int32_t phase_ = 0;
    std::array<float, 2> sweep_{};
    std::array<std::array<float, kLineLength>, 2> lines_{};
    std::size_t write_ = 0;
    bool timeConstantFlag_ = false;
};

} // namespace vesk::bramel::effect
