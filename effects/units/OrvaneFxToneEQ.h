// "3-Band Piano EQ" (effect type 1): a first-order low shelf at 80 Hz, an allpass-based peaking section
// swept from 100 Hz to 10 kHz and a first-order high shelf at 10 kHz, each +-16 dB in 0.25 dB steps.
// Targets are designed on the caller's thread; the audio thread glides toward them per sample.
#pragma once

#include <array>
#include <atomic>

#include "effects/framework/OrvaneEffect.h"
#include "effects/units/SmoothedCoefficientSet.h"

namespace vesk::bramel::effect::ToneEQImpl {

class OrvaneFxToneEQ : public OrvaneEffect {
public:
    /// Edit indexes of the slot.
    enum : int { kLowGain = 2, kMidGain = 3, kHighGain = 4, kMidFrequency = 5 };

    OrvaneFxToneEQ();
    ~OrvaneFxToneEQ() override;

    void Process(float** channels, unsigned frames) override;
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override;
    void HandleEvent(int code) override;

    /// Designs the target set from the four edit values (also used by the constructor).
    void SetupNextCoef();

private:
    /// Positions in the coefficient sets.
    enum : std::size_t {
        kLowA1,
        kLowB0,
        kLowB1,
        kPeakA1,
        kPeakA2,
        kPeakB0,
        kPeakB1,
        kPeakB2,
        kHighA1,
        kHighB0,
        kHighB1,
        kSpare,
        kCoefficientCount
    };

    struct ChannelState {
        float highX1 = 0, highY1 = 0;
        float peakX1 = 0, peakX2 = 0, peakY1 = 0, peakY2 = 0;
        float lowX1 = 0, lowY1 = 0;
    };

    float ProcessSample_(ChannelState& s, float x) const;
    void ClearState_();
    void FlushState_();

    std::array<std::atomic<int>, 4> values_{};
    std::atomic<bool> immediate_{false};
    SmoothedCoefficientSet<kCoefficientCount> coef_;
    std::array<ChannelState, 2> state_{};
};

} // namespace vesk::bramel::effect::ToneEQImpl
