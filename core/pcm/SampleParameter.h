// One zone of a multisound: the 24-byte record of a package's sample parameter file.
#pragma once

#include <bit>
#include <cstdint>

#include "core/pcm/PCMConstants.h"

namespace vesk::bramel {

static_assert(std::endian::native == std::endian::little, "package records are read by overlaying bytes");

// Little-endian on disk; read and written by overlaying the bytes. The three offsets are byte offsets
// into the sample data file (even); `end` addresses the guard slot just after the last sample.
struct SampleParameter {
    std::uint8_t topKey = 0;  // highest MIDI note the zone plays
    std::int8_t loopTune = 0; // loop tune in 1/127 semitone, applied while the loop plays
    std::uint8_t reserved2[2] = {0, 0};
    std::uint8_t rootKey = 0; // MIDI note at which the zone plays at its recorded pitch
    std::uint8_t fine = 0;    // fine tuning of the root (tone generator: 1/256 semitone)
    std::uint16_t level = 0;  // zone level, full scale 65535
    std::uint8_t reserved8[4] = {0, 0, 0, 0};
    std::uint32_t start = 0;     // byte offset of the first sample
    std::uint32_t loopStart = 0; // byte offset of the first sample of the loop
    std::uint32_t end = 0;       // byte offset of the guard slot
};

static_assert(sizeof(SampleParameter) == PCM::kSampleParameterSize);
static_assert(offsetof(SampleParameter, rootKey) == 4);
static_assert(offsetof(SampleParameter, level) == 6);
static_assert(offsetof(SampleParameter, start) == 12);
static_assert(offsetof(SampleParameter, loopStart) == 16);
static_assert(offsetof(SampleParameter, end) == 20);

} // namespace vesk::bramel
