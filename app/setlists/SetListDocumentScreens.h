// Where the set-list file menu and title pane enter the app and the screenshot tool: the main window's
// file button opens the menu through the factory registered here, and the Set List page shows the
// title pane; the screenshot tool draws the menu, its dialogs and picker, the title pane with its rename
// popover, the name dialog and the loader over sample files.
#pragma once

#include "platform/ui/ScreenCapture.h"

#include <functional>
#include <memory>

namespace vesk::bramel {

struct BramelAppScreens;
class BramelSetListDataManager;

// Fills `fileMenu` (and the Set List page with the title pane while no other page is registered).
void RegisterDocumentScreens(BramelAppScreens& screens);

// The file menu as the root of a navigation controller presented as a popover whose arrow points up;
// every page's close handler dismisses that popover.
std::shared_ptr<orvane::platform::ui::NavigationController>
makeSetListFileMenu(BramelSetListDataManager& manager);

void registerDocumentScreenshots(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::bramel
