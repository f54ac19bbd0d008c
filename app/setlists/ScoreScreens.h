// Where the notes and score panes enter the app and the screenshot tool. Until the set-list screen
// places them, the Set List page of a tablet shows its earlier content along the top and the notes and
// score panes in its left column below it; phones have neither pane.
#pragma once

#include "platform/ui/ScreenCapture.h"

namespace vesk::bramel {

struct BramelAppScreens;

// Wraps the Set List page registered so far (call after the screens that register it).
void RegisterScoreScreens(BramelAppScreens& screens);

// The notes pane empty and filled, the score pane with a PDF and a picture, and both full screen, over
// sample files made at run time.
void registerScoreScreenshots(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::bramel
