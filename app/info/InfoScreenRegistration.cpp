/*
 * Builds the information screen, the help viewer and the diagnostics overlay and plugs them into
 * the places that show them. RegisterInfoScreen() fills a slot with a factory,
 * AttachDiagnosticsOverlay() puts the overlay over a given window, and registerInfoScreenshots()
 * adds factories that build a screen when it is asked for. The small controllers in between own
 * the objects a screen refers to, or arrange views for a picture.
 */
#include "app/info/InfoScreenRegistration.h"

#include "app/info/BramelDebugInfoViewController.h"
#include "app/info/BramelHelpWebViewController.h"
#include "app/info/BramelInfoViewController.h"
#include "app/info/InfoColors.h"
#include "app/mainwindow/BramelAppScreens.h"
#include "app/mainwindow/BramelMainViewController.h"
#include "app/mainwindow/BramelProgramViewController.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/Window.h"

#include <filesystem>
#include <unistd.h>

namespace vesk::bramel {

using namespace orvane::platform::ui;

namespace {

// Hands the tips row to the main window.
class TipsForwarder final : public BramelInfoViewControllerDelegate {
public:
    explicit TipsForwarder(std::function<void()> forward) : m_forward(std::move(forward)) {}
    // An empty function is allowed; choosing the tips row then does nothing.
    void tipsCellSelected(BramelInfoViewController&) override {
        if (m_forward)
            m_forward();
    }

private:
    std::function<void()> m_forward;
};

// The navigation controller that carries the screen keeps the tips forwarder alive.
class InfoNavigationController final : public NavigationController {
public:
    // The screen holds its delegate weakly, so m_tips is what keeps the forwarder alive: without
    // it the tips row would soon have nobody to tell. The preferred size is copied from the screen
    // because PopoverBackdrop reads it from the controller it is given, which is this one.
    InfoNavigationController(std::shared_ptr<BramelInfoViewController> screen,
                             std::shared_ptr<TipsForwarder> tips)
        : NavigationController(screen), m_tips(std::move(tips)) {
        screen->setDelegate(m_tips);
        setPreferredContentSize(screen->preferredContentSize());
    }

private:
    std::shared_ptr<TipsForwarder> m_tips;
};

std::shared_ptr<ViewController> makeInfoScreen(const BramelAppContext& context) {
    auto screen = std::make_shared<BramelInfoViewController>();
    return std::make_shared<InfoNavigationController>(
        screen, std::make_shared<TipsForwarder>(context.tipsCellSelected));
}

// A popover-sized screen centred on a dark backdrop, as the screenshots show popovers.
class PopoverBackdrop final : public ViewController {
public:
    explicit PopoverBackdrop(std::shared_ptr<ViewController> content) : m_content(std::move(content)) {}
    void loadView() override {
        auto root = std::make_shared<View>();
        root->setBackgroundColor(Color::rgb255(12, 14, 20));
        addChild(m_content);
        root->addSubview(m_content->view());
        // The size is cut to the safe area and then centred in it. With a safe area of 1000 by 700
        // and a preferred size of 400 by 800, the content becomes 400 by 700 and starts 300 from
        // the area's left edge.
        root->setLayoutHooks({}, [this] {
            const Rect safe = view()->safeAreaRect();
            const Size size = m_content->preferredContentSize();
            const double w = std::min(size.width, safe.width()), h = std::min(size.height, safe.height());
            m_content->view()->setFrame({safe.midX() - w / 2, safe.midY() - h / 2, w, h});
        });
        setView(root);
    }

private:
    std::shared_ptr<ViewController> m_content;
};

// The main window on its page "Orvane" with the overlay over it.
std::shared_ptr<ViewController> mainWindowWithOverlay() {
    // The settings go to a file in the scratch folder. The object is made at the first call and
    // not deleted, so the reference handed to the main window stays valid however long that window
    // lives.
    static auto* defaults = new orvane::platform::foundation::UserDefaults(
        "orvane-screenshots-info", orvane::platform::ui::screenScratchFolder() / "screenshots-info.plist");
    // The slot is filled when it is still empty, so a program screen registered earlier is kept.
    if (!AppScreens().programScreen)
        RegisterProgramScreen(AppScreens());
    auto main = std::make_shared<BramelMainViewController>(BramelAppContext{}, nullptr, *defaults);
    main->view();
    main->showPage(1);
    auto overlay = std::make_shared<BramelDebugInfoViewController>();
    main->addChild(overlay);
    main->view()->addSubview(overlay->view());
    overlay->view()->setNeedsLayout();
    // The three readings are asked for directly, so the picture does not have to wait for a later
    // update.
    overlay->updateCpuLoadDisplay();
    overlay->updateMemoryUsageDisplay();
    overlay->updateViewsCountDisplay();
    return main;
}

// The main window with the information popover open from its header and the manual opened from it,
// as the player sees the viewer in the program.
class ManualOverMainWindow final : public ViewController {
public:
    void loadView() override {
        static auto* defaults = new orvane::platform::foundation::UserDefaults(
            "orvane-screenshots-manual",
            orvane::platform::ui::screenScratchFolder() / "screenshots-manual.plist");
        if (!AppScreens().programScreen)
            RegisterProgramScreen(AppScreens());
        if (!AppScreens().infoScreen)
            RegisterInfoScreen(AppScreens());
        auto root = std::make_shared<View>();
        m_main = std::make_shared<BramelMainViewController>(BramelAppContext{}, nullptr, *defaults);
        addChild(m_main);
        root->addSubview(m_main->view());
        // The manual can be opened once the root is in a window and the header exists, so this is
        // tried on each layout pass until then. m_opened is set before open_() runs, because
        // presenting a screen may cause another layout, which must not open it again.
        root->setLayoutHooks({}, [this] {
            m_main->view()->setFrame(view()->bounds());
            if (m_opened || window() == nullptr || !m_main->header())
                return;
            m_opened = true;
            View::performWithoutAnimation([this] { open_(); });
        });
        setView(root);
    }

private:
    // Goes the way a user would: header button, information popover, manual row, viewer. A
    // dynamic_cast that finds another type or a null pointer gives null, and the steps that depend
    // on it are skipped.
    void open_() {
        m_main->headerInfoButtonPushed(*m_main->header()->infoButton());
        auto* navigation = dynamic_cast<NavigationController*>(m_main->presentedViewController());
        auto* screen =
            navigation ? dynamic_cast<BramelInfoViewController*>(navigation->topViewController()) : nullptr;
        if (screen == nullptr)
            return;
        const auto& content = screen->content();
        // Where the manual row stands depends on the content that was read, so it is searched for
        // by its type. The first match is opened and ends the search.
        for (std::size_t s = 0; s < content.Contents.size(); ++s)
            for (std::size_t r = 0; r < content.Contents[s].size(); ++r)
                if (content.Contents[s][r].Type == "manual") {
                    screen->didSelectRow(screen->tableView(), {long(s), long(r)});
                    // The manual is a file of our own: the picture shows its text.
                    auto* viewerStack =
                        dynamic_cast<NavigationController*>(screen->presentedViewController());
                    if (auto* viewer = viewerStack ? dynamic_cast<BramelHelpWebViewController*>(
                                                         viewerStack->topViewController())
                                                   : nullptr)
                        viewer->finishLoad(std::chrono::seconds(10));
                    return;
                }
    }

    std::shared_ptr<BramelMainViewController> m_main;
    bool m_opened = false;
};

} // namespace

// Replaces whatever the slot held; ManualOverMainWindow therefore looks whether it is empty before
// calling this.
void RegisterInfoScreen(BramelAppScreens& screens) {
    screens.infoScreen = makeInfoScreen;
}

std::shared_ptr<BramelDebugInfoViewController> AttachDiagnosticsOverlay(ViewController& root, Window& window,
                                                                        std::function<float()> audioLoad) {
    // The audio load is the one source set here; the others keep the defaults that Sources gives
    // them.
    BramelDebugInfoViewController::Sources sources;
    sources.audioLoad = std::move(audioLoad);
    return BramelDebugInfoViewController::attach(root, window, std::move(sources));
}

// The stored functions capture nothing and build their controllers anew at each call, so they may
// run long after this returns.
void registerInfoScreenshots(ScreenRegistry& registry) {
    registry.add({"info-screen", [](const ScreenEnvironment&) {
                      return std::make_shared<PopoverBackdrop>(makeInfoScreen(BramelAppContext{}));
                  }});
    registry.add({"help-viewer-three-pages", [](const ScreenEnvironment&) {
                      // The pages are added before the view is asked for. The first is a name
                      // without a scheme, which HelpLinkPolicy looks up in the resource folder.
                      auto viewer = std::make_shared<BramelHelpWebViewController>(nullptr, nullptr);
                      viewer->addUrl("README.md", "Orvane");
                      viewer->addUrl("https://orvane.org/", "orvane.org");
                      viewer->addUrl("https://orvane.org/privacy.html", "Privacy");
                      // The first page is a file of our own: the picture shows its text.
                      viewer->view();
                      viewer->finishLoad(std::chrono::seconds(10));
                      return std::static_pointer_cast<ViewController>(
                          std::make_shared<NavigationController>(viewer));
                  }});
    registry.add({"help-viewer-over-main-window",
                  [](const ScreenEnvironment&) { return std::make_shared<ManualOverMainWindow>(); }});
    registry.add({"diagnostics-overlay", [](const ScreenEnvironment&) { return mainWindowWithOverlay(); }});
}

} // namespace vesk::bramel
