// Decimating linear-phase FIR low-pass: keeps one output per D inputs and computes only those, with the
// coefficient symmetry halving the multiplications. Rings of 512 floats per channel carry the signal
// across blocks; Process allocates nothing.
#pragma once

#include "tonegen/va/CFirLpfBase.h"
#include "tonegen/va/VaConstants.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vesk::bramel::plugin::va {

class CDecimationFilter : public CFirLpfBase {
public:
    // At most 8 channels; a negative count gives 8.
    explicit CDecimationFilter(int channels);
    ~CDecimationFilter() override = default;

    int GetDecimationRate() const override { return decimation_; }
    void Reset() override;
    std::uint32_t Process(const float* const* input, float* const* output, std::uint32_t frames) override;

    // Designs (L with its three low bits cleared) + 1 taps (505 for L ≥ 511) and resets the rings.
    void SetFilterCoeffs(int length, int sampleRateHz, int cutoffHz, int decimation, double gainDb);
    using CFirLpfBase::SetFilterCoeffs;

    int GetChannelCount() const { return channels_; }
    int GetTapCount() const { return taps_; }
    float GetCoefficient(int index) const { return coefficients_[index & kDecimationRingMask]; }

private:
    // One output from the N ring samples ending at position `newest`.
    float Convolve_(const float* ring, int newest) const;

    std::array<float, kDecimationRingSize> coefficients_{};
    int channels_;
    std::vector<float> rings_; // channels_ runs of kDecimationRingSize floats
    int writeIndex_ = 0;
    int readIndex_ = 0;
    int taps_ = 0;
    int decimation_ = 0;
};

} // namespace vesk::bramel::plugin::va
