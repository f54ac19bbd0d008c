// The screenshot harness: screens register a builder under a name; the harness builds a screen in the
// phone or the pad idiom inside a window of that device's size and safe area, draws it offscreen and
// describes its views as a JSON tree (class, frame in window points, hidden, alpha, text). Screen tests
// check the tree's structure; the screenshot tool writes a PNG and a JSON file per screen and idiom.
#pragma once

#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QImage>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {

struct ScreenEnvironment {
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Pad;
    Size size;           // the window, in points
    EdgeInsets safeArea; // of the window
    double scale = 2.0;  // device pixels per point of the picture

    static ScreenEnvironment forIdiom(UserInterfaceIdiom idiom);
};

struct ScreenEntry {
    std::string name; // file-name safe: letters, digits, '-' and '_'
    std::function<std::shared_ptr<ViewController>(const ScreenEnvironment&)> build;
};

class ScreenRegistry {
public:
    static ScreenRegistry& shared();
    // False (and nothing added) when the name is empty, not file-name safe or taken.
    bool add(ScreenEntry entry);
    const std::vector<ScreenEntry>& screens() const { return m_screens; }
    const ScreenEntry* find(const std::string& name) const;

private:
    std::vector<ScreenEntry> m_screens;
};

// A folder of the screens' own for this process under the temporary folder, made at the first call and
// removed with what it holds when the process ends: screens keep the settings and files they draw from
// there, never in the user's.
const std::filesystem::path& screenScratchFolder();

// A screen built in a window of its environment (the device's idiom is switched to it first).
struct BuiltScreen {
    ScreenEnvironment environment;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> controller;
};
BuiltScreen buildScreen(const ScreenEntry& entry, UserInterfaceIdiom idiom);
// A window of the environment showing `root` (layouts run).
std::shared_ptr<Window> makeScreenWindow(const ScreenEnvironment& environment,
                                         std::shared_ptr<ViewController> root);
// Drops the running animations below a view, so that a picture shows where they end.
void finishAnimationsBelow(View& view);

// The window drawn at its environment's scale, on black (what the display shows behind the window).
QImage renderScreen(const BuiltScreen& screen);
// The view tree below `root` as JSON (pretty-printed): per view "class", "frame" [x, y, width, height]
// in root coordinates, "hidden", "alpha", "text" when the view shows text, and "subviews".
std::string viewTreeJson(const View& root);
// The class name of a view without its namespaces.
std::string viewClassName(const View& view);

// Writes `<folder>/<name>-<idiom>.png` and `.json` of the screen with its animations at their ends;
// false with a message on failure.
bool writeScreenCapture(const ScreenEntry& entry, UserInterfaceIdiom idiom, const std::string& folder,
                        std::string& error);

} // namespace orvane::platform::ui
