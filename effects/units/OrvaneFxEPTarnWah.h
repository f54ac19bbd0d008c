// "EP Tarn Wah" (effect type 11): an envelope-controlled wah. A detector follows the level of the mono
// sum; its envelope moves a resonant two-multiplier lattice filter between a heel and a toe setting, a
// fixed +5 dB peaking section colours the heel sound, and a gain and soft clipper drive the result,
// which is mixed with the dry signal. Targets are written word by word by the editing thread and
// followed by per-sample smoothing; designs for 44,100 Hz.
#pragma once

#include "effects/framework/OrvaneEffect.h"
#include "effects/units/SnapshotTargetSet.h"

#include <array>
#include <atomic>

namespace vesk::bramel::effect::EPTarnWahImpl {

class OrvaneFxEPTarnWah : public OrvaneEffect {
public:
    enum Edit : int { kAttack = 2, kSensitivity = 3 };
    static constexpr int kDefaultAttack = 23;
    static constexpr int kDefaultSensitivity = 64;
    // Fixed settings of the unit.
    static constexpr int kSmoothingSetting = 20;
    static constexpr int kMixSetting = 100;

    // The smoothed controls, in the order of the target and current sets.
    enum Control : std::size_t {
        kDetectorGain,
        kEnvelopeSmoothing,
        kDampingToe,
        kDampingHeel,
        kTuningToe,
        kTuningHeel,
        kPeakA1,
        kPeakA2,
        kPeakB0,
        kPeakB1,
        kPeakB2,
        kDriveGain,
        kWetMix,
        kControlCount
    };
    using Controls = std::array<float, kControlCount>;

    OrvaneFxEPTarnWah();

    void Process(float** channels, unsigned frames) override;
    // 2 attack, 3 sensitivity (value modulo 128, retargets, returns the stored value); others return
    // the value unchanged.
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override { timeConstantFlag_ = immediate; }
    void HandleEvent(int code) override;

    // The target set of an attack and a sensitivity value.
    static Controls TargetsFor(int attack, int sensitivity);
    float Target(Control c) const { return controls_.Target(c); }

private:
    void SetupNextCoef_();

    struct ChannelState {
        float lattice = 0.0f; // l
        float memory = 0.0f;  // m
        float peakIn1 = 0.0f, peakIn2 = 0.0f, peakOut1 = 0.0f, peakOut2 = 0.0f;
    };

    std::atomic<int> attack_{kDefaultAttack};
    std::atomic<int> sensitivity_{kDefaultSensitivity};
    bool timeConstantFlag_ = false;
    SnapshotTargetSet<kControlCount> controls_;
    float highPass_ = 0.0f;
    float previousMono_ = 0.0f;
    float peakEnvelope_ = 0.0f;
    float envelope_ = 0.0f;
    std::array<ChannelState, 2> state_{};
};

} // namespace vesk::bramel::effect::EPTarnWahImpl
