// Where the set-list screen enters the app and the screenshot tool: the main window's Set List page
// is made here, and the tool draws the page with a set list of six songs, in edit mode, with each
// overlay open and with the tips.
#pragma once

#include "platform/ui/ScreenCapture.h"

namespace vesk::bramel {

struct BramelAppScreens;

// Fills `setListPage` (in place of what was registered there before).
void RegisterSetListScreen(BramelAppScreens& screens);

void RegisterSetListScreenScreens(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::bramel
