// Time-stamped MIDI events of the sample-based tone generator: a fixed ring of 1,024 events written by
// MidiEvents and taken by the per-frame decoder, oldest first. Single-threaded (the owner serialises).
#pragma once

#include <array>
#include <cstdint>

#include "tonegen/qtg/QTGConstants.h"

namespace vesk::bramel::plugin::QTG {

// Event types of the ring.
namespace QTGEventType {
enum : std::int32_t {
    Note = 0,
    KeyPressure = 1,
    Modulation = 2,
    Controller = 3, // other controllers, data entry and parameter-number selection
    Damper = 4,
    AllSoundOff = 5,
    ResetControllers = 6,
    AllNotesOff = 7,
    ChannelPressure = 8,
    PitchBend = 9,
    VirtualPatch1 = 11, // .. 14
    MgRestart = 15,
    Internal2 = 16,
};
} // namespace QTGEventType

struct QTGEvent {
    std::int32_t offset = 0; // frame within the block
    std::int32_t type = 0;
    std::uint8_t data[3] = {0, 0, 0};
    std::int32_t bend = 0; // pitch bend -8192..8191 in place of the data bytes
};

class QTGEventRing {
public:
    bool Full() const { return count_ == kEventRingSize; }
    bool Empty() const { return count_ == 0; }
    int Count() const { return count_; }
    const QTGEvent& Front() const { return events_[static_cast<std::size_t>(read_)]; }

    // The caller checks Full first.
    void Push(const QTGEvent& e) {
        events_[static_cast<std::size_t>(write_)] = e;
        write_ = (write_ + 1) % kEventRingSize;
        ++count_;
    }
    QTGEvent Pop() {
        const QTGEvent e = events_[static_cast<std::size_t>(read_)];
        read_ = (read_ + 1) % kEventRingSize;
        --count_;
        return e;
    }
    void Clear() { read_ = write_ = count_ = 0; }

private:
    std::array<QTGEvent, kEventRingSize> events_{};
    int read_ = 0;
    int write_ = 0;
    int count_ = 0;
};

} // namespace vesk::bramel::plugin::QTG
