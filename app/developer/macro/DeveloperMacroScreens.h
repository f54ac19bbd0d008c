// The developer macro screens in the screenshot harness, each on a real instance of the plug-in
// factory: the macro page, the overview list, a macro's assignments (every curve type shown), the
// quantized value editor and the keyboard.
#pragma once

#include "platform/ui/ScreenCapture.h"

namespace vesk::morv {

void RegisterDeveloperMacroScreens(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::morv
