// One recording of a multisound zone: how it is planned (pitch, loop length, lengths) and how a
// synthesised buffer is turned into a click-free looped recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::tools::pkggen {

struct ZonePlan {
    int rootKey = 60;
    int topKey = 127;
    int layer = 0;            // velocity layer or variant of the recipe
    std::uint8_t fine = 0;    // the recorded pitch is rootKey + fine/256 semitones
    double frequencyHz = 0.0; // fundamental the recipe synthesises (the recorded pitch)
    std::size_t loopStartTarget = 0;
    std::size_t loopLength = 0; // samples, a whole number of periods of the loop base frequency
    std::size_t crossfade = 0;  // samples blended across the loop seam
    std::size_t renderLength = 0;
    double freezeSeconds = 0.0; // recipes hold their envelopes steady from here on
    std::uint64_t seed = 0;
};

// Plans a zone: the loop holds a whole number of periods of baseHz·(recorded/nominal) in an integer
// number of samples; the small sharpening this needs goes into the fine tuning.
ZonePlan PlanZone(int rootKey, int topKey, int layer, double totalSeconds, double loopSeconds,
                  double periodDivisor, std::uint64_t seed);

// A finished recording: samples 0..loopStart-1 play once, loopStart..end-1 repeat (end = size).
struct FinishedRecording {
    std::vector<float> samples;
    std::size_t loopStart = 0;
};

// Places the loop start on an upward zero crossing near the planned one, blends the loop's end into
// the samples before its start (so the wrap is seamless) and fades the first milliseconds in.
FinishedRecording FinishRecording(const ZonePlan& plan, const std::vector<double>& rendered);

// RMS over the first `seconds` of a recording (or all of it).
double AttackRms(const FinishedRecording& recording, double seconds);

} // namespace orvane::tools::pkggen
