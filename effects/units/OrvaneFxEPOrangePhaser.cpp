/*
 * Runs each channel through four first-order allpass stages and adds the chain's input to its
 * output, so that phase cancellation cuts moving notches. One oscillator drives a single stage
 * coefficient shared by both channels. Edits go through Retarget_, which hands the gains to the
 * smoother and the speed straight to the oscillator; Process then glides the gains per sample.
 */
#include "effects/units/OrvaneFxEPOrangePhaser.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/units/ModulationFxConstants.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel::effect {

namespace {

constexpr float kChainLimit = 10.0f;
constexpr float kSweepKeep = 0.9993902f;
// Keep and take add up to 1, so the smoothed sweep settles at the level of its input; the time
// constant is about 1640 samples.
constexpr float kSweepTake = 0.0006098151f;
// The stage coefficient runs from 0.966 at sweep 0 down to 0.693 at sweep 1, moving each stage's
// 90-degree point from about 240 Hz to 2.5 kHz.
constexpr float kStageBase = 0.966038f;
constexpr float kStageRange = 0.27255297f;
constexpr float kOutputShare = 0.70791626f;

} // namespace

const std::array<std::int32_t, PhaserSpeedTable::kSize> OrvaneFxEPOrangePhaser::speedTable_ =
    PhaserSpeedTable::Make();

OrvaneFxEPOrangePhaser::OrvaneFxEPOrangePhaser() {
    Retarget_();
    coefficients_.JumpToTargets();
}

// Manual 1 to 100 maps to 0 to 1, and depth 127 to a complement of practically 0. Feedback rises
// with the square law: about 0 at colour 0, 0.226 at 33 and 0.698 at 127.
OrvaneFxEPOrangePhaser::Coefficients OrvaneFxEPOrangePhaser::TargetsFor(int manual, int depth, int color,
                                                                        int dryWet) {
    Coefficients t{};
    t[kManualShare] = static_cast<float>(manual - 1) * 0.01010101f;
    t[kDepthComplement] = 1.0f - static_cast<float>(depth) * 0.007874016f;
    const float distance = 127.0f - static_cast<float>(color) / 2.0f;
    t[kFeedback] = 0.9306221f - 5.7698686e-5f * distance * distance;
    t[kWetGain] = static_cast<float>(dryWet) * 0.01f;
    return t;
}

void OrvaneFxEPOrangePhaser::Retarget_() {
    const Coefficients t = TargetsFor(manual_, depth_, color(), dryWet_);
    coefficients_.SetTargets(t);
    lfo_.SetIncrement(speedTable_[static_cast<std::size_t>(speedIndex())]);
}

int OrvaneFxEPOrangePhaser::SetParameter(int id, int value) {
    int stored = 0;
    if (id == kSpeedEdit) {
        stored = PhaserSpeedTable::IndexForEdit(value);
        speedIndex_.store(stored, std::memory_order_relaxed);
    } else if (id == kColorEdit) {
        stored = modfx::FoldValue(value, 127);
        color_.store(stored, std::memory_order_relaxed);
    } else {
        return value;
    }
    Retarget_();
    return stored;
}

void OrvaneFxEPOrangePhaser::Reset() {
    coefficients_.JumpToTargets();
    lfo_.Restart();
    sweep_ = 0.0f;
    state_ = {};
}

void OrvaneFxEPOrangePhaser::HandleEvent(int code) {
    if (code == kEventReset) {
        Reset();
    }
}

void OrvaneFxEPOrangePhaser::Process(float** channels, unsigned frames) {
    DueMessageReader due(midiMessages_);
    // One copy serves the whole block, so Glide and the closing Settle agree even if an edit
    // arrives meanwhile.
    const Coefficients target = coefficients_.Targets();
    const std::int32_t increment = lfo_.Increment();
    const float r = timeConstantFlag_ ? kImmediateRate : kSmoothingRate;
    const Coefficients& k = coefficients_.Current();
    for (unsigned i = 0; i < frames; ++i) {
        if (due.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        coefficients_.Glide(target, r);
        const float t = lfo_.Next(increment);
        // Cubic up to t = 0.707, where 2t² reaches 1, and linear above: 0.5 becomes 0.25 while 0.8
        // stays 0.8.
        const float shaped = t * std::min(2.0f * t * t, 1.0f);
        const float m = PhaserSweep::TowardManual(shaped, k[kManualShare], k[kDepthComplement]);
        sweep_ = kSweepKeep * sweep_ + kSweepTake * m;
        const float g = kStageBase - kStageRange * sweep_;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            ChannelState& s = state_[ch];
            const float input = channels[ch][i];
            // stage[1] still holds the previous sample's value, which gives the feedback loop its
            // one-sample delay; the clamp bounds what circulates.
            const float x = std::clamp(input + k[kFeedback] * s.stage[1], -kChainLimit, kChainLimit);
            // Each stage computes previous input - g * input + g * previous output. A stage's old
            // output is also the next stage's old input, so s.stage may be overwritten only after
            // y4 and out are computed.
            const float y1 = s.input - g * x + g * s.stage[0];
            const float y2 = s.stage[0] - g * y1 + g * s.stage[1];
            const float y3 = s.stage[1] - g * y2 + g * s.stage[2];
            const float y4 = s.stage[2] - g * y3 + g * s.stage[3];
            const float out = kOutputShare * (x + s.stage[3]);
            s.input = x;
            s.stage = {y1, y2, y3, y4};
            // At the default wet gain of 1 this is just out, which already contains the direct
            // signal through x.
            channels[ch][i] = input + k[kWetGain] * (out - input);
        }
    }
    coefficients_.Settle(target);
    modfx::FlushTiny(sweep_);
    // Flushing the recursive states once per block keeps denormals from lingering after the input
    // falls silent.
    for (ChannelState& s : state_) {
        modfx::FlushTiny(s.input);
        for (float& v : s.stage) {
            modfx::FlushTiny(v);
        }
    }
}

} // namespace vesk::bramel::effect
