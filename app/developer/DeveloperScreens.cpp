// The developer host's pictures: the mock studio over a real engine with the fixed track set, a track's
// plug-ins, and the developer screen of the acoustic piano with its macro page up and down, its file
// menu, its program write list and its keyboard.
#include "app/developer/DeveloperHost.h"

#include "app/developer/PXMockPluginBaseViewController.h"
#include "app/developer/PXMockPluginViewController.h"
#include "app/developer/PXMockStudioViewController.h"
#include "app/developer/PXMockTrackViewController.h"
#include "app/engine/Engine.h"
#include "app/hosting/EditInterface.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/hosting/PluginFileOperations.h"
#include "platform/dispatch/HostClock.h"
#include "platform/ui/ScreenCapture.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace vesk::morv {

using namespace orvane::platform::ui;
using vesk::bramel::Engine;

namespace {

// Each Render call asks for this many frames, and both output buffers are sized from it, so the
// three must change together.
constexpr std::uint32_t kShotFrames = 256;
// The longest wait for the track set. When it runs out the engine is returned as it stands, with
// whatever tracks it has by then.
constexpr auto kTrackSetWait = std::chrono::seconds(60);

// Studio and Track stop early on the way down the navigation stack. The others all reach the
// plug-in screen and differ only in what is done there.
enum class Shot { Studio, Track, MacroUp, MacroDown, FileMenu, ProgramWrite, Keyboard };

// An engine with the app's fixed track set, its tasks run by rendering blocks here.
std::unique_ptr<Engine> makeShotEngine() {
    // The factory is shared by the whole process while each picture makes its own engine, so the
    // plug-ins are registered only on the first call.
    static bool prepared = false;
    if (!prepared) {
        PXPindleFactoryBuilder::preparePindleFactory(PXPindleFactory::sharedInstance());
        prepared = true;
    }
    Engine::Options options;
    // No sequencer thread runs, so the loop below has to call Render itself to move the track set
    // along.
    options.startSequencerThread = false;
    auto engine = std::make_unique<Engine>(options);
    engine->OnInitializeApp();
    std::vector<float> left(kShotFrames), right(kShotFrames);
    const auto until = std::chrono::steady_clock::now() + kTrackSetWait;
    // Complete means a master track, two instrument tracks per instrument name and two plug-ins on
    // each of them: with 3 names that is at least 6 tracks. The tracks are read afresh at every
    // call because they change between blocks.
    const auto complete = [&engine] {
        auto tracks = engine->ReadTracks();
        if (tracks->instrumentTracks.size() < Engine::InstrumentNames().size() * 2 || !tracks->masterTrack)
            return false;
        for (const auto& track : tracks->instrumentTracks) {
            if (track->GetPluginCount() < 2)
                return false;
        }
        return true;
    };
    while (!complete() && std::chrono::steady_clock::now() < until) {
        engine->Render(orvane::platform::dispatch::HostClock::nowNanoseconds(), {},
                       {left.data(), right.data()}, kShotFrames);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    engine->CollectRetired();
    return engine;
}

// Holds the engine and the studio's navigation stack, and brings the stack to the picture's state once
// it is in its window.
class DeveloperShot : public ViewController {
public:
    explicit DeveloperShot(Shot shot) : shot_(shot) {}
    // The order matters: a presented popover goes first, then this object's hold on the stack,
    // then the screen creator, and the engine last, because the context given to the screens
    // carries plain pointers to the engine and the file operations.
    ~DeveloperShot() override {
        if (nav_ && nav_->presentedViewController() != nullptr)
            nav_->dismiss(false);
        nav_.reset();
        // The edit screens' creator points at this engine and these file operations.
        MockEditInterface::setScreenCreator({});
        engine_.reset();
    }

    void loadView() override {
        engine_ = makeShotEngine();
        files_ = std::make_unique<PluginFileOperations>(
            nullptr, [](const std::string& name) { return PXPindleFactory::sharedInstance().create(name); });
        // The context holds raw pointers, so engine_ and files_ must be set before it is filled
        // and must outlive the screens built from it.
        DeveloperHostContext context;
        context.engine = engine_.get();
        context.factory = &PXPindleFactory::sharedInstance();
        context.files = files_.get();
        context.gate = MacroEditGate::none();
        installDeveloperEditScreens(context);
        nav_ = makeDeveloperStudio(context);
        addChild(nav_);
        auto root = std::make_shared<View>();
        root->addSubview(nav_->view());
        // The hook is stored in the root, so it captures a plain pointer to it; a shared one would
        // keep the root alive for ever.
        root->setLayoutHooks({}, [this, r = root.get()] { nav_->view()->setFrame(r->bounds()); });
        setView(root);
    }
    void viewDidAppear(bool) override { arrange_(); }

private:
    // Goes down the stack by selecting rows as a user would, checking the type of the top screen
    // after each step. When a step fails, the picture stays at the state reached so far.
    void arrange_() {
        if (shot_ == Shot::Studio)
            return;
        auto* studio = dynamic_cast<PXMockStudioViewController*>(nav_->topViewController());
        if (studio == nullptr)
            return;
        studio->selectRow(0, 0);
        if (shot_ == Shot::Track)
            return;
        auto* track = dynamic_cast<PXMockTrackViewController*>(nav_->topViewController());
        if (track == nullptr || !track->selectRow(0))
            return;
        auto* screen = dynamic_cast<PXMockPluginBaseViewController*>(nav_->topViewController());
        if (screen == nullptr)
            return;
        View* windowView = const_cast<View*>(view()->rootView());
        windowView->layoutIfNeeded();
        // The macro page starts shown, so MacroUp and Keyboard leave it alone and the others press
        // the button once to hide it. The unanimated call then puts the page at its end position
        // without waiting for the slide.
        if (shot_ != Shot::MacroUp && shot_ != Shot::Keyboard) {
            screen->macroButtonPushed();
            screen->setMacroViewFrameAnimated(false);
            windowView->layoutIfNeeded();
        }
        if (shot_ == Shot::FileMenu)
            screen->pluginPage().fileButtonPressed();
        if (shot_ == Shot::ProgramWrite)
            screen->writeButtonPressed();
        if (shot_ == Shot::Keyboard)
            screen->playButtonPushed();
        // Animations started by the steps above are brought to their end, so that the capture
        // shows the settled state.
        finishAnimationsBelow(*view());
    }

    Shot shot_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<PluginFileOperations> files_;
    std::shared_ptr<NavigationController> nav_;
};

} // namespace

// Each request for a screen makes a new DeveloperShot, and with it a new engine, so the pictures
// share no engine state.
void RegisterDeveloperScreens(ScreenRegistry& registry) {
    const auto add = [&registry](const char* name, Shot shot) {
        registry.add(
            {name, [shot](const ScreenEnvironment&) { return std::make_shared<DeveloperShot>(shot); }});
    };
    add("developer-studio", Shot::Studio);
    add("developer-track", Shot::Track);
    add("developer-plugin-macro-up", Shot::MacroUp);
    add("developer-plugin-macro-down", Shot::MacroDown);
    add("developer-file-menu", Shot::FileMenu);
    add("developer-program-write", Shot::ProgramWrite);
    add("developer-keyboard-popover", Shot::Keyboard);
}

} // namespace vesk::morv
