// The settings screens as the app reaches them: the header's settings popover (the global settings in
// a navigation controller) and the program screen's velocity pane; and their pictures for the
// screenshot tool.
#pragma once

#include "app/mainwindow/BramelAppScreens.h"

namespace orvane::platform::ui {
class ScreenRegistry;
}

namespace vesk::bramel {

class BramelSettingDataManager;

// Fills the settings popover's and the velocity pane's slots.
void RegisterSettingsScreens(BramelAppScreens& screens);

// The popover the header's settings button opens: the global settings page inside a navigation
// controller sized to it.
std::shared_ptr<orvane::platform::ui::ViewController> MakeSettingsPopover(const BramelAppContext& context);
// The velocity pane bound to the context's engine and keyboard layers.
std::shared_ptr<orvane::platform::ui::ViewController> MakeVelocityPane(const BramelAppContext& context);

void RegisterSettingsScreenshots(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::bramel
