// "Test Tone" (effect type 45): replaces both channels with a sine of adjustable pitch (100 Hz .. 10 kHz,
// whole hertz) and level. Assumes the engine rate of 44,100 Hz.
#pragma once

#include "effects/framework/OrvaneEffect.h"

#include <atomic>
#include <cstdint>

namespace vesk::bramel::effect::TestToneImpl {

class OrvaneFxTestTone final : public OrvaneEffect {
public:
    static constexpr int kPitchIndex = 2;
    static constexpr int kLevelIndex = 3;
    static constexpr int kDefaultValue = 64;
    static constexpr std::int32_t kDefaultIncrement = 99144591; // 1,018 Hz

    OrvaneFxTestTone();

    void Process(float** channels, unsigned frames) override;
    // Value modulo 128; "Pitch" (2) and "Level" (3); returns the stored value (the given one elsewhere).
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override;
    void HandleEvent(int code) override;

    // Whole-hertz frequency of a pitch value and the phase increment (2^32 per cycle at 44,100 Hz).
    static int FrequencyHz(int pitch);
    static std::int32_t IncrementFor(int frequencyHz);

    std::int32_t Increment() const { return increment_.load(std::memory_order_relaxed); }

private:
    std::atomic<int> pitch_{kDefaultValue};
    std::atomic<int> level_{kDefaultValue};
    std::uint32_t phase_ = 0; // wraps; read as a signed 32-bit phase
    std::atomic<std::int32_t> increment_{kDefaultIncrement};
    std::atomic<float> levelTarget_;
    float currentLevel_;
    bool timeConstantFlag_ = false;
};

} // namespace vesk::bramel::effect::TestToneImpl
