// The MIDI-file player's screens for the screenshot tool: the player over a program screen's area, and its
// "MIDI Files" list open.
#pragma once

namespace orvane::platform::ui {
class ScreenRegistry;
}

namespace vesk::bramel {

void registerMidiFilePlayerScreens(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::bramel
