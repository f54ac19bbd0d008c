// The sharing screens in the running app (the share screen the take editor pushes after a save) and
// their pictures.
#pragma once

namespace orvane::platform::ui {
class ScreenRegistry;
}

namespace vesk::bramel {

// Makes the take editor's Save push the share screen.
void RegisterShareScreen();
// "share-screen", "share-sign-in" (the login sheet over it while the browser is open) and
// "share-track-details" (the track details editor over it).
void registerSharingScreenshots(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::bramel
