/*
 * Builds the set-list file menu and a title page, and registers both for the app's screens and,
 * with further dialogs, for the screenshot tool. The app's factories use the manager of the
 * context they are called with, or the shared one when it has none. Screenshot screens that need a
 * manager or files use one sample home in a temporary directory, with its own defaults and
 * notification center. A screenshot's menu action runs after the menu has been presented, with the
 * folder environment variables pointed at that home for the length of the call.
 */
#include "app/setlists/SetListDocumentScreens.h"

#include "app/content/DocumentScreenStyle.h"
#include "app/content/MakeNameViewController.h"
#include "app/content/PXMockPindleContentLoaderViewController.h"
#include "app/content/PopoverSizing.h"
#include "app/mainwindow/BramelAppScreens.h"
#include "app/setlists/BramelFileMenuViewController.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/BramelSetListTitleViewController.h"
#include "controls/BramelPalette.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <utime.h>

namespace vesk::bramel {

namespace fs = std::filesystem;
using namespace orvane::platform::ui;
using orvane::platform::foundation::NotificationCenter;

std::shared_ptr<NavigationController> makeSetListFileMenu(BramelSetListDataManager& manager) {
    auto menu = std::make_shared<BramelFileMenuViewController>(manager);
    auto nav = std::make_shared<NavigationController>(menu);
    // The size is worked out from the menu's content size and the navigation controller itself, so
    // the controller has to exist before this call.
    nav->setPreferredContentSize(
        vesk::morv::popoverSizeFor(BramelFileMenuViewController::kMenuContentSize, *nav));
    nav->setModalPresentationStyle(PresentationStyle::Popover);
    nav->popoverPresentation().permittedArrowDirections = ArrowDirection::Up;
    nav->popoverPresentation().backgroundColor = vesk::morv::style::systemBackground();
    // The controller holds the menu and the menu holds the handler, so a shared pointer captured
    // here would form a cycle that keeps both alive. With the weak one, a close that arrives after
    // the controller has gone does nothing.
    std::weak_ptr<NavigationController> weak = nav;
    menu->setCloseHandler([weak] {
        if (auto n = weak.lock())
            n->dismiss(true);
    });
    return nav;
}

namespace {

// The Set List page until the set-list screen takes it over: the title pane along the top.
class SetListTitlePage : public ViewController {
public:
    // The pane is made here and not in viewDidLoad, so titlePane() is valid before the view is
    // loaded.
    SetListTitlePage(BramelSetListDataManager& manager, NotificationCenter& center)
        : title_(std::make_shared<BramelSetListTitleViewController>(manager, center)) {}
    void viewDidLoad() override {
        view()->setBackgroundColor(BramelColor::backgroundColor());
        addChild(title_);
        view()->addSubview(title_->view());
        // The frame is recomputed on layout because the safe area can change. A safe area starting
        // at (0, 20) and 1024 wide gives the pane {0, 20, 1024, 64}.
        view()->setLayoutHooks({}, [this] {
            const Rect safe = view()->safeAreaRect();
            title_->view()->setFrame({safe.minX(), safe.minY(), safe.width(), 64});
        });
    }
    // Appearance is passed on to the pane by hand; TitleScreen does the same one level up for its
    // page.
    void viewWillAppear(bool animated) override { title_->viewWillAppear(animated); }
    BramelSetListTitleViewController& titlePane() { return *title_; }

private:
    std::shared_ptr<BramelSetListTitleViewController> title_;
};

// Called when a screen is built, not when the factories are registered, so the context's manager
// at that moment is the one used.
BramelSetListDataManager& managerOf(const BramelAppContext& context) {
    return context.setLists ? *context.setLists : BramelSetListDataManager::sharedManager();
}

} // namespace

void RegisterDocumentScreens(BramelAppScreens& screens) {
    screens.fileMenu = [](const BramelAppContext& context) -> std::shared_ptr<ViewController> {
        return makeSetListFileMenu(managerOf(context));
    };
    // A page registered earlier is kept, whereas `fileMenu` above is replaced unconditionally.
    // Whoever wants another Set List page can therefore register it before or after this call.
    if (!screens.setListPage) {
        screens.setListPage = [](const BramelAppContext& context) -> std::shared_ptr<ViewController> {
            return std::make_shared<SetListTitlePage>(managerOf(context),
                                                      NotificationCenter::defaultCenter());
        };
    }
}

// ---- Screenshots ----

namespace {

// Sample Documents and a manager over them, for the screenshot tool's whole run.
struct SampleHome {
    SampleHome() {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal. It returns null on failure, which leaves `root` empty.
        char pattern[] = "/tmp/orvane-document-screens-XXXXXX";
        if (const char* made = ::mkdtemp(pattern))
            root = made;
        documents = root / "Documents";
        fs::create_directories(documents);
        fs::create_directories(root / "Library");
        long when = 1'767'000'000; // late December 2025
        for (const char* name : {"Live at the Hall.mdsl", "Rehearsal.mdsl", "Sunday Service.mdsl",
                                 "Tour 2026.mdsl", "Grand Piano.prog", "Bright Keys.prog"}) {
            std::ofstream(documents / name) << "sample";
            // The temporary stream above is closed at the end of its statement. Setting the time
            // after that matters, since a later write would replace it with the current time.
            utimbuf times{when, when};
            ::utime((documents / name).c_str(), &times);
            // Steps of three days (259,200 s) give each file its own date, so a list sorted by
            // date has one fixed order: "Bright Keys.prog" is always three days newer than "Grand
            // Piano.prog".
            when += 86400 * 3;
        }
        // The manager is built, and its first set list created, while the folder variables point
        // at the sample home, so that folders looked up during these calls are the sample ones.
        // The defaults come first because the manager's constructor is handed them.
        withFolders([&] {
            defaults.emplace("document-screens", root / "defaults.plist");
            manager = std::make_unique<BramelSetListDataManager>(*defaults, center);
            manager->createNewSetListWithTitle("Live at the Hall");
        });
    }
    ~SampleHome() {
        // The manager goes before the directory does, so its destructor does not run over folders
        // that have already been deleted.
        manager.reset();
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        // Removal is skipped when `root` is empty.
        std::error_code ec;
        if (!root.empty())
            fs::remove_all(root, ec);
    }
    // Runs `f` with the app's folders moved into the sample home.
    template <typename F> void withFolders(F&& f) {
        // The value is copied because the pointer from getenv may no longer hold it once setenv
        // has run. nullopt marks a variable that was not set, as distinct from one set to an empty
        // string.
        const auto keep = [](const char* name) -> std::optional<std::string> {
            const char* v = std::getenv(name);
            return v ? std::optional<std::string>(v) : std::nullopt;
        };
        const auto docs = keep(orvane::platform::foundation::kEnvDocumentsDir);
        const auto lib = keep(orvane::platform::foundation::kEnvLibraryDir);
        ::setenv(orvane::platform::foundation::kEnvDocumentsDir, documents.c_str(), 1);
        ::setenv(orvane::platform::foundation::kEnvLibraryDir, (root / "Library").c_str(), 1);
        f();
        // A variable that was unset before is unset again, since leaving it as an empty string
        // would look like a setting to later readers.
        const auto restore = [](const char* name, const std::optional<std::string>& v) {
            if (v)
                ::setenv(name, v->c_str(), 1);
            else
                ::unsetenv(name);
        };
        restore(orvane::platform::foundation::kEnvDocumentsDir, docs);
        restore(orvane::platform::foundation::kEnvLibraryDir, lib);
    }
    // Built on first use and shared by the screens that ask for it, so they see one manager and
    // one set of files. Being a static local, it is destroyed at normal program exit, which
    // removes the directory.
    static SampleHome& shared() {
        static SampleHome home;
        return home;
    }

    fs::path root;
    fs::path documents;
    // Deliveries run at once on the caller's thread instead of being queued. The center and the
    // defaults are declared before the manager, which is constructed with both, so they also
    // outlive it.
    NotificationCenter center{[](std::function<void()> delivery) { delivery(); }};
    std::optional<orvane::platform::foundation::UserDefaults> defaults;
    std::unique_ptr<BramelSetListDataManager> manager;
};

// A screen with a header button that shows what `make` builds once the screen is in its window, as
// the main window's file button does; `then` runs on it once it shows.
class PresentingPage : public ViewController {
public:
    using Make = std::function<std::shared_ptr<ViewController>()>;
    using Then = std::function<void(ViewController&)>;
    explicit PresentingPage(Make make, Then then = {}) : make_(std::move(make)), then_(std::move(then)) {}
    void viewDidLoad() override {
        view()->setBackgroundColor(BramelColor::backgroundColor());
        anchor_ = std::make_shared<Button>();
        anchor_->setTitle("File");
        anchor_->setTitleColor(BramelColor::normalLabelColor());
        view()->addSubview(anchor_);
        view()->setLayoutHooks({}, [this] {
            const Rect safe = view()->safeAreaRect();
            anchor_->setFrame({safe.minX() + 16, safe.minY() + 8, 60, 36});
        });
    }
    void viewDidAppear(bool) override {
        // The screen may appear again while its controller is still up; without this check a
        // second one would be built and presented.
        if (presentedViewController() != nullptr)
            return;
        // The button gets its frame from the layout hook, so layout is forced before its bounds
        // are read. They are then 60 by 36, and the popover has a real rectangle to point at.
        view()->layoutIfNeeded();
        auto shown = make_();
        // Only a popover needs an anchor; the name dialog and the loader are form sheets and skip
        // this.
        if (shown->modalPresentationStyle() == PresentationStyle::Popover) {
            shown->popoverPresentation().sourceView = anchor_;
            shown->popoverPresentation().sourceRect = anchor_->bounds();
        }
        present(shown);
        if (then_)
            then_(*shown);
    }

private:
    Make make_;
    Then then_;
    std::shared_ptr<Button> anchor_;
};

// The file menu, with `push` run on it once it shows.
std::shared_ptr<ViewController> fileMenuScreen(std::function<void(BramelFileMenuViewController&)> push) {
    return std::make_shared<PresentingPage>(
        [] {
            return std::static_pointer_cast<ViewController>(
                makeSetListFileMenu(*SampleHome::shared().manager));
        },
        [push](ViewController& shown) {
            // The plain menu screenshot passes an empty function, and calling that would throw
            // std::bad_function_call.
            if (!push)
                return;
            // Both casts rely on makeSetListFileMenu returning a navigation controller whose first
            // entry is the file menu. If the factory above builds something else, they must change
            // with it.
            auto& nav = static_cast<NavigationController&>(shown);
            auto* menu = static_cast<BramelFileMenuViewController*>(nav.viewControllers().front().get());
            // The folders were restored when the sample home was built, so they are moved again
            // for the length of this action.
            SampleHome::shared().withFolders([&] { push(*menu); });
        });
}

// Hosts the same title page the app uses, over the sample manager and its own center. With
// `rename` set, it calls the title's tap handler once the screen has appeared, and not again while
// something is presented from the pane.
class TitleScreen : public ViewController {
public:
    explicit TitleScreen(bool rename) : rename_(rename) {}
    void viewDidLoad() override {
        SampleHome& home = SampleHome::shared();
        page_ = std::make_shared<SetListTitlePage>(*home.manager, home.center);
        addChild(page_);
        view()->addSubview(page_->view());
        view()->setLayoutHooks({}, [this] { page_->view()->setFrame(view()->bounds()); });
    }
    void viewWillAppear(bool animated) override { page_->viewWillAppear(animated); }
    void viewDidAppear(bool) override {
        if (rename_ && page_->titlePane().presentedViewController() == nullptr)
            page_->titlePane().onSetListTitleTapGesturesRecognized();
    }

private:
    bool rename_;
    std::shared_ptr<SetListTitlePage> page_;
};

} // namespace

// Registering touches no files: the sample home is first built when a screen that needs it loads
// or appears.
void registerDocumentScreenshots(ScreenRegistry& registry) {
    registry.add({"setlist-file-menu", [](const ScreenEnvironment&) { return fileMenuScreen({}); }});
    registry.add({"setlist-file-new", [](const ScreenEnvironment&) {
                      return fileMenuScreen([](BramelFileMenuViewController& m) { m.onNewButtonTouchUp(); });
                  }});
    registry.add({"setlist-file-save-as", [](const ScreenEnvironment&) {
                      return fileMenuScreen(
                          [](BramelFileMenuViewController& m) { m.onSaveAsButtonTouchUp(); });
                  }});
    registry.add({"setlist-file-open", [](const ScreenEnvironment&) {
                      return fileMenuScreen([](BramelFileMenuViewController& m) { m.onOpenButtonTouchUp(); });
                  }});
    registry.add(
        {"setlist-title", [](const ScreenEnvironment&) { return std::make_shared<TitleScreen>(false); }});
    registry.add({"setlist-title-rename",
                  [](const ScreenEnvironment&) { return std::make_shared<TitleScreen>(true); }});
    registry.add({"documents-name-dialog", [](const ScreenEnvironment&) {
                      return std::make_shared<PresentingPage>([]() -> std::shared_ptr<ViewController> {
                          auto dialog =
                              vesk::morv::MakeNameViewController::initWithInitialName("Bright Keys.prog");
                          auto nav = std::make_shared<NavigationController>(dialog);
                          nav->setPreferredContentSize({320, 120});
                          nav->setModalPresentationStyle(PresentationStyle::FormSheet);
                          return nav;
                      });
                  }});
    registry.add({"documents-loader", [](const ScreenEnvironment&) {
                      return std::make_shared<PresentingPage>([]() -> std::shared_ptr<ViewController> {
                          SampleHome& home = SampleHome::shared();
                          // The directory is passed in explicitly, so this screen works without
                          // moving the environment folders.
                          auto list = std::make_shared<vesk::morv::FileInDocumentsManagedContext>(
                              std::vector<std::string>{"prog"}, home.documents);
                          // Fetched before the loader receives it, so the list is already filled
                          // when it becomes the data source.
                          list->fetch("", vesk::morv::FileInDocumentsManagedContext::kSortByDate);
                          auto loader =
                              std::make_shared<vesk::morv::PXMockPindleContentLoaderViewController>();
                          loader->setDatasource(list);
                          auto nav = std::make_shared<NavigationController>(loader);
                          nav->setModalPresentationStyle(PresentationStyle::FormSheet);
                          nav->setPreferredContentSize({540, 400});
                          return nav;
                      });
                  }});
}

} // namespace vesk::bramel
