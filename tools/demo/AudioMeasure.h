// What a listener would check in a rendered note: level (peak, RMS, loudness and true peak), pitch of the
// fundamental near an expected frequency, sample-to-sample steps (clicks) and whether every sample is finite.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

namespace orvane::tools::demo {

float Peak(const std::vector<float>& x, std::size_t from = 0);
float Rms(const std::vector<float>& x, std::size_t from = 0);
bool AllFinite(const std::vector<float>& x);

// Integrated loudness (LUFS, ITU-R BS.1770 with its gating) and true peak (dBTP, the larger of the two
// channels) of the stereo stretch [from, to). A stretch quieter than the absolute gate (or empty)
// gives -inf LUFS.
struct Loudness {
    double lufs = 0.0;
    double truePeakDb = 0.0;
};
Loudness MeasureLoudness(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                         std::size_t from = 0, std::size_t to = std::numeric_limits<std::size_t>::max());
// Largest |x[n] - x[n-1]| for n in [from, to).
float LargestStep(const std::vector<float>& x, std::size_t from = 0,
                  std::size_t to = std::numeric_limits<std::size_t>::max());

// Frequency of the note's fundamental near `expectedHz` over x[from..end): the power-weighted mean
// frequency of the spectral line within a semitone of `expectedHz` in one Hann-windowed analysis of the
// whole stretch. That is the fundamental's mean instantaneous frequency weighted by its loudness, so a
// note that fades out is measured where it sounds, a vibrato counts at its centre and detuned unison
// voices at their loudness-weighted mean. Returns 0 when fewer than kMinPitchFrames remain or the
// stretch is silent.
double MeasureHz(const std::vector<float>& x, std::size_t from, double expectedHz, double sampleRate);
inline constexpr std::size_t kMinPitchFrames = 4096;
double Cents(double hz, double referenceHz);

// Clicks in a sounding stretch: x[from..end) is cut into blocks of `blockFrames`; answers the largest
// ratio of a block's largest step to the median of the largest steps of the `neighbours` blocks on each
// side of it (blocks without that many on both sides are only neighbours). A note's own waveform makes
// about the same largest step block after block, even while it fades; a click (a loop seam that does
// not join) makes one block stand out. Blocks whose neighbours are silent count as 0; returns 0 when
// no block has its full neighbourhood.
double StepOutlierRatio(const std::vector<float>& x, std::size_t from, std::size_t blockFrames,
                        std::size_t neighbours);

} // namespace orvane::tools::demo
