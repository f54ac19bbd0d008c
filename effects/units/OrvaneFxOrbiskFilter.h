// "LPF", "HPF" and "BPF" (effect types 8, 9, 10): a resonant two-integrator state-variable filter whose
// cutoff and resonance come from two fixed tables indexed by the edit values. Coefficients are staged
// under a lock, taken every 64 samples and ramped linearly over each 64-sample segment.
#pragma once

#include "effects/framework/OrvaneEffect.h"
#include "effects/units/StagedHandOver.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk::bramel::effect {

class OrvaneFxOrbiskFilter : public OrvaneEffect {
public:
    enum EFilterMode : int { kLowPass = 0, kHighPass = 1, kBandPass = 2 };
    enum Edit : int { kCutoff = 2, kResonance = 3 };
    static constexpr int kTableSize = 128;
    static constexpr float kLimit = 10.0f;
    // Above this cutoff coefficient the resonance is reduced.
    static constexpr float kResonanceKnee = 0.6368228f;

    // Signed 32-bit numbers read as value / 2^31, indexed by the edit value.
    static const std::array<std::int32_t, kTableSize> sm_cutoffTable;
    static const std::array<std::int32_t, kTableSize> sm_resonanceTable;

    // Builds the filter in the given mode (0 low-pass, 1 high-pass, 2 band-pass).
    explicit OrvaneFxOrbiskFilter(int mode);

    void Process(float** channels, unsigned frames) override;
    // 2 cutoff, 3 resonance (value & 127; both restaged); returns the stored index, 0 for other indexes.
    int SetParameter(int index, int value) override;
    // Raises the pending flag (the staged values are taken again) and clears the integrator states.
    void Reset() override;
    void UpdateTimeConstants(bool) override {}
    // Code 5 clears the integrator states only (the ramps stay).
    void HandleEvent(int code) override;

    // Segment targets of a cutoff coefficient k and resonance amount q: damping D and gain F.
    struct Targets {
        float damping;
        float gain;
    };
    static Targets TargetsFor(float cutoff, float resonance);
    static float CutoffCoefficient(int index);
    static float ResonanceAmount(int index);
    EFilterMode mode() const { return mode_; }

private:
    struct Staged {
        float cutoff = 0.0f;
        float resonance = 0.0f;
        float inputGain = 1.0f;
    };
    struct Ramp {
        float current = 0.0f;
        float step = 0.0f;
        float target = 0.0f;
    };

    void ClearStates_();

    EFilterMode mode_;
    std::atomic<int> cutoffIndex_{0};
    std::atomic<int> resonanceIndex_{0};
    Staged staged_; // guarded by handOver_
    StagedHandOver handOver_;
    Staged active_;
    Ramp gain_;
    Ramp damping_;
    std::array<float, 2> band_{};
    std::array<float, 2> low_{};
};

} // namespace vesk::bramel::effect
