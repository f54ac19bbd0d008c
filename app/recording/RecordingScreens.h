// The recording panel in the running app (the program screen's recording slot) and its pictures.
#pragma once

#include "app/recording/AudioFileUtilities.h"

#include <cstdint>
#include <filesystem>

namespace orvane::platform::ui {
class ScreenRegistry;
}

namespace vesk::bramel {

struct BramelAppScreens;

// Fills the program screen's recording slot: the panel over the engine output's recorder.
void RegisterRecordingPanel(BramelAppScreens& screens);
// "recording", "recording-active", "recording-take-editor", "recording-list", the main window with the
// panel open, "main-window-recording", and with the offer of a take cut short, "recording-interrupted-offer".
void registerRecordingScreenshots(orvane::platform::ui::ScreenRegistry& registry);
// A few seconds of a struck chord that dies away at `pitch` Hz, as a take of the recorder would hold
// (for pictures and tests).
void writeTake(const std::filesystem::path& path, double seconds, double pitch,
               std::uint32_t format = kAudioFormatLinearPCM);

} // namespace vesk::bramel
