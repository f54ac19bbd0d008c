// The sharing service's screens in the screenshot harness: the login sheet shown while sign-in runs in
// the browser.
#pragma once

namespace orvane::platform::ui {
class ScreenRegistry;
}

namespace vesk::bramel {

void registerSharingServiceScreenshots(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::bramel
