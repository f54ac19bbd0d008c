// The voicing editor's cells on one screen for the screenshot tool: every cell kind and look on the
// electric piano rebuilt as its initial macro program. The editor has one fixed layout (made for the
// pad), so every idiom shows the same panel, scaled to fit.
#pragma once

#include "platform/ui/ScreenCapture.h"

#include <memory>

namespace vesk::voicing {

std::shared_ptr<orvane::platform::ui::ViewController> makeVoicingCellGallery();
void RegisterVoicingEditorScreens(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::voicing
