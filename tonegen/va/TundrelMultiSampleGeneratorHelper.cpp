/*
 * Builds band-limited tables from a finished spectrum: low bins are copied into scratch arrays,
 * mirrored, transformed back and scaled. The transforms come from a cache of FFT processors
 * indexed by log2 of their size, each with its own plan and buffer. The cache, the scratch arrays
 * and the processor buffers are all changed without a lock, so calls on one object must not
 * overlap; only FFTW planning is guarded across objects.
 */
#include "tonegen/va/TundrelMultiSampleGeneratorHelper.h"

#include "tonegen/va/VaConstants.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vesk::bramel::plugin::va {
namespace {

// FFTW's planner is not thread-safe; executing a finished plan is.
std::mutex& plannerMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

TundrelMultiSampleGeneratorHelper::FFTProcessor::FFTProcessor(int log2Size)
    : log2Size_(log2Size), size_(std::uint64_t{1} << log2Size),
      inverseSize_(1.0f / static_cast<float>(size_)) {
    const int n = static_cast<int>(size_);
    std::lock_guard lock(plannerMutex());
    auto* buffer = fftwf_alloc_complex(size_);
    buffer_ = reinterpret_cast<float*>(buffer);
    // FFTW_ESTIMATE plans without measuring, so construction stays quick. The plan is tied to this
    // buffer, which must live as long as the plan does.
    plan_ = fftwf_plan_dft_1d(n, buffer, buffer, FFTW_FORWARD, FFTW_ESTIMATE);
    if (plan_ == nullptr) {
        // The destructor does not run when a constructor throws, so the buffer has to be freed
        // here.
        fftwf_free(buffer);
        throw std::runtime_error("FFT plan for " + std::to_string(n) + " points failed");
    }
}

TundrelMultiSampleGeneratorHelper::FFTProcessor::~FFTProcessor() {
    // Destroying a plan touches the planner's shared state as well, hence the same lock as for
    // creation.
    std::lock_guard lock(plannerMutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    fftwf_free(buffer_);
}

void TundrelMultiSampleGeneratorHelper::FFTProcessor::Forward(float* real, float* imaginary) {
    Run_(real, imaginary, false);
}

void TundrelMultiSampleGeneratorHelper::FFTProcessor::Inverse(float* real, float* imaginary) {
    // The inverse transform is the forward one with real and imaginary parts exchanged.
    Run_(real, imaginary, true);
}

void TundrelMultiSampleGeneratorHelper::FFTProcessor::Run_(float* real, float* imaginary, bool swap) {
    // The exchange applies to both copy loops, so the result lands back in the caller's arrays the
    // right way round.
    float* re = swap ? imaginary : real;
    float* im = swap ? real : imaginary;
    for (std::uint64_t i = 0; i < size_; ++i) {
        buffer_[2 * i] = re[i];
        buffer_[2 * i + 1] = im[i];
    }
    fftwf_execute(static_cast<fftwf_plan>(plan_));
    for (std::uint64_t i = 0; i < size_; ++i) {
        re[i] = buffer_[2 * i];
        im[i] = buffer_[2 * i + 1];
    }
}

TundrelMultiSampleGeneratorHelper::TundrelMultiSampleGeneratorHelper() : processors_(kMultiSampleFftSlots) {
    // Slots below the first size stay null until Processor fills them.
    for (int i = kMultiSampleFirstFftLog2; i <= kMultiSampleLastFftLog2; ++i) {
        processors_[i] = std::make_shared<FFTProcessor>(i);
    }
}

TundrelMultiSampleGeneratorHelper::FFTProcessor& TundrelMultiSampleGeneratorHelper::Processor(int log2Size) {
    if (log2Size < 0 || log2Size > kMultiSampleMaxFftLog2) {
        throw std::invalid_argument("FFT size 2^" + std::to_string(log2Size) + " is out of range");
    }
    if (static_cast<std::size_t>(log2Size) >= processors_.size()) {
        // Growing the vector moves only the shared pointers, so references handed out earlier
        // remain valid.
        processors_.resize(log2Size + 1);
    }
    if (!processors_[log2Size]) {
        processors_[log2Size] = std::make_shared<FFTProcessor>(log2Size);
    }
    return *processors_[log2Size];
}

TundrelMultiSampleGeneratorHelper::Design
TundrelMultiSampleGeneratorHelper::DesignMultiSample(std::uint64_t cycleLength) const {
    // Note 0 starts at full band, so the map is never empty and a lookup for any note from 0 up
    // finds a range.
    Design design{{0, 1.0f}};
    float ratio = 1.0f;
    for (int note = 1; note < kMultiSampleNoteCount; ++note) {
        const double highestHarmonicHz = static_cast<double>(cycleLength) * kMultiSampleReferenceHz * ratio *
                                         std::exp2(note / 12.0 - kMultiSampleReferenceOctaves);
        // The ratio narrows by at most one step per note and the steps multiply: if notes 40 and
        // 47 exceed the limit with step r, the map holds 0 → 1, 40 → r, 47 → r². The narrowed
        // ratio is used in the test for the next note.
        if (highestHarmonicHz > kMultiSampleHighestHarmonicHz) {
            ratio *= kMultiSampleRatioStep;
            design.emplace(note, ratio);
        }
    }
    return design;
}

void TundrelMultiSampleGeneratorHelper::ApplyOfflineLpf(const float* spectrumReal,
                                                        const float* spectrumImaginary,
                                                        std::uint64_t spectrumSize, std::uint64_t cycleLength,
                                                        float ratio, std::uint64_t signalLength, float* out) {
    const std::uint64_t n = signalLength;
    if (n == 0) {
        throw std::invalid_argument("table length 0");
    }
    // Rounding to the nearest power lets the size check below catch other lengths: 1000 rounds to
    // 2^10, and 1024 differs from 1000, so it throws.
    const int log2n = static_cast<int>(std::lround(std::log2(static_cast<double>(n))));
    FFTProcessor& processor = Processor(log2n);
    if (processor.Size() != n) {
        throw std::invalid_argument("table length " + std::to_string(n) + " is not a power of two");
    }
    // The scratch arrays only grow, so after a long table a shorter one uses just their first n
    // entries.
    if (scratchReal_.size() < n) {
        scratchReal_.resize(n);
        scratchImaginary_.resize(n);
    }
    float* real = scratchReal_.data();
    float* imaginary = scratchImaginary_.data();
    // Clears what the last build left; the copy loop writes only the kept bins, and the rest must
    // be zero.
    std::fill(real, real + n, 0.0f);
    std::fill(imaginary, imaginary + n, 0.0f);

    // Bin i stays when its harmonic 2i lies below the kept share of the cycle's L/2 harmonics (the
    // product truncated to whole samples).
    const double keptBins = std::trunc(static_cast<double>(cycleLength) * static_cast<double>(ratio));
    for (std::uint64_t i = 0; i <= n / 2; ++i) {
        // For 600 samples at ratio 0.5 the product is 300, so bins 0 to 149 stay and bin 150 is
        // dropped. The second test stops reads past the end of the spectrum.
        if (static_cast<double>(2 * i) < keptBins && i < spectrumSize) {
            real[i] = spectrumReal[i];
            imaginary[i] = spectrumImaginary[i];
        }
    }
    // A real output needs each upper bin to be the conjugate of its lower partner. With n = 128,
    // bins 1 to 63 fill 127 down to 65, while 0 and 64 have no partner.
    const std::uint64_t mirrorEnd = std::max<std::uint64_t>(n / 2, 2);
    for (std::uint64_t i = 1; i < mirrorEnd && i < n; ++i) {
        real[n - i] = real[i];
        imaginary[n - i] = -imaginary[i];
    }
    processor.Inverse(real, imaginary);
    const float invN = processor.InverseSize();
    // Multiplied by 1/n this leaves 1/cycleLength, so the level does not depend on the table
    // length chosen.
    const float scale = static_cast<float>(n) / static_cast<float>(cycleLength);
    for (std::uint64_t k = 0; k < n; ++k) {
        out[k] = real[k] * invN * scale;
    }
}

} // namespace vesk::bramel::plugin::va
