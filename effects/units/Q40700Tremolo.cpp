/*
 * Keeps the raw settings and hands them to a TremoloModulator, which processes the audio; the rate
 * alone is first turned into a phase increment.
 */
#include "effects/units/Q40700Tremolo.h"

#include "effects/framework/EffectAdapter.h"
#include "effects/framework/EffectConstants.h"

#include <algorithm>

namespace vesk::bramel::effect {

Q40700Tremolo::Q40700Tremolo() : modulator_(kSteadySmoothing) {
    midiMessages_.reserve(kMessageCapacity);
    // The defaults go through setParameter() so that values_ and the modulator start in agreement.
    for (int kind = 0; kind < kSettingCount; ++kind) {
        setParameter(kind, kDefaults[static_cast<std::size_t>(kind)]);
    }
}

std::int32_t Q40700Tremolo::IncrementForRate(int value) {
    const std::int64_t distance = 127 - std::clamp(value, 0, 127);
    // Rate 127 gives 2205 samples and an increment of 2 * 973915 = 1947830; rate 72 gives 3 * 55 *
    // 55 + 2205 = 11280 samples, about 3.9 Hz.
    const std::int64_t cycle = 3 * distance * distance + 2205;
    return static_cast<std::int32_t>(2 * (std::int64_t{2147483647} / cycle));
}

std::string Q40700Tremolo::getTimeValueExpression(int value) {
    return std::to_string(value);
}

int Q40700Tremolo::setParameter(int kind, int value) {
    if (kind < 0 || kind >= kSettingCount) {
        return 0;
    }
    values_[static_cast<std::size_t>(kind)].store(value, std::memory_order_relaxed);
    if (kind == kRate) {
        modulator_.SetIncrement(IncrementForRate(value));
    } else {
        modulator_.ApplySetting(kind, value);
    }
    return value;
}

void Q40700Tremolo::process(float** channels, unsigned frames) {
    modulator_.Process(channels, frames, midiMessages_, timeConstantFlag_);
}

OrvaneEffect* createTremolo() {
    return new EffectAdapter<Q40700Tremolo>();
}

} // namespace vesk::bramel::effect
