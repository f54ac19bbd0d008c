// The note output of the on-screen keyboards (the perspective keyboard and the mini keyboard): a
// note-on with its velocity and a note-off, each stamped with the host time (nanoseconds of the
// monotonic host clock) read just before the call. The program screen implements it and builds the
// MIDI bytes for the engine. Called on the main thread, synchronously from the keyboard's update.
#pragma once

#include <cstdint>

namespace orvane::platform::ui {
class View;
}

class Bramel3DKeyboardViewDelegate {
public:
    virtual ~Bramel3DKeyboardViewDelegate() = default;

    // `keyboard` is the sending view; `note` 0..127; `velocity` 1..127.
    virtual void triggerNoteOn(orvane::platform::ui::View* keyboard, int note, int velocity,
                               std::uint64_t timeStamp) = 0;
    virtual void triggerNoteOff(orvane::platform::ui::View* keyboard, int note, std::uint64_t timeStamp) = 0;
};
