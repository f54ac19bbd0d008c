// "4-Band Clav EQ" (effect type 4): the clavinet's four voicing switches (Brilliant, Treble, Medium,
// Soft) select one of 16 voicings of nine allpass-based peaking sections run on the mono sum, with an
// optional soft saturation. With all four switches on the unit is inactive and passes both channels.
#pragma once

#include <array>
#include <atomic>

#include "effects/framework/OrvaneEffect.h"
#include "effects/units/SmoothedCoefficientSet.h"

namespace vesk::bramel::effect::ClavEQImpl {

class OrvaneFxClavEQ : public OrvaneEffect {
public:
    enum : int { kBrilliant = 2, kTreble = 3, kMedium = 4, kSoft = 5, kSaturation = 6 };
    static constexpr int kSectionCount = 9;
    static constexpr int kCombinationCount = 16;
    /// The combination with all four voicing switches on: the unit passes the signal untouched.
    static constexpr int kInactiveCombination = 15;

    /// One row of the voicing table: centre frequency (Hz), gain (dB), width factor per section.
    struct Voicing {
        std::array<float, kSectionCount> frequencyHz;
        std::array<float, kSectionCount> gainDb;
        std::array<float, kSectionCount> width;
    };
    static const std::array<Voicing, kCombinationCount> kVoicings;

    OrvaneFxClavEQ();
    ~OrvaneFxClavEQ() override;

    void Process(float** channels, unsigned frames) override;
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override;
    void HandleEvent(int code) override;

    void SetupNextCoef();

    /// The saturation curve: 1 - (1 - y)^5 for 0 <= y <= 1, odd-symmetric, +-1 beyond.
    static float Saturate(float y);

    float SilenceGain() const { return silenceGain_; }

private:
    static constexpr std::size_t kInputGain = 0;
    static constexpr std::size_t kCoefficientCount = 1 + 5 * kSectionCount;
    static constexpr std::size_t Coef(int section, int k) {
        return 1 + static_cast<std::size_t>(section) * 5 + k;
    }
    enum : int { kB0, kB1, kB2, kA1, kA2 };

    void ClearState_();
    void FlushState_();

    std::array<std::atomic<int>, 5> switches_{};
    std::atomic<int> appliedCombination_{-1};
    std::atomic<bool> active_{false};
    std::atomic<bool> saturation_{false};
    std::atomic<bool> immediate_{false};
    std::atomic<bool> jumpPending_{false};
    SmoothedCoefficientSet<kCoefficientCount> coef_;
    // history_[0] is the input of section 1, history_[j] the output of section j; [.][0] = n-1, [.][1] = n-2.
    std::array<std::array<float, 2>, kSectionCount + 1> history_{};
    float silenceGain_ = 0.0f;
};

} // namespace vesk::bramel::effect::ClavEQImpl
