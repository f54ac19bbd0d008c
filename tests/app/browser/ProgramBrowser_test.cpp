// The program browser over a program layer of test instruments and a sequencer that records its calls:
// row counts and the category column, phrases built from files, the scheduled start and its
// cancellation, repeats, the organ's rotary speed, saving and deleting user programs, and the browser
// as the program screen's popover; and a phrase played by the engine's own sequencer.
#include "app/browser/BramelProgramBrowserViewController.h"
#include "app/browser/ProgramBrowserRegistration.h"
#include "app/engine/BramelEventNotifier.h"
#include "app/engine/Engine.h"
#include "app/engine/PindleSequencer.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "controls/BramelPalette.h"
#include "core/program/BramelProgramLayerTable.h"
#include "core/program/ProgramQuery.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "tests/app/engine/EngineTestSupport.h"
#include "tests/app/hosting/ProgramLayerTestSupport.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"
#include "tools/midigen/MidiFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace orvane::platform::ui;
using namespace vesk::bramel;
using orvane::testing::UiTestClock;
using orvane::testsupport::InstrumentRig;
using vesk::uilayer::CategoryTag;
using vesk::uilayer::PackageDescriptor;
using vesk::uilayer::TotalDescriptor;

namespace {

// Records what the browser asks of the sequencer; plays until told otherwise.
class RecordingSequencer final : public SequencerHost {
public:
    // The overrides with empty bodies or fixed answers are there because the interface needs them.
    // The tests read what the song calls below record: the start and stop counters, the playing
    // flag, the follow flag and the loaded notes and events.
    void SetSampleRate(int) override {}
    bool IsRunning() const override { return true; }
    void StopThread() override {}
    int StartThread() override { return 0; }
    // Both start and stop change the flag at once, whatever time they are given, so a test can
    // check the counters straight after a call or a clock step. No song ends by itself here: a
    // test that wants the end of a phrase clears `playing` and posts the state change itself.
    void StartSong(std::uint64_t) override {
        ++starts;
        playing = true;
    }
    void StopSong(std::uint64_t) override {
        ++stops;
        playing = false;
    }
    bool IsSongPlaying() const override { return playing; }
    int GetSongPosition() const override { return 0; }
    int GetSongLength() const override { return 0; }
    void SetSyncMode(int) override {}
    float GetTempo() const override { return 120; }
    void SetTempo(std::uint64_t, float) override {}
    // Keyed by track, so a second load for the same track replaces the first and the size of the
    // map is the number of tracks loaded, not the number of calls. A phrase loaded on six tracks
    // leaves six entries.
    bool LoadSongNotes(const std::string& track, const std::vector<SongNote>& n) override {
        notes[track] = n;
        return true;
    }
    bool LoadSongControllers(const std::string& track, const std::vector<SongEvent>& e) override {
        events[track] = e;
        return true;
    }
    // Empties both maps, so what a test finds in them afterwards was loaded after the last clear
    // and not left over from an earlier phrase.
    void ClearSong() override {
        ++clears;
        notes.clear();
        events.clear();
    }
    void SetSongFollowsLayers(bool f) override { follows = f; }
    void SendKeyboardMidi(const std::string&, std::uint64_t, const std::vector<std::uint8_t>&) override {}
    void ReceiveExternalMidi(std::int32_t, std::uint64_t, const std::vector<std::uint8_t>&) override {}
    void RemoveSource(std::int32_t) override {}
    void AllNotesOff(std::uint64_t) override {}
    void Advance(std::uint64_t, std::uint64_t) override {}
    int GetTrackVelocity(const std::string&) override { return 0; }
    void SetLayer1Target(const std::string&) override {}
    void RegisterTrack(const Track&) override {}
    void UnregisterTrack(const Track&) override {}
    void OnTrackInstrumentReplaced(const Track&) override {}
    void OnPluginEvent(const Track&, int, int) override {}
    // Both outputs are written even though there is no state, so a caller does not go on with an
    // uninitialised pointer or size.
    void GetStateChunk(void** data, std::uint32_t* size) override {
        *data = nullptr;
        *size = 0;
    }
    void SetStateChunk(const void*, std::uint32_t) override {}
    void Reset() override {}
    bool IsLayerEnabled(int) override { return true; }
    void SetLayerEnabled(int, bool) override {}
    void SetLayer0Target(const std::string&) override {}
    void SetLayerOctave(int, int) override {}
    void SetLayerKeyRange(int, std::uint16_t) override {}
    void SetSplitMode(bool) override {}
    void AssignTrackToLayer(const std::string&, int) override {}
    void SetMidiChannel(int) override {}
    int GetMidiChannel() const override { return 0; }
    void SetLayerMidiChannel(int, int) override {}
    int GetLayerMidiChannel(int) const override { return 0; }
    void SetDualLayerMode(bool) override {}
    bool IsDualLayerMode() const override { return false; }

    int starts = 0, stops = 0, clears = 0;
    bool playing = false;
    // Starts as true so that finding it false proves the browser turned it off itself.
    bool follows = true;
    std::map<std::string, std::vector<SongNote>> notes;
    std::map<std::string, std::vector<SongEvent>> events;
};

// The number is that of an entry in the category column, which need not be the category stored in
// a program: entry 10 is "Bass", whose programs are of category 12, while entry 2 and category 2
// happen to agree. The user programs' entry has a constant of its own.
CategoryTag categoryTag(std::int32_t cate) {
    CategoryTag t;
    t.Type = CategoryTag::kTypeCategory;
    t.Cate = cate;
    return t;
}

// The rig's layer with `users` user programs of the acoustic piano (and none of the other instruments).
void setUserPrograms(InstrumentRig& rig, int users) {
    auto* layer = rig.layer.get();
    auto* filter = layer->CreateProgramFilter(vesk::uilayer::PresetTypeQuery(2),
                                              vesk::uilayer::ProgramFilter::SortType{});
    // Index 0 is deleted each time because the later programs move down after a deletion. Asking
    // for the count again in every round ends the loop when the filter is empty; counting an index
    // up instead would skip every second program.
    while (layer->GetProgramCount(filter) > 0)
        layer->DeleteProgram(filter, 0);
    // The filter came from the layer and goes back to it here; the pointer must not be used after
    // this line.
    layer->DeleteProgramFilter(filter);
    // The names differ by their number ("Mine 0", "Mine 1"), so a test can tell the programs
    // apart. The layer is refreshed once after the loop, when all the records are in place.
    for (int i = 0; i < users; ++i)
        orvane::testsupport::addRecord(
            *rig.components[BramelInstrumentAPiano], 1,
            orvane::testsupport::describe(2, 2, {1, 1}, "Mine " + std::to_string(i), "Var A"),
            orvane::testsupport::filled(0.9f));
    layer->refresh_();
}

// A browser over a rig's layer in a window of one idiom, with a recording sequencer and a stepped clock.
struct BrowserBench {
    // Members are destroyed in reverse order, so the order here matters: the browser is given the
    // sequencer's address, the notification centre and the rig's layers, and being declared last
    // it lets go of them before they are destroyed. The clock comes first and so outlasts
    // everything that may have a timer on it.
    UiTestClock clock;
    // Read by the member initialiser, which runs before the constructor's body changes the idiom;
    // read any later it would save the bench's own value.
    UserInterfaceIdiom savedIdiom = Device::idiom();
    // The centre is given a function that runs its work at once, so a posted notification has
    // reached the browser when post returns and the tests can check the result on the next line.
    orvane::platform::foundation::NotificationCenter center{[](std::function<void()> f) { f(); }};
    InstrumentRig rig;
    RecordingSequencer sequencer;
    std::shared_ptr<Window> window;
    std::shared_ptr<BramelProgramBrowserViewController> browser;

    // The idiom is set before the browser is made and before the window gets its size, so both see
    // the same device. The layers and track keys are in place before the browser becomes the root
    // and the first layout asks for its rows.
    explicit BrowserBench(UserInterfaceIdiom idiom = UserInterfaceIdiom::Pad) {
        Device::setIdiom(idiom);
        browser = std::make_shared<BramelProgramBrowserViewController>(&sequencer, center);
        browser->setProgramLayer(rig.layer.get());
        browser->setOrganLayer(rig.uiLayers[BramelInstrumentOrgan].get());
        browser->setTrackKeys({rig.layer->GetTrackKeys()});
        const Size size = Device::screenSize(idiom);
        window = std::make_shared<Window>(Rect(0, 0, size.width, size.height));
        window->setRootViewController(browser);
        window->prepareForDisplay();
        clock.advance(0);
    }
    // The browser is taken out of the window while the sequencer, the centre and the layers still
    // exist, since leaving the window may end an audition. The idiom belongs to the whole process,
    // so it is put back for the tests that run after this one.
    ~BrowserBench() {
        if (window)
            window->setRootViewController(nullptr);
        Device::setIdiom(savedIdiom);
    }
    vesk::dspif::TrackUILayer& organ() { return *rig.uiLayers[BramelInstrumentOrgan]; }
    // Phrase 1 started on the current program, its organ's rotary speed at `speed` before.
    void auditionOrganAt(float speed) {
        // The speed has to be set before the button is touched: that is the value the browser must
        // find and later give back. The step of 0.11 s goes just past the 0.1 s between loading a
        // phrase and starting it, so the phrase is playing when this returns.
        organ().SetParameter(1, speed);
        browser->auditionButtonTouched(0);
        clock.advance(0.11);
    }
    // Loads the named program of the layer as the current one.
    void load(const std::string& name) {
        // Searches the layer's master filter, not the browser's, so the program is found whichever
        // category the browser shows. No notification is posted here; a test that wants the
        // browser to notice the change posts one afterwards.
        auto* master = rig.layer->GetMasterProgramFilter();
        const std::int32_t i = rig.layer->FindProgram(master, vesk::uilayer::ProgramNameQuery(name));
        // A failed ASSERT returns from this helper and not from the test that called it. It leaves
        // before the load, so a negative index does not reach LoadProgram.
        ASSERT_GE(i, 0) << name;
        rig.layer->LoadProgram(master, i);
    }
    // Brings the row to the top and lays the window out before asking for its cell. The result is
    // null when the grid has no cell there or one of another type, so callers check it first. The
    // grid stays scrolled afterwards.
    std::shared_ptr<BramelProgramBrowserCell> programCell(long row) {
        browser->programTable()->scrollToItem(IndexPath{0, row}, CollectionScrollPosition::Top, false);
        window->prepareForDisplay();
        return std::dynamic_pointer_cast<BramelProgramBrowserCell>(
            browser->programTable()->cellForItem(IndexPath{0, row}));
    }
    // The centre of an item of a grid, in the window.
    Point centreOf(const std::shared_ptr<CollectionView>& grid, long row) {
        // The item's frame is in the grid's coordinates and is converted to the window's, where
        // touches are given. An item at x 100 that is 80 wide has its middle at 140 in the grid.
        // The result holds for the present scroll position, so scroll and lay out before calling
        // this.
        const Rect item = grid->frameForItem(IndexPath{0, row});
        return grid->convertPoint({item.midX(), item.midY()}, window.get());
    }
    // Leaves the column scrolled to this row, as programCell does for the programs. Tests that tap
    // a tile afterwards first set the content offset back to the start and lay the window out
    // again.
    std::shared_ptr<BramelProgramBrowserCategoryCell> categoryCell(long row) {
        browser->categoryTable()->scrollToItem(IndexPath{0, row}, CollectionScrollPosition::Top, false);
        window->prepareForDisplay();
        return std::dynamic_pointer_cast<BramelProgramBrowserCategoryCell>(
            browser->categoryTable()->cellForItem(IndexPath{0, row}));
    }
};

// A Standard MIDI File (format 1, 480 ticks per quarter at 120 BPM: ticks as read) in a scratch folder.
std::string writeSmf(const std::filesystem::path& folder,
                     const std::vector<std::vector<orvane::tools::midigen::TimedBytes>>& tracks) {
    // At 500000 microseconds per quarter and 480 ticks per quarter a tick lasts about 1.04 ms. The
    // tests compare ticks, so they do not depend on that length.
    const auto bytes = orvane::tools::midigen::WriteMidiFile(1, 480, tracks, false);
    const auto path = folder / "phrase.mid";
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before its path is handed to a reader. Opening it truncates: a second phrase in the
    // same folder replaces the first. Binary mode keeps bytes equal to a line feed from being
    // translated on platforms that do so.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

} // namespace

// ---- Counts and the category column ---------------------------------------------------------------

TEST(ProgramBrowserCounts, RowsRoundUpToEvenWithTheIdiomsMinimum) {
    // `rows` is what an ordinary category shows, `userRows` what the user programs' entry shows,
    // which needs one row more for saving.
    struct Case {
        std::int32_t programs;
        bool phone;
        std::int32_t rows, userRows;
    };
    // The cases sit at the edges of the rounding. Ten programs on a pad fill 10 rows, but the user
    // entry needs 10 + 1 = 11 and rounds up to 12; nine need 9 + 1 = 10 and stay at 10. An empty
    // category has no rows at all, while an empty user entry still has the pad's minimum of 10.
    for (const Case& c :
         {Case{0, false, 0, 10}, Case{3, true, 8, 8}, Case{3, false, 10, 10}, Case{7, false, 10, 10},
          Case{9, false, 10, 10}, Case{10, false, 10, 12}, Case{11, true, 12, 12}, Case{13, false, 14, 14}}) {
        EXPECT_EQ(BrowserRowCount(c.programs, c.phone), c.rows)
            << c.programs << (c.phone ? " phone" : " pad");
        EXPECT_EQ(BrowserUserRowCount(c.programs, c.phone), c.userRows)
            << c.programs << (c.phone ? " phone" : " pad");
    }
    struct Package {
        PackageDescriptor p;
        bool tile;
    };
    // The package number alone does not decide: package 3 has no tile for company 1 but has one
    // for company 2, and packages 2 and 14 have one for company 1 but none for company 0.
    for (const Package& c :
         {Package{{1, 3}, false}, Package{{1, 12}, false}, Package{{1, 2}, true}, Package{{1, 14}, true},
          Package{{1, 31}, true}, Package{{0, 2}, false}, Package{{0, 14}, false}, Package{{2, 3}, true}})
        EXPECT_EQ(ShouldPackageItemized(c.p), c.tile) << c.p.CompanyID << "/" << c.p.PackageID;
}

TEST(ProgramBrowserCounts, UserEntryOffersSavingInTheRowAfterItsPrograms) {
    InstrumentRig rig;
    // Each count stands at an edge: none, some below the minimum, nine that fill ten rows together
    // with the save row, and ten that push the total to twelve. One rig serves all rounds, because
    // setUserPrograms first removes the user programs of the round before.
    for (const auto& [users, rows] : std::vector<std::pair<int, int>>{{0, 10}, {7, 10}, {9, 10}, {10, 12}}) {
        setUserPrograms(rig, users);
        rig.layer->SetBrowserState(categoryTag(vesk::uilayer::kBrowserUserPrograms));
        // The bench brings a rig of its own; the next line puts the outer rig's layer in its
        // place. The outer rig is declared outside the loop, so the layer outlives the browser
        // that points to it.
        BrowserBench bench;
        bench.browser->setProgramLayer(rig.layer.get());
        bench.browser->reloadBrowser();
        const auto& tags = bench.browser->categoryTags();
        ASSERT_EQ(tags.size(), 14u); // the fixed entries: the layer's own package (1, 1) has no tile
        EXPECT_TRUE(tags[13].IsActive);
        EXPECT_EQ(tags[13].NumberOfItems, rows) << users;
        EXPECT_EQ(bench.browser->programItemCount(), rows) << users;
        // Looks at the last program, the save row and the row after it. With 7 programs these are
        // rows 6, 7 and 8: a name, the add button, and a blank row with neither. With none, row -1
        // is skipped; with 9, row 10 is skipped because the grid ends at row 9.
        for (long row : {long(users) - 1, long(users), long(users) + 1}) {
            if (row < 0 || row >= rows)
                continue;
            auto cell = bench.programCell(row);
            ASSERT_TRUE(cell) << row;
            EXPECT_EQ(!cell->addButton->isHidden(), row == users) << users << " users, row " << row;
            EXPECT_EQ(!cell->programLabel->isHidden(), row < users) << users << " users, row " << row;
        }
    }
}

TEST(ProgramBrowserCategories, FixedTilesPackagesAndInactiveEntries) {
    BrowserBench bench;
    auto& layer = *bench.rig.layer;
    // Package tiles: company 1 packages 3 and 12 (and the layer's own (1, 1)) and a company 0 package get
    // none; the rig's programs are all of package (1, 1).
    for (PackageDescriptor p : {PackageDescriptor{1, 3}, PackageDescriptor{1, 12}, PackageDescriptor{0, 4},
                                PackageDescriptor{1, 14}, PackageDescriptor{2, 1}, PackageDescriptor{1, 2}})
        layer.RegisterPackage(p);
    bench.browser->reloadBrowser();
    const auto& tags = bench.browser->categoryTags();
    // Fourteen fixed entries and three package tiles make 17 tags. The column has one item more
    // than there are tags, the blank tile at the end, so an item index must be checked before it
    // is used in the tags.
    ASSERT_EQ(tags.size(), 17u);
    EXPECT_EQ(bench.browser->categoryItemCount(), 18);
    // The tiles keep the order in which the packages were registered, with the ones that get no
    // tile left out: package 2 of company 1 comes last although its number is lower than 14.
    EXPECT_EQ(tags[14].Desc, (PackageDescriptor{1, 14}));
    EXPECT_EQ(tags[15].Desc, (PackageDescriptor{2, 1}));
    EXPECT_EQ(tags[16].Desc, (PackageDescriptor{1, 2}));
    EXPECT_EQ(tags[16].Type, CategoryTag::kTypePackage);
    EXPECT_FALSE(tags[14].IsActive); // no programs
    EXPECT_EQ(bench.categoryCell(16)->button->currentTitle(),
              vesk::uilayer::BramelProgramLayerTable::GetPackageName({1, 2}, 1));
    // The last tile is blank and takes no touches.
    auto blank = bench.categoryCell(17);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->button->currentTitle(), "");
    EXPECT_FALSE(blank->isUserInteractionEnabled());
    // The rig's programs are all of category 2 ("E.Piano"): "A.Piano" has none and is drawn dimmed;
    // touching it changes nothing.
    auto piano = bench.categoryCell(1);
    ASSERT_TRUE(piano);
    EXPECT_EQ(piano->button->currentTitle(), "A.Piano");
    EXPECT_DOUBLE_EQ(piano->button->alpha(), 0.5);
    // A copy, so it can be compared with the layer's state after the touch. The cell's callback is
    // called directly here; the tap further down takes the same tile through the window's hit
    // testing.
    const CategoryTag before = layer.GetBrowserState();
    bench.browser->categoryCellSelectCategory(*piano, piano->category);
    EXPECT_TRUE(layer.GetBrowserState().IsSameEntry(before));
    // Touched: the inactive tile changes nothing, "E.Piano" lists its programs, and a program touched
    // in the grid is loaded.
    orvane::testing::TouchDriver touch(*bench.window, bench.clock);
    // categoryCell left the column scrolled. The offset is set back and laid out before centreOf
    // is asked, or the tap would be aimed by a position the test did not intend.
    bench.browser->categoryTable()->setContentOffset({0, 0});
    bench.window->prepareForDisplay();
    touch.tap(bench.centreOf(bench.browser->categoryTable(), 1));
    EXPECT_TRUE(layer.GetBrowserState().IsSameEntry(before));
    // The selection is checked as well as the layer's state, since the grid could light the tapped
    // tile even though the browser refused it.
    EXPECT_EQ(bench.browser->categoryTable()->selectedItem()->row, 0);
    auto ep = bench.categoryCell(2);
    EXPECT_DOUBLE_EQ(ep->button->alpha(), 1.0);
    bench.browser->categoryTable()->setContentOffset({0, 0});
    bench.window->prepareForDisplay();
    touch.tap(bench.centreOf(bench.browser->categoryTable(), 2));
    EXPECT_TRUE(layer.GetBrowserState().IsSameEntry(categoryTag(2)));
    EXPECT_EQ(bench.browser->categoryTable()->selectedItem()->row, 2);
    // Twelve is even and above the minimum, so no blank rows are added and each row of the grid is
    // a program.
    EXPECT_EQ(bench.browser->programItemCount(), 12); // six instruments, two programs each
    bench.window->prepareForDisplay();
    // Fetched after the category was changed, so it is the filter behind the rows now shown: row 3
    // of the grid is index 3 of this filter.
    const auto* filter = layer.GetBrowserProgramFilter();
    touch.tap(bench.centreOf(bench.browser->programTable(), 3));
    EXPECT_EQ(layer.GetCurrentProgramDescriptor().Program.ProgramName,
              layer.GetProgramDescriptor(filter, 3).Program.ProgramName);
    EXPECT_EQ(bench.programCell(3)->backgroundColor(), BramelColor::touchViewHiliteColor());
    // A program that comes from elsewhere is lit instead.
    layer.LoadProgram(filter, 4);
    // The program was loaded on the layer behind the browser's back, so the light has to follow
    // the layer's current program, not the row touched last. Both rows are checked: the old one
    // must go dark too.
    bench.center.post(BramelEventMacroProgramChanged, nullptr, {});
    EXPECT_EQ(bench.programCell(3)->backgroundColor(), BramelColor::touchViewColor());
    EXPECT_EQ(bench.programCell(4)->backgroundColor(), BramelColor::touchViewHiliteColor());
}

TEST(ProgramBrowserCategories, CategoryOfThreeProgramsAndAStateWithoutTile) {
    // The same three programs on both idioms show the different minimums: 3 rounds up to 4, which
    // is raised to 8 rows on a phone and to 10 on a pad.
    for (auto idiom : {UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad}) {
        InstrumentRig rig;
        for (int i = 0; i < 3; ++i)
            orvane::testsupport::addRecord(
                *rig.components[BramelInstrumentAPiano], 0,
                orvane::testsupport::describe(0, 12, {1, 3}, "Bass " + std::to_string(i), "Var A"),
                orvane::testsupport::filled(0.3f));
        rig.layer->RegisterPackage({1, 3});
        rig.layer->SetBrowserState(categoryTag(10)); // "Bass": category 12
        BrowserBench bench(idiom);
        bench.browser->setProgramLayer(rig.layer.get());
        bench.browser->reloadBrowser();
        EXPECT_EQ(bench.browser->programItemCount(), idiom == UserInterfaceIdiom::Phone ? 8 : 10);
        // A package that has no tile (the three programs' own) selects none, and lists its programs with
        // the usual rounding.
        CategoryTag lost;
        // A package entry is recognised by its descriptor. Company 1's package 3 is registered and
        // has programs but gets no tile, so the browser has a valid state to list that no item of
        // the column stands for.
        lost.Type = CategoryTag::kTypePackage;
        lost.Cate = -1;
        lost.Desc = {1, 3};
        rig.layer->SetBrowserState(lost);
        bench.browser->reloadBrowser();
        bench.browser->updateCategoryDisplay();
        // The index -1 means that no tile matches. It must clear the selection and must not be
        // used as a row; the programs are still listed, because they come from the layer's state
        // and not from the column.
        EXPECT_EQ(bench.browser->categoryIndex(lost), -1);
        EXPECT_FALSE(bench.browser->categoryTable()->selectedItem());
        EXPECT_EQ(bench.browser->programItemCount(), idiom == UserInterfaceIdiom::Phone ? 8 : 10);
    }
}

// ---- Phrases --------------------------------------------------------------------------------------

TEST(ProgramBrowserPhrases, LeadingSilenceGoesUpToTheFirstNoteOrAnEarlierDamperPress) {
    using orvane::tools::midigen::TimedBytes;
    orvane::testing::TemporaryDirectory folder;
    // The tempo goes into a track of its own, ahead of the tracks with notes, so the reader has to
    // combine the tracks before the silence can be measured.
    const std::vector<TimedBytes> tempo{orvane::tools::midigen::TempoEvent(0, 500000)};
    // A first note at tick 960 starts at once.
    auto phrase = MakeAuditionPhrase(readStandardMidiFile(writeSmf(
        folder.path(), {tempo, {{960, {0x90, 60, 100}}, {1200, {0xB0, 7, 100}}, {1440, {0x80, 60, 0}}}})));
    ASSERT_EQ(phrase.notes.size(), 1u);
    // The note runs from tick 960 to 1440. Taking off the 960 ticks of silence moves its start to
    // 0 and leaves its length at 1440 - 960 = 480.
    EXPECT_EQ(phrase.notes[0].start, 0);
    EXPECT_EQ(phrase.notes[0].length, 480);
    ASSERT_EQ(phrase.events.size(), 1u); // only the damper release of tick 0: other controllers are dropped
    EXPECT_EQ(phrase.events[0].tick, 0);
    EXPECT_EQ(phrase.events[0].bytes, (std::vector<std::uint8_t>{0xB0, 64, 0}));
    // A damper press at 480 before the first note at 960 starts the phrase at the press; a second track's
    // later notes keep their place, and the damper keeps its channel.
    phrase = MakeAuditionPhrase(readStandardMidiFile(writeSmf(
        folder.path(),
        {tempo,
         {{480, {0xB2, 64, 127}}, {960, {0x92, 64, 90}}, {1920, {0x82, 64, 0}}, {2400, {0xB2, 64, 0}}},
         {{1440, {0x90, 40, 70}}, {1680, {0x80, 40, 0}}}})));
    // The earliest of the first note (960) and the damper press (480) is 480, and that much is
    // taken off everywhere: the notes at 960 and 1440 move to 480 and 960, and the damper release
    // at 2400 moves to 1920.
    ASSERT_EQ(phrase.notes.size(), 2u);
    EXPECT_EQ(phrase.notes[0].start, 480);
    EXPECT_EQ(phrase.notes[1].start, 960);
    ASSERT_EQ(phrase.events.size(), 3u);
    // The added release and the phrase's own press both fall on tick 0, so their order in the list
    // matters: the release must come first, or on the same channel it would lift the damper just
    // pressed. The added one is on the first channel, while the phrase's press keeps the channel
    // it was written with.
    EXPECT_EQ(phrase.events[0].bytes, (std::vector<std::uint8_t>{0xB0, 64, 0}));
    EXPECT_EQ(phrase.events[1].tick, 0);
    EXPECT_EQ(phrase.events[1].bytes, (std::vector<std::uint8_t>{0xB2, 64, 127}));
    EXPECT_EQ(phrase.events[2].tick, 1920);
}

TEST(ProgramBrowserPhrases, EveryCategoryHasThreeGeneratedPhrasesThatStartAtOnce) {
    for (std::int32_t category = 0; category < 14; ++category)
        for (std::int32_t i = 0; i < 3; ++i) {
            // The file is read with the function that returns an error text, so a missing or
            // broken phrase fails with its path and reason.
            const auto path = AuditionPhrasePath(category, i);
            const auto result = ReadStandardMidiFile(path.string());
            ASSERT_TRUE(result.ok()) << path << ": " << result.error;
            const auto phrase = MakeAuditionPhrase(result.tracks);
            ASSERT_FALSE(phrase.notes.empty()) << path;
            // Starts at the largest value so that the first note replaces it. The damper's minimum
            // below starts the same way and stays there when a phrase has no damper, which leaves
            // the first note to decide.
            std::int32_t first = INT32_MAX;
            for (const auto& n : phrase.notes)
                first = std::min(first, n.start);
            std::int32_t firstDamper = INT32_MAX;
            // Begins at 1 because event 0 is the damper release added at tick 0. Counting it would
            // make the minimum 0 for every phrase and the check below could not fail.
            for (std::size_t e = 1; e < phrase.events.size(); ++e)
                firstDamper = std::min(firstDamper, phrase.events[e].tick);
            EXPECT_EQ(std::min(first, firstDamper), 0) << path;
        }
    // Phrases are counted from 0 in the code and from 1 in the file names: index 0 is "phrase1"
    // and index 2 is "phrase3". Category 0 has dashes where the others have a short name.
    EXPECT_EQ(AuditionPhrasePath(1, 0).filename(), "ap-phrase1.mid");
    EXPECT_EQ(AuditionPhrasePath(0, 2).filename(), "---phrase3.mid");
    // The piano's first phrase presses the damper before its first note.
    const auto piano = MakeAuditionPhrase(readStandardMidiFile(AuditionPhrasePath(1, 0).string()));
    ASSERT_GE(piano.events.size(), 2u);
    EXPECT_EQ(piano.events[1].tick, 0);
    EXPECT_EQ(piano.events[1].bytes[2], 127);
    // The silence was measured up to the damper press, so the first note keeps its distance from
    // that press and does not start at 0.
    EXPECT_GT(piano.notes.front().start, 0);
}

// ---- Audition -------------------------------------------------------------------------------------

TEST(ProgramBrowserAudition, StartsAHundredMillisecondsAfterLoadingOnEveryTrackOfTheLayer) {
    BrowserBench bench;
    auto& b = *bench.browser;
    bench.browser->auditionButtonTouched(0);
    // The browser counts as playing from the touch on, before the sequencer has been started. The
    // notes are loaded in this time too, on each of the layer's six tracks.
    EXPECT_TRUE(b.isPlaying());
    EXPECT_EQ(bench.sequencer.starts, 0);
    EXPECT_FALSE(bench.sequencer.follows);
    EXPECT_EQ(bench.sequencer.notes.size(), 6u);
    EXPECT_EQ(bench.sequencer.events.size(), 6u);
    for (const auto& [track, notes] : bench.sequencer.notes)
        EXPECT_FALSE(notes.empty()) << track;
    EXPECT_EQ(bench.sequencer.events.begin()->second.front().bytes, (std::vector<std::uint8_t>{0xB0, 64, 0}));
    EXPECT_EQ(b.auditionButtons()[0]->backgroundColor(), BramelColor::touchViewHiliteColor());
    // The two steps stand on either side of the 0.1 s delay: nothing has started at 0.05 s, and at
    // 0.05 + 0.06 = 0.11 s there is exactly one start.
    bench.clock.advance(0.05);
    EXPECT_EQ(bench.sequencer.starts, 0);
    bench.clock.advance(0.06);
    EXPECT_EQ(bench.sequencer.starts, 1);
    // The phrase repeats when the sequencer stops.
    bench.sequencer.playing = false;
    // The browser learns of the end from this notification and finds the sequencer stopped when it
    // asks. The repeat goes through the same delay as the first start, hence another 0.11 s.
    bench.center.post(BramelEventSeqPlayingStateChanged, nullptr, {});
    bench.clock.advance(0.11);
    EXPECT_EQ(bench.sequencer.starts, 2);
    // The playing button stops it; another phrase button switches.
    b.auditionButtonTouched(1);
    EXPECT_EQ(b.auditionIndex(), 1);
    EXPECT_TRUE(b.isPlaying());
    // The second touch comes before the new phrase's delay is over. Waiting 0.2 s, twice the
    // delay, shows that the waiting start was cancelled and not just late: the count stays at 2.
    b.auditionButtonTouched(1);
    EXPECT_FALSE(b.isPlaying());
    bench.clock.advance(0.2);
    EXPECT_EQ(bench.sequencer.starts, 2);
    EXPECT_EQ(b.auditionButtons()[1]->backgroundColor(), BramelColor::touchViewColor());
}

TEST(ProgramBrowserAudition, AStopOrClosingBeforeTheStartStartsNothing) {
    BrowserBench bench;
    bench.load("Prog 3a");
    // A speed other than the 0.5 held during an audition, so the checks below would notice if a
    // cancelled start left the organ at the held value.
    bench.organ().SetParameter(1, 0.8f);
    bench.browser->auditionButtonTouched(0);
    bench.clock.advance(0.05);
    bench.browser->endAudition();
    bench.clock.advance(0.2);
    EXPECT_EQ(bench.sequencer.starts, 0);
    EXPECT_FLOAT_EQ(bench.organ().GetParameter(1), 0.8f);
    // Closing: the browser leaves the window before its start.
    bench.browser->auditionButtonTouched(2);
    bench.clock.advance(0.05);
    // No one calls endAudition here: taking the browser out of the window has to cancel the
    // waiting start by itself.
    bench.window->setRootViewController(nullptr);
    bench.clock.advance(0.2);
    EXPECT_EQ(bench.sequencer.starts, 0);
    EXPECT_FLOAT_EQ(bench.organ().GetParameter(1), 0.8f);
    // And a browser that is gone starts nothing.
    auto gone = std::make_shared<BramelProgramBrowserViewController>(&bench.sequencer, bench.center);
    // This browser is not put in a window, so dropping the last reference is the sole thing that
    // ends it. A waiting start that kept the browser alive would raise the count; one that kept a
    // bare pointer would reach a destroyed object.
    gone->setProgramLayer(bench.rig.layer.get());
    gone->startAudition(2, 0);
    gone.reset();
    bench.clock.advance(0.2);
    EXPECT_EQ(bench.sequencer.starts, 0);
}

TEST(ProgramBrowserAudition, MissingPhraseStartsNothingAndLightsNoButton) {
    BrowserBench bench;
    // The generated phrases cover categories 0 to 13, so there is no file for 42. The sequence
    // counts as loaded even so; whether anything will sound is told by isPlaying.
    bench.browser->startAudition(42, 0);
    EXPECT_FALSE(bench.browser->isPlaying());
    EXPECT_TRUE(bench.browser->sequenceLoaded());
    bench.clock.advance(0.2);
    EXPECT_EQ(bench.sequencer.starts, 0);
    for (const auto& button : bench.browser->auditionButtons())
        EXPECT_EQ(button->backgroundColor(), BramelColor::touchViewColor());
}

TEST(ProgramBrowserAudition, ProgramChangeToAnotherCategoryRestartsThePhraseThere) {
    BrowserBench bench;
    auto& b = *bench.browser;
    bench.load("Prog 0a"); // category 2
    b.auditionButtonTouched(2);
    bench.clock.advance(0.11);
    ASSERT_EQ(bench.sequencer.starts, 1);
    EXPECT_EQ(b.auditionCategory(), 2);
    // A program of another category comes in (as from MIDI).
    orvane::testsupport::addRecord(*bench.rig.components[BramelInstrumentAPiano], 0,
                                   orvane::testsupport::describe(0, 12, {1, 1}, "Low One", "Var A"),
                                   orvane::testsupport::filled(0.3f));
    bench.rig.layer->refresh_();
    bench.load("Low One");
    // Loading on the layer alone does not tell the browser; this notification does. It then
    // compares the new program's category (12) with the one playing (2), and as they differ it
    // loads the new category's phrase with the same index, 2.
    bench.center.post(BramelEventMacroProgramChanged, nullptr, {});
    EXPECT_EQ(b.auditionCategory(), 12);
    EXPECT_EQ(b.auditionIndex(), 2);
    bench.clock.advance(0.11);
    EXPECT_EQ(bench.sequencer.starts, 2);
    // Selecting a program in the grid does the same.
    bench.rig.layer->SetBrowserState(categoryTag(0));
    // Looked up in the browser's own filter, since programSelected takes a row of the grid. The
    // entry is set first so that the filter contains the program.
    const long row = bench.rig.layer->FindProgram(bench.rig.layer->GetBrowserProgramFilter(),
                                                  vesk::uilayer::ProgramNameQuery("Prog 1a"));
    // No notification is posted this time: choosing a row loads the program and moves the audition
    // from category 12 back to 2 in the same call.
    b.programSelected(row);
    EXPECT_EQ(bench.rig.layer->GetCurrentProgramDescriptor().Program.ProgramName, "Prog 1a");
    EXPECT_EQ(b.auditionCategory(), 2);
    EXPECT_TRUE(b.isPlaying());
    // The app's audio starting again ends the audition.
    bench.center.post(BramelEventAudioOrvaneStart, nullptr, {});
    EXPECT_FALSE(b.isPlaying());
}

TEST(ProgramBrowserRotary, HeldAtHalfWhilePlayingAndGivenBackOnlyToItsProgram) {
    BrowserBench bench;
    auto& b = *bench.browser;
    bench.load("Prog 3a");
    // The rotary goes from 0.8 to 0.5 while the phrase plays and back to 0.8 when it ends, so the
    // audition leaves no trace in the program.
    bench.auditionOrganAt(0.8f);
    EXPECT_FLOAT_EQ(bench.organ().GetParameter(1), 0.5f);
    b.endAudition();
    EXPECT_FLOAT_EQ(bench.organ().GetParameter(1), 0.8f);
    // 0.75 is left alone.
    bench.auditionOrganAt(0.75f);
    EXPECT_FLOAT_EQ(bench.organ().GetParameter(1), 0.75f);
    b.endAudition();
    // Another organ program switched in meanwhile (by MIDI) keeps its own speed.
    bench.auditionOrganAt(0.8f);
    // The order matters: the audition remembers 0.8 for "Prog 3a", then "Prog 3b" arrives with
    // 0.6. Writing the remembered value back at the end would change a program it did not come
    // from, so 0.6 has to stay.
    bench.load("Prog 3b");
    bench.organ().SetParameter(1, 0.6f);
    bench.center.post(BramelEventMacroProgramChanged, nullptr, {});
    b.endAudition();
    EXPECT_FLOAT_EQ(bench.organ().GetParameter(1), 0.6f);
}

TEST(ProgramBrowserRotary, SaveDuringTheAuditionStoresTheMusiciansSpeed) {
    BrowserBench bench;
    auto& b = *bench.browser;
    bench.load("Prog 3a");
    bench.auditionOrganAt(0.8f);
    ASSERT_FLOAT_EQ(bench.organ().GetParameter(1), 0.5f);
    // At this moment the instrument itself is at 0.5. Storing what it holds would save the
    // browser's value, so the save has to use the remembered 0.8 instead.
    b.saveUserProgramNamed("Held Organ");
    EXPECT_EQ(bench.rig.layer->GetCurrentProgramDescriptor().Program.ProgramName, "Held Organ");
    EXPECT_FLOAT_EQ(bench.organ().GetParameter(1), 0.5f); // still held while the phrase plays
    // The saved program, once the instrument takes it, holds the speed the musician set; the browser
    // holds it at 0.5 again while the phrase plays.
    bench.rig.render(BramelInstrumentOrgan);
    EXPECT_FLOAT_EQ(bench.organ().GetParameter(1), 0.8f);
    bench.center.post(BramelEventMacroProgramChanged, nullptr, {});
    bench.clock.advance(0.11); // (the saved program takes its variation's category: the phrase starts again)
    EXPECT_FLOAT_EQ(bench.organ().GetParameter(1), 0.5f);
    b.endAudition();
    // The restarted audition remembered the speed of the saved program, so ending it gives 0.8
    // back to that one.
    EXPECT_FLOAT_EQ(bench.organ().GetParameter(1), 0.8f);
}

// ---- Saving and deleting --------------------------------------------------------------------------

TEST(ProgramBrowserUserPrograms, SaveTypedNameAndIgnoreAnEmptyOne) {
    BrowserBench bench;
    auto& layer = *bench.rig.layer;
    bench.load("Prog 0a");
    layer.SetBrowserState(categoryTag(vesk::uilayer::kBrowserUserPrograms));
    bench.browser->reloadBrowser();
    // The number of user programs is also the row of the add button, as rows count from 0: with
    // four programs, rows 0 to 3 hold them and the button is in row 4.
    const std::int32_t users = layer.GetProgramCount(layer.GetBrowserProgramFilter());
    auto cell = bench.programCell(users);
    ASSERT_TRUE(cell);
    ASSERT_FALSE(cell->addButton->isHidden());
    cell->addButtonPushed();
    EXPECT_FALSE(cell->addTextBox->isHidden());
    EXPECT_TRUE(cell->addTextBox->isEditing());
    cell->addTextBox->insertText("Evening");
    // A program change meanwhile leaves the typed name alone.
    bench.center.post(BramelEventMacroProgramChanged, nullptr, {});
    EXPECT_EQ(cell->addTextBox->text(), "Evening");
    cell->addTextBox->resignFirstResponder(); // editing ends: the cell asks to save
    EXPECT_EQ(layer.GetProgramCount(layer.GetBrowserProgramFilter()), users + 1);
    // Found by its name and not taken to be the last row, so the test does not depend on how the
    // filter sorts. The browser must then point to that same row as the current program.
    const long row =
        layer.FindProgram(layer.GetBrowserProgramFilter(), vesk::uilayer::ProgramNameQuery("Evening"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(bench.browser->findProgramIndex(), row);
    // An empty name saves nothing and brings the button back.
    auto again = bench.programCell(users + 1);
    ASSERT_TRUE(again);
    again->addButtonPushed();
    again->addTextBox->resignFirstResponder();
    EXPECT_EQ(layer.GetProgramCount(layer.GetBrowserProgramFilter()), users + 1);
    // The cell is asked for again instead of using the earlier pointer, because the grid may have
    // given the row another cell after editing ended.
    auto back = bench.programCell(users + 1);
    EXPECT_FALSE(back->addButton->isHidden());
    EXPECT_TRUE(back->addTextBox->isHidden());
}

TEST(ProgramBrowserUserPrograms, DeleteTakesTheProgramWhoseMenuOpened) {
    BrowserBench bench;
    setUserPrograms(bench.rig, 3);
    auto& layer = *bench.rig.layer;
    layer.SetBrowserState(categoryTag(vesk::uilayer::kBrowserUserPrograms));
    bench.browser->reloadBrowser();
    auto* filter = layer.GetBrowserProgramFilter();
    // The name is noted while the row still stands for this program; after the deletion below, row
    // 1 is a different one.
    const std::string chosen = layer.GetProgramDescriptor(filter, 1).Program.ProgramName;
    auto menu = bench.browser->deleteMenuForRow(1);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title, "Delete");
    // The filter shifts before the menu's action runs: the first entry goes elsewhere.
    layer.DeleteProgram(filter, 0);
    // The chosen program has moved from row 1 to row 0. A handler that kept the row would delete
    // the third program: one would still be left, as expected, but it would be the chosen one.
    // That is why both the count and the name are checked.
    menu->handler();
    std::vector<std::string> left;
    for (std::int32_t i = 0; i < layer.GetProgramCount(filter); ++i)
        left.push_back(layer.GetProgramDescriptor(filter, i).Program.ProgramName);
    EXPECT_EQ(left.size(), 1u);
    EXPECT_EQ(std::count(left.begin(), left.end(), chosen), 0);
    // Gone already: a second run deletes nothing.
    menu->handler();
    // The handler looks for its program again each time it runs. As it is gone, the remaining one
    // must not be taken in its place.
    EXPECT_EQ(layer.GetProgramCount(filter), 1);
    // Factory programs and blank rows show no menu.
    layer.SetBrowserState(categoryTag(0));
    bench.browser->reloadBrowser();
    const long factory =
        layer.FindProgram(layer.GetBrowserProgramFilter(), vesk::uilayer::ProgramNameQuery("Prog 0a"));
    EXPECT_FALSE(bench.browser->deleteMenuForRow(factory));
    // A row far beyond the grid gives no menu instead of being looked up in the filter.
    EXPECT_FALSE(bench.browser->deleteMenuForRow(500));
}

// ---- In the program screen ------------------------------------------------------------------------

TEST(ProgramBrowserInScreen, ProgramSectionOpensItAndCloseOrBackgroundCloseIt) {
    UiTestClock clock;
    const UserInterfaceIdiom saved = Device::idiom();
    Device::setIdiom(UserInterfaceIdiom::Pad);
    InstrumentRig rig;
    BramelAppScreens screens;
    // The screen makes its popovers through these factories, so the browser's must be registered
    // before the program section is touched. The screen is given the address of `screens`, which
    // is declared before it and therefore outlives it.
    RegisterProgramBrowser(screens);
    auto screen = BramelProgramViewController::create();
    BramelAppContext context;
    context.programLayers[0] = rig.layer.get();
    screen->setPopoverFactories(&screens, context);
    screen->setCurrentLayerIndex(0);
    screen->setFirstLayerTrackKeys(rig.layer->GetTrackKeys());
    screen->setFirstProgramLayer(MakeProgramScreenLayer(rig.layer.get()));
    const Size size = Device::screenSize(UserInterfaceIdiom::Pad);
    auto window = std::make_shared<Window>(Rect(0, 0, size.width, size.height));
    window->setRootViewController(screen);
    window->prepareForDisplay();
    screen->startupProgramSectionViewAnimated(false);
    screen->programViewTouched();
    auto browser = std::dynamic_pointer_cast<BramelProgramBrowserViewController>(
        screen->popover(kEditViewProgramBrowser));
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->programLayer(), rig.layer.get());
    EXPECT_GT(browser->programItemCount(), 0);
    // The panel is centred on the popover's width, once laid out.
    clock.advance(1.0);
    window->prepareForDisplay();
    const Rect root = browser->view()->bounds();
    // The panel is 896 wide; a wider popover makes sure that centring has something to do. The
    // half is cut to whole points: a width of 1001 would leave 105, half of which is 52.5, and put
    // the panel at 52.
    EXPECT_GT(root.width(), 896);
    EXPECT_EQ(browser->contentView()->frame(), Rect(std::trunc((root.width() - 896) / 2), 32, 896, 480));
    browser->closeButtonTouched();
    // The popover must be gone from the screen's list at once, before the clock moves. The second
    // that follows lets the closing finish before it is opened again.
    EXPECT_FALSE(screen->popover(kEditViewProgramBrowser));
    clock.advance(1.0);
    screen->programViewTouched();
    browser = std::dynamic_pointer_cast<BramelProgramBrowserViewController>(
        screen->popover(kEditViewProgramBrowser));
    ASSERT_TRUE(browser);
    browser->backgroundViewTouched();
    EXPECT_FALSE(screen->popover(kEditViewProgramBrowser));
    clock.advance(1.0);
    window->setRootViewController(nullptr);
    Device::setIdiom(saved);
}

// ---- On the engine --------------------------------------------------------------------------------

TEST(ProgramBrowserOnEngine, PhraseOneHoldsNotesOnThePianoTrackAndAgainAfterTheRepeat) {
    UiTestClock clock;
    // Two clocks run here and are moved separately: this one, in nanoseconds, drives the engine
    // and the sequencer, while the UI clock drives the browser's delay before a start. It is
    // declared before the engine because the engine's options keep a reference to it.
    std::uint64_t now = 1'000'000'000;
    Engine::Options options = vesk::bramel::testing::TestEngineOptions();
    options.clock = [&now] { return now; };
    Engine engine(options);
    orvane::platform::foundation::NotificationCenter center([](std::function<void()> f) { f(); });
    BramelEventNotifier notifier(center, orvane::platform::foundation::RunLoop::main());
    // Connects the engine's events to the notifier, which posts them to the centre the browser
    // listens to. It is done before initialisation so that events from then on have somewhere to
    // go.
    engine.SetEventQueue(notifier.getEventQueue());
    vesk::bramel::testing::Block block;
    engine.OnInitializeApp();
    block.render(engine, now);
    // Layer 1's instrument tracks: the first track of each instrument.
    const auto& names = Engine::InstrumentNames();
    BramelProgramBrowserViewController::TrackKeyMap keys;
    {
        // The braces end the read access to the engine's tracks as soon as the names have been
        // copied into `keys`, before anything else works on the engine.
        auto tracks = engine.ReadTracks();
        for (const auto& track : tracks->instrumentTracks) {
            EnginePlugin* plugin = engine.GetPlugin(track->GetInstrumentPluginId());
            const auto it =
                plugin != nullptr ? std::find(names.begin(), names.end(), plugin->name) : names.end();
            // The position of the plugin's name in the list is used as the instrument type, so the
            // list and the enumeration must have the same order. A track without a plugin or with
            // an unknown name is left out, and emplace keeps the first track when an instrument
            // has several.
            if (it != names.end())
                keys.emplace(static_cast<BramelInstrumentType>(it - names.begin()), track->GetName());
        }
    }
    ASSERT_EQ(keys.size(), 6u);
    const std::string piano = keys.at(BramelInstrumentAPiano);

    InstrumentRig rig;
    // The rig supplies the program and its category, the engine the sound. The category 1 given
    // here is what makes the browser choose the piano phrase.
    orvane::testsupport::addRecord(*rig.components[BramelInstrumentAPiano], 0,
                                   orvane::testsupport::describe(0, 1, {1, 1}, "Grand", "Var A"),
                                   orvane::testsupport::filled(0.5f));
    rig.layer->refresh_();
    rig.layer->LoadProgram(rig.layer->GetMasterProgramFilter(),
                           rig.layer->FindProgram(rig.layer->GetMasterProgramFilter(),
                                                  vesk::uilayer::ProgramNameQuery("Grand")));
    auto browser = std::make_shared<BramelProgramBrowserViewController>(&engine.GetSequencerHost(), center);
    // The browser stamps its sequencer calls with the engine's time. With any other clock the
    // start could lie far before or after the passes that `run` makes.
    browser->setHostClock([&now] { return now; });
    browser->setProgramLayer(rig.layer.get());
    browser->setTrackKeys({keys});
    auto window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
    window->setRootViewController(browser);
    window->prepareForDisplay();

    // The notes the piano track holds, as the engine reports them (the sequencer's meter counts only
    // live and keyboard notes).
    std::map<int, int> held;
    // Declared after `held`, which its callback writes to, so the observer is removed before the
    // map is destroyed.
    orvane::platform::ui::NotificationObservers observers(center);
    observers.add(BramelEventTrackNoteTriggered, [&](const orvane::platform::foundation::Notification& n) {
        const std::string* track = n.value<std::string>(BramelEventInfoTrackKey);
        const int* packed = n.value<int>(BramelEventInfoNoteAndVelocity);
        if (track == nullptr || packed == nullptr || *track != piano)
            return;
        // The note is in the upper bits and the velocity in the lowest eight: 15460 is 60 * 256 +
        // 100, note 60 at velocity 100. A release comes with velocity 0 and stays in the map as 0,
        // so `holding` looks at the values and not at whether the map is empty.
        held[*packed >> 8] = *packed & 0xFF;
    });
    auto holding = [&] {
        return std::any_of(held.begin(), held.end(), [](const auto& h) { return h.second > 0; });
    };
    // Sequencer passes and blocks on the test's clock, the engine's events posted after each.
    auto run = [&](double seconds, const std::function<bool()>& until) {
        // Runs until the condition holds, or until the given time has passed, and tells which of
        // the two it was. The condition is asked after a pass, not before the first one.
        const std::uint64_t end = now + std::uint64_t(seconds * 1e9);
        while (now < end) {
            // The order within a round matters: the sequencer puts out the notes of the pass, the
            // engine renders the block, and the notifier then posts the events that came of it.
            // The condition therefore sees what this round did.
            engine.GetSequencer().Advance(now, PindleSequencer::kPassNanoseconds);
            now += PindleSequencer::kPassNanoseconds;
            block.render(engine, now);
            notifier.timerFired();
            if (until())
                return true;
        }
        return false;
    };
    browser->auditionButtonTouched(0);
    ASSERT_TRUE(browser->isPlaying());
    EXPECT_EQ(browser->auditionCategory(), 1);
    // The engine runs for 0.05 s while the UI clock stands still, so the browser's start cannot
    // come due however many passes are made.
    run(0.05, [] { return false; });
    EXPECT_FALSE(holding()); // nothing before the start
    clock.advance(0.11);     // the phrase starts (at the sequencer's next pass)
    EXPECT_TRUE(run(0.5, holding));
    EXPECT_TRUE(engine.GetSequencerHost().IsSongPlaying());
    // Played through, the phrase is loaded and started again.
    ASSERT_TRUE(run(30, [&] { return !engine.GetSequencerHost().IsSongPlaying(); }));
    // A little more time lets the last releases and the stop come through as notifications. No
    // note may sound now: the repeat is loaded but waits for the UI clock, while the browser still
    // counts as playing.
    run(0.02, [] { return false; });
    EXPECT_FALSE(holding());
    EXPECT_TRUE(browser->isPlaying());
    clock.advance(0.11);
    EXPECT_TRUE(run(0.5, holding));
    browser->endAudition();
    // The stop takes effect in the sequencer's passes, so it needs some to run before the song and
    // its held notes can be checked.
    run(0.05, [] { return false; });
    EXPECT_FALSE(engine.GetSequencerHost().IsSongPlaying());
    EXPECT_FALSE(holding());
    window->setRootViewController(nullptr);
    engine.CollectRetired();
}
