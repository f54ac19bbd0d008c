/*
 * Low-pass filters and decimates blocks of any size, carrying history and output phase from one
 * call to the next. SetFilterCoeffs copies the designer's taps into a float array, and Process
 * writes input into a ring per channel and convolves at the positions where an output is due.
 * Until a design is made the tap count is 0 and the outputs are 0.
 */
#include "tonegen/va/CDecimationFilter.h"

#include <algorithm>

namespace vesk::bramel::plugin::va {

CDecimationFilter::CDecimationFilter(int channels)
    : CFirLpfBase(std::make_unique<CFirLpfCoeffs>()),
      channels_(channels < 0 ? kDecimationMaxChannels : std::min(channels, kDecimationMaxChannels)),
      rings_(static_cast<std::size_t>(channels_) * kDecimationRingSize, 0.0f) {
    designer_->SetSideLobeAttenuation(kDecimationDefaultSideLobeDb);
    Reset();
}

void CDecimationFilter::Reset() {
    std::fill(rings_.begin(), rings_.end(), 0.0f);
    writeIndex_ = 0;
    readIndex_ = 0;
}

void CDecimationFilter::SetFilterCoeffs(int length, int sampleRateHz, int cutoffHz, int decimation,
                                        double gainDb) {
    // The ring must hold a full stride of inputs, so the rate stays within 1..256.
    decimation_ = std::clamp(decimation, 1, kDecimationRingSize / 2);
    const int clampedLength = std::max(length, 0);
    // Clearing three bits and adding 1 makes the tap count odd, which gives a centre tap: 100
    // becomes 97, and 0 to 7 become 1.
    taps_ = clampedLength < kDecimationMaxLength ? (clampedLength & ~7) + 1 : kDecimationFallbackTaps;
    CFirLpfBase::SetFilterCoeffs(taps_, sampleRateHz, cutoffHz, gainDb);
    coefficients_.fill(0.0f);
    for (int i = 0; i < taps_; ++i) {
        coefficients_[i] = static_cast<float>(designer_->GetFilterCoeff(i));
    }
    Reset();
}

float CDecimationFilter::Convolve_(const float* ring, int newest) const {
    const int n = taps_;
    if (n == 1) {
        return coefficients_[0] * ring[newest & kDecimationRingMask];
    }
    // May be negative, and the mask wraps it: newest 3 with 193 taps gives -189, which is ring
    // position 323.
    const int oldest = newest - n + 1;
    float sum = 0.0f;
    const int half = n / 2;
    // Taps j and n - 1 - j are equal, so their samples are added first; 193 taps take 96 products
    // here and one for the centre.
    for (int j = 0; j < half; ++j) {
        sum += coefficients_[j] *
               (ring[(oldest + j) & kDecimationRingMask] + ring[(oldest + n - 1 - j) & kDecimationRingMask]);
    }
    if (n & 1) {
        sum += coefficients_[half] * ring[(oldest + half) & kDecimationRingMask];
    }
    return sum;
}

std::uint32_t CDecimationFilter::Process(const float* const* input, float* const* output,
                                         std::uint32_t frames) {
    // A filter that was never designed still advances one input per output instead of looping forever.
    const int step = std::max(decimation_, 1);
    const int n = static_cast<int>(frames);
    int write = writeIndex_;
    int read = readIndex_;
    std::uint32_t produced = 0;
    for (int ch = 0; ch < channels_; ++ch) {
        float* ring = rings_.data() + static_cast<std::size_t>(ch) * kDecimationRingSize;
        const float* in = input[ch];
        float* out = output[ch];
        // Each channel restarts from the stored indices, which change only after the last channel,
        // so all channels share one phase.
        write = writeIndex_;
        read = readIndex_;
        produced = 0;
        int next = 0; // next input of the block to write
        // The masked difference is how many inputs precede the next output's newest one. With a
        // step of 2 after a reset, 5 frames give outputs at 0, 2 and 4 and leave read at 6 and
        // write at 5, so the next block starts at 1.
        for (int at = (read - write) & kDecimationRingMask; at < n; at += step) {
            // Writes only up to the sample this output needs; writing a long block at once would
            // overwrite history still to be convolved.
            for (; next <= at; ++next) {
                ring[write] = in[next];
                write = (write + 1) & kDecimationRingMask;
            }
            out[produced++] = Convolve_(ring, read);
            read = (read + step) & kDecimationRingMask;
        }
        for (; next < n; ++next) {
            ring[write] = in[next];
            write = (write + 1) & kDecimationRingMask;
        }
    }
    writeIndex_ = write;
    readIndex_ = read;
    return produced;
}

} // namespace vesk::bramel::plugin::va
