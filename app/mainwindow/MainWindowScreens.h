// The main window in the screenshot harness: the window on each of its three pages.
#pragma once

namespace orvane::platform::ui {
class ScreenRegistry;
}

namespace vesk::bramel {

void registerMainWindowScreens(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::bramel
