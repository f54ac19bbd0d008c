/*
 * An envelope-controlled wah: the level of the mono sum moves a resonant filter on each channel
 * between a heel and a toe setting. Process() high-passes the sum, follows its peaks, smooths and
 * cubes the result, and blends the filter coefficients with it. Each channel then passes the
 * resonator, a peak filter that fades towards the toe, a soft limiter and the wet mix. Setters
 * only store a value and renew the targets, which the audio loop follows by gliding.
 */
#include "effects/units/OrvaneFxEPTarnWah.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/units/ModulationFxConstants.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel::effect::EPTarnWahImpl {

namespace {

// Equals (1 + kHighPassPole) / 2, for unity gain at the top of the band.
constexpr float kHighPassGain = 0.9859532f;
constexpr float kHighPassPole = 0.9719065f;
// Without new peaks the held level halves in about 2600 samples.
constexpr float kPeakDecay = 0.9997343f;

} // namespace

OrvaneFxEPTarnWah::OrvaneFxEPTarnWah() {
    SetupNextCoef_();
    Reset();
}

// Attack 127 gives a detector gain of 16, while 0 gives none and leaves the filter at the heel.
// Sensitivity 127 lowers the damping factors to about 0.924 at the toe and 0.998 at the heel.
OrvaneFxEPTarnWah::Controls OrvaneFxEPTarnWah::TargetsFor(int attack, int sensitivity) {
    Controls t{};
    const float a = static_cast<float>(attack);
    const float s = static_cast<float>(sensitivity);
    t[kDetectorGain] = a * 0.12598425f;
    const float smoothing = 99.0f - 0.77952754f * static_cast<float>(kSmoothingSetting);
    t[kEnvelopeSmoothing] = smoothing * smoothing * 1.4306087e-7f + 3.5881996e-05f;
    t[kDampingToe] = 0.98998064f - 0.00051735865f * s;
    t[kDampingHeel] = 0.99915755f - 1.1741646e-05f * s;
    t[kTuningToe] = 0.9299283f;
    t[kTuningHeel] = 0.9951583f;
    // Numerator and denominator differ only in their outer terms, so the peak filter is near unity
    // far from its centre and gains about 1.78 at it.
    t[kPeakA1] = -1.971706f;
    t[kPeakA2] = 0.9719063f;
    t[kPeakB0] = 1.0109322f;
    t[kPeakB1] = -1.971706f;
    t[kPeakB2] = 0.96097356f;
    t[kDriveGain] = 4.3632812f;
    const float p = static_cast<float>(kMixSetting) / 127.0f;
    t[kWetMix] = p < 0.5f ? 3.0f * p : 0.5f + 0.5f * p;
    return t;
}

void OrvaneFxEPTarnWah::SetupNextCoef_() {
    controls_.SetTargets(
        TargetsFor(attack_.load(std::memory_order_relaxed), sensitivity_.load(std::memory_order_relaxed)));
}

// Attack and sensitivity wrap at 128, so 200 is stored as 72. Other indices return the value as
// given, not the wrapped one.
int OrvaneFxEPTarnWah::SetParameter(int index, int value) {
    const int v = modfx::FoldValue(value, 127);
    if (index == kAttack) {
        attack_.store(v, std::memory_order_relaxed);
    } else if (index == kSensitivity) {
        sensitivity_.store(v, std::memory_order_relaxed);
    } else {
        return value;
    }
    SetupNextCoef_();
    return v;
}

// Clears detector and filters together; with the envelope at 0 the wah starts at the heel.
void OrvaneFxEPTarnWah::Reset() {
    controls_.JumpToTargets();
    highPass_ = 0.0f;
    previousMono_ = 0.0f;
    peakEnvelope_ = 0.0f;
    envelope_ = 0.0f;
    state_ = {};
}

void OrvaneFxEPTarnWah::HandleEvent(int code) {
    if (code == kEventReset) {
        Reset();
    }
}

void OrvaneFxEPTarnWah::Process(float** channels, unsigned frames) {
    DueMessageReader due(midiMessages_);
    const Controls target = controls_.Targets();
    const float r = timeConstantFlag_ ? kImmediateRate : kSmoothingRate;
    const Controls& k = controls_.Current();
    for (unsigned i = 0; i < frames; ++i) {
        if (due.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        controls_.Glide(target, r);
        const float left = channels[0][i];
        const float right = channels[1][i];
        const float mono = (left + right) * 0.5f;
        // The high-pass keeps a constant offset in the input from opening the wah.
        highPass_ = kHighPassGain * (mono - previousMono_) + kHighPassPole * highPass_;
        previousMono_ = mono;
        // Rises at once to a new peak, capped at 1, and otherwise only decays.
        peakEnvelope_ =
            std::max(std::min(std::fabs(k[kDetectorGain] * highPass_), 1.0f), peakEnvelope_ * kPeakDecay);
        envelope_ += (peakEnvelope_ - envelope_) * k[kEnvelopeSmoothing];
        // The cube holds the filter near the heel at low levels: an envelope of 0.5 gives a
        // position of 0.125. Both channels share it and so move together.
        const float position = envelope_ * envelope_ * envelope_;
        const float heel = 1.0f - position;
        const float damping = position * k[kDampingToe] + heel * k[kDampingHeel];
        const float tuning = position * k[kTuningToe] + heel * k[kTuningHeel];
        for (std::size_t ch = 0; ch < 2; ++ch) {
            ChannelState& s = state_[ch];
            const float x = channels[ch][i];
            // The order matters: the new lattice value uses the old memory, and the new memory
            // uses both the old and the new lattice value.
            const float latticeNew = x - tuning * (x + s.memory);
            const float memoryNew = s.lattice + damping * (s.memory - latticeNew);
            s.lattice = latticeNew;
            s.memory = memoryNew;
            const float peak = k[kPeakB0] * memoryNew + k[kPeakB1] * s.peakIn1 + k[kPeakB2] * s.peakIn2 -
                               k[kPeakA1] * s.peakOut1 - k[kPeakA2] * s.peakOut2;
            s.peakIn2 = s.peakIn1;
            s.peakIn1 = memoryNew;
            s.peakOut2 = s.peakOut1;
            s.peakOut1 = peak;
            // The peak filter counts fully at the heel and not at all at the toe, though its
            // histories run on throughout.
            float v = std::clamp((memoryNew + heel * (peak - memoryNew)) * k[kDriveGain], -1.0f, 1.0f);
            // Maps 0.5 to 0.75 and 1 to 1. The curve's slope reaches 0 at the clamp limits, so the
            // limiting sets in without a corner.
            v *= 2.0f - std::fabs(v);
            channels[ch][i] = x + k[kWetMix] * (v - x);
        }
    }
    // Finishes the glide bookkeeping against the same targets the loop has followed.
    controls_.Settle(target);
    for (float* v : {&highPass_, &previousMono_, &peakEnvelope_, &envelope_}) {
        modfx::FlushTiny(*v);
    }
    for (ChannelState& s : state_) {
        for (float* v : {&s.lattice, &s.memory, &s.peakIn1, &s.peakIn2, &s.peakOut1, &s.peakOut2}) {
            modfx::FlushTiny(*v);
        }
    }
}

} // namespace vesk::bramel::effect::EPTarnWahImpl
