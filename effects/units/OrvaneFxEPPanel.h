// The electric piano's front-panel circuit, run inside "EP Effect" ahead of the cabinet: a low-cut for
// the tine piano, first-order low (200 Hz) and high (600 Hz) shelves, and a tremolo that is off, mono
// (parabolic sine) or stereo (two opposite pulse trains smoothed like a lamp and light cell).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "effects/framework/OrvaneEffect.h"
#include "effects/units/SmoothedCoefficientSet.h"

namespace vesk::bramel::effect {

class OrvaneFxEPPanel : public OrvaneEffect {
public:
    enum : int {
        kPanelType = 2,
        kLowGain = 3,
        kHighGain = 4,
        kTremoloType = 5,
        kTremoloDepth = 6,
        kTremoloSpeed = 7
    };
    enum PanelType : int { kTine = 0, kReed = 1 };
    enum TremoloType : int { kTremoloOff = 0, kTremoloMono = 1, kTremoloStereo = 2 };

    OrvaneFxEPPanel();
    ~OrvaneFxEPPanel() override;

    void Process(float** channels, unsigned frames) override;
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override;
    void HandleEvent(int code) override;

    void SetupNextCoef();

    /// True when a block of +0 input would leave the filters at +0 and give +0 out (no reset or timed
    /// message waiting, every filter state +0, the gains not negative).
    bool HoldsSilence() const;
    /// Process for a block of +0 input while HoldsSilence(): only the tremolo's phase and pulses and the
    /// coefficients' glides move.
    void AdvanceOverSilence(unsigned frames);
    void ProcessTine(float** channels, unsigned frames);
    void ProcessReed(float** channels, unsigned frames);

    int PanelTypeValue() const { return panelType_.load(std::memory_order_relaxed); }
    int TremoloTypeValue() const { return tremoloType_.load(std::memory_order_relaxed); }
    /// Phase step of the tremolo per sample (a full cycle is 2^32).
    std::int32_t TremoloIncrement() const { return increment_.load(std::memory_order_relaxed); }
    /// The tremolo rate in Hz for a speed edit value.
    static double TremoloRateHz(int speed);

private:
    enum : std::size_t {
        kGain,
        kLowCutA1,
        kLowCutB0,
        kLowCutB1,
        kLowShelfA1,
        kLowShelfB0,
        kLowShelfB1,
        kHighShelfA1,
        kHighShelfB0,
        kHighShelfB1,
        kUnity,
        kStereoGain,
        kStereoDepth,
        kMonoSlope,
        kMonoOffset,
        kMonoSwitch,
        kTremoloSwitch,
        kCoefficientCount
    };
    struct ChannelState {
        float cutY1 = 0, cutX1 = 0, lowY1 = 0, lowX1 = 0, highY1 = 0, highX1 = 0;
    };

    template <bool kWithLowCut> void ProcessBlock_(float** channels, unsigned frames);
    template <bool kWithLowCut> void ProcessSettled_(float** channels, unsigned frames);
    void ClearState_();
    void FlushState_();

    std::atomic<int> panelType_{kTine};
    std::atomic<int> level_{0};
    std::atomic<int> lowGain_{0};
    std::atomic<int> highGain_{0};
    std::atomic<int> tremoloType_{0};
    std::atomic<int> tremoloSpeed_{0};
    std::atomic<int> tremoloDepth_{0};
    std::atomic<bool> immediate_{false};
    std::atomic<bool> resetPending_{false};
    SmoothedCoefficientSet<kCoefficientCount> coef_;
    std::atomic<std::int32_t> increment_{0};
    std::array<ChannelState, 2> state_{};
    std::uint32_t phase_ = 0;
    std::array<float, 2> pulse_{};
};

} // namespace vesk::bramel::effect
