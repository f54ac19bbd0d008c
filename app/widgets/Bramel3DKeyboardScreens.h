// The perspective keyboard's screens for the screenshot tool: every keyboard type at rest and with a
// chord held, with its pictures drawn at scale 1 and at scale 2.
#pragma once

#include "platform/ui/ScreenCapture.h"

void registerBramel3DKeyboardScreens(orvane::platform::ui::ScreenRegistry& registry);
