/*
 * Makes the settings popover and the velocity pane from the app context and registers both as
 * factories for the program's screens. The second half registers pictures of the same screens,
 * drawn by small host controllers over settings of their own. A host that presents something does
 * it from a layout hook, since presenting needs a window; a flag keeps later layouts from doing it
 * again. The pages hold references to the settings manager and raw pointers to program layers, so
 * those must outlive them.
 */
#include "app/settings/SettingsScreens.h"

#include "app/mainwindow/BramelHeaderViewController.h"
#include "app/mainwindow/BramelMainViewController.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/SetListAppBinding.h"
#include "app/settings/BramelAdvancedSettingsViewController.h"
#include "app/settings/BramelCCSettingsViewController.h"
#include "app/settings/BramelGlobalSettingsViewController.h"
#include "app/settings/BramelVelocityViewController.h"
#include "app/shell/BramelSettingDataManager.h"
#include "controls/BramelPalette.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ScreenCapture.h"

#include <filesystem>
#include <unistd.h>

namespace vesk::bramel {

namespace ui = orvane::platform::ui;
using orvane::platform::foundation::UserDefaults;

namespace {

// The context's manager wins; the shared one stands in only when the context has none.
BramelSettingDataManager& settingsOf(const BramelAppContext& context) {
    return context.settings != nullptr ? *context.settings : BramelSettingDataManager::sharedManager();
}

// The program layer of a keyboard layer: the main window's, or the one the set lists play.
vesk::uilayer::BramelProgramLayer* programLayerOf(const BramelAppContext& context, std::size_t layer) {
    // `layer` indexes the array directly, so it must be 0 or 1. A layer in the context wins, and
    // the set lists are asked only when that entry is null.
    if (auto* l = context.programLayers[layer])
        return l;
    if (context.setLists == nullptr)
        return nullptr;
    auto* played =
        layer == 0 ? context.setLists->firstProgramLayer() : context.setLists->secondProgramLayer();
    // The cast gives null both when nothing is set for this layer and when the set lists play
    // something other than the adapter. The caller then leaves that layer of the pane unset.
    auto* adapter = dynamic_cast<ProgramLayerSetListAdapter*>(played);
    return adapter != nullptr ? &adapter->layer() : nullptr;
}

std::shared_ptr<ui::NavigationController>
settingsNavigation(BramelSettingDataManager& settings, BramelSettingDataManager::AssignableLayerSource layer,
                   UserDefaults& defaults) {
    auto page = std::make_shared<BramelGlobalSettingsViewController>(settings, std::move(layer), defaults);
    auto navigation = std::make_shared<ui::NavigationController>(page);
    // The navigation controller, not the page, is what gets presented, so the page's content size
    // is applied to it here, before anyone presents it.
    FitSettingsPopover(*navigation, BramelGlobalSettingsViewController::scrollViewContentSize());
    return navigation;
}

} // namespace

std::shared_ptr<ui::ViewController> MakeSettingsPopover(const BramelAppContext& context) {
    BramelSettingDataManager& settings = settingsOf(context);
    // The control layer comes once the engine has announced its tracks, maybe after the window.
    auto* given = context.assignableLayer;
    // The layer is looked up at each call rather than now, so a page opened early still finds one
    // that arrives later. `given` is captured by value because the context may be gone by then;
    // the settings are captured by reference and must live as long as the page.
    auto layer = [given, &settings]() { return given != nullptr ? given : settings.assignableLayer(); };
    return settingsNavigation(settings, layer, UserDefaults::standard());
}

std::shared_ptr<ui::ViewController> MakeVelocityPane(const BramelAppContext& context) {
    auto pane = std::make_shared<BramelVelocityViewController>(
        settingsOf(context), context.engine,
        orvane::platform::foundation::NotificationCenter::defaultCenter());
    // The pane gets a raw pointer to the layer, which it does not own, and its own copy of the
    // track keys. With no layer found it keeps its null pointer and empty map.
    if (auto* layer = programLayerOf(context, 0)) {
        pane->setFirstProgramLayer(layer);
        pane->setFirstLayerTrackKeys(layer->GetTrackKeys());
    }
    if (auto* layer = programLayerOf(context, 1)) {
        pane->setSecondProgramLayer(layer);
        pane->setSecondLayerTrackKeys(layer->GetTrackKeys());
    }
    return pane;
}

void RegisterSettingsScreens(BramelAppScreens& screens) {
    // Functions are stored, not controllers, so each opening builds a new page from the context
    // given at that time.
    screens.settingsPopover = MakeSettingsPopover;
    screens.velocityPopover = MakeVelocityPane;
}

// ---- Pictures -------------------------------------------------------------------------------------------

namespace {

// Settings of the pictures' own, so drawing them stores nothing in the user's.
UserDefaults& pictureDefaults() {
    // Made on first use and never deleted, so references held by pages stay good until the process
    // ends.
    static auto* defaults =
        new UserDefaults("orvane-settings-screenshots",
                         orvane::platform::ui::screenScratchFolder() / "settings-screenshots.plist");
    return *defaults;
}

BramelSettingDataManager& pictureSettings() {
    // One manager serves all the pictures, so a setting changed by one is seen by those drawn
    // after it in the same run.
    static auto* settings = new BramelSettingDataManager(pictureDefaults());
    return *settings;
}

// The header's corner with the settings popover open below its button; `step` then acts on the page.
class SettingsPicture final : public ui::ViewController {
public:
    using Step = std::function<void(ui::NavigationController&, BramelGlobalSettingsViewController&)>;
    explicit SettingsPicture(Step step) : step_(std::move(step)) {}
    void loadView() override {
        auto v = std::make_shared<ui::View>();
        v->setBackgroundColor(BramelColor::darkerBackgroundColorWithAlpha(1.0));
        button_ = std::make_shared<ui::Button>();
        button_->setTitle("Settings");
        button_->setTitleColor(BramelColor::normalLabelColor());
        v->addSubview(button_);
        setView(v);
        v->setLayoutHooks({}, [this] {
            const ui::Rect safe = view()->safeAreaRect();
            button_->setFrame({safe.minX() + 8, safe.minY() + 2, 72, 32});
            // Layout can run before the view is in a window. The flag then stays false and a later
            // layout tries again.
            if (opened_ || window() == nullptr)
                return;
            // Set before opening, because presenting can cause another layout, which would come
            // back here and open a second popover.
            opened_ = true;
            ui::View::performWithoutAnimation([this] { open_(); });
        });
    }

private:
    void open_() {
        // The layer source is left empty, as the pictures run without an engine.
        auto navigation = settingsNavigation(pictureSettings(), {}, pictureDefaults());
        navigation->setModalPresentationStyle(ui::PresentationStyle::Popover);
        auto& popover = navigation->popoverPresentation();
        popover.permittedArrowDirections = ui::ArrowDirection::Up;
        popover.sourceView = button_;
        popover.sourceRect = button_->bounds();
        // When presenting fails the step is skipped, and as `opened_` is already true there is no
        // second try.
        if (!present(navigation, false))
            return;
        auto* page = dynamic_cast<BramelGlobalSettingsViewController*>(navigation->topViewController());
        if (page != nullptr && step_) {
            // Asking for the view has it loaded first, so the step finds the page's controls in
            // place.
            page->view();
            step_(*navigation, *page);
        }
    }
    Step step_;
    bool opened_ = false;
    std::shared_ptr<ui::Button> button_;
};

// The program screen's area with the velocity pane over it, as the program screen places it, with a
// few notes marked.
class VelocityPicture final : public ui::ViewController {
public:
    void viewDidLoad() override {
        view()->setBackgroundColor(BramelColor::darkerBackgroundColorWithAlpha(1.0));
        // There is no engine and no program layer here; the marks come from the direct note calls
        // below.
        pane_ = std::make_shared<BramelVelocityViewController>(
            pictureSettings(), nullptr, orvane::platform::foundation::NotificationCenter::defaultCenter());
        addChild(pane_);
        view()->addSubview(pane_->view());
        view()->setLayoutHooks({}, [this] {
            const ui::Rect safe = view()->safeAreaRect();
            // On a phone the pane fills the safe area; elsewhere it is a band 512 points high at
            // the top. It is laid out at once so that the curve has its size before notes are
            // marked on it.
            pane_->view()->setFrame(
                ui::Device::isPhone() ? safe : ui::Rect(safe.minX(), safe.minY(), safe.width(), 512));
            pane_->view()->layoutNow();
            if (marked_)
                return;
            // Each note on takes another of the 16 indicator lines, so without this flag every
            // layout would use up three more and five layouts would leave just one free.
            marked_ = true;
            for (const auto& [note, velocity] : {std::pair{60, 100}, {64, 72}, {67, 40}})
                pane_->triggerNoteOn(note, velocity);
        });
    }

private:
    std::shared_ptr<BramelVelocityViewController> pane_;
    bool marked_ = false;
};

// The main window on its instrument page with the header's settings popover or velocity pane open, as
// the program shows them.
class MainWindowPicture final : public ui::ViewController {
public:
    explicit MainWindowPicture(bool velocity) : velocity_(velocity) {
        // Only empty entries are filled, so screens the program has already registered stay as
        // they are.
        if (!AppScreens().programScreen)
            RegisterProgramScreen(AppScreens());
        if (!AppScreens().settingsPopover)
            RegisterSettingsScreens(AppScreens());
        BramelAppContext context;
        context.settings = &pictureSettings();
        main_ = std::make_shared<BramelMainViewController>(context, nullptr, pictureDefaults());
    }
    void loadView() override {
        auto v = std::make_shared<ui::View>();
        setView(v);
        addChild(main_);
        v->addSubview(main_->view());
        main_->showPage(1);
        v->setLayoutHooks({}, [this] {
            // The main view gets its frame first, as the layout calls after it work from that
            // size.
            main_->view()->setFrame(view()->bounds());
            main_->viewWillLayoutSubviews();
            main_->view()->layoutNow();
            if (opened_ || window() == nullptr)
                return;
            opened_ = true;
            // The header is laid out before the popover opens, so the button it points at already
            // has its final frame.
            main_->header()->view()->layoutNow();
            ui::View::performWithoutAnimation([this] {
                // The settings button is the sender in both cases, for the velocity pane too.
                auto& button = *main_->header()->settingsButton();
                if (velocity_)
                    main_->headerVelocityButtonPushed(button);
                else
                    main_->headerSettingsButtonPushed(button);
            });
        });
    }

private:
    bool velocity_;
    bool opened_ = false;
    std::shared_ptr<BramelMainViewController> main_;
};

} // namespace

void RegisterSettingsScreenshots(ui::ScreenRegistry& registry) {
    registry.add({"main-window-settings",
                  [](const ui::ScreenEnvironment&) { return std::make_shared<MainWindowPicture>(false); }});
    registry.add({"main-window-velocity",
                  [](const ui::ScreenEnvironment&) { return std::make_shared<MainWindowPicture>(true); }});
    // A null step becomes an empty function, which is tested before the call, so this picture
    // shows the page just as it opens.
    registry.add({"settings-popover",
                  [](const ui::ScreenEnvironment&) { return std::make_shared<SettingsPicture>(nullptr); }});
    registry.add({"settings-cc-learn", [](const ui::ScreenEnvironment&) {
                      return std::make_shared<SettingsPicture>(
                          [](ui::NavigationController& navigation, BramelGlobalSettingsViewController& page) {
                              // The push is expected to put the learning page on top of the
                              // navigation. If another page is there, the cast gives null and the
                              // picture shows that page untouched.
                              page.ccLearnButtonPushed();
                              // The organ's "Vibration & Chorus - V-C" row learning.
                              if (auto* cc = dynamic_cast<BramelCCSettingsViewController*>(
                                      navigation.topViewController())) {
                                  cc->view();
                                  cc->enterMidiLearnMode({2, 2});
                                  // The rows are reloaded to show the learning state, then laid
                                  // out so that the scroll has row positions to work with. The
                                  // scroll goes to {2, 0} and not to the learning row {2, 2},
                                  // which keeps the rows before it in view.
                                  cc->tableView().reloadData();
                                  cc->view()->layoutNow();
                                  cc->tableView().scrollToRow({2, 0}, ui::ScrollPosition::Top, false);
                              }
                          });
                  }});
    registry.add({"settings-advanced", [](const ui::ScreenEnvironment&) {
                      return std::make_shared<SettingsPicture>(
                          [](ui::NavigationController&, BramelGlobalSettingsViewController& page) {
                              page.advancedSettingsButtonPushed();
                          });
                  }});
    registry.add(
        {"velocity-pane", [](const ui::ScreenEnvironment&) { return std::make_shared<VelocityPicture>(); }});
}

} // namespace vesk::bramel
