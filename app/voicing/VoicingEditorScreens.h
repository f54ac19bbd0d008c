// The voicing editor screen for the screenshot tool: the screen in a navigation controller over one
// keyboard layer's instruments (sample-based and synthesizer) in each mode, with its action menu open,
// and with its save and load popovers.
#pragma once

#include "platform/ui/ScreenCapture.h"

namespace vesk::voicing {

void RegisterVoicingEditorScreenScreens(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::voicing
