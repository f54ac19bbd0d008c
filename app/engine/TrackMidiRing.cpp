/*
 * Converts between MIDI messages and ring entries, and puts messages of any length into a track's
 * ring. Messages of up to four bytes travel whole inside the entry. Longer ones are copied into
 * the byte store first, and the entry then says where they start. A mutex orders the producers of
 * long messages, while short ones go straight to their lane.
 */
#include "app/engine/TrackMidiRing.h"

#include "core/midi/MidiMessage.h"

#include <algorithm>

namespace vesk::bramel {

RingMidiMessage RingMidiMessage::From(const vesk::morv::MidiMessage& message) {
    RingMidiMessage out;
    out.time = message.timeStamp;
    out.extraValue = message.extraValue;
    // The time is already set, but size stays 0, so Push refuses the entry through Fits.
    if (!Fits(message.size) || message.data == nullptr)
        return out; // size 0: not pushable
    out.size = message.size;
    std::copy(message.data, message.data + message.size, out.bytes);
    return out;
}

RingMidiMessage RingMidiMessage::Make(std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                                      std::uint64_t time) {
    RingMidiMessage out;
    out.time = time;
    out.size = 3;
    out.bytes[0] = status;
    out.bytes[1] = data1;
    out.bytes[2] = data2;
    return out;
}

vesk::morv::MidiMessage RingMidiMessage::ToMidiMessage() const {
    vesk::morv::MidiMessage message(bytes[0], size > 1 ? bytes[1] : 0, size > 2 ? bytes[2] : 0, time);
    // The clamp turns an empty entry into one byte with status 0, and cuts a long entry to its
    // first four bytes.
    message.size = std::clamp<std::int32_t>(size, 1, kMaxBytes);
    std::copy(bytes, bytes + kMaxBytes, message.inlineData);
    message.extraValue = extraValue;
    return message;
}

bool TrackMidiRing::Push(const vesk::morv::MidiMessage& message) {
    // A long message with null data falls through to From, whose size 0 entry is then refused.
    if (message.size > RingMidiMessage::kMaxBytes && message.data != nullptr) {
        return PushBytes(message.data, message.size, message.timeStamp, false);
    }
    return Push(RingMidiMessage::From(message));
}

bool TrackMidiRing::PushBytes(const std::uint8_t* bytes, int size, std::uint64_t time, bool outputClock,
                              bool song) {
    if (bytes == nullptr || size <= 0 || size > kMaxLongBytes)
        return false;
    RingMidiMessage entry;
    entry.time = time;
    entry.size = size;
    entry.outputClock = outputClock;
    entry.song = song;
    std::copy(bytes, bytes + std::min(size, RingMidiMessage::kMaxBytes), entry.bytes);
    if (!entry.isLong())
        return push_(entry);
    // The lock is held until the entry is queued, so entries follow the order of their bytes. Pop
    // relies on this when it moves longRead_ forward.
    std::lock_guard guard(longLock_);
    // A message never wraps round the store's end: when it would, it starts at the beginning.
    std::uint64_t start = longWrite_;
    const std::size_t at = std::size_t(start % kLongStoreBytes);
    // With 8192 bytes of store, longWrite_ at 8000 and a size of 300, start moves up 192 to 8192,
    // which is offset 0. Popping the message also gives back the skipped bytes, since longRead_
    // jumps past its end.
    if (at + std::size_t(size) > kLongStoreBytes)
        start += kLongStoreBytes - at;
    if (start + std::uint64_t(size) - longRead_.load(std::memory_order_acquire) > kLongStoreBytes)
        return false;
    std::copy(bytes, bytes + size, longStore_.data() + start % kLongStoreBytes);
    entry.longStart = start;
    if (!push_(entry))
        return false; // nothing refers to the bytes: the room is used again
    longWrite_ = start + std::uint64_t(size);
    return true;
}

} // namespace vesk::bramel
