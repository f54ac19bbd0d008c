/*
 * Measures audio held in sample vectors: level, jumps between samples, the pitch of one spectral
 * line, and loudness. The functions keep no state between calls, and most take a start index so
 * that a lead-in can be skipped. MeasureHz windows the signal once, then probes it with power,
 * first to find the line and then to refine it. StepOutlierRatio compares blocks by their
 * LargestStep. Both return 0 for input too short to judge, whereas MeasureLoudness throws if the
 * loudness library fails.
 */
#include "tools/demo/AudioMeasure.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace orvane::tools::demo {
namespace {
// Half-width of the band whose spectral centroid is the line's frequency: wide enough for unison
// voices a dozen cents apart and a vibrato around them, far narrower than the octave to the next
// harmonic; never narrower than kMinLineBins analysis bins (the main lobe of a short window).
constexpr double kLineCents = 40.0;
constexpr double kMinLineBins = 4.0;
// The line is looked for within this many cents of the expected frequency.
constexpr double kSearchCents = 100.0;
// Frequency steps per analysis bin when scanning the spectrum.
constexpr double kStepsPerBin = 4.0;
constexpr int kCentroidPasses = 3;

double centsRatio(double cents) {
    return std::pow(2.0, cents / 1200.0);
}

// |Y(hz)|² of the already-windowed y (Goertzel).
double power(const std::vector<double>& y, double hz, double sampleRate) {
    // The recurrence works for any frequency, not just whole analysis bins, which lets callers
    // scan in fractions of a bin. Each call runs through all of y.
    const double c = 2.0 * std::cos(2.0 * std::numbers::pi * hz / sampleRate);
    double s1 = 0.0, s2 = 0.0;
    for (double v : y) {
        const double s = v + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The squared magnitude follows from the last two states alone. Rounding can push a value near
    // zero slightly negative, hence the clamp.
    return std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2);
}
} // namespace

float Peak(const std::vector<float>& x, std::size_t from) {
    float peak = 0.0f;
    for (std::size_t i = from; i < x.size(); ++i) {
        // A NaN sample does not show in the peak, because std::max keeps its first argument when
        // the comparison is false. AllFinite is the check that finds one.
        peak = std::max(peak, std::fabs(x[i]));
    }
    return peak;
}

float Rms(const std::vector<float>& x, std::size_t from) {
    if (from >= x.size()) {
        return 0.0f;
    }
    // Summing in double keeps small squares from being lost against a large running total in a
    // long buffer.
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i) {
        sum += static_cast<double>(x[i]) * x[i];
    }
    return static_cast<float>(std::sqrt(sum / static_cast<double>(x.size() - from)));
}

bool AllFinite(const std::vector<float>& x) {
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

float LargestStep(const std::vector<float>& x, std::size_t from, std::size_t to) {
    float largest = 0.0f;
    // A step belongs to the sample it leads into, so the one from x[from - 1] to x[from] counts.
    // Sample 0 has no predecessor, so the loop starts at 1 or later.
    for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, x.size()); ++i) {
        largest = std::max(largest, std::fabs(x[i] - x[i - 1]));
    }
    return largest;
}

double MeasureHz(const std::vector<float>& x, std::size_t from, double expectedHz, double sampleRate) {
    // The order matters: from is checked against the size before the unsigned subtraction, which
    // would otherwise wrap to a huge count.
    if (from >= x.size() || x.size() - from < kMinPitchFrames || expectedHz <= 0.0 || sampleRate <= 0.0) {
        return 0.0;
    }
    const std::size_t n = x.size() - from;
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The Hann window fades both ends to keep strong lines elsewhere in the spectrum from
        // leaking into the searched band.
        const double hann =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        y[i] = hann * static_cast<double>(x[from + i]);
    }
    // For example, 4800 frames at 48000 Hz give bins of 10 Hz and scan steps of 2.5 Hz.
    const double bin = sampleRate / static_cast<double>(n);
    const double step = bin / kStepsPerBin;

    // The strongest line near the expected frequency.
    double estimate = 0.0, strongest = 0.0;
    // For 440 Hz the scan runs from about 415.3 to 466.2 Hz, which takes 21 probes at a step of
    // 2.5 Hz.
    for (double hz = expectedHz / centsRatio(kSearchCents); hz <= expectedHz * centsRatio(kSearchCents);
         hz += step) {
        const double p = power(y, hz, sampleRate);
        if (p > strongest) {
            strongest = p;
            estimate = hz;
        }
    }
    if (strongest <= 0.0) {
        return 0.0;
    }
    // Its centroid, in a band centred on the estimate so far.
    for (int pass = 0; pass < kCentroidPasses; ++pass) {
        // With 10 Hz bins, 40 cents at 440 Hz is only about 10.3 Hz, so the floor of 4 bins sets
        // the half-width to 40 Hz. With 1 Hz bins the floor is 4 Hz and the 10.3 Hz apply.
        const double half = std::max(estimate * (centsRatio(kLineCents) - 1.0), kMinLineBins * bin);
        double weighted = 0.0, total = 0.0;
        for (double hz = estimate - half; hz <= estimate + half; hz += step) {
            const double p = power(y, hz, sampleRate);
            weighted += p * hz;
            total += p;
        }
        if (total <= 0.0) {
            return 0.0;
        }
        // The next pass centres its band on this result, so a line that sat off-centre in the
        // first band is weighted more evenly on both sides.
        estimate = weighted / total;
    }
    return estimate;
}

double Cents(double hz, double referenceHz) {
    // Unusable frequencies also give 0, so that result alone does not prove two equal pitches. An
    // octave up, 880 against 440, gives 1200.
    return hz > 0.0 && referenceHz > 0.0 ? 1200.0 * std::log2(hz / referenceHz) : 0.0;
}

double StepOutlierRatio(const std::vector<float>& x, std::size_t from, std::size_t blockFrames,
                        std::size_t neighbours) {
    if (blockFrames == 0 || neighbours == 0 || from >= x.size()) {
        return 0.0;
    }
    std::vector<float> largest;
    // Only whole blocks are taken; a shorter remainder at the end is left out.
    for (std::size_t start = from; start + blockFrames <= x.size(); start += blockFrames) {
        // Each block includes the step into its first sample.
        largest.push_back(LargestStep(x, start, start + blockFrames));
    }
    if (largest.size() < 2 * neighbours + 1) {
        return 0.0;
    }
    double worst = 0.0;
    std::vector<float> around;
    // Only blocks with a full set of neighbours on both sides are judged. With neighbours = 2 and
    // largest steps 1, 1, 8, 1, 1, only the middle block qualifies, its median is 1 and the ratio
    // is 8.
    for (std::size_t b = neighbours; b + neighbours < largest.size(); ++b) {
        // The block under test is kept out of its own reference, so a click cannot raise the
        // median it is compared with.
        around.assign(largest.begin() + static_cast<std::ptrdiff_t>(b - neighbours),
                      largest.begin() + static_cast<std::ptrdiff_t>(b));
        around.insert(around.end(), largest.begin() + static_cast<std::ptrdiff_t>(b + 1),
                      largest.begin() + static_cast<std::ptrdiff_t>(b + neighbours + 1));
        std::nth_element(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(neighbours),
                         around.end());
        // The upper median of the 2·neighbours blocks around.
        const float median = around[neighbours];
        // A zero median means that more than half of the surrounding blocks are constant; no ratio
        // can be formed there, so the block is passed over.
        if (median > 0.0f) {
            worst = std::max(worst, static_cast<double>(largest[b]) / median);
        }
    }
    return worst;
}

Loudness MeasureLoudness(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                         std::size_t from, std::size_t to) {
    // The end is clamped to the shorter channel first and the start to that end, so the range may
    // be empty but never runs backwards or past either vector.
    to = std::min({to, left.size(), right.size()});
    from = std::min(from, to);
    auto destroy = [](ebur128_state* s) { ebur128_destroy(&s); };
    // The owner releases the library state on the throwing paths too. The destroy call takes the
    // address of a pointer, hence the small wrapper.
    std::unique_ptr<ebur128_state, decltype(destroy)> state(
        ebur128_init(2, static_cast<unsigned long>(sampleRate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK),
        destroy);
    if (state == nullptr) {
        throw std::runtime_error("cannot start a loudness measurement");
    }
    constexpr std::size_t kChunk = 4096;
    std::vector<float> interleaved(2 * kChunk);
    for (std::size_t i = from; i < to; i += kChunk) {
        // n counts frames, not floats: each frame is a left and right pair, and the last chunk may
        // be shorter than the buffer.
        const std::size_t n = std::min(kChunk, to - i);
        for (std::size_t k = 0; k < n; ++k) {
            interleaved[2 * k] = left[i + k];
            interleaved[2 * k + 1] = right[i + k];
        }
        if (ebur128_add_frames_float(state.get(), interleaved.data(), n) != EBUR128_SUCCESS) {
            throw std::runtime_error("loudness measurement failed");
        }
    }
    Loudness result;
    double peak0 = 0.0, peak1 = 0.0;
    // These queries work only because integrated loudness and true peak were both requested when
    // the state was created.
    if (ebur128_loudness_global(state.get(), &result.lufs) != EBUR128_SUCCESS ||
        ebur128_true_peak(state.get(), 0, &peak0) != EBUR128_SUCCESS ||
        ebur128_true_peak(state.get(), 1, &peak1) != EBUR128_SUCCESS) {
        throw std::runtime_error("loudness measurement failed");
    }
    const double peak = std::max(peak0, peak1);
    // The louder channel decides. A linear peak of 0.5 becomes about -6.02 dB, and silence becomes
    // minus infinity without taking the logarithm of zero.
    result.truePeakDb = peak > 0.0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
    return result;
}

} // namespace orvane::tools::demo
