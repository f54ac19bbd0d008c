/*
 * Generates a sine tone with adjustable pitch and level. SetParameter turns a value into a phase
 * increment or a target level and stores it in an atomic; Process reads both once per block, so a
 * change is heard from the next block on, and writes the same signal over both channels.
 */
#include "effects/OrvaneFxTestTone.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"

#include <cmath>

namespace vesk::bramel::effect::TestToneImpl {

namespace {

constexpr float kTwoOverSampleRate = 4.5351473e-5f; // 2 / 44,100
constexpr double kHalfPhaseRange = 2147483647.0;    // 2^31 - 1
constexpr float kPhaseToRadians = 1.4629181e-9f;    // pi / 2^31

} // namespace

OrvaneFxTestTone::OrvaneFxTestTone()
    : levelTarget_(static_cast<float>(kDefaultValue) / 127.0f),
      currentLevel_(static_cast<float>(kDefaultValue) / 127.0f) {}

// Interpolates logarithmically between 100 and 10000 Hz and cuts off the fraction: pitch 64 gives
// 1018.
int OrvaneFxTestTone::FrequencyHz(int pitch) {
    const double p = static_cast<double>(pitch) / 127.0;
    return static_cast<int>(std::exp((1.0 - p) * std::log(100.0) + p * std::log(10000.0)));
}

// 441 Hz gives 0.02 of the half range, about 42.9 million, so the phase goes round once in 100
// samples.
std::int32_t OrvaneFxTestTone::IncrementFor(int frequencyHz) {
    const float cyclesPerHalfRange = static_cast<float>(frequencyHz) * kTwoOverSampleRate;
    return static_cast<std::int32_t>(static_cast<double>(cyclesPerHalfRange) * kHalfPhaseRange);
}

int OrvaneFxTestTone::SetParameter(int index, int value) {
    // Keeps the low 7 bits, so 130 becomes 2, not 127.
    const int v = value & 0x7F;
    if (index == kPitchIndex) {
        pitch_.store(v, std::memory_order_relaxed);
        increment_.store(IncrementFor(FrequencyHz(v)), std::memory_order_relaxed);
        return v;
    }
    if (index == kLevelIndex) {
        level_.store(v, std::memory_order_relaxed);
        levelTarget_.store(static_cast<float>(v) / 127.0f, std::memory_order_relaxed);
        return v;
    }
    return value;
}

void OrvaneFxTestTone::Reset() {
    currentLevel_ = levelTarget_.load(std::memory_order_relaxed);
}

void OrvaneFxTestTone::UpdateTimeConstants(bool immediate) {
    timeConstantFlag_ = immediate;
}

void OrvaneFxTestTone::HandleEvent(int code) {
    if (code == kEventReset) {
        Reset();
    }
}

void OrvaneFxTestTone::Process(float** channels, unsigned frames) {
    const std::uint32_t increment = static_cast<std::uint32_t>(increment_.load(std::memory_order_relaxed));
    const float target = levelTarget_.load(std::memory_order_relaxed);
    const float r = timeConstantFlag_ ? kImmediateRate : kSmoothingRate;
    DueMessageReader messages(midiMessages_);
    for (unsigned i = 0; i < frames; ++i) {
        if (messages.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        // Each sample closes the fraction r of the remaining gap: going from 0 to 1 with r = 0.25
        // would give 0.25, then 0.4375.
        currentLevel_ = target * r + currentLevel_ * (1.0f - r);
        phase_ += increment;
        // Read as signed, the phase spans -pi to pi, and its wrap falls on the same point of the
        // sine.
        const float angle = static_cast<float>(static_cast<std::int32_t>(phase_)) * kPhaseToRadians;
        const float y = std::sin(angle) * currentLevel_;
        channels[0][i] = y;
        channels[1][i] = y;
    }
}

} // namespace vesk::bramel::effect::TestToneImpl
