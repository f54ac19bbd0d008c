// The program's window "Orvane": the root view controller laid out at the idiom's size (pad 1024 x 768
// points, phone 736 x 414) and scaled uniformly into the window on screen. It reports the window going
// out of sight (minimized or covered: the app goes to the background), coming back, and being closed.
// Main thread only.
#pragma once

#include "platform/ui/Device.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace orvane::platform::ui {
class ViewController;
class Window;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class OrvaneWindowHost;

class OrvaneWindow {
public:
    struct Events {
        std::function<void()> didEnterBackground;
        std::function<void()> willEnterForeground;
        std::function<void()> closed;
        // Ctrl+E in the window: the voicing editor is asked for (opened again after it was closed).
        std::function<void()> voicingEditorKey;
    };

    static constexpr const char* kTitle = "Orvane";

    // Starts the window system's connection; false (and the reason) when there is no display, in which
    // case the program runs headless.
    static bool openDisplay(std::string& reason);

    // `title`: the window system's title of the window.
    OrvaneWindow(orvane::platform::ui::UserInterfaceIdiom idiom, Events events,
                 const std::string& title = kTitle);
    ~OrvaneWindow();

    orvane::platform::ui::Window& window() { return *window_; }
    void setRootViewController(std::shared_ptr<orvane::platform::ui::ViewController> root);
    void show();
    bool inBackground() const;
    // Serves the window system's events that are due (the main run loop's work with them).
    void processEvents();
    // The same after waiting, up to `longestWait`, for the first when none is due: work queued on the
    // main run loop (from any thread) or data to read on `wakeFd` (-1: none) ends the wait as well.
    void waitForEvents(std::chrono::milliseconds longestWait, int wakeFd = -1);

private:
    std::shared_ptr<orvane::platform::ui::Window> window_;
    std::unique_ptr<OrvaneWindowHost> host_;
    struct Waiting;
    std::unique_ptr<Waiting> waiting_;
};

} // namespace vesk::bramel
