// Converter made of one filter stage: every query and the block operation go to that stage.
#pragma once

#include "tonegen/va/CConverterPcmOutputDspBase.h"
#include "tonegen/va/CFirLpfBase.h"

#include <memory>

namespace vesk::bramel::plugin::va {

class CConverterPcmOutput1xStageDspBase : public CConverterPcmOutputDspBase {
public:
    CConverterPcmOutput1xStageDspBase(int channels, std::unique_ptr<CFirLpfBase> stage);
    ~CConverterPcmOutput1xStageDspBase() override;

    int GetDecimationRate() const override;
    int GetOversamplingRate() const override;
    int GetDelayOffsetInputSamples() const override;
    void Reset() override;
    std::uint32_t Process(const float* const* input, float* const* output, std::uint32_t frames) override;

protected:
    std::unique_ptr<CFirLpfBase> stage_;
};

} // namespace vesk::bramel::plugin::va
