// Abstract FIR low-pass filter over a windowed-sinc coefficient designer; the decimating filter of the
// output converter derives from it.
#pragma once

#include "tonegen/va/CFirLpfCoeffs.h"
#include "tonegen/va/SignalProcessor.h"

#include <cstdint>
#include <memory>

namespace vesk::bramel::plugin::va {

class CFirLpfBase : public SignalProcessor {
public:
    explicit CFirLpfBase(std::unique_ptr<CFirLpfCoeffs> designer);
    ~CFirLpfBase() override;

    virtual void SetSideLobeAttenuation(double attenuationDb);
    virtual int GetDelayOffsetInputSamples() const;
    virtual int GetOversamplingRate() const { return 1; }
    virtual int GetDecimationRate() const { return 1; }
    virtual void Reset() = 0;
    // Filters n input frames per channel; returns the number of output frames written per channel.
    virtual std::uint32_t Process(const float* const* input, float* const* output, std::uint32_t frames) = 0;
    virtual void SetFilterCoeffs(int length, int sampleRateHz, int cutoffHz, double gainDb);

protected:
    std::unique_ptr<CFirLpfCoeffs> designer_; // may be absent
};

} // namespace vesk::bramel::plugin::va
