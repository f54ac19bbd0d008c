/*
 * Filters a stereo signal in place with one biquad design shared by both channels, each with its
 * own history. A parameter change updates only the intermediates it affects, w0_ and alpha_ or
 * amplitude_, then rebuilds the five coefficients from all three for process to pick up.
 */
#include "effects/PeakingEQ.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectAdapter.h"
#include "effects/framework/EffectConstants.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel::effect {

namespace {

constexpr float kSemitone = 0.083333336f;    // 1/12
constexpr float kTwoPiTimes440 = 2764.6016f; // 2 * pi * 440
constexpr float kGainStep = 0.011811024f;    // 1.5 / 127 (decades of A^2 per value)
constexpr float kGainOffset = 0.75f;
constexpr float kStateFlushThreshold = 1e-15f;

// Two straight lines that meet at width 64: 0 gives Q 0.1, 64 gives 1.0 and 127 gives 5.0.
float QualityOf(int width) {
    if (width < 64) {
        return 0.1f + 0.0140625f * static_cast<float>(width);
    }
    return 0.06349207f * static_cast<float>(width) - 3.0634923f;
}

} // namespace

PeakingEQ::PeakingEQ() {
    midiMessages_.reserve(kMessageCapacity);
    // All three intermediates must be set before UpdateCoefficients_ reads them, and w0_ before
    // alpha_, which takes its sine.
    w0_ = std::exp2((frequency_.load() - kDefaultFrequency) * kSemitone) * kTwoPiTimes440 / sampleRate_;
    alpha_ = std::sin(w0_) / (2.0f * QualityOf(width_.load()));
    amplitude_ = std::sqrt(::exp10f(static_cast<float>(gain_.load()) * kGainStep - kGainOffset));
    UpdateCoefficients_();
}

float PeakingEQ::FrequencyHz(int value) {
    return 440.0f * std::exp2(static_cast<float>(value - kDefaultFrequency) * kSemitone);
}

// Value 73 lies 12 semitones above 61, so the centre is 880 Hz and w0_ about 0.125 radians per
// sample.
void PeakingEQ::UpdateShape_() {
    w0_ = std::exp2(static_cast<float>(frequency_.load(std::memory_order_relaxed) - kDefaultFrequency) *
                    kSemitone) *
          kTwoPiTimes440 / sampleRate_;
    alpha_ = std::sin(w0_) / (2.0f * QualityOf(width_.load(std::memory_order_relaxed)));
    UpdateCoefficients_();
}

// amplitude_ is the square root of the centre gain: value 0 gives -15 dB, 127 gives +15 dB, and 70
// gives a gain of 10^0.0768, about 1.19.
void PeakingEQ::UpdateGain_() {
    amplitude_ = std::sqrt(
        ::exp10f(static_cast<float>(gain_.load(std::memory_order_relaxed)) * kGainStep - kGainOffset));
    UpdateCoefficients_();
}

void PeakingEQ::UpdateCoefficients_() {
    const float p = alpha_ * amplitude_;
    const float q = alpha_ / amplitude_;
    // n divides every term by the leading denominator term, so that one becomes 1 and is not
    // stored. With amplitude_ at 1, p equals q and the input passes unchanged.
    const float n = 1.0f / (1.0f + q);
    const float c = -2.0f * std::cos(w0_) * n;
    b0_.store((1.0f + p) * n, std::memory_order_relaxed);
    b1_.store(c, std::memory_order_relaxed);
    b2_.store((1.0f - p) * n, std::memory_order_relaxed);
    a1_.store(c, std::memory_order_relaxed);
    a2_.store((1.0f - q) * n, std::memory_order_relaxed);
}

int PeakingEQ::setParameter(int index, int value) {
    switch (index) {
    case kFrequencyIndex:
        frequency_.store(value, std::memory_order_relaxed);
        UpdateShape_();
        return value;
    case kGainIndex:
        gain_.store(value, std::memory_order_relaxed);
        UpdateGain_();
        return value;
    case kWidthIndex:
        width_.store(value, std::memory_order_relaxed);
        UpdateShape_();
        return value;
    case 3:
        return value;
    default:
        return 0;
    }
}

PeakingEQ::Coefficients PeakingEQ::coefficients() const {
    return {b0_.load(std::memory_order_relaxed), b1_.load(std::memory_order_relaxed),
            b2_.load(std::memory_order_relaxed), a1_.load(std::memory_order_relaxed),
            a2_.load(std::memory_order_relaxed)};
}

// Clears only the filter history. process calls this while its reader counts into midiMessages_,
// so the list must not change here.
void PeakingEQ::reset() {
    std::fill(std::begin(state_), std::end(state_), 0.0f);
}

void PeakingEQ::process(float** channels, unsigned frames) {
    // Fixed for the whole block; a parameter change made meanwhile is heard from the next block
    // on.
    const Coefficients c = coefficients();
    DueMessageReader messages(midiMessages_);
    float* left = channels[0];
    float* right = channels[1];
    for (unsigned i = 0; i < frames; ++i) {
        if (messages.TakeDue(i)) {
            reset();
        }
        for (int channel = 0; channel < 2; ++channel) {
            float* s = state_ + channel * 4; // y1, y2, x1, x2
            float* io = channel == 0 ? left : right;
            const float x = io[i];
            const float y = c.b0 * x + c.b1 * s[2] + c.b2 * s[3] - (c.a1 * s[0] + c.a2 * s[1]);
            s[3] = s[2];
            s[2] = x;
            s[1] = s[0];
            // The history keeps the unclamped y, so the output limit does not feed back into the
            // filter.
            s[0] = y;
            io[i] = std::clamp(y, -kOutputLimit, kOutputLimit);
        }
    }
    // A decaying tail ends in exact zeros instead of ringing on in subnormal numbers.
    for (float& s : state_) {
        if (std::fabs(s) < kStateFlushThreshold) {
            s = 0.0f;
        }
    }
}

OrvaneEffect* createPeakingEq() {
    return new EffectAdapter<PeakingEQ>();
}

} // namespace vesk::bramel::effect
