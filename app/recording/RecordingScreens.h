// The recording panel in the running app (the program screen's recording slot) and its pictures.
#pragma once

namespace orvane::platform::ui {
class ScreenRegistry;
}

namespace vesk::bramel {

struct BramelAppScreens;

// Fills the program screen's recording slot: the panel over the engine output's recorder.
void RegisterRecordingPanel(BramelAppScreens& screens);
// "recording", "recording-active", "recording-take-editor", "recording-list" and the main window with the
// panel open, "main-window-recording".
void registerRecordingScreenshots(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::bramel
