/*
 * Passes a stereo signal through a high shelf, a peak and a low shelf in series, with one
 * coefficient set shared by both channels and separate filter histories. SetParameter stores a
 * value and has SetupNextCoef design new targets; Process steps the coefficients towards them on
 * each frame before filtering. A reset, called directly or through a due message, jumps to the
 * targets and clears the histories.
 */
#include "effects/units/OrvaneFxToneEQ.h"

#include <cmath>

#include "effects/framework/DueMessageReader.h"
#include "effects/units/AllpassPeakingSection.h"
#include "effects/units/FirstOrderShelf.h"

namespace vesk::bramel::effect::ToneEQImpl {

namespace {
constexpr int kCentreValue = 64;
constexpr double kDbPerStep = 0.25;
constexpr double kLowShelfHz = 80.0;
constexpr double kHighShelfHz = 10000.0;
// Peak frequency exp(kPeakLogBase + kPeakLogStep * value): 100 Hz at 0 to 10 kHz at 127.
constexpr double kPeakLogBase = 4.6051702;
constexpr double kPeakLogStep = 0.036261182;
constexpr double kPeakWidth = 1.0;

// Runs from -16 dB at 0 to +15.75 dB at 127, with 0 dB at 64.
double GainDb(int value) {
    return (value - kCentreValue) * kDbPerStep;
}
} // namespace

OrvaneFxToneEQ::OrvaneFxToneEQ() {
    for (auto& v : values_)
        v.store(kCentreValue, std::memory_order_relaxed);
    // The targets need the stored values, and the jump needs the targets, so this order is fixed;
    // the equaliser starts with all three gains at 0 dB.
    SetupNextCoef();
    coef_.JumpToTarget();
    ClearState_();
}

OrvaneFxToneEQ::~OrvaneFxToneEQ() = default;

int OrvaneFxToneEQ::SetParameter(int index, int value) {
    if (index < kLowGain || index > kMidFrequency)
        return value;
    const int stored = value % 128;
    // The slots follow the index order from kLowGain; SetupNextCoef reads them as low, mid and
    // high gain, then mid frequency.
    values_[static_cast<std::size_t>(index - kLowGain)].store(stored, std::memory_order_relaxed);
    SetupNextCoef();
    return stored;
}

void OrvaneFxToneEQ::SetupNextCoef() {
    // The guard is a named variable so that it lasts until the function ends, past the last
    // SetTarget.
    const auto write = coef_.WriteTargets(); // the new targets are taken as one set
    const double gL = GainDb(values_[0].load(std::memory_order_relaxed));
    const double gM = GainDb(values_[1].load(std::memory_order_relaxed));
    const double gH = GainDb(values_[2].load(std::memory_order_relaxed));
    // The exponential gives equal frequency ratios per step; value 64 lands at about 1,018 Hz.
    const double fM = std::exp(kPeakLogBase + kPeakLogStep * values_[3].load(std::memory_order_relaxed));

    const FirstOrderShelfCoefficients low = FirstOrderShelf::Low(kLowShelfHz, gL);
    coef_.SetTarget(kLowA1, static_cast<float>(low.a1));
    coef_.SetTarget(kLowB0, static_cast<float>(low.b0));
    coef_.SetTarget(kLowB1, static_cast<float>(low.b1));
    const FirstOrderShelfCoefficients high = FirstOrderShelf::High(kHighShelfHz, gH);
    coef_.SetTarget(kHighA1, static_cast<float>(high.a1));
    coef_.SetTarget(kHighB0, static_cast<float>(high.b0));
    coef_.SetTarget(kHighB1, static_cast<float>(high.b1));
    const BiquadCoefficients peak = AllpassPeakingSection::DesignHz(fM, gM, kPeakWidth);
    coef_.SetTarget(kPeakA1, peak.a1);
    coef_.SetTarget(kPeakA2, peak.a2);
    coef_.SetTarget(kPeakB0, peak.b0);
    coef_.SetTarget(kPeakB1, peak.b1);
    coef_.SetTarget(kPeakB2, peak.b2);
    coef_.SetTarget(kSpare, 0.0f);
}

float OrvaneFxToneEQ::ProcessSample_(ChannelState& s, float x) const {
    const float* c = coef_.Current();
    // The feedback terms are subtracted here and in the two stages below, so the a coefficients
    // must keep the sign they have in the denominator.
    const float h = c[kHighB0] * x + c[kHighB1] * s.highX1 - c[kHighA1] * s.highY1;
    s.highX1 = x;
    s.highY1 = h;
    const float p = c[kPeakB0] * h + c[kPeakB1] * s.peakX1 + c[kPeakB2] * s.peakX2 - c[kPeakA1] * s.peakY1 -
                    c[kPeakA2] * s.peakY2;
    // The older slot is filled first; the other way round, both would hold the newest sample.
    s.peakX2 = s.peakX1;
    s.peakX1 = h;
    s.peakY2 = s.peakY1;
    s.peakY1 = p;
    const float l = c[kLowB0] * p + c[kLowB1] * s.lowX1 - c[kLowA1] * s.lowY1;
    s.lowX1 = p;
    s.lowY1 = l;
    return l;
}

void OrvaneFxToneEQ::Process(float** channels, unsigned frames) {
    DueMessageReader messages(midiMessages_);
    float* left = channels[0];
    float* right = channels[1];
    const bool immediate = immediate_.load(std::memory_order_relaxed);
    for (unsigned i = 0; i < frames; ++i) {
        if (messages.TakeDue(i))
            HandleEvent(kEventReset);
        // One step per frame, ahead of both channels, so left and right are filtered with
        // identical coefficients.
        coef_.Step(immediate);
        left[i] = ProcessSample_(state_[0], left[i]);
        right[i] = ProcessSample_(state_[1], right[i]);
    }
    coef_.SettleNearTargets();
    FlushState_();
}

void OrvaneFxToneEQ::Reset() {
    // Without the jump, a restarted effect would still glide from the coefficients of an earlier
    // setting.
    coef_.JumpToTarget();
    ClearState_();
}

void OrvaneFxToneEQ::UpdateTimeConstants(bool immediate) {
    immediate_.store(immediate, std::memory_order_relaxed);
}

void OrvaneFxToneEQ::HandleEvent(int code) {
    if (code == kEventReset)
        Reset();
}

void OrvaneFxToneEQ::ClearState_() {
    state_ = {};
}

// After the input falls silent, the recursive histories shrink towards values so small that
// arithmetic on them can become slow; Process calls this once per block.
void OrvaneFxToneEQ::FlushState_() {
    for (ChannelState& s : state_) {
        for (float* v :
             {&s.highX1, &s.highY1, &s.peakX1, &s.peakX2, &s.peakY1, &s.peakY2, &s.lowX1, &s.lowY1})
            FlushTiny(*v);
    }
}

} // namespace vesk::bramel::effect::ToneEQImpl
