// The app's control kit shown outside its screens: a panel of every control with sample values for the
// control gallery, and the alert cards and the item picker as screens of the screenshot tool.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace orvane::app::widgets {

inline constexpr platform::ui::Size kControlKitPanelSize{400, 590};

// Adds the panel at `origin` of `root`; `onEvent` hears "name event value" lines.
void addControlKitPanel(platform::ui::View& root, platform::ui::Point origin,
                        const std::function<void(const std::string&)>& onEvent);

// "alert-card", "settings-alert-card" and "item-picker".
void registerControlKitScreens(platform::ui::ScreenRegistry& registry);

} // namespace orvane::app::widgets
