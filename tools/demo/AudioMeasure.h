// What a listener would check in a rendered note: level (peak, RMS), pitch of the fundamental near an
// expected frequency, the largest sample-to-sample step (clicks) and whether every sample is finite.
#pragma once

#include <cstddef>
#include <vector>

namespace orvane::tools::demo {

float Peak(const std::vector<float>& x, std::size_t from = 0);
float Rms(const std::vector<float>& x, std::size_t from = 0);
bool AllFinite(const std::vector<float>& x);
// Largest |x[n] - x[n-1]| from `from` on.
float LargestStep(const std::vector<float>& x, std::size_t from = 0);
// Frequency of the component near `expectedHz` from the phase advance of Hann-windowed analyses
// 4,096 samples apart, starting at `from`; needs 8,192 samples after it (returns 0 otherwise).
double MeasureHz(const std::vector<float>& x, std::size_t from, double expectedHz, double sampleRate);
double Cents(double hz, double referenceHz);

} // namespace orvane::tools::demo
