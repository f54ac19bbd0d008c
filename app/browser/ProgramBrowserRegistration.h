// The program browser as the program screen's popover, and its screens for the screenshot tool.
#pragma once

#include "app/mainwindow/BramelAppScreens.h"

namespace orvane::platform::ui {
class ScreenRegistry;
}

namespace vesk::bramel {

// Fills the program screen's browser slot: a browser over the edited keyboard layer's program layer,
// its instrument tracks and organ, playing its phrases on the app's sequencer.
void RegisterProgramBrowser(BramelAppScreens& screens);

// The browser on "All", on "User" and on a package, over a layer of the built content.
void RegisterProgramBrowserScreens(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::bramel
