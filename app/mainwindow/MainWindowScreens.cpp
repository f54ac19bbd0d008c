#include "app/mainwindow/MainWindowScreens.h"

#include "app/mainwindow/BramelMainViewController.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "app/mainwindow/ScreenEngine.h"
#include "platform/ui/ScreenCapture.h"

#include <memory>

namespace vesk::bramel {

void registerMainWindowScreens(orvane::platform::ui::ScreenRegistry& registry) {
    const char* names[] = {"main-window-set-list", "main-window-orvane", "main-window-store"};
    for (int page = 0; page < 3; ++page) {
        registry.add({names[page], [page](const orvane::platform::ui::ScreenEnvironment&) {
                          // Page 1 shows the program screen, as in the program.
                          if (!AppScreens().programScreen)
                              RegisterProgramScreen(AppScreens());
                          // Over the real engine, each layer on the first factory program of the
                          // instrument it starts on: the program section, the master effects and the
                          // panels show the loaded programs, as in the program.
                          auto& engine = ScreenEngine::shared();
                          engine.showStartPrograms();
                          auto main = std::make_shared<BramelMainViewController>(
                              engine.context(), engine.binding(), ScreenEngine::defaults());
                          main->view();
                          main->showPage(page);
                          return std::static_pointer_cast<orvane::platform::ui::ViewController>(main);
                      }});
    }
}

} // namespace vesk::bramel
