#pragma once
// What the main window hands to the screens it shows, and the screens and popovers that other parts of
// the app provide. Each screen's own code fills its slot at start-up (a `Register...` function of its
// own, called from the program's start); an empty slot leaves its page empty and its button without
// action.

#include <array>
#include <functional>
#include <memory>

namespace orvane::platform::ui {
class View;
class ViewController;
} // namespace orvane::platform::ui
namespace vesk::bramel {
class Engine;
class BramelSetListDataManager;
class BramelSettingDataManager;
} // namespace vesk::bramel
namespace vesk::uilayer {
class BramelProgramLayer;
class BramelAssignableControlLayer;
} // namespace vesk::uilayer
namespace vesk::morv {
class AudioRecorder;
}
namespace vesk::zx9app::scale {
class ScaleHost;
}

namespace vesk::bramel {

// The app's parts a screen may use. The main window owns them and outlives every screen it shows;
// a pointer is null only where a harness runs a screen without that part.
struct BramelAppContext {
    Engine* engine = nullptr;
    // [0] the first keyboard layer, [1] the second; null until the engine has announced its tracks.
    std::array<uilayer::BramelProgramLayer*, 2> programLayers{};
    uilayer::BramelAssignableControlLayer* assignableLayer = nullptr;
    BramelSetListDataManager* setLists = nullptr;
    BramelSettingDataManager* settings = nullptr;
    zx9app::scale::ScaleHost* scaleHost = nullptr;
    // Whether another application takes our audio output; empty: never.
    std::function<bool()> interAppConnected;
    // The recorder of the engine's audio output; empty or null: none.
    std::function<vesk::morv::AudioRecorder*()> recorder;
    // The main window's answer to the information screen's tips row; empty: none.
    std::function<void()> tipsCellSelected;
};

using ScreenFactory =
    std::function<std::shared_ptr<orvane::platform::ui::ViewController>(const BramelAppContext&)>;
using ViewFactory = std::function<std::shared_ptr<orvane::platform::ui::View>(const BramelAppContext&)>;

struct BramelAppScreens {
    // The main window's pages.
    ScreenFactory setListPage;   // page 0
    ScreenFactory programScreen; // page 1, "Orvane"
    ScreenFactory storePage;     // page 2
    // Popovers of the header bar.
    ScreenFactory infoScreen;
    ScreenFactory fileMenu;
    ScreenFactory settingsPopover;
    // Popovers and bars of the program screen.
    ScreenFactory programBrowser;
    ScreenFactory velocityPopover;
    ScreenFactory midiFilePlayer;
    ScreenFactory recordingPanel;
    ViewFactory transportBar;
};

// What the main window sends to the page in the `setListPage` slot, when that page has these.
class BramelSetListPage {
public:
    virtual ~BramelSetListPage() = default;
    // The header's velocity button: opens the velocity view, or closes it when it shows.
    virtual void presentVelocityView() = 0;
    virtual void hideVelocityView() = 0;
    // The first launch's tips of the page.
    virtual void presentSetlistTips() = 0;
};

// One set per process, filled before the main window is made.
inline BramelAppScreens& AppScreens() {
    static BramelAppScreens screens;
    return screens;
}

} // namespace vesk::bramel
