// "2Band EQ" (effect type 6): a low shelf at 80 Hz and a high shelf at 12 kHz, -18 to +18 dB, whose
// coefficients come from two 128-entry tables of 16-bit fixed-point numbers indexed by the edit value.
// Changes are staged by the editing thread through a lock-free hand-over and taken by the audio thread
// every 64 samples.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "effects/framework/OrvaneEffect.h"
#include "effects/units/SmoothedCoefficientSet.h"
#include "effects/units/StagedHandOver.h"

namespace vesk::bramel::effect {

class OrvaneFxEQ : public OrvaneEffect {
public:
    enum : int { kLowGain = 2, kHighGain = 3 };
    static constexpr int kTableSize = 128;
    /// Outputs of both filter stages are clamped to +-kOutputLimit.
    static constexpr float kOutputLimit = 10.0f;
    /// Samples between two looks at the staged coefficients.
    static constexpr unsigned kHandOverInterval = 64;

    /// One table entry: three coefficients as signed 16-bit numbers read as value/32768.
    using TableEntry = std::array<std::int16_t, 3>;
    using Table = std::array<TableEntry, kTableSize>;

    /// Low table: (b1/2, b0/2, a1/2) of a first-order shelf at 80 Hz with gain G_low(index).
    static const Table& LowTable();
    /// High table: (b1/4, b0/4, a1/4) of a first-order shelf at 12 kHz with gain G_high(index).
    static const Table& HighTable();
    /// The shelf gains in dB per edit value.
    static const std::array<float, kTableSize> kLowGainDb;
    static const std::array<float, kTableSize> kHighGainDb;

    OrvaneFxEQ();
    ~OrvaneFxEQ() override;

    void Process(float** channels, unsigned frames) override;
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override;
    void HandleEvent(int code) override;

private:
    static constexpr std::size_t kCoefficientCount = 6;

    std::array<std::atomic<int>, 2> values_{};
    StagedHandOver handOver_;
    std::array<float, kCoefficientCount> staging_{}; // guarded by handOver_
    std::array<float, kCoefficientCount> pending_{};
    std::array<float, kCoefficientCount> current_{};
    std::atomic<bool> immediate_{false};
    struct ChannelState {
        float w = 0, v = 0, y = 0;
    };
    std::array<ChannelState, 2> state_{};
};

} // namespace vesk::bramel::effect
