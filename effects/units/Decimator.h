// "Decimator" (effect type 13): sample-and-hold at 1 kHz to 44.1 kHz on a 16-bit phase, mixed with the
// dry signal by the balance. Rate changes are staged under a lock and taken every 64 samples; the
// balance is a single word taken at once. A block adapted into an effect unit by EffectAdapter (Edit1
// frequency, Edit2 balance); designs for 44,100 Hz.
#pragma once

#include "core/midi/MidiMessage.h"
#include "effects/framework/OrvaneEffect.h"
#include "effects/units/StagedHandOver.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vesk::bramel::effect {

class Decimator {
public:
    enum Kind : int { kFrequency = 0, kBalance = 1, kThird = 2 };
    static constexpr int kDefaultFrequency = 64;
    static constexpr int kDefaultBalance = 127;
    static constexpr int kIncrementCount = 128;

    // Hold-phase increments per sample, indexed by 127 - frequency value (index 0: the lowest rate).
    static const std::array<std::uint16_t, kIncrementCount> incrementTbl_;

    Decimator();

    // Low 7 bits of the value. Kind 0 stores the frequency and stages its increment (returns it);
    // kind 1 stores the balance and applies it at once (returns 0); kind 2 stores the unused third value
    // and stages the increment again (returns it); other kinds return 0.
    int setParameter(int kind, int value);
    // Held samples and phase 0.
    void reset();
    void process(float** channels, unsigned frames);

    void setTimeConstantFlag(bool flag) { timeConstantFlag_ = flag; }
    std::vector<vesk::morv::MidiMessage>& midiMessages() { return midiMessages_; }

    // Hold rate in Hz of a frequency value: increment / 65536 * 44,100.
    static double HoldRateHz(int frequencyValue);
    int value(int kind) const {
        return values_[static_cast<std::size_t>(kind)].load(std::memory_order_relaxed);
    }

private:
    void StageIncrement_();

    std::array<std::atomic<int>, 3> values_{};
    std::uint16_t stagedIncrement_ = 0; // guarded by handOver_
    std::uint16_t increment_ = 0;
    std::array<float, 2> held_{};
    std::uint16_t phase_ = 0;
    std::atomic<float> balance_;
    bool timeConstantFlag_ = false; // not read: the decimator does not smooth
    StagedHandOver handOver_;
    std::vector<vesk::morv::MidiMessage> midiMessages_;
};

// A new "Decimator" unit, owned by the caller.
OrvaneEffect* createDecimator();

} // namespace vesk::bramel::effect
