// A pane of the program screen that follows the notes played on the screen's keyboards (the velocity
// pane's meter).
#pragma once

namespace vesk::bramel {

class BramelKeyboardNoteFollower {
public:
    virtual ~BramelKeyboardNoteFollower() = default;
    virtual void triggerNoteOn(int note, int velocity) = 0;
    virtual void triggerNoteOff(int note) = 0;
};

} // namespace vesk::bramel
