// "EP Small Phaser" (effect type 23): a four-stage allpass phaser per channel with a squared triangle
// sweep, two feedback paths and a low-shelf tone stage whose share grows with the colour. Slot edit 2
// sets the speed, edit 3 the colour. Targets are written word by word by the editing thread and followed
// by per-sample smoothing; the speed is taken at once. Designs for 44,100 Hz.
#pragma once

#include "effects/framework/OrvaneEffect.h"
#include "effects/units/PhaserSpeedTable.h"
#include "effects/units/PhaserSweep.h"
#include "effects/units/SnapshotTargetSet.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk::bramel::effect {

class OrvaneFxEPSmallPhaser : public OrvaneEffect {
public:
    enum Edit : int { kSpeedEdit = 2, kColorEdit = 3 };
    enum Internal : int {
        kColor = 0,
        kManual = 1,
        kSpeed = 2,
        kDepth = 3,
        kDamp = 4,
        kDryWet = 5,
        kInternalCount = 6
    };

    struct Descriptor {
        const char* name;
        int minimum;
        int maximum;
        int defaultValue;
    };
    static const std::array<Descriptor, kInternalCount> descriptors;
    static const std::array<std::int32_t, PhaserSpeedTable::kSize> speedTable_;

    enum Coefficient : std::size_t {
        kManualShare,
        kDepthComplement,
        kA,
        kB,
        kC,
        kD,
        kFeedbackA,
        kFeedbackB,
        kStage4Gain,
        kColorAmount,
        kWetGain,
        kCoefficientCount
    };
    using Coefficients = std::array<float, kCoefficientCount>;

    OrvaneFxEPSmallPhaser();

    void Process(float** channels, unsigned frames) override;
    // 2 speed (spread over 0..205), 3 colour (modulo 128); returns the stored value; others give the
    // value back unchanged.
    int SetParameter(int id, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override { timeConstantFlag_ = immediate; }
    void HandleEvent(int code) override;

    // Stores value modulo (maximum + 1) and retargets; an index above 5 yields 0 and changes nothing.
    int SetParameterInternal(int index, int value);
    int Internal(int index) const {
        return parameters_[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
    }
    float Target(Coefficient c) const { return coefficients_.Target(c); }
    std::int32_t increment() const { return lfo_.Increment(); }

    // Targets of a parameter set (colour, manual, speed, depth, damp, dry/wet).
    static Coefficients TargetsFor(const std::array<int, kInternalCount>& parameters);

private:
    struct ChannelState {
        float input = 0.0f;           // previous chain input
        std::array<float, 4> stage{}; // previous outputs of stages 1 to 4
        float feedback = 0.0f;
        float toneOut = 0.0f, toneIn = 0.0f; // previous tone output and input
    };

    void Retarget_();

    std::array<std::atomic<int>, kInternalCount> parameters_{};
    SnapshotTargetSet<kCoefficientCount> coefficients_;
    PhaserSweep lfo_;
    std::array<ChannelState, 2> state_{};
    bool timeConstantFlag_ = false;
};

} // namespace vesk::bramel::effect
