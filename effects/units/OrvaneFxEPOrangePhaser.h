// "EP Orange Phaser" (effect type 24): a four-stage allpass phaser per channel with a cubic-shaped,
// smoothed triangle sweep and feedback from stage 2 that grows with the colour. Slot edit 2 sets the
// speed, edit 3 the colour. Targets are written word by word by the editing thread and followed by
// per-sample smoothing; the speed is taken at once. Designs for 44,100 Hz.
#pragma once

#include "effects/framework/OrvaneEffect.h"
#include "effects/units/PhaserSpeedTable.h"
#include "effects/units/PhaserSweep.h"
#include "effects/units/SnapshotTargetSet.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk::bramel::effect {

class OrvaneFxEPOrangePhaser : public OrvaneEffect {
public:
    enum Edit : int { kSpeedEdit = 2, kColorEdit = 3 };
    static constexpr int kDefaultManual = 45;
    static constexpr int kDefaultSpeedIndex = 45; // 1.00 Hz
    static constexpr int kDefaultDepth = 127;
    static constexpr int kDefaultColor = 33;
    static constexpr int kDefaultDryWet = 100;
    static const std::array<std::int32_t, PhaserSpeedTable::kSize> speedTable_;

    enum Coefficient : std::size_t { kManualShare, kDepthComplement, kFeedback, kWetGain, kCoefficientCount };
    using Coefficients = std::array<float, kCoefficientCount>;

    OrvaneFxEPOrangePhaser();

    void Process(float** channels, unsigned frames) override;
    // 2 speed index (spread over 0..205), 3 colour (modulo 128); returns the stored value; others give
    // the value back unchanged.
    int SetParameter(int id, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override { timeConstantFlag_ = immediate; }
    void HandleEvent(int code) override;

    // Targets of manual, depth, colour and dry/wet values.
    static Coefficients TargetsFor(int manual, int depth, int color, int dryWet);
    float Target(Coefficient c) const { return coefficients_.Target(c); }
    int speedIndex() const { return speedIndex_.load(std::memory_order_relaxed); }
    int color() const { return color_.load(std::memory_order_relaxed); }
    std::int32_t increment() const { return lfo_.Increment(); }

private:
    struct ChannelState {
        float input = 0.0f;           // previous chain input
        std::array<float, 4> stage{}; // previous outputs of stages 1 to 4
    };

    void Retarget_();

    int manual_ = kDefaultManual;
    std::atomic<int> speedIndex_{kDefaultSpeedIndex};
    int depth_ = kDefaultDepth;
    std::atomic<int> color_{kDefaultColor};
    int dryWet_ = kDefaultDryWet;
    PhaserSweep lfo_;
    SnapshotTargetSet<kCoefficientCount> coefficients_;
    float sweep_ = 0.0f;
    std::array<ChannelState, 2> state_{};
    bool timeConstantFlag_ = false;
};

} // namespace vesk::bramel::effect
