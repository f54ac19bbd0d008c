// The screens the screenshot tool knows. Each screen adds one line to registerScreens().
#pragma once

#include "platform/ui/ScreenCapture.h"

namespace orvane::tools::screenshots {

void registerScreens(platform::ui::ScreenRegistry& registry);

// A sample of the screen kit's pieces on one screen (navigation bar, labels, buttons, controls).
std::shared_ptr<platform::ui::ViewController>
makeKitSampleScreen(const platform::ui::ScreenEnvironment& environment);

} // namespace orvane::tools::screenshots
