// "Tremolo" (effect type 25): amplitude modulation by a smoothed triangle whose cycle runs from about
// 50,600 samples (0.87 Hz) at rate 0 to 2205 samples (20 Hz) at rate 127. A block adapted into an
// effect unit by EffectAdapter (Edit1 rate, Edit2 depth); designs for 44,100 Hz.
#pragma once

#include "core/midi/MidiMessage.h"
#include "effects/framework/OrvaneEffect.h"
#include "effects/units/TremoloModulator.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::bramel::effect {

class Q40700Tremolo {
public:
    // Edit kinds 0 rate .. 4 shape: the modulator's settings.
    using enum TremoloModulator::Setting;
    static constexpr int kSettingCount = 5;
    static constexpr std::array<int, kSettingCount> kDefaults = {72, 63, 1, 0, 33};
    static constexpr float kSteadySmoothing = 0.003f;

    Q40700Tremolo();

    // Stores the value in values[kind] and applies it; kinds outside 0..4 change nothing and return 0.
    int setParameter(int kind, int value);
    void reset() { modulator_.Reset(); }
    void process(float** channels, unsigned frames);

    void setTimeConstantFlag(bool flag) { timeConstantFlag_ = flag; }
    std::vector<vesk::morv::MidiMessage>& midiMessages() { return midiMessages_; }

    // Phase increment of a rate value: 2 * floor((2^31 - 1) / (3 * (127 - value)^2 + 2205)).
    static std::int32_t IncrementForRate(int value);
    // Display text of the rate (Edit1): the value as a decimal integer.
    static std::string getTimeValueExpression(int value);

    int value(int kind) const {
        return values_[static_cast<std::size_t>(kind)].load(std::memory_order_relaxed);
    }
    const TremoloModulator& modulator() const { return modulator_; }

private:
    float sampleRate_ = 44100.0f; // not used: the modulator designs for 44,100 Hz
    std::array<std::atomic<int>, kSettingCount> values_{};
    bool timeConstantFlag_ = false;
    TremoloModulator modulator_;
    std::vector<vesk::morv::MidiMessage> midiMessages_;
};

// A new "Tremolo" unit, owned by the caller.
OrvaneEffect* createTremolo();

} // namespace vesk::bramel::effect
