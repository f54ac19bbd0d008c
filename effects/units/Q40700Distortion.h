// "Distortion" (effect type 15): an input high-pass, a gain stage with a folding curve u - u|u|, and a
// peaking equaliser on the output. Changes are staged under a lock and taken every 64 samples. A block
// adapted into an effect unit by EffectAdapter (Edit1 gain, Edit2 level); designs for 44,100 Hz.
#pragma once

#include "core/midi/MidiMessage.h"
#include "effects/framework/OrvaneEffect.h"
#include "effects/units/StagedHandOver.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vesk::bramel::effect {

class Q40700Distortion {
public:
    enum Kind : int {
        kGain = 0,
        kLevel = 1,
        kHighPass = 2,
        kShift = 3,
        kEqFrequency = 4,
        kEqGain = 5,
        kEqWidth = 6,
    };
    static constexpr int kSettingCount = 7;
    // Construction values: gain, level, high-pass index, shift, equaliser frequency index, equaliser gain
    // index (half decibels), equaliser width (tenths).
    static constexpr std::array<int, kSettingCount> kDefaults = {64, 73, 21, 6, 50, -24, 40};
    static constexpr int kHighPassCount = 35;
    static constexpr int kEqFrequencyCount = 59;
    static constexpr int kEqGainRange = 32;
    // Output scale: the float with bit pattern 3FFFFC00.
    static constexpr float kOutputScale = 1.9998779f;

    // First-order input high-passes (c, g) in units of 1/32768, about 10 Hz (0) to 1160 Hz (34).
    static const std::array<std::array<std::int16_t, 2>, kHighPassCount> hpfCoefTbl_;
    // Centre frequencies of the equaliser indexes, in Hz.
    static const std::array<float, kEqFrequencyCount> kEqCentreHz;

    struct EqCoefficients {
        float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;
    };

    Q40700Distortion();

    // Stores and returns the value; kinds 0..2 and 4..6 stage their change, 3 takes effect at once;
    // other kinds change nothing and return 0.
    int setParameter(int kind, int value);
    // Gain and level jump to their targets; high-pass and equaliser states 0.
    void reset();
    void process(float** channels, unsigned frames);

    void setTimeConstantFlag(bool flag) { timeConstantFlag_ = flag; }
    std::vector<vesk::morv::MidiMessage>& midiMessages() { return midiMessages_; }

    // Staged gain of a gain value: (floor(S(v) * 31279 / 32768) + 1489) / 32768.
    static float GainFor(int value);
    // Staged level of a level value: (floor(S(v) * 31489 / 32768) + 1279) / 32768.
    static float LevelFor(int value);
    // Equaliser coefficients of a frequency index, a gain index (-32..32) and a width in tenths.
    static EqCoefficients EqualiserFor(int frequencyIndex, int gainIndex, int widthTenths);

    int value(int kind) const {
        return settings_[static_cast<std::size_t>(kind)].load(std::memory_order_relaxed);
    }

private:
    struct ChannelState {
        float highPassInput = 0.0f;
        float highPassOutput = 0.0f;
        float eqIn1 = 0.0f, eqIn2 = 0.0f, eqOut1 = 0.0f, eqOut2 = 0.0f;
    };

    void StageEqualiser_();
    void TakeStaged_();

    StagedHandOver handOver_;
    float highPassC_ = 0.0f;
    float highPassG_ = 0.0f;
    float gainTarget_ = 0.0f;
    float gain_ = 0.0f;
    float levelTarget_ = 0.0f;
    float level_ = 0.0f;
    EqCoefficients eq_;
    std::array<ChannelState, 2> state_{};
    std::array<std::atomic<int>, kSettingCount> settings_{};
    // Staged values, guarded by handOver_.
    float stagedGain_ = 0.0f;
    float stagedLevel_ = 0.0f;
    EqCoefficients stagedEq_;
    float stagedHighPassC_ = 0.0f;
    float stagedHighPassG_ = 0.0f;
    std::atomic<int> shift_{0};
    bool timeConstantFlag_ = false;
    std::vector<vesk::morv::MidiMessage> midiMessages_;
};

// A new "Distortion" unit, owned by the caller.
OrvaneEffect* createDistortion();

} // namespace vesk::bramel::effect
