/*
 * Runs both channels through a one-sample feedback loop that clamps and bends the signal, with
 * gain, level and threshold gliding to their targets sample by sample. setParameter() publishes
 * the gain and level targets as atomics; process() loads its glide targets once at the start, so a
 * block glides towards one pair of values. The three gliding values are shared by the channels,
 * while each channel has its own previous input and output.
 */
#include "effects/units/Q40700Drive.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectAdapter.h"
#include "effects/framework/EffectConstants.h"
#include "effects/framework/OrvaneEffectCommonTable.h"
#include "effects/units/ModulationFxConstants.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel::effect {

Q40700Drive::Q40700Drive()
    : gainTarget_(GainTargetFor(kDefaultGain)), levelTarget_(LevelTargetFor(kDefaultLevel)) {
    midiMessages_.reserve(kMessageCapacity);
}

float Q40700Drive::GainTargetFor(int value) {
    return static_cast<float>(OrvaneEffectCommonTable::LinearCurve(std::clamp(value, 0, 127))) / 32768.0f;
}

float Q40700Drive::LevelTargetFor(int value) {
    const double curve = OrvaneEffectCommonTable::SquareCurve(std::clamp(value, 0, 127));
    // The product can need more bits than a float holds, so it is formed in double. As 31489 +
    // 1279 = 32768, a curve value of 32768 would give exactly 1, and 0 gives about 0.039 rather
    // than silence.
    return static_cast<float>(curve * 31489.0 / 1073741824.0 + 1279.0 / 32768.0);
}

int Q40700Drive::setParameter(int kind, int value) {
    if (kind == kGain) {
        gainValue_.store(value, std::memory_order_relaxed);
        gainTarget_.store(GainTargetFor(value), std::memory_order_relaxed);
        return value;
    }
    if (kind == kLevel) {
        levelValue_.store(value, std::memory_order_relaxed);
        levelTarget_.store(LevelTargetFor(value), std::memory_order_relaxed);
        return value;
    }
    return 0;
}

void Q40700Drive::reset() {
    // Starting below its target, the threshold lets the bend reach small signals until it has
    // glided up.
    threshold_ = 0.0f;
    gain_ = gainTarget();
    level_ = levelTarget();
    previousInput_ = {};
    previousOutput_ = {};
}

void Q40700Drive::process(float** channels, unsigned frames) {
    DueMessageReader due(midiMessages_);
    float* io[2] = {channels[0], channels[1]};
    const float k = timeConstantFlag_ ? kImmediateRate : kSmoothingRate;
    const float gainTarget = this->gainTarget();
    const float levelTarget = this->levelTarget();
    // A gain target of 0.25 puts the threshold at 0.35; from 0.6 up it is 0.
    const float thresholdTarget = std::max(kThresholdBase - gainTarget, 0.0f);
    for (unsigned i = 0; i < frames; ++i) {
        if (due.TakeDue(i)) {
            reset();
        }
        threshold_ = thresholdTarget * k + threshold_ * (1.0f - k);
        gain_ = gainTarget * k + gain_ * (1.0f - k);
        level_ = levelTarget * k + level_ * (1.0f - k);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const float x = io[ch][i];
            // previousInput_ must be read before it is overwritten below. previousOutput_ is taken
            // before the level, so the level has no effect on the loop.
            float y = x + previousInput_[ch] + kFeedback * gain_ * previousOutput_[ch];
            previousInput_[ch] = 4.0f * x * gain_;
            y = std::clamp(y, -1.0f, 1.0f);
            const float excess = std::max(std::fabs(y) - threshold_, 0.0f);
            const float sign = y > 0.0f ? 1.0f : (y < 0.0f ? -1.0f : 0.0f);
            // The bend grows with the square of the excess: y = 1 with threshold 0.6 gives 1 -
            // 0.16 * 0.8 = 0.872, and with threshold 0 it gives 0.2.
            const float out = y - excess * excess * 0.8f * sign;
            previousOutput_[ch] = out;
            io[ch][i] = out * level_;
        }
    }
    modfx::Settle(threshold_, thresholdTarget);
    modfx::Settle(gain_, gainTarget);
    modfx::Settle(level_, levelTarget);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        modfx::FlushTiny(previousInput_[ch]);
        modfx::FlushTiny(previousOutput_[ch]);
    }
}

OrvaneEffect* createDriver() {
    return new EffectAdapter<Q40700Drive>();
}

} // namespace vesk::bramel::effect
