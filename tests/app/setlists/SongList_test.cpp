// The song list pane and its song table over the real set-list manager, with fake program layers.
#include "app/engine/BramelEventNotifier.h"
#include "app/setlists/BramelSetListTableViewController.h"
#include "app/setlists/BramelSongListViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/app/setlists/SetListTestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace orvane::platform::ui;
using orvane::testing::UiTestClock;
using orvane::testsupport::BoundManager;
using vesk::bramel::BramelSetListDataManager;
using vesk::bramel::BramelSetListTableViewController;
using vesk::bramel::BramelSongListViewController;

namespace {

using SongID = BramelSetListDataManager::SongID;

// The song list pane of a pad, 500 x `height` points, in a window, over a set list of `songs` songs
// named "Song 1".. with programs "P1".. on layer 1 and "Q1".. on layer 2.
struct SongListRig {
    // The GUI application and the pad idiom are set up before the pane is built. The pane then
    // goes through an appearance in the usual order: into the view tree, frame set,
    // viewWillAppear, a layout pass, viewDidAppear. Tests can select, move and delete rows as soon
    // as the constructor returns.
    explicit SongListRig(std::size_t songs, double height = 600) {
        ensureGuiApplication();
        Device::setIdiom(UserInterfaceIdiom::Pad);
        auto& m = *bound.manager;
        // Tops the list up to the wanted count from whatever number of songs the bound manager
        // starts with. It never removes a song, so a start above `songs` would stay as it is.
        while (m.numOfSongs() < songs)
            m.addNewSongRecord();
        // Orders count from 0 and the names from 1: order 0 becomes "Song 1" with "P1" and "Q1",
        // order 4 becomes "Song 5" with "P5" and "Q5".
        for (std::size_t i = 0; i < songs; ++i) {
            const SongID id = m.searchSongIDWithSongOrder(static_cast<std::int64_t>(i));
            m.setSongTitle(id, "Song " + std::to_string(i + 1));
            m.setProgramName(id, 0, "P" + std::to_string(i + 1));
            m.setProgramName(id, 1, "Q" + std::to_string(i + 1));
        }
        pane = std::make_shared<BramelSongListViewController>(m, bound.home.center);
        window->setRootViewController(root);
        root->addChild(pane);
        root->view()->addSubview(pane->view());
        pane->view()->setFrame({0, 0, 500, height});
        pane->viewWillAppear(false);
        window->prepareForDisplay();
        pane->viewDidAppear(false);
    }
    BramelSetListDataManager& manager() { return *bound.manager; }
    BramelSetListTableViewController& table() { return pane->listTableViewController(); }
    SongID songAt(std::int64_t order) { return manager().searchSongIDWithSongOrder(order); }
    // Steps the clock on by half a second so that running animations can end, then lays the window
    // out again. Call it before reading cells or scroll offsets that follow from a change in the
    // manager.
    void settle() {
        clock.advance(0.5);
        window->prepareForDisplay();
    }

    // The declaration order matters: members are destroyed in reverse, so the pane goes before the
    // window and before `bound`, whose manager and notification centre it was handed, and the
    // clock goes last.
    UiTestClock clock;
    BoundManager bound;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    std::shared_ptr<BramelSongListViewController> pane;
};

TEST(SetListSongTable, MovingARowRenumbersTheSongsBetweenAndKeepsTheCurrentSong) {
    SongListRig rig(6);
    const SongID current = rig.songAt(2);
    rig.table().selectRowAtIndexPath({0, 2}, ScrollPosition::None);
    ASSERT_EQ(rig.manager().currentSongID(), current);
    // The IDs are noted by their old order, because they stay with the songs while the orders
    // change. The expectations below ask where each noted ID has gone.
    std::vector<SongID> before;
    for (int k = 0; k < 6; ++k)
        before.push_back(rig.songAt(k));

    // With the songs a b c d e f, taking row 4 to row 1 gives a e b c d f: e lands on 1, b, c and
    // d each move down by one, and a and f outside the range stay.
    rig.table().moveRow(4, 1);
    EXPECT_EQ(rig.manager().songOrderWithSongID(before[4]), 1);
    EXPECT_EQ(rig.manager().songOrderWithSongID(before[1]), 2);
    EXPECT_EQ(rig.manager().songOrderWithSongID(before[2]), 3);
    EXPECT_EQ(rig.manager().songOrderWithSongID(before[3]), 4);
    EXPECT_EQ(rig.manager().songOrderWithSongID(before[0]), 0);
    EXPECT_EQ(rig.manager().songOrderWithSongID(before[5]), 5);
    EXPECT_EQ(rig.manager().currentSongID(), current);
    // The current song c was on row 2 and is now on row 3. The controller and the table view each
    // report a selection, so both are checked for having followed it.
    EXPECT_EQ(rig.table().indexPathForSelectedRow().row, 3);
    EXPECT_EQ(rig.table().tableView().indexPathForSelectedRow()->row, 3);
    // A row's text is its number, counted from 1, and the song's program. The number belongs to
    // the row and the program to the song, so the moved fifth song reads "2. P5".
    EXPECT_EQ(rig.table().rowTexts()[1], "2. P5");
    EXPECT_EQ(rig.table().rowTexts()[3], "4. P3");

    // Down again, and a destination past the end changes nothing.
    rig.table().moveRow(1, 4);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(rig.songAt(k), before[static_cast<std::size_t>(k)]) << k;
    // Six songs have rows 0 to 5, so 6 is the first destination past the end.
    rig.table().moveRow(0, 6);
    EXPECT_EQ(rig.songAt(0), before[0]);
}

TEST(SetListSongTable, DeletingTheCurrentSongMakesTheFirstCurrentAndScrollsToTheTop) {
    SongListRig rig(12, 300);
    rig.pane->onEditButtonTouchUp();
    // Row 9 of 12 lies well below what a pane 300 points high can show, so selecting it has to
    // scroll. The check that the offset is above 0 gives the later return to 0 its meaning.
    rig.table().selectRowAtIndexPath({0, 9}, ScrollPosition::Bottom);
    rig.settle();
    ASSERT_GT(rig.table().tableView().contentOffset().y, 0);
    const SongID removed = rig.songAt(9);
    const SongID first = rig.songAt(0);

    rig.table().commitDeleteRow(9);
    rig.settle();
    EXPECT_EQ(rig.manager().numOfSongs(), 11u);
    // An ID without a record gives order 0, which is also the first song's order. The count of 11
    // above is therefore the check that tells the two apart.
    EXPECT_EQ(rig.manager().songOrderWithSongID(removed), 0) << "gone";
    EXPECT_EQ(rig.manager().currentSongID(), first);
    EXPECT_EQ(rig.table().indexPathForSelectedRow().row, 0);
    EXPECT_DOUBLE_EQ(rig.table().tableView().contentOffset().y, 0);
    EXPECT_EQ(rig.table().rowTexts().size(), 11u);

    // Another song's deletion keeps the current one and renumbers the rows after it.
    rig.table().selectRowAtIndexPath({0, 3}, ScrollPosition::None);
    const SongID current = rig.manager().currentSongID();
    rig.table().commitDeleteRow(1);
    EXPECT_EQ(rig.manager().currentSongID(), current);
    EXPECT_EQ(rig.table().indexPathForSelectedRow().row, 2);
    EXPECT_EQ(rig.table().rowTexts()[1].substr(0, 3), "2. ");
}

TEST(SetListSongTable, DeleteControlsOnlyInEditModeAndNeverForTheLastSong) {
    SongListRig rig(1);
    // True when the row has a cell, the cell has a delete control and that control is attached to
    // a superview. A control that exists but is not in the view tree counts as absent.
    auto controls = [&](long row) {
        auto cell = rig.table().cellForRow(row);
        return cell && cell->deleteControl() && cell->deleteControl()->superview() != nullptr;
    };
    rig.pane->onEditButtonTouchUp();
    rig.settle();
    EXPECT_FALSE(rig.table().canDeleteRow(0));
    EXPECT_FALSE(controls(0));
    // Calls the deletion directly, past the missing control: the table itself has to refuse to
    // remove the only song.
    rig.table().commitDeleteRow(0);
    EXPECT_EQ(rig.manager().numOfSongs(), 1u);

    rig.pane->onAddButtonTouchUp(); // leaves edit mode
    // The add has left edit mode and made a second song, so this press switches editing on again,
    // now with two rows that may both be deleted.
    rig.pane->onEditButtonTouchUp();
    rig.settle();
    EXPECT_TRUE(controls(0));
    EXPECT_TRUE(controls(1));
    // A further press leaves edit mode. There are still two songs, so row 0 now loses its control
    // because of the mode and not because of the count.
    rig.pane->onEditButtonTouchUp();
    rig.settle();
    EXPECT_FALSE(rig.table().canDeleteRow(0));
    EXPECT_FALSE(controls(0));
}

TEST(SetListSongTable, AddInEditModeLeavesEditModeAppendsAndSelectsTheNewSong) {
    SongListRig rig(3);
    rig.pane->onEditButtonTouchUp();
    ASSERT_TRUE(rig.table().isEditing());
    // Three songs fill rows 0 to 2, so the returned path must be row 3. The new song is also the
    // current one and the selected row, with no separate selection call.
    const auto path = rig.table().addNewSongAtLastIndex();
    EXPECT_FALSE(rig.table().isEditing());
    EXPECT_EQ(path.row, 3);
    EXPECT_EQ(rig.manager().numOfSongs(), 4u);
    EXPECT_EQ(rig.manager().currentSongOrder(), 3);
    EXPECT_EQ(rig.manager().songTitleWithSongID(rig.manager().currentSongID()), "Untitled");
    EXPECT_EQ(rig.table().tableView().indexPathForSelectedRow()->row, 3);
}

TEST(SetListSongTable, RowsShowBothProgramsAndIconsInLayerAndSplitMode) {
    SongListRig rig(4);
    auto& m = rig.manager();
    const SongID id = rig.songAt(2);
    m.setProgramName(id, 0, "A");
    m.setProgramName(id, 1, "B");
    m.setInstrumentType(id, 0, BramelInstrumentEPiano);
    m.setInstrumentType(id, 1, BramelInstrumentVA);
    struct Case {
        int mode;
        const char* text;
        bool combined;
    };
    // Modes 1 and 2 join both programs with " & " and combine the icons. Mode 0 shows the first
    // program alone. Mode 7 stands for a value outside these: the row keeps its number with no
    // program name, and the icon is still the first layer's.
    for (const Case& c : {Case{1, "3. A & B", true}, Case{2, "3. A & B", true}, Case{0, "3. A", false},
                          Case{7, "3. ", false}}) {
        m.setLayerSettingWithSongID(id, 0, c.mode);
        // The test posts the layer mode notification itself after storing the mode, then settles,
        // so that the cell read below is the rebuilt one.
        rig.bound.home.center.post(vesk::bramel::BramelSetListDidChnageLayerModeSettingsNotification);
        rig.settle();
        EXPECT_EQ(rig.table().rowTexts()[2], c.text) << c.mode;
        const Image single = BramelSetListTableViewController::instrumentIcon(BramelInstrumentEPiano);
        // Without this check, two null images could pass for equal icons further down.
        ASSERT_FALSE(single.isNull());
        const Image icon = rig.table().cellForRow(2)->iconView().image();
        if (c.combined) {
            // Two half-size icons side by side: as wide as one, half as high.
            EXPECT_DOUBLE_EQ(icon.size().width, single.size().width) << c.mode;
            EXPECT_DOUBLE_EQ(icon.size().height, single.size().height / 2) << c.mode;
        } else {
            EXPECT_TRUE(icon.sameAs(single)) << c.mode;
        }
    }
    // The second line of the cell is the song's title, which none of the mode changes has touched.
    EXPECT_EQ(rig.table().cellForRow(2)->detailTextLabel().text(), "Song 3");
}

TEST(SetListSongTable, TheManagerStoresTheLoadedProgramBeforeTheTableRebuilds) {
    // The manager observes from bind time, before any pane; the centre delivers in that order.
    SongListRig rig(3);
    // The rig has already made the pane appear once. That is why viewWillAppear is called again
    // below, after this start: it gives the order of manager first, table second.
    rig.manager().startReceivingProgramChangeNotification();
    SongListRig& r = rig;
    r.table().selectRowAtIndexPath({0, 1}, ScrollPosition::None);
    // The table observes from its appearance on, after the manager.
    r.pane->viewWillAppear(false);
    r.bound.first.current.Program.ProgramName = "Night Keys";
    r.bound.first.current.Macro.Instrument = BramelInstrumentEPiano;
    r.bound.home.center.post(vesk::bramel::BramelEventMacroProgramChanged);
    // Read straight after the post, with no settling. Had the table rebuilt its rows before the
    // manager stored the new name, row 1 would still say "2. P2".
    EXPECT_EQ(r.table().rowTexts()[1], "2. Night Keys");
    r.settle();
    EXPECT_EQ(r.table().cellForRow(1)->textLabel().text(), "2. Night Keys");
    r.manager().stopReceivingProgramChangeNotification();
}

TEST(SetListSongTable, ASongChosenByProgramChangeScrollsIntoViewByTheRule) {
    SongListRig rig(30, 400);
    auto& table = rig.table().tableView();
    auto visible = [&] { return table.indexPathsForVisibleRows(); };
    const double rowHeight = table.rowHeight();
    // Below the visible rows: to the bottom.
    rig.manager().setCurrentSongOrder(20);
    rig.settle();
    EXPECT_EQ(rig.table().indexPathForSelectedRow().row, 20);
    // Row 20 ends at 21 row heights from the top of the content. When it sits at the bottom of the
    // view, the offset plus the visible height equals that, within a point.
    EXPECT_NEAR(table.contentOffset().y + table.bounds().height(), 21 * rowHeight, 1.0);
    // Inside: no scrolling.
    const double offset = table.contentOffset().y;
    // Two rows past the first visible one, because the top edge may cut through the first.
    const long inside = visible().front().row + 2;
    rig.manager().setCurrentSongOrder(inside);
    rig.settle();
    EXPECT_DOUBLE_EQ(table.contentOffset().y, offset);
    // Above: to the top.
    rig.manager().setCurrentSongOrder(3);
    rig.settle();
    EXPECT_NEAR(table.contentOffset().y, 3 * rowHeight, 1.0);
    // A tap never scrolls.
    const double tapped = table.contentOffset().y;
    // The last visible row may be partly cut off by the bottom edge, which makes it the row where
    // a wrong scroll would show.
    rig.table().didSelectRow(visible().back().row);
    rig.settle();
    EXPECT_DOUBLE_EQ(table.contentOffset().y, tapped);
}

TEST(SetListSongTable, ReturnEndsTitleEditingAndTheTextIsStoredAsItIs) {
    SongListRig rig(2);
    rig.pane->onEditButtonTouchUp();
    rig.settle();
    auto editor = rig.table().cellForRow(1)->titleEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), "Song 2");
    ASSERT_TRUE(editor->becomeFirstResponder());
    editor->selectAll();
    // With everything selected, the inserted text replaces "Song 2". The spaces on both sides are
    // there to show that storing trims nothing.
    editor->insertText("  Encore ");
    editor->keyPressed({KeyInput::Key::Return, {}});
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(rig.manager().songTitleWithSongID(rig.songAt(1)), "  Encore ");
    // An emptied title is stored empty.
    editor = rig.table().cellForRow(0)->titleEditor();
    ASSERT_TRUE(editor->becomeFirstResponder());
    editor->selectAll();
    editor->deleteBackward();
    editor->keyPressed({KeyInput::Key::Return, {}});
    EXPECT_EQ(rig.manager().songTitleWithSongID(rig.songAt(0)), "");
}

TEST(SetListSongListPane, EditIsDimmedWithoutSongsWhileAddWorks) {
    SongListRig rig(1);
    // The table refuses to delete its last song, so the list is emptied through the manager
    // instead.
    rig.manager().removeSongRecordWithSongID(rig.songAt(0));
    rig.settle();
    ASSERT_EQ(rig.manager().numOfSongs(), 0u);
    EXPECT_FALSE(rig.pane->buttonEdit().isEnabled());
    EXPECT_DOUBLE_EQ(rig.pane->buttonEdit().alpha(), 0.2);
    EXPECT_TRUE(rig.pane->buttonAdd().isEnabled());
    EXPECT_DOUBLE_EQ(rig.pane->buttonAdd().alpha(), 1.0);
    rig.pane->buttonAdd().sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(rig.manager().numOfSongs(), 1u);
    EXPECT_TRUE(rig.pane->buttonEdit().isEnabled());
    EXPECT_DOUBLE_EQ(rig.pane->buttonEdit().alpha(), 1.0);
    // The buttons' frames: 35 x 35 at the top right.
    EXPECT_EQ(rig.pane->buttonAdd().frame(), Rect(457, 8, 35, 35));
    EXPECT_EQ(rig.pane->buttonEdit().frame(), Rect(414, 8, 35, 35));
}

TEST(SetListSongListPane, EditTwiceKeepsTheCurrentSong) {
    SongListRig rig(4);
    rig.table().selectRowAtIndexPath({0, 2}, ScrollPosition::None);
    const SongID current = rig.manager().currentSongID();
    // Counts the notifications recorded so far. An equal count at the end shows that neither press
    // posted one, which comparing the current song alone could miss.
    const auto posted = rig.bound.home.posted.size();
    rig.pane->buttonEdit().sendActions(ControlEvent::TouchUpInside);
    EXPECT_TRUE(rig.table().isEditing());
    rig.pane->buttonEdit().sendActions(ControlEvent::TouchUpInside);
    EXPECT_FALSE(rig.table().isEditing());
    EXPECT_EQ(rig.manager().currentSongID(), current);
    EXPECT_EQ(rig.table().tableView().indexPathForSelectedRow()->row, 2);
    EXPECT_EQ(rig.bound.home.posted.size(), posted) << "no song became current";
}

TEST(SetListSongListPane, ANewAudioTitleRenamesTheCurrentSong) {
    SongListRig rig(3);
    rig.table().selectRowAtIndexPath({0, 1}, ScrollPosition::None);
    const SongID current = rig.manager().currentSongID();
    rig.manager().setAudioFileTitle(current, "Moonlight Walk");
    rig.settle();
    EXPECT_EQ(rig.manager().songTitleWithSongID(current), "Moonlight Walk");
    EXPECT_EQ(rig.table().cellForRow(1)->detailTextLabel().text(), "Moonlight Walk");
    // The same title again: no notification, nothing changes (a rename in between stays).
    rig.manager().setSongTitle(current, "Renamed");
    // The count is taken after the rename, so that whatever the rename posts is not mistaken for
    // an effect of the repeated audio title.
    const auto posted = rig.bound.home.posted.size();
    rig.manager().setAudioFileTitle(current, "Moonlight Walk");
    EXPECT_EQ(rig.bound.home.posted.size(), posted);
    EXPECT_EQ(rig.manager().songTitleWithSongID(current), "Renamed");
    // A linked file without a title of its own keeps the song's title.
    for (const std::string& untitled : {std::string(vesk::bramel::kUnknownAudioFileTitle), std::string()}) {
        rig.manager().setAudioFileTitle(current, untitled);
        rig.settle();
        EXPECT_EQ(rig.manager().songTitleWithSongID(current), "Renamed") << untitled;
    }
}

TEST(SetListSongListPane, TheProgramButtonSitsOnTheCurrentRowAndAsksForTheLayerEditor) {
    SongListRig rig(3);
    struct Delegate final : vesk::bramel::BramelSongListViewControllerDelegate {
        int asked = 0;
        void presentLayerEditor(BramelSongListViewController&) override { ++asked; }
    };
    auto delegate = std::make_shared<Delegate>();
    rig.pane->setDelegate(delegate);
    rig.table().selectRowAtIndexPath({0, 2}, ScrollPosition::None);
    rig.settle();
    // Compares addresses: the table has one program button, and the current row's cell must hold
    // that very object, while row 0 holds none.
    EXPECT_EQ(rig.table().cellForRow(2)->accessoryView().get(), &rig.table().buttonProgram());
    EXPECT_FALSE(rig.table().cellForRow(0)->accessoryView());
    EXPECT_EQ(rig.table().buttonProgram().bounds().size, (Size{46, 37}));
    rig.table().buttonProgram().sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_DOUBLE_EQ(rig.table().tableView().rowHeight(), 70.5);
}

} // namespace
