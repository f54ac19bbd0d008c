/*
 * Designs one decimating filter for the chosen quality and hands it to the one-stage base, which
 * owns it and runs the conversion through it.
 */
#include "tonegen/va/CConverter88_2kHz_To_44_1kHz.h"

#include "tonegen/va/CDecimationFilter.h"
#include "tonegen/va/VaConstants.h"

namespace vesk::bramel::plugin::va {
namespace {

std::unique_ptr<CFirLpfBase> makeStage(int channels, CConverterDspBase::ConverterQuality quality) {
    const bool high = quality == CConverterDspBase::kConverterQuality1;
    auto filter = std::make_unique<CDecimationFilter>(channels);
    // The attenuation has to be set before SetFilterCoeffs, which copies finished taps out of the
    // designer; a later change would not reach them.
    filter->SetSideLobeAttenuation(high ? kQuality1SideLobeDb : kQuality0SideLobeDb);
    filter->SetFilterCoeffs(high ? kQuality1Length : kQuality0Length, kConverterInputRateHz,
                            kConverterCutoffHz, kConverterDecimation, kConverterGainDb);
    return filter;
}

} // namespace

CConverter88_2kHz_To_44_1kHz::CConverter88_2kHz_To_44_1kHz(int channels, ConverterQuality quality)
    : CConverterPcmOutput1xStageDspBase(channels, makeStage(channels, quality)) {}

} // namespace vesk::bramel::plugin::va
