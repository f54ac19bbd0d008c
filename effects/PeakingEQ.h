// "Peaking EQ" (effect type 7): a stereo peaking biquad with frequency, gain and width values 0..127,
// adapted into an effect unit by EffectAdapter. Designs for 44,100 Hz.
#pragma once

#include "core/midi/MidiMessage.h"
#include "effects/framework/OrvaneEffect.h"

#include <atomic>
#include <vector>

namespace vesk::bramel::effect {

class PeakingEQ {
public:
    static constexpr int kFrequencyIndex = 0;
    static constexpr int kGainIndex = 1;
    static constexpr int kWidthIndex = 2;
    static constexpr int kDefaultFrequency = 61; // 440 Hz
    static constexpr int kDefaultGain = 70;      // +1.54 dB
    static constexpr int kDefaultWidth = 64;     // Q 1.0
    static constexpr float kOutputLimit = 10.0f;

    PeakingEQ();

    // 0 frequency, 1 gain, 2 width (each recomputes the coefficients); returns the stored value;
    // index 3 changes nothing; above 3 returns 0.
    int setParameter(int index, int value);
    void reset();
    void process(float** channels, unsigned frames);

    void setTimeConstantFlag(bool flag) { timeConstantFlag_ = flag; }
    std::vector<vesk::morv::MidiMessage>& midiMessages() { return midiMessages_; }

    struct Coefficients {
        float b0, b1, b2, a1, a2;
    };
    Coefficients coefficients() const;
    // Centre frequency in Hz of a frequency value: 440 * 2^((value - 61) / 12).
    static float FrequencyHz(int value);

private:
    void UpdateShape_(); // w0 and alpha from frequency and width, then the coefficients
    void UpdateGain_();  // A from the gain, then the coefficients
    void UpdateCoefficients_();

    std::atomic<int> frequency_{kDefaultFrequency};
    std::atomic<int> gain_{kDefaultGain};
    std::atomic<int> width_{kDefaultWidth};
    float sampleRate_ = 44100.0f;
    float w0_ = 0.0f;
    float alpha_ = 0.0f;
    float amplitude_ = 1.0f;
    std::atomic<float> b0_{1.0f};
    std::atomic<float> b1_{0.0f};
    std::atomic<float> b2_{0.0f};
    std::atomic<float> a1_{0.0f};
    std::atomic<float> a2_{0.0f};
    bool timeConstantFlag_ = false; // set by the adapter; the filter does not smooth
    float state_[8] = {};           // per channel: y[n-1], y[n-2], x[n-1], x[n-2]
    std::vector<vesk::morv::MidiMessage> midiMessages_;
};

// A new "Peaking EQ" unit, owned by the caller.
OrvaneEffect* createPeakingEq();

} // namespace vesk::bramel::effect
