// Spectrum of one single-cycle wave, from which band-limited tables of any design ratio are made.
#pragma once

#include "tonegen/va/TundrelMultiSampleGeneratorHelper.h"

#include <cstdint>
#include <memory>

namespace vesk::bramel::plugin::va {

class TundrelMultiSampleGenerator {
public:
    // Resamples the cycle of L samples to M = 2^ceil(log2 L) points and takes its spectrum.
    // Throws std::invalid_argument for an empty cycle or a missing helper.
    TundrelMultiSampleGenerator(std::shared_ptr<TundrelMultiSampleGeneratorHelper> helper, const float* cycle,
                                std::uint64_t cycleLength);

    // max(2^ceil(log2(L × ratio)), 128).
    std::uint64_t GetSignalLengthForRatio(float ratio) const;
    // Writes GetSignalLengthForRatio(ratio) samples of the cycle band-limited to the ratio.
    void ApplyOfflineLpf(float ratio, float* out) const;

    std::uint64_t GetCycleLength() const { return cycleLength_; }
    std::uint64_t GetSpectrumSize() const { return spectrumSize_; }
    const float* SpectrumReal() const { return real_.get(); }
    const float* SpectrumImaginary() const { return imaginary_.get(); }

private:
    std::shared_ptr<TundrelMultiSampleGeneratorHelper> helper_;
    std::uint64_t cycleLength_;
    std::uint64_t spectrumSize_;
    std::shared_ptr<float[]> real_;
    std::shared_ptr<float[]> imaginary_;
};

} // namespace vesk::bramel::plugin::va
