// The MIDI-file player over the real sequencer (driven pass by pass on a stepped host clock), its panel
// and its file list in a window on the stepped clock of the user interface.
#include "app/engine/BramelEventNotifier.h"
#include "app/engine/Seq.h"
#include "app/setlists/BramelMidiPlayerViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/TableViewCell.h"
#include "tests/app/engine/SequencerTestSupport.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"
#include "tools/midigen/MidiFileWriter.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <fstream>

using namespace vesk::bramel;
using orvane::tools::midigen::TimedBytes;
using orvane::tools::midigen::WriteMidiFile;
using vesk::bramel::testing::RecordingListener;
namespace ui = orvane::platform::ui;

namespace {

// The names must be those the fixture registers as tracks, since the tests read back what each
// track was sent by the same names.
const MidiPlayerTrackKeys kFirstLayer = {{BramelInstrumentType(1), "first b"},
                                         {BramelInstrumentType(0), "first a"}};
const MidiPlayerTrackKeys kSecondLayer = {{BramelInstrumentType(2), "second"}};

// The stream is a temporary that closes at the end of the statement, so the file is complete on
// return and an existing one is replaced. A failed write is not reported here.
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Two tracks on two channels: notes, the damper pedal, a volume change, a program change and a bend.
std::vector<std::uint8_t> twoTrackSong() {
    // Event times are ticks counted from the start of the track, not from the event before. At 480
    // ticks a quarter note and the default tempo of 120, a second is 960 ticks, so the last event
    // at 720 falls at 0.75 seconds.
    return WriteMidiFile(
        1, 480,
        {{{0, {0x90, 60, 100}}, {0, {0xB0, 64, 127}}, {240, {0x80, 60, 0}}, {480, {0xB0, 64, 0}}},
         {{120, {0xC1, 5}},
          {120, {0xB1, 7, 90}},
          {120, {0xE1, 0, 70}},
          {240, {0x91, 72, 80}},
          {720, {0x81, 72, 0}}}},
        false);
}

// A song of one note of `seconds`.
std::vector<std::uint8_t> oneNoteSong(int note, double seconds) {
    // Without a tempo event a MIDI file runs at 120 quarter notes a minute, two a second, which
    // makes 2 x 480 = 960 ticks a second. A length of 0.5 gives a note-off at tick 480; fractions
    // of a tick are cut off.
    return WriteMidiFile(0, 480,
                         {{{0, {0x90, std::uint8_t(note), 100}},
                           {std::uint32_t(seconds * 960), {0x80, std::uint8_t(note), 0}}}},
                         false);
}

// Holds a sequencer that moves when a test calls pass(), with a host clock and a user interface
// clock stepped by equal amounts. Tests can therefore place a check between two events a few
// hundredths of a second apart.
class MidiFilePlayerTest : public ::testing::Test {
protected:
    MidiFilePlayerTest() {
        auto sequencer = std::make_unique<PindleSequencer>(
            &listener, [this] { return now; }, nullptr, false);
        // The raw pointer is taken before ownership moves into the host. It is valid for as long
        // as the host lives, and the fixture needs it to drive the passes.
        pindle = sequencer.get();
        host = std::make_unique<Seq<PindleSequencer>>(std::move(sequencer), 44100);
        listener.clock = &now;
        for (const char* name : {"first a", "first b", "second"})
            pindle->RegisterTrack(name);
        // The current file is shared state that outlives the panels and models, so it is cleared
        // before each test and again in the destructor. Otherwise a file chosen in one test would
        // be reopened in the next.
        CurrentMidiPlayerFile() = {};
        std::filesystem::create_directories(demoFolder());
        std::filesystem::create_directories(documentsFolder());
    }
    ~MidiFilePlayerTest() override { CurrentMidiPlayerFile() = {}; }

    std::filesystem::path demoFolder() const { return folder.path() / "demo smfs"; }
    std::filesystem::path documentsFolder() const { return folder.path() / "Documents"; }
    // Each call builds a new list over the same two folders. The panels receive this as a factory,
    // while tests that work on a list directly call it themselves and then fetchData().
    std::unique_ptr<BramelMidiPlayerFileList> fileList() const {
        return std::make_unique<BramelMidiPlayerFileList>(
            demoFolder(), std::make_unique<FolderMidiPlayerDocuments>(documentsFolder()));
    }
    // The model, with its delayed restart on the user interface's main queue.
    BramelMidiPlayer model() {
        BramelMidiPlayer player(
            *host, [this] { return now; },
            [](double seconds, std::function<void()> task) {
                // The restart is queued on the clock of the user interface, so it runs when pass()
                // advances that clock and cannot come in between by itself.
                ui::MainQueue::after(seconds, std::move(task));
            });
        player.setFirstLayerTrackKeys(kFirstLayer);
        player.setSecondLayerTrackKeys(kSecondLayer);
        return player;
    }
    std::shared_ptr<BramelMidiPlayerViewController> panel() {
        auto player = std::make_shared<BramelMidiPlayerViewController>(
            *host, [this] { return now; }, [this] { return fileList(); });
        // The layers are set before a test puts the panel into a window, so they are in place when
        // its view appears.
        player->setFirstLayerTrackKeys(kFirstLayer);
        player->setSecondLayerTrackKeys(kSecondLayer);
        return player;
    }
    // One pass of the sequencer, and the user interface's clock stepped alike.
    void pass() {
        // The sequencer runs its pass from the present time first; then the host clock and the
        // user interface clock move on by the same length. Delayed tasks and the panel's timer
        // thus see the state after the pass.
        pindle->Advance(now, PindleSequencer::kPassNanoseconds);
        now += PindleSequencer::kPassNanoseconds;
        clock.advance(1e-9 * double(PindleSequencer::kPassNanoseconds));
    }
    void runFor(double seconds) {
        // Runs whole passes until the time is reached, so the real length is rounded up to the
        // next pass.
        for (double t = 0; t < seconds; t += 1e-9 * double(PindleSequencer::kPassNanoseconds))
            pass();
    }
    // The notes (number, velocity > 0) and control changes a track was sent.
    std::vector<std::vector<std::uint8_t>> heard(const std::string& track) const {
        // Copies the raw bytes in the order sent, without filtering, so note-offs are included and
        // callers select by status byte. Times and other details are dropped, which lets the
        // output of two tracks be compared directly.
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& sent : listener.sentTo(track))
            out.push_back(sent.bytes);
        return out;
    }

    orvane::testing::UiTestClock clock;
    orvane::testing::TemporaryDirectory folder;
    std::uint64_t now = 1'000'000'000;
    // The sequencer keeps the address of this listener, and its clock reads now, so both are
    // declared before the host. Members are destroyed in reverse order, which makes the host and
    // its sequencer go first.
    RecordingListener listener;
    PindleSequencer* pindle = nullptr;
    std::unique_ptr<Seq<PindleSequencer>> host;
};

} // namespace

// The hyphen needs no spaces around it: "Jean-Luc Suite" splits into "Jean" and "Luc Suite".
// Spaces next to the hyphen are trimmed, and an empty second part, as in "Etude -", gives no "Song
// by" at all.
TEST(MidiFilePlayerTitle, SplitsAtTheFirstHyphen) {
    const struct {
        const char* name;
        const char* title;
        const char* artistText;
    } cases[] = {
        {"Prelude - J. S. Bach", "Prelude", "Song by J. S. Bach"},
        {"Tap to Select File", "Tap to Select File", ""},
        {"Jean-Luc Suite", "Jean", "Song by Luc Suite"},
        {"Etude -", "Etude", ""},
        {"   - Anon", "   ", "Song by Anon"}, // a part of spaces only stays as it is
    };
    for (const auto& c : cases) {
        const MidiPlayerTitle shown = SplitMidiPlayerName(c.name);
        EXPECT_EQ(shown.title, c.title) << c.name;
        EXPECT_EQ(shown.artistText, c.artistText) << c.name;
    }
}

// With no current file and nothing playing, opening the panel must replace the song left by others
// with an empty one. Otherwise Play would start music that the panel does not name.
TEST_F(MidiFilePlayerTest, FirstOpeningShowsNoFileAndClearsTheSong) {
    // Something else (an audition) left a song in the sequencer.
    ASSERT_TRUE(host->LoadSongNotes("first a", {{0, 480, 60, 100}}));
    // Makes sure there is a song to clear; without it the later check for length 0 would prove
    // nothing.
    ASSERT_GT(host->GetSongLength(), 0);
    auto player = panel();
    auto window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), player);
    EXPECT_EQ(player->titleButton().currentTitle(), "Tap to Select File");
    EXPECT_EQ(player->artistLabel().text(), "");
    EXPECT_EQ(player->positionIndicator().value(), 0.0f);
    EXPECT_EQ(player->positionIndicator().indicatorView()->frame().width(), 0.0);
    EXPECT_EQ(host->GetSongLength(), 0); // empty lists loaded
    // Play with nothing loaded does nothing; the bar reads 0 at length 0.
    player->startButtonPushed();
    runFor(0.2);
    EXPECT_TRUE(heard("first a").empty());
    EXPECT_EQ(player->player().markerValue(), 0.0f);
}

// The output of "first a" is examined in detail and then serves as the measure for the two other
// tracks, so all three must have received the same messages in the same order.
TEST_F(MidiFilePlayerTest, EveryTrackKeyOfBothLayersGetsTheNotesAndOnlyThePedal) {
    const auto path = documentsFolder() / "Two Tracks.mid";
    writeFile(path, twoTrackSong());
    BramelMidiPlayer player = model();
    player.fileChanged(path.string(), "Two Tracks");
    EXPECT_EQ(CurrentMidiPlayerFile().path, path.string());
    EXPECT_FALSE(player.sequencerPlayState()); // chosen while stopped: stays stopped
    // Runs the stopped sequencer for a while, so that a song started by the mere choice of a file
    // would be heard.
    runFor(0.3);
    EXPECT_TRUE(heard("first a").empty());
    player.startSequence();
    // The last event lies at 0.75 seconds, so one second is enough for the song to reach its end
    // without a call to stop.
    runFor(1.0);
    EXPECT_FALSE(player.sequencerPlayState()); // ended by itself at its length
    const auto expected = heard("first a");
    // Notes of both tracks (channels dropped) and CC64 only: no volume, program change or bend.
    ASSERT_FALSE(expected.empty());
    int notes = 0, pedal = 0;
    for (const auto& bytes : expected) {
        ASSERT_FALSE(bytes.empty());
        // The upper four bits of the first byte give the kind of message and the lower four the
        // channel, so the mask matches any channel. A note-on with velocity 0 means a release and
        // is not counted.
        if ((bytes[0] & 0xF0) == 0x90 && bytes[2] > 0)
            ++notes;
        if ((bytes[0] & 0xF0) == 0xB0) {
            EXPECT_EQ(bytes[1], 64);
            ++pedal;
        }
        EXPECT_NE(bytes[0] & 0xF0, 0xC0);
        EXPECT_NE(bytes[0] & 0xF0, 0xE0);
    }
    // Key 60 comes from the file's first track and key 72 from the second, so a count of two shows
    // that both tracks were merged.
    EXPECT_EQ(notes, 2);
    EXPECT_GE(pedal, 2); // down and up (and the sequencer's own release at the end)
    EXPECT_EQ(heard("first b"), expected);
    EXPECT_EQ(heard("second"), expected);
}

TEST_F(MidiFilePlayerTest, ASplitSetUpSplitsTheFile) {
    // The first layer plays below C4, the second from it up: the file's low note sounds on the first
    // layer's tracks only, its high note on the second's.
    const auto path = documentsFolder() / "Split.mid";
    writeFile(path,
              WriteMidiFile(
                  0, 480,
                  {{{0, {0x90, 48, 100}}, {0, {0x90, 72, 100}}, {240, {0x80, 48, 0}}, {240, {0x80, 72, 0}}}},
                  false));
    host->AssignTrackToLayer("first a", 0);
    host->AssignTrackToLayer("first b", 0);
    host->AssignTrackToLayer("second", 1);
    host->SetLayer0Target("first a");
    host->SetLayer1Target("second");
    host->SetSplitMode(true);
    // The range is packed with the lowest key in the low byte and the highest in the high byte.
    // The shift binds before the or, so the first layer gets 0 to 59 and the second 60 to 127. Key
    // 48 thus belongs to the first and 72 to the second.
    host->SetLayerKeyRange(0, std::uint16_t(0 | 59 << 8));
    host->SetLayerKeyRange(1, std::uint16_t(60 | 127 << 8));
    runFor(0.05);
    BramelMidiPlayer player = model();
    player.fileChanged(path.string(), "Split");
    pass();
    player.startSequence();
    runFor(0.5);
    // Keeps just the keys of sounding note-ons, so releases and controllers cannot disturb the
    // comparison with a single expected note.
    auto notesOf = [&](const std::string& track) {
        std::vector<int> out;
        for (const auto& bytes : heard(track)) {
            if ((bytes[0] & 0xF0) == 0x90 && bytes[2] > 0)
                out.push_back(bytes[1]);
        }
        return out;
    };
    EXPECT_EQ(notesOf("first a"), std::vector<int>{48});
    EXPECT_EQ(notesOf("second"), std::vector<int>{72});
}

// Both songs last five seconds, far longer than the steps below, so a stopped sequencer can only
// come from the load and not from the end of a song.
TEST_F(MidiFilePlayerTest, ChoosingWhilePlayingRestartsATenthOfASecondLater) {
    const auto first = documentsFolder() / "First.mid", second = documentsFolder() / "Second.mid";
    writeFile(first, oneNoteSong(60, 5.0));
    writeFile(second, oneNoteSong(67, 5.0));
    auto player = panel();
    auto window =
        ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Phone), player);
    player->fileChanged(first.string(), "First - Someone");
    pass();
    player->startButtonPushed();
    runFor(0.5);
    ASSERT_TRUE(host->IsSongPlaying());
    EXPECT_GT(player->positionIndicator().value(), 0.0f); // the timer moves the bar
    player->fileChanged(second.string(), "Second");
    pass();
    EXPECT_FALSE(host->IsSongPlaying()); // the load stopped it
    // These 0.08 seconds and the pass before them stay short of the tenth of a second. The next
    // 0.04 take the total past it, so the restart has to fall between the two checks.
    runFor(0.08);
    EXPECT_FALSE(host->IsSongPlaying());
    runFor(0.04);
    EXPECT_TRUE(host->IsSongPlaying()); // started again 100 ms after the choice
    EXPECT_EQ(player->titleButton().currentTitle(), "Second");
    EXPECT_EQ(player->artistLabel().text(), "");
    // Reopening while it plays reloads nothing, and shows the current file.
    const int length = host->GetSongLength();
    // Leaves the name but no path. A panel that loaded its file again would have nothing to read
    // and could not keep the song's length, so the unchanged length and title show that it left
    // the playing song alone.
    CurrentMidiPlayerFile().path.clear();
    auto reopened = panel();
    auto other =
        ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Phone), reopened);
    EXPECT_TRUE(host->IsSongPlaying());
    EXPECT_EQ(host->GetSongLength(), length);
    EXPECT_EQ(reopened->titleButton().currentTitle(), "Second");
    // Stop returns the bar to empty.
    reopened->stopButtonPushed();
    runFor(0.3);
    EXPECT_FALSE(host->IsSongPlaying());
    EXPECT_EQ(reopened->positionIndicator().value(), 0.0f);
}

// An unreadable choice must leave three things as they were: the remembered path, the song in the
// sequencer and the title on the button. The good file is loaded first to give them values that
// could be lost.
TEST_F(MidiFilePlayerTest, AFileThatIsNoMidiFileIsSaidAndTheCurrentFileStays) {
    const auto good = documentsFolder() / "Good.mid";
    writeFile(good, oneNoteSong(60, 1.0));
    auto player = panel();
    auto window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), player);
    player->fileChanged(good.string(), "Good");
    pass();
    const int length = host->GetSongLength();
    ASSERT_GT(length, 0);
    // The three fail at different points: plain text has no header, the empty file has no bytes at
    // all, and "Cut.mid" begins as a MIDI file but ends right after the start of its first track
    // chunk.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> files = {
        {"Garbage.mid", {'n', 'o', 't', ' ', 'm', 'i', 'd', 'i'}},
        {"Empty.mid", {}},
        {"Cut.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 1, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0x10, 0}},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        writeFile(documentsFolder() / name, bytes);
        player->fileChanged((documentsFolder() / name).string(), name);
        pass();
        auto* alert = dynamic_cast<ui::AlertController*>(player->presentedViewController());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), BramelMidiPlayerViewController::kUnreadableFileTitle);
        EXPECT_NE(alert->message().find(std::string("\"") + name + "\""), std::string::npos)
            << alert->message();
        // Answering the alert clears it away, so the next file in the loop has to bring up one of
        // its own to pass.
        alert->performAction(0);
        pass();
        EXPECT_EQ(CurrentMidiPlayerFile().path, good.string());
        EXPECT_EQ(host->GetSongLength(), length);
        EXPECT_EQ(player->titleButton().currentTitle(), "Good");
    }
}

TEST_F(MidiFilePlayerTest, TheListShowsDemoSongsAndDocumentsAndChoosesFromThem) {
    writeFile(demoFolder() / "b song.mid", oneNoteSong(60, 0.5));
    writeFile(demoFolder() / "Prelude - J. S. Bach.mid", oneNoteSong(62, 0.5));
    // A folder among the songs must not become a row; the count of two for the first section
    // checks this.
    std::filesystem::create_directories(demoFolder() / "a folder");
    writeFile(documentsFolder() / "Song.MID", oneNoteSong(64, 0.5));
    // This file must be left out, while ".MID" in capitals and ".smf" both count as MIDI files.
    // That leaves two rows, shown without their extensions.
    writeFile(documentsFolder() / "notes.txt", {1, 2, 3});
    writeFile(documentsFolder() / "Other.smf", oneNoteSong(65, 0.5));
    auto player = panel();
    auto window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), player);
    player->titleButtonPushed();
    // The popup is presented with an animation, so time is stepped and the layout brought up to
    // date before its table is read.
    clock.advance(0.5);
    window->layoutIfNeeded();
    BramelMidiPlayerPopupViewController* list = player->filesPopup();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->title(), "MIDI Files");
    ui::TableView& table = list->tableView();
    ASSERT_EQ(table.numberOfSections(), 2);
    ASSERT_EQ(table.numberOfRows(0), 2);
    ASSERT_EQ(table.numberOfRows(1), 2);
    EXPECT_EQ(list->files().demoSongs()[0].name, "Prelude - J. S. Bach"); // plain string order: 'P' < 'b'
    EXPECT_EQ(list->files().documents()[0].name, "Other");
    EXPECT_EQ(list->files().documents()[1].name, "Song");
    // The choice goes through the list to the panel: it sets the current file, splits the name
    // over the title and the artist label, and loads the song.
    list->selectRow({0, 0});
    EXPECT_EQ(CurrentMidiPlayerFile().path, (demoFolder() / "Prelude - J. S. Bach.mid").string());
    EXPECT_EQ(player->titleButton().currentTitle(), "Prelude");
    EXPECT_EQ(player->artistLabel().text(), "Song by J. S. Bach");
    EXPECT_GT(host->GetSongLength(), 0);
    EXPECT_EQ(player->filesPopup(), list); // the list stays open after a choice
    // No demo folder: an empty section.
    EXPECT_TRUE(MidiPlayerDemoSongs(folder.path() / "none").empty());
}

TEST_F(MidiFilePlayerTest, ADeletedCurrentFileLoadsEmptyListsAndKeepsItsTitle) {
    const auto path = documentsFolder() / "Gone - Nobody.mid";
    writeFile(path, oneNoteSong(60, 1.0));
    auto list = fileList();
    list->fetchData();
    ASSERT_EQ(list->documents().size(), 1u);
    BramelMidiPlayer player = model();
    // Choosing through a separate model fills the shared current file. That and the sequencer are
    // all the reopened panel has in common with it, so the title it shows must come from there.
    player.fileChanged(list->documents()[0].path, list->documents()[0].name);
    ASSERT_GT(host->GetSongLength(), 0);
    EXPECT_TRUE(list->deleteDocument(0));
    EXPECT_TRUE(list->documents().empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    auto reopened = panel();
    auto window =
        ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), reopened);
    // The remembered path leads nowhere now, so the old song has to be replaced by an empty one,
    // while the remembered name is still shown.
    EXPECT_EQ(host->GetSongLength(), 0);
    EXPECT_EQ(reopened->titleButton().currentTitle(), "Gone");
    EXPECT_EQ(reopened->artistLabel().text(), "Song by Nobody");
}

// The row may go only once the removal has succeeded; otherwise the list would hide a file that
// still exists.
TEST(MidiFilePlayerFileList, ARowWhoseFileCannotBeDeletedStays) {
    // Documents whose removal fails (a file the system will not let go of).
    class Stubborn final : public MidiPlayerDocuments {
    public:
        std::vector<Row> fetch() override { return {{"/kept/a.mid", "a"}, {"/kept/b.mid", "b"}}; }
        bool remove(const Row&) override { return false; }
    };
    BramelMidiPlayerFileList list("/none", std::make_unique<Stubborn>());
    list.fetchData();
    EXPECT_FALSE(list.deleteDocument(1));
    ASSERT_EQ(list.documents().size(), 2u);
    EXPECT_EQ(list.documents()[1].name, "b");
    // Index 5 is past the two rows and must be refused with false instead of reaching into the
    // list.
    EXPECT_FALSE(list.deleteDocument(5)); // no such row
}

TEST_F(MidiFilePlayerTest, ATouchOutsideThePanelClosesThePlayer) {
    // Placed as the program screen places it: over the top of its view, the full width, 512 points high.
    class Host final : public ui::ViewController, public BramelMidiPlayerViewControllerDelegate {
    public:
        std::shared_ptr<BramelMidiPlayerViewController> player;
        int touched = 0;
        // Needs the player to be set already, so the test assigns it before the window is made and
        // loads this view.
        void viewDidLoad() override {
            addChild(player);
            view()->addSubview(player->view());
            player->view()->setFrame({0, 0, 1024, BramelMidiPlayerViewController::kPadHeight});
        }
        void midiPlayerViewBackgroundTouched(BramelMidiPlayerViewController&) override { ++touched; }
    };
    // Within this test the name host means this screen and hides the fixture's sequencer host;
    // panel() still uses the fixture's.
    auto host = std::make_shared<Host>();
    host->player = panel();
    auto window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), host);
    window->layoutIfNeeded();
    orvane::testing::TouchDriver touch(*window, clock);
    host->player->setDelegate(host);
    // Converting to no view gives window coordinates, which is what the touch driver works in. The
    // panel's place can then change without breaking the tap on its header.
    const ui::Rect panelFrame =
        host->player->panelView().convertRect(host->player->panelView().bounds(), nullptr);
    touch.tap({panelFrame.minX() + 20, panelFrame.minY() + 10}); // on the panel's header: nothing
    EXPECT_EQ(host->touched, 0);
    // This point lies inside the player's view but beside the panel, so the background receives
    // the touch.
    touch.tap({100, 300});
    EXPECT_EQ(host->touched, 1);
    // Without a delegate the player takes itself away.
    host->player->setDelegate({});
    touch.tap({100, 300});
    // Both ties must be cut: the view has to leave its superview and the controller its parent, or
    // the screen would keep a player that cannot be seen.
    EXPECT_EQ(host->player->view()->superview(), nullptr);
    EXPECT_TRUE(host->children().empty());
}

// The play button's own ground shows the playing state: the user sees the highlight colour beside the
// glyph while the file plays, and the resting colour again once it stops.
TEST_F(MidiFilePlayerTest, ThePlayButtonShowsItsPlayingColourWhileTheFilePlays) {
    // Five seconds keep the song from ending by itself while the colour is being sampled.
    const auto path = documentsFolder() / "Long.mid";
    writeFile(path, oneNoteSong(60, 5.0));
    auto player = panel();
    auto window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), player);
    player->fileChanged(path.string(), "Long");
    pass();
    auto seen = [&] {
        // The engine's notice of a new playing state, as it reaches the main thread.
        orvane::platform::foundation::NotificationCenter::defaultCenter().post(
            BramelEventSeqPlayingStateChanged, nullptr, {});
        window->layoutIfNeeded();
        // At scale 1.0 a point is a pixel, so the button's frame in window coordinates can index
        // the picture directly. The sample sits 15 percent in from the left edge at mid height, on
        // the ground beside the glyph; for a button 100 wide starting at 200 that is x = 215.
        const QImage picture = ui::renderView(*window, 1.0);
        const ui::Rect r = player->startButton().convertRect(player->startButton().bounds(), nullptr);
        return QColor(picture.pixel(int(r.minX() + r.width() * 0.15), int(r.midY())));
    };
    // Sampled before the start, so the two later colours are compared with this button's own
    // resting state and no fixed colour value is needed.
    const QColor resting = seen();
    player->startButtonPushed();
    runFor(0.2);
    ASSERT_TRUE(host->IsSongPlaying());
    const QColor playing = seen();
    EXPECT_GT(playing.red() - resting.red(), 30)
        << "resting " << resting.red() << ", playing " << playing.red();
    player->stopButtonPushed();
    runFor(0.2);
    ASSERT_FALSE(host->IsSongPlaying());
    // Samples anew after the stop. A difference of up to 2 in red is allowed, far below the 30
    // that marks the playing colour.
    EXPECT_LE(std::abs(seen().red() - resting.red()), 2);
}
