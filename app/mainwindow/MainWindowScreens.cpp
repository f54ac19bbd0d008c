#include "app/mainwindow/MainWindowScreens.h"

#include "app/mainwindow/BramelMainViewController.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "app/mainwindow/ScreenEngine.h"
#include "platform/dispatch/BoundedServerCalls.h"
#include "platform/ui/ScreenCapture.h"

#include <memory>

namespace vesk::bramel {

namespace {

// The window on `page` as the program shows it, with `notice` along its bottom edge (empty: none).
std::shared_ptr<orvane::platform::ui::ViewController> mainWindowOn(int page, const std::string& notice) {
    // Page 1 shows the program screen, as in the program.
    if (!AppScreens().programScreen)
        RegisterProgramScreen(AppScreens());
    // Over the real engine, each layer on the first factory program of the instrument it starts on: the
    // program section, the master effects and the panels show the loaded programs, as in the program.
    auto& engine = ScreenEngine::shared();
    engine.showStartPrograms();
    auto main = std::make_shared<BramelMainViewController>(engine.context(), engine.binding(),
                                                           ScreenEngine::defaults());
    main->view();
    main->showPage(page);
    main->setNotice(notice);
    return main;
}

} // namespace

void registerMainWindowScreens(orvane::platform::ui::ScreenRegistry& registry) {
    const char* names[] = {"main-window-set-list", "main-window-orvane", "main-window-store"};
    for (int page = 0; page < 3; ++page) {
        registry.add({names[page], [page](const orvane::platform::ui::ScreenEnvironment&) {
                          return mainWindowOn(page, {});
                      }});
    }
    // A run whose JACK server does not answer plays on the offline device and says so.
    registry.add({"main-window-jack-not-answering", [](const orvane::platform::ui::ScreenEnvironment&) {
                      return mainWindowOn(1,
                                          BramelMainViewController::offlineOutputNotice(
                                              orvane::platform::dispatch::BoundedServerCalls::kJackNoAnswer));
                  }});
}

} // namespace vesk::bramel
