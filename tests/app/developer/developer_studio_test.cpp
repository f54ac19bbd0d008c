// The mock studio and track screens over the app's engine (the offline device, the real plug-ins): the
// fixed track set's rows, the track screen's plug-ins, its developer screen through the edit interface
// with the track marked, row 0 kept, and the lists following the engine's events.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/developer/DeveloperHost.h"
#include "app/developer/PXMockInstumentsSelectController.h"
#include "app/developer/PXMockPluginBaseViewController.h"
#include "app/developer/PXMockPluginViewController.h"
#include "app/developer/PXMockStudioViewController.h"
#include "app/developer/PXMockTrackViewController.h"
#include "app/engine/HostedPlugin.h"
#include "app/hosting/PluginFileOperations.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/app/mainwindow/MainWindowEngineRig.h"

namespace {

using namespace orvane::platform::ui;
using vesk::bramel::Track;
using vesk::bramel::testing::MainWindowEngineRig;
using vesk::morv::PXMockStudioViewController;
using vesk::morv::PXMockTrackViewController;

// Runs the mock studio and track screens against a started engine rig, with the developer edit
// screens installed. A test acts on a screen, and where the change goes through the engine it
// calls renderUntil, which renders and delivers events until the screen shows the result. The
// context shared by the screens holds plain pointers to the rig's engine and to the fixture's file
// operations, so both have to outlive the navigation stack.
class DeveloperStudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The context below takes pointers into the rig, so nothing else is set up if the engine
        // fails to start.
        ASSERT_TRUE(rig.start());
        files = std::make_unique<vesk::morv::PluginFileOperations>(
            nullptr, vesk::morv::PluginFileOperations::Creator{});
        context.engine = &rig.engine();
        context.factory = &vesk::morv::PXPindleFactory::sharedInstance();
        context.files = files.get();
        context.center = &rig.home.center;
        context.gate = vesk::morv::MacroEditGate::none();
        // Installed before any screen opens: selecting a plug-in row reaches its developer screen
        // through the edit interface.
        vesk::morv::installDeveloperEditScreens(context);
        nav = vesk::morv::makeDeveloperStudio(context);
        window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
        window->setRootViewController(nav);
        window->layoutIfNeeded();
    }
    void TearDown() override {
        window->setRootViewController(nullptr);
        nav.reset();
        // The creator is static and would stay in place for the tests that follow, so it is
        // replaced by an empty one.
        vesk::morv::MockEditInterface::setScreenCreator({});
    }
    // The studio is the root of the stack, so this works however many screens are pushed above it.
    // The reference cast throws if the root is of another type.
    PXMockStudioViewController& studio() {
        return dynamic_cast<PXMockStudioViewController&>(*nav->viewControllers().front());
    }
    // Renders and delivers the engine's events until `done` (a minute at most).
    bool renderUntil(const std::function<bool()>& done) {
        // Real time, not a count of blocks, limits the wait. The condition is tested before the
        // first render, so one that already holds costs nothing, and again on return, so a change
        // in the final pass still counts.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < until) {
            // Order matters: rendering lets the engine carry out the change, the run loop then
            // gets a moment to deliver its events, and the main queue runs the work those events
            // post.
            rig.render(1);
            orvane::platform::foundation::RunLoop::main().runUntil(std::chrono::milliseconds(2));
            MainQueue::runPending();
        }
        return done();
    }
    // Reads the text from the table's real cells, not from the controller. Each row is scrolled to
    // the top and laid out first, so that rows outside the visible area have a cell too; a row
    // still without one is reported as "?".
    std::vector<std::string> rows(TableView& table, long section) {
        std::vector<std::string> out;
        for (long r = 0; r < table.numberOfRows(section); ++r) {
            table.scrollToRow({section, r}, ScrollPosition::Top, false);
            window->layoutIfNeeded();
            auto cell = table.cellForRow({section, r});
            out.push_back(cell ? cell->textLabel().text() : "?");
        }
        return out;
    }

    // Declared first and therefore destroyed last, after the screens, the context and the file
    // operations.
    MainWindowEngineRig rig;
    std::unique_ptr<vesk::morv::PluginFileOperations> files;
    vesk::morv::DeveloperHostContext context;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<Window> window;
};

TEST_F(DeveloperStudioTest, FixedTrackSetShowsItsTwelveTracksTheBusAndTheMaster) {
    auto& s = studio();
    EXPECT_EQ(s.numberOfSections(), 3);
    EXPECT_EQ(s.titleForHeader(0), "Tracks");
    EXPECT_EQ(s.titleForHeader(1), "Bus");
    EXPECT_EQ(s.titleForHeader(2), "Master");
    ASSERT_EQ(s.numberOfRows(0), 12);
    const std::vector<std::string> expected = {"Track 0 (Acoustic Piano)",
                                               "Track 1 (Electric Piano)",
                                               "Track 2 (Clav)",
                                               "Track 3 (Organ)",
                                               "Track 4 (Multi)",
                                               "Track 5 (VA)",
                                               "Track 6 (Acoustic Piano Sub)",
                                               "Track 7 (Electric Piano Sub)",
                                               "Track 8 (Clav Sub)",
                                               "Track 9 (Organ Sub)",
                                               "Track 10 (Multi Sub)",
                                               "Track 11 (VA Sub)"};
    for (long r = 0; r < 12; ++r)
        EXPECT_EQ(s.rowText(0, r), expected[static_cast<std::size_t>(r)]);
    // Names in parentheses exist only for the fixed set, indexes 0 to 11; the next index gets the
    // bare number.
    EXPECT_EQ(vesk::morv::studioTrackTitle(12), "Track 12");
    EXPECT_EQ(s.numberOfRows(1), 1);
    EXPECT_EQ(s.rowText(1, 0), "Bus 0");
    EXPECT_EQ(s.numberOfRows(2), 1);
    EXPECT_EQ(s.rowText(2, 0), "Master 0");
    // Repeats the master check through the table's cells, where the lines above asked only the
    // controller.
    EXPECT_EQ(rows(s.tableView(), 2), std::vector<std::string>{"Master 0"});
}

TEST_F(DeveloperStudioTest, TrackRowOpensTheDeveloperScreenWithTheTrackMarked) {
    studio().selectRow(0, 3);
    auto* track = dynamic_cast<PXMockTrackViewController*>(nav->topViewController());
    ASSERT_NE(track, nullptr);
    ASSERT_GE(track->numberOfRows(), 2);
    EXPECT_EQ(track->rowText(0), "BramelOrgan");
    EXPECT_EQ(track->rowText(1), "ChannelStrip");
    EXPECT_FALSE(track->canEditRow(0));
    const int before = track->numberOfRows();
    // Neither call may have an effect: row 0 is the instrument, which can be neither deleted nor
    // moved.
    track->deleteRow(0);
    track->moveRow(0, 1);
    EXPECT_EQ(track->rowText(0), "BramelOrgan") << "the instrument stays first";
    EXPECT_EQ(track->numberOfRows(), before);

    ASSERT_TRUE(track->selectRow(0));
    {
        // The braces drop this handle on the tracks before the test goes on using the screens.
        auto tracks = rig.engine().ReadTracks();
        for (std::size_t i = 0; i < tracks->instrumentTracks.size(); ++i) {
            // Exactly the track whose row was opened carries the flag; the other instrument tracks
            // and the master do not.
            EXPECT_EQ(tracks->instrumentTracks[i]->GetFlag(), i == 3) << "track " << i;
        }
        EXPECT_FALSE(tracks->masterTrack->GetFlag());
    }
    auto* screen = dynamic_cast<vesk::morv::PXMockPluginBaseViewController*>(nav->topViewController());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->title(), "BramelOrgan");
    EXPECT_TRUE(screen->macroVisible());
    EXPECT_EQ(screen->macroButton()->currentTitle(), "\u25BC Hide Macro");
    std::vector<std::string> bar;
    for (const auto& item : screen->toolbar().items())
        bar.push_back(item ? item->currentTitle() : "|");
    EXPECT_EQ(bar, (std::vector<std::string>{"\u25A0 Keyboard", "|", "\u25BC Hide Macro", "\u25A0 Load", "|",
                                             "\u25A0 Save"}));
    screen->macroButtonPushed();
    EXPECT_FALSE(screen->macroVisible());
    EXPECT_EQ(screen->macroButton()->currentTitle(), "\u25B2 Show Macro");

    // The plug-in page: the lock switch starts on, its rows disabled until it is turned off.
    auto& page = screen->pluginPage();
    EXPECT_TRUE(page.lockSwitch().isOn());
    EXPECT_FALSE(page.isMacroEditable());
    page.lockSwitch().setOn(false);
    // The test sets the switch and then calls its handler itself, standing in for a user's press.
    page.lockSwitchPressed();
    EXPECT_TRUE(page.isMacroEditable());

    // The program popovers toggle: a second press closes what the first opened.
    screen->editButtonPushed();
    EXPECT_NE(screen->programViewController(), nullptr);
    // Three presses, three results: the first only closes the program list and opens nothing, the
    // second opens the write list, and the third closes it.
    screen->writeButtonPressed();
    EXPECT_EQ(screen->programViewController(), nullptr) << "Save closes the open program list first";
    EXPECT_EQ(screen->programWriteViewController(), nullptr);
    screen->writeButtonPressed();
    EXPECT_NE(screen->programWriteViewController(), nullptr);
    screen->writeButtonPressed();
    EXPECT_EQ(screen->programWriteViewController(), nullptr);
}

TEST_F(DeveloperStudioTest, DeletingATrackRefreshesTheStudioOnTheEnginesEvent) {
    auto& s = studio();
    // Gives the table its twelve rows before the deletion, so that the later drop to eleven is a
    // real change.
    s.tableView().reloadData();
    ASSERT_EQ(s.tableView().numberOfRows(0), 12);
    s.deleteRow(11);
    // Waits on the table's own row count. The test does not reload the table again, so the count
    // can only fall through the studio's reaction to the engine.
    ASSERT_TRUE(renderUntil([&] { return s.tableView().numberOfRows(0) == 11; }));
    EXPECT_EQ(s.numberOfRows(0), 11);
}

TEST_F(DeveloperStudioTest, MovingAPluginRowReordersTheTrackWhenTheEngineHasMovedIt) {
    Track* piano = nullptr;
    {
        auto tracks = rig.engine().ReadTracks();
        // Only the plain pointer leaves the block, so the handle on the tracks is gone before the
        // track is changed. The track stays in the engine throughout this test.
        piano = tracks->instrumentTracks.at(0).get();
    }
    // Despite the method's name, the instrument stays: the reverb shows up as a third row, after
    // the channel strip.
    piano->SetInstrumentPlugin(vesk::bramel::HostedPlugin::Create("HallReverb"), true);
    studio().selectRow(0, 0);
    auto* screen = dynamic_cast<PXMockTrackViewController*>(nav->topViewController());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(renderUntil([&] { return screen->tableView().numberOfRows(0) == 3; }));
    EXPECT_EQ(rows(screen->tableView(), 0),
              (std::vector<std::string>{"BramelAPiano", "ChannelStrip", "HallReverb"}));
    // The engine moves the plug-in between blocks; its reordered event reloads the rows.
    screen->moveRow(2, 1);
    ASSERT_TRUE(renderUntil([&] { return screen->rowText(1) == "HallReverb"; }));
    EXPECT_EQ(rows(screen->tableView(), 0),
              (std::vector<std::string>{"BramelAPiano", "HallReverb", "ChannelStrip"}));
    // The first move must be ignored. Were it obeyed, the order would become HallReverb,
    // ChannelStrip, BramelAPiano, and the second move would leave ChannelStrip in row 2, so the
    // wait below would fail.
    screen->moveRow(0, 2);
    screen->moveRow(1, 2);
    ASSERT_TRUE(renderUntil([&] { return screen->rowText(2) == "HallReverb"; }));
    EXPECT_EQ(screen->rowText(0), "BramelAPiano") << "the instrument stays first";
}

TEST_F(DeveloperStudioTest, PickerListsInstrumentsOnlyAndItsInstanceBecomesANewTrack) {
    auto& s = studio();
    s.addButtonPushed();
    // Hides the fixture's stack: from here on the name means the popup's own navigation
    // controller.
    auto nav = std::dynamic_pointer_cast<NavigationController>(s.addPopup());
    ASSERT_NE(nav, nullptr);
    auto* picker = dynamic_cast<vesk::morv::PXMockInstumentsSelectController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    // A copy, so it still holds the instruments-only list after the filter changes.
    const std::vector<std::string> names = picker->names();
    EXPECT_EQ(names, (std::vector<std::string>{"BramelAPiano", "BramelClav", "BramelEPiano", "BramelOrgan",
                                               "BramelSample", "BramelVA"}));
    picker->setInstrumentOnly(false);
    EXPECT_GT(picker->names().size(), names.size());
    // The filter goes back on before selecting, so that row 5 is BramelVA, the last of the six
    // instruments.
    picker->setInstrumentOnly(true);
    picker->selectRow(5);
    // The track set grows from 12 to 13 once the engine has added the track, which therefore gets
    // index 12 and a title without a name in parentheses.
    ASSERT_TRUE(renderUntil([&] { return s.numberOfRows(0) == 13; }));
    EXPECT_EQ(s.rowText(0, 12), "Track 12");
    EXPECT_NE(s.addPopup(), nullptr) << "the picker stays open";
    s.addButtonPushed();
    EXPECT_EQ(s.addPopup(), nullptr) << "a second press closes it";
}

} // namespace
