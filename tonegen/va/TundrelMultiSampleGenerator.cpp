/*
 * Turns a single-cycle wave into a spectrum once, at construction, and cuts band-limited tables
 * out of it on request. The constructor stretches the cycle to a power-of-two length and
 * transforms it in place; later calls only read that spectrum and leave the filtering to the
 * shared helper. The helper filters in its own scratch memory, so generators that share one must
 * not build tables at the same time.
 */
#include "tonegen/va/TundrelMultiSampleGenerator.h"

#include "tonegen/va/VaConstants.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace vesk::bramel::plugin::va {
namespace {

std::uint64_t nextPowerOfTwo(double value) {
    // The negated test sends NaN here too, as well as zero and negative values.
    if (!(value > 1.0)) {
        return 1;
    }
    // Far beyond any transform size: the helper refuses it with a clear error.
    if (value > 0x1p40) {
        return std::uint64_t{1} << 41;
    }
    // Rounds up: 600 has log2 of about 9.23 and gives 1024, while 512 stays 512.
    return std::uint64_t{1} << static_cast<int>(std::ceil(std::log2(value)));
}

} // namespace

TundrelMultiSampleGenerator::TundrelMultiSampleGenerator(
    std::shared_ptr<TundrelMultiSampleGeneratorHelper> helper, const float* cycle, std::uint64_t cycleLength)
    : helper_(std::move(helper)), cycleLength_(cycleLength) {
    if (!helper_ || cycle == nullptr || cycleLength == 0) {
        throw std::invalid_argument("multisample generator needs a helper and a non-empty cycle");
    }
    // Checked before anything is allocated; it also keeps log2m within what Processor accepts.
    if (cycleLength > (std::uint64_t{1} << kMultiSampleMaxFftLog2)) {
        throw std::invalid_argument("cycle longer than the largest transform");
    }
    spectrumSize_ = std::bit_ceil(cycleLength);
    real_ = std::shared_ptr<float[]>(new float[spectrumSize_]);
    // The trailing parentheses zero the imaginary part, as the wave is real; the real part needs
    // no clearing because the loop fills it.
    imaginary_ = std::shared_ptr<float[]>(new float[spectrumSize_]());
    // Linear interpolation over the cycle, wrapping at its end.
    for (std::uint64_t k = 0; k < spectrumSize_; ++k) {
        // With 600 samples on 1024 points, k = 1 reads position 0.586, between samples 0 and 1; k
        // = 1023 reads 599.41 and blends sample 599 with sample 0.
        const double p =
            static_cast<double>(k) * static_cast<double>(cycleLength) / static_cast<double>(spectrumSize_);
        const std::uint64_t i = static_cast<std::uint64_t>(p);
        const float a = cycle[i];
        const float b = cycle[(i + 1) % cycleLength];
        real_[k] = a + static_cast<float>(p - static_cast<double>(i)) * (b - a);
    }
    const int log2m = std::countr_zero(spectrumSize_);
    helper_->Processor(log2m).Forward(real_.get(), imaginary_.get());
}

std::uint64_t TundrelMultiSampleGenerator::GetSignalLengthForRatio(float ratio) const {
    const double bins = static_cast<double>(cycleLength_) * static_cast<double>(ratio);
    return std::max(nextPowerOfTwo(bins), kMultiSampleMinTableLength);
}

void TundrelMultiSampleGenerator::ApplyOfflineLpf(float ratio, float* out) const {
    helper_->ApplyOfflineLpf(real_.get(), imaginary_.get(), spectrumSize_, cycleLength_, ratio,
                             GetSignalLengthForRatio(ratio), out);
}

} // namespace vesk::bramel::plugin::va
