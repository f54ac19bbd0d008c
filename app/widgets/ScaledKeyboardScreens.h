// The keyboard strip and the scale chooser as screens of the screenshot harness: the strip of every
// instrument type with either face, on a flat panel's canvas, and the chooser open over it.
#pragma once

#include "platform/ui/ScreenCapture.h"

namespace orvane::app::widgets {

void registerScaledKeyboardScreens(platform::ui::ScreenRegistry& registry);

} // namespace orvane::app::widgets
