// The program screen and its popovers for the screenshot tool: the screen with each instrument's panel
// in both forms over the real engine, on the instrument's first factory program, the layer editor over
// the real program layers, the octave popover and both effect type lists.
#pragma once

#include "platform/ui/ScreenCapture.h"

namespace vesk::bramel {

void RegisterProgramScreenScreens(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::bramel
