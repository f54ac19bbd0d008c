// "Auto Pan" (effect type 26): the tremolo's modulator with the right channel half a cycle after the
// left, at a rate synchronised to the tempo (a note length from a sixty-fourth to a whole note per
// cycle). A block adapted into an effect unit by EffectAdapter (Edit1 rate, Edit2 depth; the slot's
// tempo arrives through setTempo); designs for 44,100 Hz.
#pragma once

#include "core/midi/MidiMessage.h"
#include "effects/framework/OrvaneEffect.h"
#include "effects/units/TremoloModulator.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vesk::bramel::effect {

class Q40700Autopan {
public:
    // Edit kinds 0 rate .. 4 shape: the modulator's settings.
    using enum TremoloModulator::Setting;
    static constexpr int kSettingCount = 5;
    static constexpr std::array<int, kSettingCount> kDefaults = {72, 63, 1, 127, 33};
    static constexpr float kSteadySmoothing = 0.003112887f;
    static constexpr float kDefaultTempoBpm = 120.0f;
    static constexpr int kNoteCount = 14;

    // Note index of each rate value: 13 (whole note) for 0..8 down to 0 (sixty-fourth) for 119..127.
    static const std::array<std::uint8_t, 128> baseNoteTbl_;
    // Length of each note in samples times beats per minute: 44,100 * 60 * quarter notes.
    static const std::array<float, kNoteCount> noteLengthTbl_;

    Q40700Autopan();

    // Stores the value in values[kind] and applies it; kinds outside 0..4 change nothing and return 0.
    int setParameter(int kind, int value);
    // Tempo in beats per minute; recomputes the increment from the stored rate.
    void setTempo(float beatsPerMinute);
    void reset() { modulator_.Reset(); }
    void process(float** channels, unsigned frames);

    void setTimeConstantFlag(bool flag) { timeConstantFlag_ = flag; }
    std::vector<vesk::morv::MidiMessage>& midiMessages() { return midiMessages_; }

    // Cycle length in samples of a rate value at a tempo: trunc(note length / tempo).
    static float CycleSamples(int rateValue, float beatsPerMinute);
    // Phase increment: (int)(2^32 / cycle), saturated to the int range.
    static std::int32_t IncrementFor(int rateValue, float beatsPerMinute);

    int value(int kind) const {
        return values_[static_cast<std::size_t>(kind)].load(std::memory_order_relaxed);
    }
    float tempo() const { return tempo_.load(std::memory_order_relaxed); }
    const TremoloModulator& modulator() const { return modulator_; }

private:
    float sampleRate_ = 44100.0f; // not used: the modulator designs for 44,100 Hz
    std::array<std::atomic<int>, kSettingCount> values_{};
    bool timeConstantFlag_ = false;
    std::atomic<float> tempo_{kDefaultTempoBpm};
    TremoloModulator modulator_;
    std::vector<vesk::morv::MidiMessage> midiMessages_;
};

// A new "Auto Pan" unit, owned by the caller.
OrvaneEffect* createAutopan();

} // namespace vesk::bramel::effect
