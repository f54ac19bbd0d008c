// "EP Red Comp" (effect type 5): a stereo-linked feed-forward compressor with a power detector on the
// mid signal, a hard-knee 10:1 gain computer in decibels and a fixed output gain law. Targets are written
// word by word by the editing thread and followed by per-sample smoothing; designs for 44,100 Hz.
#pragma once

#include "effects/framework/OrvaneEffect.h"
#include "effects/units/SnapshotTargetSet.h"

#include <array>
#include <atomic>

namespace vesk::bramel::effect::StereoCompressorImpl {

class OrvaneFxStereoCompressor : public OrvaneEffect {
public:
    enum Edit : int { kAttack = 2, kSensitivity = 3 };
    static constexpr int kDefaultAttack = 0;
    static constexpr int kDefaultSensitivity = 64;
    static constexpr int kLevelValue = 127;
    static constexpr float kAttackCoefficient = 0.0011714697f;
    static constexpr float kReleaseCoefficient = 0.0010532737f;
    static constexpr float kCompressionAmount = 0.9f;

    enum Control : std::size_t {
        kLevel,
        kOutputGain,
        kAttackCoef,
        kReleaseCoef,
        kThresholdDb,
        kAmount,
        kControlCount
    };
    using Controls = std::array<float, kControlCount>;

    OrvaneFxStereoCompressor();

    void Process(float** channels, unsigned frames) override;
    // 2 attack (sets the threshold), 3 sensitivity (sets the output gain): value modulo 128, returns it;
    // other indexes return the value unchanged.
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override { timeConstantFlag_ = immediate; }
    void HandleEvent(int code) override;

    static Controls TargetsFor(int attack, int sensitivity);
    float Target(Control c) const { return controls_.Target(c); }
    // The smoothed power envelope of the mid signal.
    float Envelope() const { return envelope_; }

private:
    void Retarget_();

    std::atomic<int> attack_{kDefaultAttack};
    std::atomic<int> sensitivity_{kDefaultSensitivity};
    bool timeConstantFlag_ = false;
    SnapshotTargetSet<kControlCount> controls_;
    float envelope_ = 0.0f;
};

} // namespace vesk::bramel::effect::StereoCompressorImpl
