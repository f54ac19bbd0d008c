/*
 * Forwards the rate, delay, reset and block calls to the one filter stage it owns. The stage is
 * dereferenced unchecked, so the constructor must receive a non-null one.
 */
#include "tonegen/va/CConverterPcmOutput1xStageDspBase.h"

namespace vesk::bramel::plugin::va {

CConverterPcmOutput1xStageDspBase::CConverterPcmOutput1xStageDspBase(int channels,
                                                                     std::unique_ptr<CFirLpfBase> stage)
    : CConverterPcmOutputDspBase(channels), stage_(std::move(stage)) {}

CConverterPcmOutput1xStageDspBase::~CConverterPcmOutput1xStageDspBase() = default;

int CConverterPcmOutput1xStageDspBase::GetDecimationRate() const {
    return stage_->GetDecimationRate();
}

int CConverterPcmOutput1xStageDspBase::GetOversamplingRate() const {
    return stage_->GetOversamplingRate();
}

int CConverterPcmOutput1xStageDspBase::GetDelayOffsetInputSamples() const {
    return stage_->GetDelayOffsetInputSamples();
}

void CConverterPcmOutput1xStageDspBase::Reset() {
    stage_->Reset();
}

// The stage goes by its own channel count, which may differ from the base's channels_, so both
// pointer arrays must cover the stage's channels.
std::uint32_t CConverterPcmOutput1xStageDspBase::Process(const float* const* input, float* const* output,
                                                         std::uint32_t frames) {
    return stage_->Process(input, output, frames);
}

} // namespace vesk::bramel::plugin::va
