// Writes Standard MIDI Files: a header chunk and one track chunk per track, delta times as
// variable-length quantities, channel messages with running status when asked, and an end-of-track
// event closing every track.
#pragma once

#include <cstdint>
#include <vector>

namespace orvane::tools::midigen {

struct TimedBytes {
    std::uint32_t tick = 0; // absolute, in the file's ticks
    std::vector<std::uint8_t> bytes;
};

// Events of each track must be in tick order.
std::vector<std::uint8_t> WriteMidiFile(int format, int ticksPerQuarter,
                                        const std::vector<std::vector<TimedBytes>>& tracks,
                                        bool runningStatus);

// A tempo meta event (FF 51 03 tt tt tt).
TimedBytes TempoEvent(std::uint32_t tick, std::uint32_t microsecondsPerQuarter);

} // namespace orvane::tools::midigen
