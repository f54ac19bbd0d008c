// The 3D organ, acoustic piano and clav panels for the screenshot tool, at sample values: the organ
// with a value bubble and with its variation popover, the piano with a bubble, the clav in both skins.
#pragma once

#include "platform/ui/ScreenCapture.h"

namespace vesk::bramel {

void RegisterInstrumentPanelScreens(orvane::platform::ui::ScreenRegistry& registry);
// The sample panels, the flat clav and the flat synthesizer.
void RegisterSampleAndFlatPanelScreens(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::bramel
