// The MIDI ring of one instrument track: messages from the sequencer thread (and the engine's
// broadcasts) to the audio thread. 32 slots, at most 31 messages; a push to a full ring is dropped.
// Entries are plain data (up to four message bytes), so neither side allocates; several producers may
// push at once.
#pragma once

#include "app/engine/EngineConstants.h"
#include "app/engine/MpscRing.h"

#include <cstdint>

namespace vesk::morv {
class MidiMessage;
}

namespace vesk::bramel {

// One timed message as the track rings carry it.
struct RingMidiMessage {
    static constexpr int kMaxBytes = 4;

    std::uint64_t time = 0;      // host time in nanoseconds, or a sample position once drained
    std::int32_t extraValue = 0; // the full program number of a program change
    std::int32_t size = 0;
    std::uint8_t bytes[kMaxBytes] = {};

    // Messages longer than four bytes (system exclusive) do not travel through the rings.
    static bool Fits(int size) { return size > 0 && size <= kMaxBytes; }
    static RingMidiMessage From(const vesk::morv::MidiMessage& message);
    static RingMidiMessage Make(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint64_t time);
    vesk::morv::MidiMessage ToMidiMessage() const;

    std::uint8_t status() const { return size > 0 ? bytes[0] : 0; }
    bool isNoteOnOrOff() const { return size == 3 && (bytes[0] & 0xE0) == 0x80; }
    bool isProgramChange() const { return size >= 2 && (bytes[0] & 0xF0) == 0xC0; }
};

class TrackMidiRing {
public:
    static constexpr std::size_t kCapacity = kTrackMidiRingCapacity;

    // False when the ring is full or the message does not fit an entry.
    bool Push(const RingMidiMessage& message) noexcept { return message.size > 0 && ring_.push(message); }
    bool Push(const vesk::morv::MidiMessage& message);
    // Audio thread: the oldest message, null when empty.
    const RingMidiMessage* Front() const noexcept { return ring_.front(); }
    void Pop() noexcept { ring_.pop(); }
    bool Empty() const noexcept { return ring_.front() == nullptr; }
    std::size_t Size() const noexcept { return ring_.size(); }

private:
    MpscRing<RingMidiMessage, kCapacity> ring_;
};

} // namespace vesk::bramel
