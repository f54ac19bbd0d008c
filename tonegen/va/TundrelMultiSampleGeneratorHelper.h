// Offline tools for the band-limited wave tables of the virtual-analogue oscillators: the design of
// which note ranges need a narrower bandwidth, the FFT processors (FFTW3) for sizes 16..2048, and the
// low-pass that zeroes upper harmonics of a cycle's spectrum and transforms back.
// One build at a time per object: the scratch vectors are reused between calls.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vesk::bramel::plugin::va {

class TundrelMultiSampleGeneratorHelper {
public:
    // Starting note → bandwidth ratio (1 = full band).
    using Design = std::map<std::int32_t, float>;

    // Unnormalised complex FFT of one power-of-two size over split real and imaginary arrays; the
    // transform runs in the processor's own interleaved buffer.
    class FFTProcessor {
    public:
        explicit FFTProcessor(int log2Size);
        ~FFTProcessor();
        FFTProcessor(const FFTProcessor&) = delete;
        FFTProcessor& operator=(const FFTProcessor&) = delete;

        // In place, X[k] = Σ x[j]·e^(−2πijk/n).
        void Forward(float* real, float* imaginary);
        // In place, x[j] = Σ X[k]·e^(+2πijk/n) (no 1/n).
        void Inverse(float* real, float* imaginary);

        int Log2Size() const { return log2Size_; }
        std::uint64_t Size() const { return size_; }
        float InverseSize() const { return inverseSize_; }

    private:
        // Copies into the buffer (real and imaginary exchanged when `swap`), transforms, copies back.
        void Run_(float* real, float* imaginary, bool swap);

        void* plan_;    // fftwf_plan, forward, in place over buffer_
        float* buffer_; // fftwf_complex[size_]
        int log2Size_;
        std::uint64_t size_;
        float inverseSize_;
    };

    // Makes the processors for 16..2048 points.
    TundrelMultiSampleGeneratorHelper();

    // Which notes start a narrower table for a cycle of L samples.
    Design DesignMultiSample(std::uint64_t cycleLength) const;

    // The processor for 2^log2Size points; sizes outside 16..2048 are made on first use.
    // Throws std::invalid_argument for a size above 2^24.
    FFTProcessor& Processor(int log2Size);

    // Writes n = `signalLength` samples of the cycle band-limited to `ratio` of its bins.
    void ApplyOfflineLpf(const float* spectrumReal, const float* spectrumImaginary,
                         std::uint64_t spectrumSize, std::uint64_t cycleLength, float ratio,
                         std::uint64_t signalLength, float* out);

private:
    std::vector<std::shared_ptr<FFTProcessor>> processors_;
    std::vector<float> scratchReal_;
    std::vector<float> scratchImaginary_;
};

} // namespace vesk::bramel::plugin::va
