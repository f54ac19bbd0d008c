// Sizes, rates and limits of the virtual-analogue synthesizer's converters, FIR designers and
// band-limited multisample design, named in one place.
#pragma once

#include <cstdint>

namespace vesk::bramel::plugin::va {

// Output converter (88.2 kHz -> 44.1 kHz).
inline constexpr int kConverterInputRateHz = 88200;
inline constexpr int kConverterCutoffHz = 22050;
inline constexpr int kConverterDecimation = 2;
inline constexpr double kConverterGainDb = 0.0;
// Quality 0: side-lobe attenuation and filter length (taps).
inline constexpr double kQuality0SideLobeDb = 120.0;
inline constexpr int kQuality0Length = 193;
// Quality 1.
inline constexpr double kQuality1SideLobeDb = 144.0;
inline constexpr int kQuality1Length = 481;

// Decimating FIR filter.
inline constexpr int kDecimationMaxChannels = 8;
inline constexpr int kDecimationRingSize = 512; // floats per channel ring and coefficient slots
inline constexpr int kDecimationRingMask = kDecimationRingSize - 1;
inline constexpr int kDecimationMaxLength = 511;    // lengths at or above this fall back
inline constexpr int kDecimationFallbackTaps = 505; // taps used for lengths of 511 and more
inline constexpr double kDecimationDefaultSideLobeDb = 100.0;

// Kaiser window designer defaults.
inline constexpr int kKaiserDefaultLength = 48;
inline constexpr double kKaiserDefaultSideLobeDb = 80.0;
inline constexpr int kKaiserSeriesTerms = 15;

// Windowed-sinc designer defaults.
inline constexpr int kFirDefaultSampleRateHz = 2822400;
inline constexpr int kFirDefaultCutoffHz = 158000;

// Band-limited multisample design.
inline constexpr int kMultiSampleFftSlots = 12;    // indexed by log2 of the transform size
inline constexpr int kMultiSampleFirstFftLog2 = 4; // 16 points
inline constexpr int kMultiSampleLastFftLog2 = 11; // 2048 points
inline constexpr int kMultiSampleMaxFftLog2 = 24;  // largest transform made on demand
inline constexpr std::uint64_t kMultiSampleMinTableLength = 128;
inline constexpr double kMultiSampleHighestHarmonicHz = 30000.0;
// L/2 harmonics of note i reach L × 220 × 2^(i/12 − 5.75) Hz (440 Hz at note 69, halved).
inline constexpr double kMultiSampleReferenceHz = 220.0;
inline constexpr double kMultiSampleReferenceOctaves = 5.75;
inline constexpr float kMultiSampleRatioStep = 0.70710677f; // half an octave of bandwidth
inline constexpr int kMultiSampleNoteCount = 128;

} // namespace vesk::bramel::plugin::va
