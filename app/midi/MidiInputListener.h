// What the MIDI connection manager hands the engine: complete external messages and source removals. The
// engine implements it; both calls come from the MIDI receive thread or the main thread and must not block.
#pragma once

#include <cstdint>
#include <vector>

class MidiInputListener {
public:
    virtual ~MidiInputListener() = default;
    // A complete message from the source with `sourceUniqueId`, stamped with host time (nanoseconds).
    virtual void OnExternalMidi(std::uint32_t sourceUniqueId, std::uint64_t hostTime,
                                const std::vector<std::uint8_t>& bytes) = 0;
    virtual void OnSourceRemoved(std::uint32_t sourceUniqueId) = 0;
};
