#include "app/setlists/BramelMidiPlayerScreens.h"

#include "app/engine/PindleSequencer.h"
#include "app/engine/Seq.h"
#include "app/setlists/BramelMidiPlayerViewController.h"
#include "controls/BramelPalette.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Device.h"
#include "platform/ui/ScreenCapture.h"

namespace vesk::bramel {

namespace ui = orvane::platform::ui;

namespace {

// A sequencer without its thread, for pictures: nothing plays.
SequencerHost& pictureSequencer() {
    static auto* host =
        new Seq<PindleSequencer>(std::make_unique<PindleSequencer>(
                                     nullptr, [] { return std::uint64_t(0); }, nullptr, false),
                                 44100);
    return *host;
}

// A sequencer of its own playing one long note, for the picture of the player while a file plays: its
// play button shows the playing colour.
SequencerHost& playingPictureSequencer() {
    static auto* host = [] {
        auto sequencer = std::make_unique<PindleSequencer>(
            nullptr, [] { return std::uint64_t(0); }, nullptr, false);
        PindleSequencer* pindle = sequencer.get();
        pindle->RegisterTrack("picture");
        auto* seq = new Seq<PindleSequencer>(std::move(sequencer), 44100);
        seq->LoadSongNotes("picture", {{0, 960 * 600, 60, 100}});
        std::uint64_t now = 0;
        pindle->Advance(now, PindleSequencer::kPassNanoseconds);
        now += PindleSequencer::kPassNanoseconds;
        seq->StartSong(now);
        for (int pass = 0; pass < 4; ++pass, now += PindleSequencer::kPassNanoseconds)
            pindle->Advance(now, PindleSequencer::kPassNanoseconds);
        return seq;
    }();
    return *host;
}

// Two files of a user's Documents, for the list's second section.
class PictureDocuments final : public MidiPlayerDocuments {
public:
    std::vector<Row> fetch() override {
        return {{"/Documents/Evening Study - R. Ames.mid", "Evening Study - R. Ames"},
                {"/Documents/Waltz.mid", "Waltz"}};
    }
    bool remove(const Row&) override { return false; }
};

// The program screen's area with the player placed over its top, as the program screen places it.
class PlayerHost final : public ui::ViewController {
public:
    explicit PlayerHost(bool openList, bool playing = false) : openList_(openList), playing_(playing) {}
    void viewDidLoad() override {
        view()->setBackgroundColor(BramelColor::darkerBackgroundColorWithAlpha(1.0));
        player_ = std::make_shared<BramelMidiPlayerViewController>(
            playing_ ? playingPictureSequencer() : pictureSequencer(), [] { return std::uint64_t(0); },
            [] {
                return std::make_unique<BramelMidiPlayerFileList>(
                    orvane::platform::foundation::Paths::bundleResourceDirectory() / kMidiPlayerDemoFolder,
                    std::make_unique<PictureDocuments>());
            });
        CurrentMidiPlayerFile() = {"Prelude - J. S. Bach", ""};
        addChild(player_);
        view()->addSubview(player_->view());
        view()->setLayoutHooks({}, [this] {
            const ui::Rect safe = view()->safeAreaRect();
            const double height = ui::Device::isPhone() ? BramelMidiPlayerViewController::kPhoneHeight
                                                        : BramelMidiPlayerViewController::kPadHeight;
            player_->view()->setFrame({safe.minX(), safe.minY(), safe.width(), height});
        });
    }
    void viewDidAppear(bool) override {
        if (!openList_)
            return;
        // Laid out first: the list points at the title button where it stands.
        view()->layoutNow();
        player_->view()->layoutNow();
        player_->titleButtonPushed(false);
    }

private:
    bool openList_;
    bool playing_;
    std::shared_ptr<BramelMidiPlayerViewController> player_;
};

} // namespace

void registerMidiFilePlayerScreens(ui::ScreenRegistry& registry) {
    registry.add(
        {"midi-player", [](const ui::ScreenEnvironment&) { return std::make_shared<PlayerHost>(false); }});
    registry.add({"midi-player-files",
                  [](const ui::ScreenEnvironment&) { return std::make_shared<PlayerHost>(true); }});
    registry.add({"midi-player-playing",
                  [](const ui::ScreenEnvironment&) { return std::make_shared<PlayerHost>(false, true); }});
}

} // namespace vesk::bramel
