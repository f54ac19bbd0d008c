// The developer host: the developer plug-in screen installed as every instance's edit screen, the mock
// studio in a navigation stack, and the window that shows it beside the app's own (`orvane
// --developer-host`). Main thread only.
#pragma once

#include "app/developer/DeveloperHostContext.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace orvane::platform::ui {
class ScreenRegistry;
class Window;
class WindowHost;
} // namespace orvane::platform::ui

namespace vesk::morv {

class PXMockStudioViewController;

// Makes the edit interface of every instance hand out a developer plug-in screen over `context`.
void installDeveloperEditScreens(const DeveloperHostContext& context);

// The mock studio inside a navigation controller.
std::shared_ptr<orvane::platform::ui::NavigationController>
makeDeveloperStudio(const DeveloperHostContext& context);

// A second window ("Orvane Developer Host", 1024 x 768 points) showing the mock studio.
class DeveloperHostWindow {
public:
    static constexpr const char* kTitle = "Orvane Developer Host";
    explicit DeveloperHostWindow(const DeveloperHostContext& context);
    ~DeveloperHostWindow();
    DeveloperHostWindow(const DeveloperHostWindow&) = delete;
    DeveloperHostWindow& operator=(const DeveloperHostWindow&) = delete;

    orvane::platform::ui::Window& window() { return *window_; }
    void show();
    // Called with the title of each screen the studio's stack comes to show.
    void setScreenShown(std::function<void(const std::string& title)> shown);

private:
    class Shown;
    std::shared_ptr<orvane::platform::ui::Window> window_;
    std::shared_ptr<orvane::platform::ui::NavigationController> nav_;
    std::shared_ptr<Shown> shown_;
    std::unique_ptr<orvane::platform::ui::WindowHost> host_;
};

// The developer host's screens in the screenshot harness.
void RegisterDeveloperScreens(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::morv
