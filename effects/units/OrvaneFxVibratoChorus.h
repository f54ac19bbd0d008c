// The organ's vibrato and chorus, run inside "Organ Effect" ahead of the rotary speaker: four
// first-order allpasses whose coefficients swing with a 7 Hz triangle (vibrato), a short delay swept by
// the same oscillator and a fixed band-filtered copy of the dry signal. Six presets: three depths, each
// as pure vibrato or as chorus (the dry signal added). Mono inside; the wet signal goes to both outputs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "effects/framework/OrvaneEffect.h"
#include "effects/units/SmoothedCoefficientSet.h"

namespace vesk::bramel::effect {

class DueMessageReader;

class OrvaneFxVibratoChorus : public OrvaneEffect {
public:
    /// Internal parameters.
    enum : int { kWetDry = 0, kInTrim = 1, kMode = 2, kPreset = 3, kParameterCount = 4 };
    /// Slot-facing ids.
    enum : int { kPresetId = 2, kWetDryId = 3 };
    static constexpr int kPresetCount = 6;
    static constexpr std::uint32_t kLfoIncrement = 682500; // 2^32 / 682500 samples = 7.008 Hz

    struct Descriptor {
        const char* name;
        int minimum;
        int maximum;
        int defaultValue;
    };
    static const std::array<Descriptor, kParameterCount> descriptors;

    OrvaneFxVibratoChorus();
    ~OrvaneFxVibratoChorus() override;

    void Process(float** channels, unsigned frames) override;
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override;
    void HandleEvent(int code) override;

    /// Stores an internal parameter folded by the remainder rule, recomputes the targets and returns the
    /// stored value; an index above 3 changes nothing and yields 0.
    int SetParameterInternal(int index, int value);
    int Parameter(int index) const {
        return params_[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
    }

    /// True when a block of +0 input would leave every filter and the delay line at +0 and give +0 out
    /// (no timed message waiting, the gains in range).
    bool HoldsSilence() const;
    /// Process for a block of +0 input while HoldsSilence(): only the LFO, the write position and the
    /// coefficients' glides move.
    void AdvanceOverSilence(unsigned frames);

private:
    enum : std::size_t {
        kTrimGain,
        kInputGain,
        kChorusAmount,
        kDepthA,
        kDepthB,
        kDepthC,
        kWetGain,
        kCoefficientCount
    };
    static constexpr int kDelayLength = 256;

    void SetupTargets_();
    void ClearState_();
    void FlushState_();
    template <bool kSettled>
    void Run_(float* left, float* right, unsigned frames, DueMessageReader& messages, bool immediate);

    std::atomic<bool> immediate_{false};
    std::array<std::atomic<int>, kParameterCount> params_{};
    SmoothedCoefficientSet<kCoefficientCount> coef_;
    std::uint32_t lfoPhase_ = 0;
    std::uint32_t lfoIncrement_ = kLfoIncrement;
    float chainInput1_ = 0;
    std::array<float, 4> stageOutput1_{};
    float lfoSmoothed_ = 0;
    float dryHigh_ = 0, dryInput1_ = 0, dryLow_ = 0;
    float wetLow_ = 0, wetHigh_ = 0, wetInput1_ = 0;
    unsigned writeIndex_ = 0;
    std::array<float, kDelayLength> delay_{};
};

} // namespace vesk::bramel::effect
