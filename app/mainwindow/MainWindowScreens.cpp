#include "app/mainwindow/MainWindowScreens.h"

#include "app/mainwindow/BramelMainViewController.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ScreenCapture.h"

#include <filesystem>
#include <unistd.h>

namespace vesk::bramel {

namespace {

// Settings of the harness's own, so drawing the window stores nothing in the user's. The first launch
// is over, so the pages show without the first launch's tips (their own pictures show those).
orvane::platform::foundation::UserDefaults& screenDefaults() {
    static auto* defaults = [] {
        auto* d = new orvane::platform::foundation::UserDefaults(
            "orvane-screenshots", std::filesystem::temp_directory_path() /
                                      ("orvane-screenshots-" + std::to_string(::getpid()) + ".plist"));
        d->setBool(BramelMainViewController::kFirstLaunchKey, true);
        return d;
    }();
    return *defaults;
}

} // namespace

void registerMainWindowScreens(orvane::platform::ui::ScreenRegistry& registry) {
    const char* names[] = {"main-window-set-list", "main-window-orvane", "main-window-store"};
    for (int page = 0; page < 3; ++page) {
        registry.add({names[page], [page](const orvane::platform::ui::ScreenEnvironment&) {
                          // Page 1 shows the program screen, as in the program.
                          if (!AppScreens().programScreen) RegisterProgramScreen(AppScreens());
                          auto main = std::make_shared<BramelMainViewController>(BramelAppContext{}, nullptr,
                                                                                 screenDefaults());
                          main->view();
                          main->showPage(page);
                          return std::static_pointer_cast<orvane::platform::ui::ViewController>(main);
                      }});
    }
}

} // namespace vesk::bramel
