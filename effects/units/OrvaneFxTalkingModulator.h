// "Talking Mod" (effect type 12): four resonant band-pass filters per channel whose centre frequencies
// follow a vowel position (Formant, Edit1) and a common frequency scale (Offset, Edit2), giving the input
// a spoken-vowel colour. Coefficients are staged under a lock and taken every 64 samples; 44,100 Hz.
#pragma once

#include "effects/framework/OrvaneEffect.h"
#include "effects/units/StagedHandOver.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk::bramel::effect {

class OrvaneFxTalkingModulator : public OrvaneEffect {
public:
    enum Edit : int { kFormant = 2, kOffset = 3 };
    static constexpr int kChannelCount = 2;
    static constexpr int kBandCount = 4;
    static constexpr int kFormantTableSize = 128;
    // Frequency coefficient of band 0 per unit of scale; bands 1 to 3 use their formant table / 16384.
    static constexpr float kBand0Factor = 0.08123779f;
    static constexpr float kFormantTableScale = 1.0f / 16384.0f;
    static constexpr float kScaleBase = 0.125f;
    static constexpr float kScalePerCurveStep = 0.000019073486f; // 5 / 2^18
    static constexpr float kGlideRate = 0.030822754f;
    static constexpr float kDamping = 0.03786769f;
    static constexpr float kLeak = 0.9998779f;
    static constexpr float kInputScale = 0.5f;
    static constexpr float kLimit = 10.0f;
    // The sum of the four resonant bands is made up to the input's level: at its loudest setting (formant
    // and offset 127) noise comes out 8.9 dB louder than it went in, so the sum is taken down by 9.1 dB
    // and no setting makes a signal louder than the dry one.
    static constexpr float kOutputScale = 0.35f;

    using FormantTable = std::array<std::uint16_t, kFormantTableSize>;
    // Formant tables of bands 1, 2 and 3, indexed by the formant value.
    static const std::array<FormantTable, 3> sm_formantTables;
    using Coefficients = std::array<float, kBandCount>;

    OrvaneFxTalkingModulator();
    ~OrvaneFxTalkingModulator() override;

    void Process(float** channels, unsigned frames) override;
    // Low 7 bits of the value; 2 formant, 3 offset (restages the four coefficients); others return 0.
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override { timeConstantFlag_ = immediate; }
    void HandleEvent(int code) override;

    // The four frequency coefficients of a formant and an offset value.
    static Coefficients CoefficientsFor(int formant, int offset);
    int formant() const { return formant_.load(std::memory_order_relaxed); }
    int offset() const { return offset_.load(std::memory_order_relaxed); }

private:
    using BandArray = std::array<float, kChannelCount * kBandCount>;

    std::atomic<int> formant_{0};
    std::atomic<int> offset_{0};
    Coefficients staged_{}; // guarded by handOver_
    StagedHandOver handOver_;
    Coefficients active_{};
    BandArray current_{};
    BandArray bandPass_{};
    BandArray lowPass_{};
    bool timeConstantFlag_ = false;
};

} // namespace vesk::bramel::effect
