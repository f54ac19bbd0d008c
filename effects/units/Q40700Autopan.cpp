/*
 * Turns a rate value and a tempo into a phase increment and leaves the audio work to the
 * modulator. The rate picks a note, the note's length divided by the tempo gives the cycle in
 * samples, and 2^32 divided by that cycle gives the increment. setParameter and setTempo each
 * combine their new value with the stored other one, so they can arrive in either order.
 */
#include "effects/units/Q40700Autopan.h"

#include "effects/framework/EffectAdapter.h"
#include "effects/framework/EffectConstants.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel::effect {

namespace {

// Rate values per note index step: nine values each, eleven for the quarter note (45..55).
constexpr std::array<std::uint8_t, 128> MakeBaseNoteTable() {
    constexpr int kFirstValueOfNote[Q40700Autopan::kNoteCount] = {119, 110, 101, 92, 83, 74, 65,
                                                                  56,  45,  36,  27, 18, 9,  0};
    std::array<std::uint8_t, 128> table{};
    for (int v = 0; v < 128; ++v) {
        int note = 0;
        // Steps down the thresholds until one is not above v. The default rate 72 is below 74 but
        // not below 65, so it stops at note 6, the quarter triplet.
        while (note < Q40700Autopan::kNoteCount - 1 && v < kFirstValueOfNote[note]) {
            ++note;
        }
        table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(note);
    }
    return table;
}

constexpr float kTwoToThe32 = 4294967296.0f;

} // namespace

const std::array<std::uint8_t, 128> Q40700Autopan::baseNoteTbl_ = MakeBaseNoteTable();

// Sixty-fourth, thirty-second, sixteenth triplet, sixteenth, eighth triplet, eighth, quarter triplet,
// dotted eighth, quarter, half triplet, dotted quarter, half, dotted half, whole.
const std::array<float, Q40700Autopan::kNoteCount> Q40700Autopan::noteLengthTbl_ = {
    165375.0f,  330750.0f,  441000.0f,  661500.0f,  882000.0f,  1323000.0f, 1764000.0f,
    1984500.0f, 2646000.0f, 3528000.0f, 3969000.0f, 5292000.0f, 7938000.0f, 10584000.0f};

// The tempo already holds its default when the loop runs, so the default rate yields a valid
// increment at once.
Q40700Autopan::Q40700Autopan() : modulator_(kSteadySmoothing) {
    midiMessages_.reserve(kMessageCapacity);
    for (int kind = 0; kind < kSettingCount; ++kind) {
        setParameter(kind, kDefaults[static_cast<std::size_t>(kind)]);
    }
}

// At 120 beats per minute, rate 72 gives 1764000 / 120 = 14700 samples, a third of a second at
// 44,100 Hz.
float Q40700Autopan::CycleSamples(int rateValue, float beatsPerMinute) {
    const int note = baseNoteTbl_[static_cast<std::size_t>(std::clamp(rateValue, 0, 127))];
    return std::trunc(noteLengthTbl_[static_cast<std::size_t>(note)] / beatsPerMinute);
}

std::int32_t Q40700Autopan::IncrementFor(int rateValue, float beatsPerMinute) {
    const float increment = kTwoToThe32 / CycleSamples(rateValue, beatsPerMinute);
    // Casting NaN or an out-of-range float to an integer is undefined, so these cases are handled
    // before the cast. A cycle of 14700 samples gives 292174; a cycle truncated to 0 gives
    // infinity and ends at INT32_MAX. A tempo of 0 makes the cycle infinite and the increment 0,
    // which halts the sweep.
    if (std::isnan(increment)) {
        return 0;
    }
    if (increment >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (increment <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(increment);
}

int Q40700Autopan::setParameter(int kind, int value) {
    if (kind < 0 || kind >= kSettingCount) {
        return 0;
    }
    values_[static_cast<std::size_t>(kind)].store(value, std::memory_order_relaxed);
    // The rate is the one setting that depends on the tempo, so it is converted here; the others
    // go to the modulator as they are.
    if (kind == kRate) {
        modulator_.SetIncrement(IncrementFor(value, tempo_.load(std::memory_order_relaxed)));
    } else {
        modulator_.ApplySetting(kind, value);
    }
    return value;
}

void Q40700Autopan::setTempo(float beatsPerMinute) {
    tempo_.store(beatsPerMinute, std::memory_order_relaxed);
    modulator_.SetIncrement(IncrementFor(value(kRate), beatsPerMinute));
}

void Q40700Autopan::process(float** channels, unsigned frames) {
    modulator_.Process(channels, frames, midiMessages_, timeConstantFlag_);
}

OrvaneEffect* createAutopan() {
    return new EffectAdapter<Q40700Autopan>();
}

} // namespace vesk::bramel::effect
