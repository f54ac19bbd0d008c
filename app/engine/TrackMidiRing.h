// The MIDI ring of one instrument track: messages from the sequencer thread (and the engine's
// broadcasts) to the audio thread; a push to a full ring is dropped. Entries are plain data (up to four
// message bytes), so neither side allocates; several producers may push at once. Longer messages
// (System Exclusive) keep their bytes in the ring's own store, made with the ring: the entry says
// where, and popping it hands the bytes back.
// A song's messages are queued ahead of their time, so they travel in a lane of their own: a live note
// behind them in one queue would wait until the song's queued messages were due.
#pragma once

#include "app/engine/EngineConstants.h"
#include "app/engine/MpscRing.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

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
    std::uint8_t bytes[kMaxBytes] = {}; // a longer message: its first bytes (the rest are in the store)
    std::uint64_t longStart = 0;        // a longer message: where its bytes start in the ring's store
    // The time counts on the output's own clock (RenderCore::OutputClockNanoseconds: the frames rendered),
    // not the host clock: a song played live is stamped so, and keeps its time when the device's clock
    // and the host's drift apart.
    bool outputClock = false;
    // A song's message (stamped at its tick, maybe well ahead of now): it goes in the ring's song lane.
    bool song = false;

    // Messages of up to four bytes travel in the entry itself.
    static bool Fits(int size) { return size > 0 && size <= kMaxBytes; }
    bool isLong() const { return size > kMaxBytes; }
    static RingMidiMessage From(const vesk::morv::MidiMessage& message);
    static RingMidiMessage Make(std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                                std::uint64_t time);
    vesk::morv::MidiMessage ToMidiMessage() const;

    std::uint8_t status() const { return size > 0 ? bytes[0] : 0; }
    bool isNoteOnOrOff() const { return size == 3 && (bytes[0] & 0xE0) == 0x80; }
    bool isProgramChange() const { return size >= 2 && (bytes[0] & 0xF0) == 0xC0; }
};

class TrackMidiRing {
public:
    static constexpr std::size_t kCapacity = kTrackMidiRingCapacity;
    // The longest message a ring carries (the size MIDI-CI announces as receivable), and its store:
    // room for several of them waiting at once.
    static constexpr int kMaxLongBytes = 1024;
    static constexpr std::size_t kLongStoreBytes = 8 * kMaxLongBytes;
    // Live input and the engine's broadcasts, in arrival order; a song's messages, in tick order.
    enum class Lane { kLive, kSong };

    // False when its lane is full or the message does not fit an entry.
    bool Push(const RingMidiMessage& message) noexcept {
        return RingMidiMessage::Fits(message.size) && push_(message);
    }
    bool Push(const vesk::morv::MidiMessage& message);
    // Any thread but the audio thread: a message of any length up to kMaxLongBytes, its bytes copied;
    // false (nothing kept) when the ring or the store is full or the message is empty or too long.
    // Long messages travel in the live lane, whatever `song` says (the store hands its bytes back in
    // the order they were taken).
    bool PushBytes(const std::uint8_t* bytes, int size, std::uint64_t time, bool outputClock,
                   bool song = false);
    // Audio thread: the oldest message of a lane, null when it is empty.
    const RingMidiMessage* Front(Lane lane) const noexcept { return lane_(lane).front(); }
    // Audio thread: the oldest live message, else the oldest of the song (for drains that take all).
    const RingMidiMessage* Front() const noexcept {
        const RingMidiMessage* live = live_.front();
        return live != nullptr ? live : song_.front();
    }
    // Audio thread: the bytes of a message Front returned, valid until it is popped.
    const std::uint8_t* BytesOf(const RingMidiMessage& message) const noexcept {
        return message.isLong() ? longStore_.data() + message.longStart % kLongStoreBytes : message.bytes;
    }
    // Audio thread: drops the oldest message of a lane; a long one's bytes go back to the store.
    void Pop(Lane lane) noexcept {
        MpscRing<RingMidiMessage, kCapacity>& ring = lane_(lane);
        const RingMidiMessage* front = ring.front();
        if (front != nullptr && front->isLong()) {
            longRead_.store(front->longStart + std::uint64_t(front->size), std::memory_order_release);
        }
        ring.pop();
    }
    // Audio thread: drops the message Front() returned.
    void Pop() noexcept { Pop(live_.front() != nullptr ? Lane::kLive : Lane::kSong); }
    bool Empty() const noexcept { return Front() == nullptr; }
    std::size_t Size() const noexcept { return live_.size() + song_.size(); }
    // Messages pushed to any track ring so far, counted once each is in place: a reader that found
    // rings empty after reading this knows they still are while it stays the same.
    static std::uint64_t PushCount() noexcept { return pushes_.load(std::memory_order_acquire); }

private:
    bool push_(const RingMidiMessage& entry) noexcept {
        if (!lane_(entry.song && !entry.isLong() ? Lane::kSong : Lane::kLive).push(entry))
            return false;
        pushes_.fetch_add(1, std::memory_order_acq_rel);
        return true;
    }
    MpscRing<RingMidiMessage, kCapacity>& lane_(Lane lane) noexcept {
        return lane == Lane::kSong ? song_ : live_;
    }
    const MpscRing<RingMidiMessage, kCapacity>& lane_(Lane lane) const noexcept {
        return lane == Lane::kSong ? song_ : live_;
    }

    static inline std::atomic<std::uint64_t> pushes_{0};
    MpscRing<RingMidiMessage, kCapacity> live_;
    MpscRing<RingMidiMessage, kCapacity> song_;
    std::mutex longLock_;                    // producers of long messages, one at a time
    std::uint64_t longWrite_ = 0;            // under longLock_: bytes handed out so far
    std::atomic<std::uint64_t> longRead_{0}; // bytes given back by the consumer
    std::array<std::uint8_t, kLongStoreBytes> longStore_{};
};

} // namespace vesk::bramel
