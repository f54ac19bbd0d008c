/*
 * Turns program volume and boost into one target gain and moves the running gain towards it sample
 * by sample. Setters only store decibels; UpdateTarget publishes the target, which Process reads
 * once per block. Process alone changes currentGain_ after construction.
 */
#include "app/engine/OutputStage.h"

#include "app/engine/EngineConstants.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel {

OutputStage::OutputStage(float sampleRate)
    : sampleRate_(sampleRate > 0.0f && std::isfinite(sampleRate) ? unsigned(sampleRate) : 44100u),
      stepPerSample_(kOutputStageRampPerSecond / float(sampleRate_)) {
    UpdateTarget();
}

void OutputStage::SetBoost(bool on) {
    boostSwitch_.store(on, std::memory_order_relaxed);
    boostDb_.store(on ? kProgramBoostDb : 0.0f, std::memory_order_relaxed);
}

float OutputStage::TargetGainFor(float programVolumeDb, float boostDb) {
    // Written as a negated comparison so that NaN also gives silence.
    if (!(programVolumeDb > kSilentProgramVolumeDb))
        return 0.0f;
    programVolumeDb = std::min(programVolumeDb, kLoudestProgramVolumeDb);
    return std::pow(10.0f, (programVolumeDb + kOutputStageOffsetDb + boostDb) * 0.05f) *
           kOutputStageNumerator / kOutputStageDenominator;
}

void OutputStage::UpdateTarget() {
    targetGain_.store(TargetGainFor(GetProgramVolume(), GetBoostDb()), std::memory_order_relaxed);
}

void OutputStage::Process(float* const* channels, int channelCount, int frames) {
    const float target = targetGain_.load(std::memory_order_relaxed);
    float gain = currentGain_;
    for (int i = 0; i < frames; ++i) {
        // min and max stop the step at the target: with step 0.1, gain 0.95 goes to 1.0, not 1.05.
        gain = target >= gain ? std::min(gain + stepPerSample_, target)
                              : std::max(gain - stepPerSample_, target);
        for (int c = 0; c < channelCount; ++c)
            channels[c][i] *= gain;
    }
    currentGain_ = gain;
}

} // namespace vesk::bramel
