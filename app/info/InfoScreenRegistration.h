// The information screen, help viewer and diagnostics overlay as the app and the screenshot tool use
// them: the main window's info slot, the overlay of `orvane --diagnostics`, and the screens drawn by
// `make screenshots`.
#pragma once

#include <functional>
#include <memory>

namespace orvane::platform::ui {
class ScreenRegistry;
class ViewController;
class Window;
} // namespace orvane::platform::ui

namespace vesk::bramel {

struct BramelAppScreens;
class BramelDebugInfoViewController;

// Fills the `infoScreen` slot: the information screen inside a navigation controller.
void RegisterInfoScreen(BramelAppScreens& screens);
// Puts the diagnostics overlay over `window`, owned by `root`; `audioLoad` reads the audio output's load.
std::shared_ptr<BramelDebugInfoViewController>
AttachDiagnosticsOverlay(orvane::platform::ui::ViewController& root, orvane::platform::ui::Window& window,
                         std::function<float()> audioLoad);
void registerInfoScreenshots(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::bramel
