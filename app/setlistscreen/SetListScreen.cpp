#include "app/setlistscreen/SetListScreen.h"

#include "app/mainwindow/BramelAppScreens.h"
#include "app/mainwindow/ScreenEngine.h"
#include "app/setlists/AudioPlayerMusicLibrary.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/BramelSongPlayerViewController.h"
#include "app/setlists/SetListAppBinding.h"
#include "app/setlists/SongAudioPlayerManager.h"
#include "app/setlists/SongAudioPlayerScreens.h"
#include "app/setlistscreen/BramelSetListViewController.h"
#include "core/container/OrvaneAppGroupContainer.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Layer.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace vesk::bramel {

using namespace orvane::platform::ui;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::UserDefaults;

namespace {

// The song player pane over the app's shared player; its alert's "Open" shows the settings.
std::shared_ptr<ViewController> makeSongPlayerPane(BramelSetListDataManager& setLists,
                                                   NotificationCenter& center,
                                                   const BramelAppContext& context) {
    AttachSongAudioPlayer(setLists);
    auto& settings = UserDefaults::standard();
    // The pane presents the settings itself; it is known only once made.
    auto self = std::make_shared<std::weak_ptr<ViewController>>();
    auto pane = std::make_shared<BramelSongPlayerViewController>(
        SongAudioPlayerManager::sharedManager(), setLists, center,
        [&settings] {
            return std::make_shared<const AudioPlayerMusicLibrary>(
                AudioPlayerMusicLibrary::MusicFolder(settings));
        },
        [self, context] {
            auto presenting = self->lock();
            if (!presenting)
                return;
            PresentSettingsFromSongPlayer(*presenting, *presenting->view(), context);
        });
    *self = pane;
    return pane;
}

} // namespace

void RegisterSetListScreen(BramelAppScreens& screens) {
    screens.setListPage = [](const BramelAppContext& context) -> std::shared_ptr<ViewController> {
        BramelSetListDataManager& setLists =
            context.setLists ? *context.setLists : BramelSetListDataManager::sharedManager();
        NotificationCenter& center = NotificationCenter::defaultCenter();
        return std::make_shared<BramelSetListViewController>(
            setLists, center, context,
            [&setLists, &center, context] { return makeSongPlayerPane(setLists, center, context); });
    };
}

// ---- Screenshots ----------------------------------------------------------------------------------------

namespace {

// The current song's instruments (Layer mode); the keyboard layers play their first factory programs.
constexpr std::array<BramelInstrumentType, 2> kCurrentSongInstruments{BramelInstrumentEPiano,
                                                                      BramelInstrumentVA};

// A set list of six songs of factory programs in a scratch home of its own (one in Layer mode, the current
// one, and one in Split) and a centre that delivers at once.
struct SetListSampleHome {
    SetListSampleHome() {
        // The engine's instruments load their samples on threads of their own, which find their folders
        // through the shared app-group container; made before this home, the container is torn down after
        // it at exit.
        OrvaneAppGroupContainer::orvaneContainer();
        // Started before the scratch folders stand in for the user's.
        auto& engine = ScreenEngine::shared();
        const std::string current[] = {engine.firstProgramName(kCurrentSongInstruments[0]),
                                       engine.firstProgramName(kCurrentSongInstruments[1])};
        char pattern[] = "/tmp/orvane-setlist-screens-XXXXXX";
        if (const char* made = ::mkdtemp(pattern))
            root = made;
        std::filesystem::create_directories(root / "Documents");
        std::filesystem::create_directories(root / "Library");
        std::filesystem::create_directories(root / "Music");
        const char* keys[] = {orvane::platform::foundation::kEnvDocumentsDir,
                              orvane::platform::foundation::kEnvLibraryDir};
        std::array<std::optional<std::string>, 2> saved;
        for (std::size_t i = 0; i < 2; ++i) {
            if (const char* v = std::getenv(keys[i]))
                saved[i] = v;
            ::setenv(keys[i], (root / (i == 0 ? "Documents" : "Library")).c_str(), 1);
        }
        defaults.emplace("setlist-screens", root / "defaults.plist");
        manager = std::make_unique<BramelSetListDataManager>(*defaults, center);
        manager->createNewSetListWithTitle("Friday at the Hall");
        struct Song {
            const char* title;
            int mode;
            int first, second;
            const char *name1, *name2;
        };
        const Song songs[] = {
            {"Opening", 0, 0, 0, "Concert Grand", ""},
            {"Blue Evening", 1, kCurrentSongInstruments[0], kCurrentSongInstruments[1], current[0].c_str(),
             current[1].c_str()},
            {"Walking Bass", 2, 4, 0, "Finger Bass", "Bright Grand"},
            {"Sunday Groove", 0, 3, 3, "Full Organ Slow", ""},
            {"Funk Street", 0, 2, 2, "Clav Funk Wah", ""},
            {"Last Call", 0, 5, 5, "Warm Pad", ""},
        };
        while (manager->numOfSongs() < std::size(songs))
            manager->addNewSongRecord();
        for (std::size_t i = 0; i < std::size(songs); ++i) {
            const auto id = manager->searchSongIDWithSongOrder(static_cast<std::int64_t>(i));
            manager->setSongTitle(id, songs[i].title);
            manager->setLayerSettingWithSongID(id, 0, songs[i].mode);
            manager->setInstrumentType(id, 0, static_cast<std::uint64_t>(songs[i].first));
            manager->setInstrumentType(id, 1, static_cast<std::uint64_t>(songs[i].second));
            manager->setProgramName(id, 0, songs[i].name1);
            manager->setProgramName(id, 1, songs[i].name2[0] ? songs[i].name2 : songs[i].name1);
            manager->setComment(id,
                                std::string("Notes for ") + songs[i].title + ": count in four, soft start.");
        }
        manager->setCurrentSongID(manager->searchSongIDWithSongOrder(1));
        for (std::size_t i = 0; i < 2; ++i) {
            if (saved[i])
                ::setenv(keys[i], saved[i]->c_str(), 1);
            else
                ::unsetenv(keys[i]);
        }
    }
    ~SetListSampleHome() {
        manager.reset();
        player.reset();
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
    static SetListSampleHome& shared() {
        static SetListSampleHome home;
        return home;
    }
    // The engine and program layers the overlays show, over this set list.
    BramelAppContext context(BramelAppContext engine) {
        engine.setLists = manager.get();
        return engine;
    }

    std::filesystem::path root;
    NotificationCenter center{[](std::function<void()> delivery) { delivery(); }};
    std::optional<UserDefaults> defaults;
    std::unique_ptr<BramelSetListDataManager> manager;
    std::unique_ptr<SongAudioPlayerManager> player = std::make_unique<SongAudioPlayerManager>(nullptr);
};

// The screen over the sample set list and the engine's program layers, its song player pane playing
// through the sample's own player.
std::shared_ptr<BramelSetListViewController> makeSampleSetListScreen(const BramelAppContext& engine) {
    auto& home = SetListSampleHome::shared();
    return std::make_shared<BramelSetListViewController>(
        *home.manager, home.center, home.context(engine), [&home] {
            auto library = std::make_shared<const AudioPlayerMusicLibrary>(home.root / "Music");
            return std::make_shared<BramelSongPlayerViewController>(*home.player, *home.manager, home.center,
                                                                    [library] { return library; });
        });
}

enum class SampleState { Plain, Edit, Velocity, LayerEditor, Browser, Tips };

// The screen in one state; the song player pane plays through a player of its own without output.
class SetListScreenSample final : public ViewController {
public:
    explicit SetListScreenSample(SampleState state) : state_(state) {}
    void loadView() override {
        // The real program layers on the current song's instruments, each on its first factory program.
        auto& engine = ScreenEngine::shared();
        engine.showFirstPrograms(kCurrentSongInstruments[0], kCurrentSongInstruments[1]);
        screen_ = makeSampleSetListScreen(engine.context());
        auto v = std::make_shared<View>();
        setView(v);
        addChild(screen_);
        v->addSubview(screen_->view());
        v->setLayoutHooks({}, [this] { screen_->view()->setFrame(view()->bounds()); });
    }
    void viewDidAppear(bool) override {
        // The overlays open over the base view as laid out.
        view()->layoutNow();
        screen_->view()->layoutNow();
        auto& list = *screen_->songListViewController();
        switch (state_) {
        case SampleState::Plain:
            break;
        case SampleState::Edit:
            list.onEditButtonTouchUp();
            break;
        case SampleState::Velocity:
            screen_->presentVelocityView();
            break;
        case SampleState::LayerEditor:
            screen_->presentLayerEditor(list);
            break;
        case SampleState::Browser:
            screen_->presentLayerEditor(list);
            screen_->layerEditorProgramBrowserRequested(*screen_->layerEditorController(), 1);
            break;
        case SampleState::Tips:
            screen_->presentSetlistTips();
            break;
        }
        view()->layoutNow();
        finishAnimationsBelow(*view());
    }
    void viewDidDisappear(bool) override {
        // The next picture starts from the same set list.
        auto& list = *screen_->songListViewController();
        if (list.listTableViewController().isEditing())
            list.onEditButtonTouchUp();
    }

private:
    SampleState state_;
    std::shared_ptr<BramelSetListViewController> screen_;
};

} // namespace

void RegisterSetListScreenScreens(ScreenRegistry& registry) {
    const std::pair<const char*, SampleState> states[] = {
        {"setlist-screen", SampleState::Plain},
        {"setlist-screen-edit", SampleState::Edit},
        {"setlist-screen-velocity", SampleState::Velocity},
        {"setlist-screen-layer-editor", SampleState::LayerEditor},
        {"setlist-screen-browser", SampleState::Browser},
        {"setlist-screen-tips", SampleState::Tips},
    };
    for (const auto& entry : states) {
        const SampleState state = entry.second;
        registry.add({entry.first, [state](const ScreenEnvironment&) {
                          return std::make_shared<SetListScreenSample>(state);
                      }});
    }
    // The main window's pictures show this page too, over the same sample set list.
    if (!AppScreens().setListPage)
        AppScreens().setListPage = [](const BramelAppContext& context) -> std::shared_ptr<ViewController> {
            return makeSampleSetListScreen(context);
        };
}

} // namespace vesk::bramel
