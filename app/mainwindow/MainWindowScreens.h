// The main window in the screenshot harness: the window on each of its three pages, and with the notice
// of a run whose JACK server does not answer.
#pragma once

namespace orvane::platform::ui {
class ScreenRegistry;
}

namespace vesk::bramel {

void registerMainWindowScreens(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::bramel
