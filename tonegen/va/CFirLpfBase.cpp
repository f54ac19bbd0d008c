/*
 * Passes design settings and the delay query to the coefficient designer it owns; without one,
 * settings are ignored and the delay is 0.
 */
#include "tonegen/va/CFirLpfBase.h"

namespace vesk::bramel::plugin::va {

CFirLpfBase::CFirLpfBase(std::unique_ptr<CFirLpfCoeffs> designer) : designer_(std::move(designer)) {}

CFirLpfBase::~CFirLpfBase() = default;

void CFirLpfBase::SetSideLobeAttenuation(double attenuationDb) {
    if (designer_) {
        designer_->SetSideLobeAttenuation(attenuationDb);
    }
}

int CFirLpfBase::GetDelayOffsetInputSamples() const {
    return designer_ ? designer_->GetDelayOffsetInputSamples() : 0;
}

// Updates the designer alone: taps a derived filter has already copied stay unchanged until it
// copies them again.
void CFirLpfBase::SetFilterCoeffs(int length, int sampleRateHz, int cutoffHz, double gainDb) {
    if (!designer_) {
        return;
    }
    designer_->SetFilterLength(length);
    designer_->SetSampleRate(sampleRateHz);
    designer_->SetCutoffFreq(cutoffHz);
    designer_->SetGain(gainDb);
}

} // namespace vesk::bramel::plugin::va
