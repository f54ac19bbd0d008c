#include "app/mainwindow/ProgramScreenScreens.h"

#include "app/mainwindow/BramelLayerEditorController.h"
#include "app/mainwindow/BramelMasterFxTypeViewController.h"
#include "app/mainwindow/BramelOctaveViewController.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "app/mainwindow/BramelProgramVolumeViewController.h"
#include "app/mainwindow/ScreenEngine.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/widgets/ScaleHost.h"
#include "app/widgets/TipsViewButton.h"
#include "effects/catalogue/AmbiFxLibrary.h"
#include "effects/catalogue/ModFxLibrary.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ScreenCapture.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

const std::array<const char*, kBramelInstrumentCount> sm_names{"ap",    "ep",     "clav",
                                                               "organ", "sample", "synth"};

// A popover's content at its preferred size, centred on a dark page; as a popover on the screen, it is
// never taller or wider than the safe area (a long list then scrolls at its full size).
class PopoverShowcase final : public ViewController {
public:
    explicit PopoverShowcase(std::shared_ptr<ViewController> content) : m_content(std::move(content)) {}
    void loadView() override {
        auto v = std::make_shared<View>();
        v->setBackgroundColor(Color::rgb255(28, 30, 36));
        setView(v);
        addChild(m_content);
        const Size size = m_content->preferredContentSize();
        m_content->view()->setFrame(Rect(0, 0, size.width, size.height));
        v->addSubview(m_content->view());
        v->setLayoutHooks({}, [this] {
            const Rect safe = view()->safeAreaRect();
            const Size preferred = m_content->preferredContentSize();
            const Size size{std::min(preferred.width, safe.width()),
                            std::min(preferred.height, safe.height() - 20)};
            m_content->view()->setFrame(
                Rect(safe.midX() - size.width / 2, safe.midY() - size.height / 2, size.width, size.height));
        });
    }

private:
    std::shared_ptr<ViewController> m_content;
};

// A scale of their own for the flat panels' keyboards (C major over two octaves), never saved.
vesk::zx9app::scale::ScaleHost& sampleScale() {
    static orvane::platform::foundation::UserDefaults defaults(
        "orvane-screens-program", orvane::platform::ui::screenScratchFolder() / "program-unsaved.plist");
    static vesk::zx9app::scale::ScaleHost host(nullptr, defaults);
    static const bool ready = [] {
        host.SetScaleType(1);
        host.SetKey(0);
        host.SetScaleSteps(7);
        host.SetOctaveRange(2);
        host.SetOctavePosition(4);
        return true;
    }();
    (void)ready;
    return host;
}

// The screen as the main window makes it, over the real engine with the first keyboard layer on the
// instrument's first factory program (the second on the one it starts on): its program section,
// variation box, master effects and panel show that program's values.
std::shared_ptr<ViewController> makeScreen(int type, bool flat) {
    if (!AppScreens().programScreen)
        RegisterProgramScreen(AppScreens());
    auto& engine = ScreenEngine::shared();
    engine.showFirstPrograms(static_cast<BramelInstrumentType>(type), engine.startInstrument(1));
    auto screen =
        std::dynamic_pointer_cast<BramelProgramViewController>(AppScreens().programScreen(engine.context()));
    screen->setScaleHost(&sampleScale());
    screen->setIsFlat(flat);
    return screen;
}

std::shared_ptr<ViewController> makeTypeList(int mode) {
    static vesk::morv::ModFxLibrary mod;
    static vesk::morv::AmbiFxLibrary ambi;
    auto list = BramelMasterFxTypeViewController::create();
    list->setTitle(mode == 0 ? "Modulation Effect" : "Ambient Effect");
    list->setMode(mode);
    list->setLibrary(mode == 0 ? static_cast<vesk::morv::SampleLibrary*>(&mod) : &ambi);
    list->setFxIndex(mode == 0 ? 14 : 7);
    auto nav = std::make_shared<NavigationController>(list);
    const Size size = list->preferredContentSize();
    nav->setPreferredContentSize(Size{size.width, size.height + NavigationController::kBarHeight});
    return std::make_shared<PopoverShowcase>(nav);
}

// Set lists of their own in a scratch folder (the user's folders are left alone), with one song whose
// layers play Split (or the given mode) at -6 dB.
BramelSetListDataManager& sampleSetLists(int mode) {
    static const std::filesystem::path home = orvane::platform::ui::screenScratchFolder() / "setlists";
    static orvane::platform::foundation::UserDefaults defaults("orvane-screens-setlists",
                                                               home / "defaults.plist");
    static orvane::platform::foundation::NotificationCenter center([](std::function<void()> f) { f(); });
    static std::unique_ptr<BramelSetListDataManager> manager = [] {
        std::filesystem::create_directories(home / "Documents");
        std::filesystem::create_directories(home / "Library");
        const char* keys[] = {orvane::platform::foundation::kEnvDocumentsDir,
                              orvane::platform::foundation::kEnvLibraryDir};
        std::array<std::optional<std::string>, 2> saved;
        for (std::size_t i = 0; i < 2; ++i) {
            if (const char* v = std::getenv(keys[i]))
                saved[i] = v;
            ::setenv(keys[i], (home / (i == 0 ? "Documents" : "Library")).c_str(), 1);
        }
        auto m = std::make_unique<BramelSetListDataManager>(defaults, center);
        for (std::size_t i = 0; i < 2; ++i) {
            if (saved[i])
                ::setenv(keys[i], saved[i]->c_str(), 1);
            else
                ::unsetenv(keys[i]);
        }
        return m;
    }();
    const auto song = manager->currentSongID();
    manager->setLayerSettingWithSongID(song, 0, mode);
    manager->setLayerSettingWithSongID(song, 1, 0.8);
    manager->setLayerSettingWithSongID(song, 2, 0.6);
    manager->setLayerSettingWithSongID(song, 4, -1);
    manager->setLayerSettingWithSongID(song, 5, 60);
    manager->setLayerSettingWithSongID(song, 9, 17);
    manager->setProgramVolumeWithSongID(song, -6.0f);
    return *manager;
}

// The editor over the real program layers: the acoustic piano's and the synthesizer's first programs.
std::shared_ptr<ViewController> makeLayerEditor(int mode) {
    auto& engine = ScreenEngine::shared();
    engine.showFirstPrograms(BramelInstrumentAPiano, BramelInstrumentVA);
    const BramelAppContext context = engine.context();
    auto editor = std::make_shared<BramelLayerEditorController>(sampleSetLists(mode));
    editor->setFirstProgramLayer(MakeProgramScreenLayer(context.programLayers[0]));
    editor->setSecondProgramLayer(MakeProgramScreenLayer(context.programLayers[1]));
    return editor;
}

// The pane as the set-list screen shows it: a strip with rounded corners.
class VolumePaneShowcase final : public ViewController {
public:
    void loadView() override {
        auto v = std::make_shared<View>();
        v->setBackgroundColor(Color::rgb255(28, 30, 36));
        setView(v);
        m_pane = std::make_shared<BramelProgramVolumeViewController>(sampleSetLists(2));
        addChild(m_pane);
        m_pane->view()->layer().setCornerRadius(8);
        m_pane->view()->setClipsToBounds(true);
        v->addSubview(m_pane->view());
        v->setLayoutHooks({}, [this] {
            const Rect safe = view()->safeAreaRect();
            m_pane->view()->setFrame(Rect(safe.minX() + 20, safe.midY() - 30, safe.width() - 40, 60));
        });
    }

private:
    std::shared_ptr<BramelProgramVolumeViewController> m_pane;
};

// The acoustic piano's screen with the first launch's two tips up, their pop-up animations over.
class TipsShowcase final : public ViewController {
public:
    void loadView() override {
        m_screen = makeScreen(0, false);
        auto v = std::make_shared<View>();
        setView(v);
        addChild(m_screen);
        v->addSubview(m_screen->view());
        v->setLayoutHooks({}, [this] { m_screen->view()->setFrame(view()->bounds()); });
    }
    void viewDidAppear(bool) override {
        view()->layoutNow();
        m_screen->view()->layoutNow();
        auto* program = dynamic_cast<BramelProgramViewController*>(m_screen.get());
        if (program == nullptr)
            return;
        program->presentOrvaneTips();
        view()->layoutNow();
        finishAnimationsBelow(*view());
        // Where their pop-up ends: at their own size.
        for (const auto* tip : {&program->programBrowserTip(), &program->storeButtonTip()})
            if (*tip)
                (*tip)->setTransform(AffineTransform());
    }

private:
    std::shared_ptr<ViewController> m_screen;
};

} // namespace

void RegisterProgramScreenScreens(ScreenRegistry& registry) {
    for (int type = 0; type < kBramelInstrumentCount; ++type)
        for (bool flat : {false, true})
            registry.add({std::string("program-screen-") + sm_names[static_cast<std::size_t>(type)] +
                              (flat ? "-flat" : "-3d"),
                          [type, flat](const ScreenEnvironment&) { return makeScreen(type, flat); }});
    // The two keyboard layers in Layer mode, the second edited: the layer button names it.
    registry.add(
        {"program-screen-layer-mode", [](const ScreenEnvironment&) -> std::shared_ptr<ViewController> {
             auto screen = std::dynamic_pointer_cast<BramelProgramViewController>(makeScreen(0, false));
             screen->setSetLists(&sampleSetLists(1));
             screen->setCurrentLayerIndex(1);
             return screen;
         }});
    // The first launch's two tips over the acoustic piano's screen.
    registry.add(
        {"program-screen-tips", [](const ScreenEnvironment&) { return std::make_shared<TipsShowcase>(); }});
    registry.add({"program-octave-popover", [](const ScreenEnvironment&) {
                      return std::make_shared<PopoverShowcase>(
                          std::make_shared<BramelOctaveViewController>());
                  }});
    registry.add(
        {"program-fx-type-list-modulation", [](const ScreenEnvironment&) { return makeTypeList(0); }});
    registry.add({"program-fx-type-list-ambience", [](const ScreenEnvironment&) { return makeTypeList(1); }});
    const std::array<const char*, 3> modes{"single", "layer", "split"};
    for (int mode = 0; mode < 3; ++mode)
        registry.add({std::string("layer-editor-") + modes[static_cast<std::size_t>(mode)],
                      [mode](const ScreenEnvironment&) { return makeLayerEditor(mode); }});
    registry.add({"program-volume-pane",
                  [](const ScreenEnvironment&) { return std::make_shared<VolumePaneShowcase>(); }});
}

} // namespace vesk::bramel
