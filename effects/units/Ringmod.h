// "Ring Mod" (effect type 27): multiplies the signal by a parabolic-sine carrier of 0 to 4134 Hz mixed
// with a steady share by the balance. Changes are staged under a lock and taken every 64 samples. A
// block adapted into an effect unit by EffectAdapter (Edit1 frequency, Edit2 balance); 44,100 Hz.
#pragma once

#include "core/midi/MidiMessage.h"
#include "effects/framework/OrvaneEffect.h"
#include "effects/units/StagedHandOver.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace vesk::bramel::effect {

class Ringmod {
public:
    enum Kind : int { kFrequency = 0, kBalance = 1 };
    static constexpr int kDefaultFrequency = 64;
    static constexpr int kDefaultBalance = 64;
    // Carrier phase increment per step of the linear curve.
    static constexpr float kIncrementPerCurveStep = 12288.0f;

    Ringmod();

    // The value's low 7 bits are stored; both staged values are recomputed. Other kinds return 0.
    int setParameter(int kind, int value);
    // Phase 0; increment and balance jump to their targets.
    void reset();
    void process(float** channels, unsigned frames);

    void setTimeConstantFlag(bool flag) { timeConstantFlag_ = flag; }
    std::vector<vesk::morv::MidiMessage>& midiMessages() { return midiMessages_; }

    // Carrier frequency in Hz of a frequency value: L(value) * 12288 / 2^32 * 44,100.
    static double CarrierHz(int value);
    int value(int kind) const;

private:
    void Restart_();

    std::atomic<int> frequency_{kDefaultFrequency};
    std::atomic<int> balanceValue_{kDefaultBalance};
    float stagedIncrement_ = 0.0f; // guarded by handOver_
    float stagedBalance_ = 0.0f;   // guarded by handOver_
    StagedHandOver handOver_;
    float incrementTarget_ = 0.0f;
    float increment_ = 0.0f;
    float balanceTarget_ = 0.0f;
    float balance_ = 0.0f;
    std::int32_t phase_ = 0;
    bool timeConstantFlag_ = false;
    std::vector<vesk::morv::MidiMessage> midiMessages_;
};

// A new "Ring Mod" unit, owned by the caller.
OrvaneEffect* createRingMod();

} // namespace vesk::bramel::effect
