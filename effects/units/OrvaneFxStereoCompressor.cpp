/*
 * Compresses a stereo pair with one shared gain, computed from the smoothed power of the mid
 * signal. SetParameter stores an edit and has Retarget_ rebuild the whole target set; Process
 * copies that set once per block and glides the current controls towards it at each frame.
 * Detector, decibel computer and gain all run on the glided values, so an edit made during a block
 * normally waits for the next one.
 */
#include "effects/units/OrvaneFxStereoCompressor.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/units/ModulationFxConstants.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel::effect::StereoCompressorImpl {

namespace {

constexpr float kMidScale = 0.70710677f;
// Below this power the detector counts as silent: no gain reduction (and no logarithm of 0).
constexpr float kSilentPower = 1e-30f;

} // namespace

OrvaneFxStereoCompressor::OrvaneFxStereoCompressor() {
    // Targets must exist before Reset, which jumps the controls to them.
    Retarget_();
    Reset();
}

OrvaneFxStereoCompressor::Controls OrvaneFxStereoCompressor::TargetsFor(int attack, int sensitivity) {
    Controls t{};
    t[kLevel] = static_cast<float>(kLevelValue) / 127.0f;
    // The exponent runs from -1 to 0.6: sensitivity 0 gives 0.1 (-20 dB), 64 about 0.64, 127 about
    // 3.98 (+12 dB).
    t[kOutputGain] = std::pow(10.0f, 0.012598425f * static_cast<float>(sensitivity) - 1.0f);
    t[kAttackCoef] = kAttackCoefficient;
    t[kReleaseCoef] = kReleaseCoefficient;
    // A higher attack value lowers the threshold: 10 dB at 0, -30 dB at 127.
    t[kThresholdDb] = 10.0f - 0.31496063f * static_cast<float>(attack);
    t[kAmount] = kCompressionAmount;
    return t;
}

void OrvaneFxStereoCompressor::Retarget_() {
    controls_.SetTargets(
        TargetsFor(attack_.load(std::memory_order_relaxed), sensitivity_.load(std::memory_order_relaxed)));
}

int OrvaneFxStereoCompressor::SetParameter(int index, int value) {
    const int v = modfx::FoldValue(value, 127);
    if (index == kAttack) {
        attack_.store(v, std::memory_order_relaxed);
    } else if (index == kSensitivity) {
        sensitivity_.store(v, std::memory_order_relaxed);
    } else {
        return value;
    }
    Retarget_();
    return v;
}

void OrvaneFxStereoCompressor::Reset() {
    controls_.JumpToTargets();
    envelope_ = 0.0f;
}

void OrvaneFxStereoCompressor::HandleEvent(int code) {
    if (code == kEventReset) {
        Reset();
    }
}

void OrvaneFxStereoCompressor::Process(float** channels, unsigned frames) {
    DueMessageReader due(midiMessages_);
    const Controls target = controls_.Targets();
    const float r = timeConstantFlag_ ? kImmediateRate : kSmoothingRate;
    Controls& k = controls_.Current();
    float* left = channels[0];
    float* right = channels[1];
    for (unsigned i = 0; i < frames; ++i) {
        if (due.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        // The compressor's own glide, a weighted sum (it rounds differently from SnapshotTargetSet::Glide).
        for (std::size_t c = 0; c < kControlCount; ++c) {
            k[c] = target[c] * r + k[c] * (1.0f - r);
        }
        const float mid = kMidScale * (left[i] + right[i]) * k[kLevel];
        const float power = mid * mid;
        envelope_ += (power - envelope_) * (power > envelope_ ? k[kAttackCoef] : k[kReleaseCoef]);
        float gain = k[kLevel] * k[kOutputGain];
        if (envelope_ > kSilentPower) {
            const float levelDb = 10.0f * std::log10(envelope_);
            // With an amount of 0.9, a level 10 dB above the threshold is cut by 9 dB, a gain
            // factor of about 0.355; below the threshold nothing is cut.
            const float reductionDb = k[kAmount] * std::max(levelDb - k[kThresholdDb], 0.0f);
            gain *= std::pow(10.0f, -0.05f * reductionDb);
        }
        left[i] *= gain;
        right[i] *= gain;
    }
    controls_.Settle(target);
    // Ends the release tail at exact zero before it decays into denormal floats.
    if (envelope_ < kSilentPower) {
        envelope_ = 0.0f;
    }
}

} // namespace vesk::bramel::effect::StereoCompressorImpl
