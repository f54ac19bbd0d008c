// The package page in the running program (the main window's store page) and in the screenshot tool.
#pragma once

namespace orvane::platform::ui {
class ScreenRegistry;
}
namespace vesk::bramel {
struct BramelAppScreens;
}

namespace vesk::morv {

// The main window's store page becomes the package page.
void RegisterStorePage(vesk::bramel::BramelAppScreens& screens);
// "store-page" (a discontinued, an essential and a Download card first) and "store-page-progress" (the
// same with two downloads at 0.8 and 0.3 under the overlay).
void RegisterStorePageScreens(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::morv
