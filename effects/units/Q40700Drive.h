// "Drive" (effect type 14): a feedback gain stage whose output is bent above a gain-dependent threshold
// (hard from gain 0.6 up), then scaled by the level. The two targets are single words written without a
// lock. A block adapted into an effect unit by EffectAdapter (Edit1 gain, Edit2 level); 44,100 Hz.
#pragma once

#include "core/midi/MidiMessage.h"
#include "effects/framework/OrvaneEffect.h"

#include <array>
#include <atomic>
#include <vector>

namespace vesk::bramel::effect {

class Q40700Drive {
public:
    enum Kind : int { kGain = 0, kLevel = 1 };
    static constexpr int kDefaultGain = 63;
    static constexpr int kDefaultLevel = 100;
    static constexpr float kFeedback = 0.7299277f;
    static constexpr float kThresholdBase = 0.6f;

    Q40700Drive();

    // Edit1: gain target = L(v) / 32768; Edit2: level target = S(v) * 31489 / 2^30 + 1279 / 32768.
    // Returns the value; other kinds change nothing and return 0.
    int setParameter(int kind, int value);
    // Threshold 0; gain and level jump to their targets; previous inputs and outputs 0.
    void reset();
    void process(float** channels, unsigned frames);

    void setTimeConstantFlag(bool flag) { timeConstantFlag_ = flag; }
    std::vector<vesk::morv::MidiMessage>& midiMessages() { return midiMessages_; }

    static float GainTargetFor(int value);
    static float LevelTargetFor(int value);
    float gainTarget() const { return gainTarget_.load(std::memory_order_relaxed); }
    float levelTarget() const { return levelTarget_.load(std::memory_order_relaxed); }

private:
    std::atomic<int> gainValue_{kDefaultGain};
    std::atomic<int> levelValue_{kDefaultLevel};
    std::atomic<float> gainTarget_;
    std::atomic<float> levelTarget_;
    float gain_ = 0.0f;
    float level_ = 0.0f;
    float threshold_ = 0.0f;
    std::array<float, 2> previousInput_{}; // 4 * x * gain of the previous sample
    std::array<float, 2> previousOutput_{};
    bool timeConstantFlag_ = false;
    std::vector<vesk::morv::MidiMessage> midiMessages_;
};

// A new "Drive" unit, owned by the caller.
OrvaneEffect* createDriver();

} // namespace vesk::bramel::effect
