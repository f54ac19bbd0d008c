// Orvane Pro's screens over a remote fed with the plug-in's messages (written with the same codec).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "extension/ui/OrvaneProSample.h"
#include "extension/ui/OrvaneProScreens.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Clock.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Window.h"
#include "tests/support/UiTestSupport.h"

namespace {

using namespace orvane::lv2ui;
namespace ui = orvane::platform::ui;
using vesk::uilayer::CategoryTag;

// Joins a sample plug-in, the root controller and a window, already laid out when the constructor
// returns. The controller gets a raw pointer to the plug-in's remote, so `plugin` has to stay the
// first member: members are destroyed in reverse order, and the remote then outlasts the screens
// that use it.
struct Rig {
    SamplePlugin plugin;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OrvaneAudioUnitViewController> root;
    // The default size is the one at which the design has scale 1 and no side margin, so tests
    // that read positions can use design units directly. `fill` false leaves the plug-in without
    // the sample programs.
    explicit Rig(double w = 1024, double h = 335, bool fill = true) {
        ui::ensureGuiApplication();
        if (fill)
            FillSample(plugin);
        // The last argument asks for the debug overlay. It is off here; the overlay's own test
        // builds its controller itself with the flag on.
        root = std::make_shared<OrvaneAudioUnitViewController>(plugin.remote.get(), PanelFactory{}, false);
        window = std::make_shared<ui::Window>(ui::Rect{0, 0, w, h});
        window->setRootViewController(root);
        window->layoutNow();
        root->view()->layoutNow();
    }
    OrvaneAUMainViewController& main() { return *root->mainVc(); }
};

// The smaller of the width and height ratios sets the scale, and the design grows in height to use
// what is left. 2048x335 has ratios 2 and 1, so the scale is 1 and (2048 - 1024) / 2 = 512 remains
// on each side. 512x800 is bound by its width: scale 0.5, no margin, and a design height of 800 /
// 0.5 = 1600.
TEST(ProScreens, TheDesignIsScaledAndCentredInAnyWindow) {
    struct Case {
        double w, h, s, x, designHeight;
    };
    for (const Case c :
         {Case{2048, 335, 1, 512, 335}, Case{512, 800, 0.5, 0, 1600}, Case{1024, 335, 1, 0, 335}}) {
        const DesignPlacement p = PlaceDesign(c.w, c.h);
        EXPECT_DOUBLE_EQ(p.scale, c.s) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(p.x, c.x) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(p.designHeight, c.designHeight) << c.w << "x" << c.h;
        // No sample is needed, because the placement depends on the window's size alone.
        Rig rig(c.w, c.h, false);
        const ui::Rect f = rig.root->mainVc()->view()->frame();
        EXPECT_NEAR(f.minX(), c.x, 1e-6);
        // The frame is in window units and so carries the scale, while the bounds checked next
        // stay in design units. For 512x800 the width is 512 but the bounds' height is 1600.
        EXPECT_NEAR(f.width(), 1024 * c.s, 1e-6);
        EXPECT_NEAR(rig.root->mainVc()->view()->bounds().height(), c.designHeight, 1e-6);
    }
}

TEST(ProScreens, APanelSurvivesChangesWithinItsInstrumentAndIsMadeAfreshOnReturn) {
    Rig rig;
    rig.plugin.sendEverything(0);
    auto& main = rig.main();
    // Keeping this reference holds the first panel alive to the end of the test. Without it a new
    // panel could be given the same address, and the inequality check at the end would prove
    // nothing.
    const auto piano = main.panel(0);
    ASSERT_TRUE(piano);
    rig.plugin.sendCurrent(rig.plugin.programs[1]);
    EXPECT_EQ(main.panel(0), piano);
    // A change to another instrument drops the old panel from the main screen at once and makes
    // the new one; only one of the two is there afterwards.
    rig.plugin.sendCurrent(rig.plugin.programs[12]); // an organ
    EXPECT_EQ(main.instrumentType(), 3);
    EXPECT_FALSE(main.panel(0));
    ASSERT_TRUE(main.panel(3));
    rig.plugin.sendCurrent(rig.plugin.programs[0]);
    ASSERT_TRUE(main.panel(0));
    EXPECT_NE(main.panel(0), piano);
    EXPECT_EQ(main.programSection()->programName(), "Concert Grand");
}

// Follows one browser through opening, choosing a category, loading and stepping. Requests only
// reach the plug-in's state, and come back to the screens, when `answer()` runs, so each selection
// is followed by it before anything is checked.
TEST(ProScreens, BrowserCountsCellsAndALoadKeepsItOpenWithTheHighlightMoved) {
    Rig rig;
    // 3 programs of category 1, 9 of category 2, and three itemised packages.
    rig.plugin.programs.clear();
    for (int i = 0; i < 3; ++i)
        rig.plugin.programs.push_back(SampleProgram(0, i, 1, "P" + std::to_string(i)));
    // These follow the three programs above, so E0 to E8 are entries 3 to 11 of the plug-in's
    // list.
    for (int i = 0; i < 9; ++i)
        rig.plugin.programs.push_back(SampleProgram(1, i, 2, "E" + std::to_string(i)));
    rig.plugin.packages.push_back({{1, 14}, true});
    rig.plugin.packages.push_back({{2, 1}, true});
    rig.plugin.packages.push_back({{1, 3}, true}); // not itemised
    rig.plugin.packages.push_back({{1, 16}, true});
    rig.plugin.sendEverything(0, 200); // many small pages
    // The list arrives in pieces here, so this makes sure it has been put together before the
    // browser reads it.
    ASSERT_TRUE(rig.plugin.remote->hasProgramList());
    auto& main = rig.main();
    main.browseButtonPushed();
    auto browser = main.programBrowser();
    ASSERT_TRUE(browser);
    main.browseButtonPushed();
    EXPECT_EQ(main.programBrowser(), browser); // a second press does nothing
    const auto tags = browser->categoryTags();
    ASSERT_EQ(tags.size(), 17u);
    // Counts are rounded up to an even number of cells: 17 tags take 18 cells, and the nine
    // programs of category 2 take 10.
    EXPECT_EQ(browser->categoryItemCount(), 18);
    EXPECT_EQ(tags[1].NumberOfItems, 8);
    EXPECT_EQ(tags[2].NumberOfItems, 10);
    // A category without programs keeps its place in the list but is inactive, so a tag's position
    // still equals its category number.
    EXPECT_FALSE(tags[3].IsActive);
    EXPECT_EQ(browser->categoryTitle(tags[0]), "All");
    browser->selectCategory(tags[2]);
    rig.plugin.answer();
    EXPECT_EQ(browser->programItemCount(), 10);
    // The grid has to agree with the controller's own count, filler included.
    EXPECT_EQ(browser->programGrid()->numberOfItems(0), 10);
    browser->selectProgram(9); // a blank filler: nothing
    // Rows count within the chosen category, not the whole list, so row 4 is E4 even though three
    // programs of category 1 come before it.
    browser->selectProgram(4);
    rig.plugin.answer();
    EXPECT_EQ(main.programBrowser(), browser);
    EXPECT_EQ(browser->highlightedRow(), 4);
    EXPECT_EQ(main.programSection()->programName(), "E4");
    // The arrows step through the browser's category and wrap.
    main.programSection()->shiftProgramNumber(+1);
    rig.plugin.answer();
    EXPECT_EQ(main.programSection()->programName(), "E5");
    // Entry 11 is E8, the last of category 2. The next step must reach E0: not the blank filler in
    // row 9, and not P0 at the start of the whole list.
    rig.plugin.sendCurrent(rig.plugin.programs[11]);
    main.programSection()->shiftProgramNumber(+1);
    rig.plugin.answer();
    EXPECT_EQ(main.programSection()->programName(), "E0");
    main.dismissProgramBrowser(*browser);
    EXPECT_FALSE(main.programBrowser());
}

// The browser opens with its category grid at the current category: "All" shows the grid's first row
// whole, a later category sits in the grid's middle.
TEST(ProScreens, TheBrowserOpensWithTheCurrentCategoryInView) {
    Rig rig;
    rig.plugin.sendEverything(0);
    auto& main = rig.main();
    main.browseButtonPushed();
    // The grid has no size until the window is laid out, and its scroll position means nothing
    // before that.
    rig.window->prepareForDisplay();
    auto browser = main.programBrowser();
    ASSERT_TRUE(browser);
    auto grid = browser->categoryGrid();
    ASSERT_GT(grid->bounds().height(), 0);
    EXPECT_DOUBLE_EQ(grid->contentOffset().y, 0);
    const auto tags = browser->categoryTags();
    // Guards the use of `tags[9]` below.
    ASSERT_GT(tags.size(), 9u);
    main.dismissProgramBrowser(*browser);
    rig.window->prepareForDisplay();

    // The category is changed while the browser is closed, and the answer is taken in before it
    // opens again, so the new browser has to find its place from the remote's state.
    rig.plugin.remote->SetBrowserState(tags[9]);
    rig.plugin.answer();
    main.browseButtonPushed();
    rig.window->prepareForDisplay();
    // The grid is fetched again because the earlier one belongs to the dismissed browser.
    grid = main.programBrowser()->categoryGrid();
    const ui::Rect item = grid->frameForItem({0, 9});
    // Subtracting the scroll offset turns the item's position in the content into its position in
    // the visible area, whose middle is half the grid's height.
    EXPECT_NEAR(item.midY() - grid->contentOffset().y, grid->bounds().height() / 2, 1);
}

// The program grid opens with the current program's row at its top (or as far down as the grid
// scrolls), in two columns, whatever row of the list the program is on.
TEST(ProScreens, TheBrowserOpensWithTheCurrentProgramsRowAtTheTop) {
    // 0 is the first row. 13 is in the right-hand column, so it shares row 6 with program 12 and
    // its top is at 6 * 65 = 390. 38 is in the last of the twenty rows, where the scrolling limit
    // comes into play.
    for (const std::size_t current : {std::size_t{0}, std::size_t{13}, std::size_t{38}}) {
        Rig rig;
        rig.plugin.programs.clear();
        for (int i = 0; i < 40; ++i)
            rig.plugin.programs.push_back(SampleProgram(0, i, 1, "P" + std::to_string(i)));
        rig.plugin.sendEverything(current);
        auto& main = rig.main();
        main.browseButtonPushed();
        auto browser = main.programBrowser();
        ASSERT_TRUE(browser);
        auto grid = browser->programGrid();
        // The width is settled first, since the row and column of an item depend on how many
        // columns fit.
        ASSERT_DOUBLE_EQ(grid->bounds().width(), 641);
        const ui::Rect item = grid->frameForItem({0, static_cast<long>(current)});
        EXPECT_DOUBLE_EQ(item.minY(), static_cast<double>(current / 2) * 65) << current;
        // The furthest the grid can scroll: beyond this offset there would be empty space under
        // the last row.
        const double lowest = grid->contentSize().height - grid->bounds().height();
        EXPECT_NEAR(grid->contentOffset().y, std::min(item.minY(), lowest), 1) << current;
        // The position was already right on opening; a full display pass must not move it.
        rig.window->prepareForDisplay();
        EXPECT_NEAR(grid->contentOffset().y, std::min(item.minY(), lowest), 1) << current;
    }
}

// Category titles wider than their cell wrap onto lines that each fit, and no part of a title is lost.
TEST(ProScreens, CategoryTitlesWrapWholeInsideTheirCells) {
    Rig rig;
    rig.plugin.programs.clear();
    // The category also serves as the program number, which keeps the programs distinct.
    for (int category : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13})
        rig.plugin.programs.push_back(SampleProgram(0, category, category, "P" + std::to_string(category)));
    rig.plugin.sendEverything(0);
    auto& main = rig.main();
    main.browseButtonPushed();
    rig.window->prepareForDisplay();
    auto browser = main.programBrowser();
    ASSERT_TRUE(browser);
    auto grid = browser->categoryGrid();
    const auto tags = browser->categoryTags();
    std::vector<std::string> seen;
    for (std::size_t row = 0; row < tags.size(); ++row) {
        // Each row is scrolled into view and laid out before its cell is asked for, because a row
        // outside the visible part may have no cell.
        grid->scrollToItem({0, static_cast<long>(row)}, ui::CollectionScrollPosition::Top, false);
        rig.window->prepareForDisplay();
        auto cell = grid->cellForItem({0, static_cast<long>(row)});
        ASSERT_TRUE(cell) << row;
        std::shared_ptr<ui::Button> button;
        for (const auto& v : cell->subviews())
            if (auto b = std::dynamic_pointer_cast<ui::Button>(v))
                button = b;
        ASSERT_TRUE(button) << row;
        const std::string title = browser->categoryTitle(tags[row]);
        std::string joined;
        // Each line is measured in the button's own font, so a change of font or cell width is
        // covered too.
        for (const std::string& line : button->titleLines()) {
            EXPECT_LE(button->titleFont().measure(line).width, button->bounds().width())
                << title << ": " << line;
            joined += line;
        }
        // A line break may swallow a space, so lengths are compared without spaces.
        // "Guitar/Plucked" broken into "Guitar/" and "Plucked" gives 7 + 7 = 14, the length of the
        // title.
        std::string spaceless = title;
        std::erase(spaceless, ' ');
        EXPECT_EQ(joined.size() - std::count(joined.begin(), joined.end(), ' '), spaceless.size()) << title;
        seen.push_back(title);
    }
    // Makes sure that the long titles were really among those checked; otherwise the loop could
    // pass on short ones alone.
    for (const char* long_title : {"Strings/Choir", "Brass/Wind", "Guitar/Plucked", "Bell/Mallet"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), long_title), seen.end()) << long_title;
}

// The header's two icon buttons are the only ways into the settings and the effect panel: drawn on the
// header's dark gradient, each shows a clearly lighter mark than the header around it.
TEST(ProScreens, TheHeadersIconsStandOutFromItsGradient) {
    Rig rig;
    rig.plugin.sendEverything(0);
    rig.window->prepareForDisplay();
    // Two pixels for each point, which is why `lightness` multiplies its coordinates and the
    // button is sampled in half-point steps: one sample for each pixel.
    const double scale = 2;
    const QImage image = ui::renderView(*rig.window, scale, ui::Color{0, 0, 0, 1});
    auto lightness = [&](double x, double y) {
        return QColor(image.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale))).lightness();
    };
    for (const auto& button : {rig.main().settingsButton(), rig.main().effectButton()}) {
        // Converting to a null view gives window coordinates, the ones the image was rendered in.
        const ui::Rect f = button->convertRect(button->bounds(), nullptr);
        // The lightest header pixel 4 points to the left or right, over the button's whole height,
        // so that the gradient's brightest part sets the mark to beat.
        int around = 0;
        for (double y = f.minY(); y < f.maxY(); y += 1)
            around = std::max({around, lightness(f.minX() - 4, y), lightness(f.maxX() + 4, y)});
        long lit = 0;
        for (double y = f.minY(); y < f.maxY(); y += 0.5)
            for (double x = f.minX(); x < f.maxX(); x += 0.5)
                lit += lightness(x, y) > around + 100 ? 1 : 0;
        // Lightness runs from 0 to 255. With the header under 120, the threshold of `around + 100`
        // stays below 220 and a light icon can still pass it.
        EXPECT_LT(around, 120);
        // More than 40 pixels at this scale is more than 10 square points, enough to rule out a
        // few stray bright pixels.
        EXPECT_GT(lit, 40) << f.minX();
    }
}

// The page holds the tuning in tenths of a hertz, so 440.3 reads as 4403. A step up goes to the
// next multiple of ten, 4410, which the plug-in receives as 441.0.
TEST(ProScreens, MasterTuneStepsByWholeHertzAndTheSettingsButtonToggles) {
    Rig rig;
    rig.plugin.masterTune = 440.3f;
    rig.plugin.sendEverything(0);
    auto& main = rig.main();
    main.settingsButtonPushed();
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(main.settings());
    ASSERT_TRUE(nav);
    auto* page = dynamic_cast<OrvaneAUGlobalSettingsViewController*>(nav->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->preferredContentSize().width, 234);
    EXPECT_EQ(page->preferredContentSize().height, 132);
    EXPECT_EQ(page->getMasterTune(), 4403);
    page->masterTuneButton()->touchUpInc();
    rig.plugin.answer();
    EXPECT_FLOAT_EQ(rig.plugin.masterTune, 441.0f);
    // Puts back the value between two multiples, since the step up has left the field on one.
    page->masterTuneButton()->setValue(4403);
    page->masterTuneButton()->touchUpDec();
    rig.plugin.answer();
    // The field steps down to one rate below the multiple underneath (4403 -> 4390), as the value
    // field does everywhere.
    EXPECT_FLOAT_EQ(rig.plugin.masterTune, 439.0f);
    main.settingsButtonPushed();
    // Closing finishes in work queued on the main queue, so that has to run before the result is
    // read.
    ui::MainQueue::runPending();
    // Passes either when the settings controller is gone or when it still exists but is no longer
    // presented.
    EXPECT_FALSE(main.settings() && main.settings()->presentingViewController() != nullptr);
}

TEST(ProScreens, TheCCScreenArmsOneRowAtATimeAndOpensAtTheCurrentInstrument) {
    Rig rig;
    rig.plugin.sendEverything(12); // an organ
    auto& main = rig.main();
    main.settingsButtonPushed();
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(main.settings());
    ASSERT_TRUE(nav);
    dynamic_cast<OrvaneAUGlobalSettingsViewController*>(nav->topViewController())->ccLearnButtonPushed();
    ui::MainQueue::runPending();
    auto* cc = dynamic_cast<OrvaneAUCCSettingsViewController*>(nav->topViewController());
    ASSERT_NE(cc, nullptr);
    // Loads the view, and with it the table that the checks below read.
    cc->view();
    // Sections do not follow the instrument numbers: the organ is type 3 but section 2.
    EXPECT_EQ(cc->instTypeToSection(3), 2);
    EXPECT_EQ(cc->tableView()->numberOfSections(), 6);
    EXPECT_EQ(cc->detailText({0, 0}), "CC#7");
    EXPECT_EQ(cc->detailText({0, 2}), "No Assign");
    // Swipes: at its default only "Clear"; assigned off its default both; neither: nothing.
    EXPECT_EQ(cc->swipeActions({0, 0}).size(), 1u);
    EXPECT_EQ(cc->swipeActions({0, 0})[0].title, "Clear");
    ASSERT_EQ(cc->swipeActions({0, 1}).size(), 2u);
    EXPECT_EQ(cc->swipeActions({0, 1})[0].title, "Set default CC#");
    EXPECT_TRUE(cc->swipeActions({0, 2}).empty());
    // Touching a row only sends a request; the row counts as armed once the plug-in has answered.
    cc->touchRow({1, 2});
    rig.plugin.answer();
    EXPECT_TRUE(cc->isArmed({1, 2}));
    EXPECT_TRUE(rig.plugin.cc.learning);
    // Arming a second row disarms the first without a touch on it, while learning goes on.
    cc->touchRow({1, 3});
    rig.plugin.answer();
    EXPECT_FALSE(cc->isArmed({1, 2}));
    EXPECT_TRUE(cc->isArmed({1, 3}));
    // Touching the armed row again disarms it and ends learning altogether.
    cc->touchRow({1, 3});
    rig.plugin.answer();
    EXPECT_FALSE(cc->isArmed({1, 3}));
    EXPECT_FALSE(rig.plugin.cc.learning);
    // With two actions offered, the second is the one that clears the assignment.
    cc->swipeActions({0, 1})[1].handler({0, 1});
    rig.plugin.answer();
    EXPECT_EQ(cc->detailText({0, 1}), "No Assign");
}

// The table as it is shown in the popover: its first visible row is the organ's first parameter.
TEST(ProScreens, TheCCScreenShownForAnOrganStartsAtTheOrgansSection) {
    // The test clock is made before the rig, so it is in place when the screens start their
    // animations and is destroyed after them.
    orvane::testing::UiTestClock clock;
    Rig rig;
    rig.plugin.sendEverything(12); // an organ
    auto& main = rig.main();
    main.settingsButtonPushed();
    clock.advance(1);
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(main.settings());
    ASSERT_TRUE(nav);
    dynamic_cast<OrvaneAUGlobalSettingsViewController*>(nav->topViewController())->ccLearnButtonPushed();
    // Lets the push of the new page finish, so that the table has its final size and scroll
    // position after the layout.
    clock.advance(1);
    rig.window->layoutNow();
    auto* cc = dynamic_cast<OrvaneAUCCSettingsViewController*>(nav->topViewController());
    ASSERT_NE(cc, nullptr);
    // Shows that the page really is in the window; outside it the visible rows would say nothing
    // about what a user sees.
    ASSERT_NE(cc->window(), nullptr);
    auto& table = *cc->tableView();
    ASSERT_GT(table.bounds().height(), 0);
    const auto visible = table.indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.front(), (ui::IndexPath{2, 0}));
    // The organ section's title stands whole at the top, above its first row.
    EXPECT_NEAR(table.rectForHeader(2).minY(), table.contentOffset().y, 0.5);
    EXPECT_GT(table.rectForHeader(2).height(), 0);
}

// The master effect's panel: two quick presses never leave it shown; a screen hidden and shown again
// while it is out slides it in again, and follows program changes only while it is shown.
TEST(ProScreens, TheEffectPanelAfterTwoQuickPressesAndAcrossHidingTheScreen) {
    orvane::testing::UiTestClock clock;
    Rig rig;
    rig.plugin.sendEverything(0);
    auto& main = rig.main();
    main.fxButtonPushed();
    ASSERT_TRUE(main.masterFx());
    // No time has passed since the first press, so this one arrives while the panel is still
    // sliding in.
    main.fxButtonPushed();
    clock.advance(1);
    EXPECT_FALSE(main.masterFx());

    main.fxButtonPushed();
    clock.advance(1);
    ASSERT_TRUE(main.masterFx());
    // Kept to show later that hiding the screen and showing it again reuses this view.
    auto panel = main.masterFx()->view();
    EXPECT_DOUBLE_EQ(panel->alpha(), 1);
    EXPECT_FALSE(panel->layer().hasRunningAnimations(ui::uiClock().now()));
    // These two calls, always in this order, stand in for the host hiding the window.
    rig.root->beginAppearance_(false);
    rig.root->endAppearance_(false);
    rig.plugin.sendCurrent(rig.plugin.programs[12]); // an organ, while hidden
    clock.advance(1);
    // The remote already holds the organ, but the hidden screen keeps its old instrument until it
    // appears again.
    EXPECT_EQ(main.instrumentType(), 0);
    rig.root->beginAppearance_(true);
    rig.root->endAppearance_(true);
    EXPECT_EQ(main.instrumentType(), 3);
    EXPECT_FALSE(main.panel(0));
    EXPECT_TRUE(main.panel(3));
    EXPECT_EQ(main.masterFx()->view(), panel);
    // It slides in again: from transparent, 32 points higher.
    const double now = ui::uiClock().now();
    EXPECT_TRUE(panel->layer().hasRunningAnimations(now)) << "no slide-in";
    EXPECT_NEAR(panel->layer().presentationOpacity(now), 0, 1e-6);
    // The layer's own position is already the final one; only the presented value starts 32 points
    // above it and moves down.
    EXPECT_NEAR(panel->layer().presentationValue("position.y", now), panel->layer().position().y - 32, 1e-6);
    clock.advance(1);
    EXPECT_DOUBLE_EQ(panel->alpha(), 1);
    EXPECT_DOUBLE_EQ(panel->frame().minY(), 5);
    EXPECT_TRUE(main.masterFx());
}

// The debug overlay (asked for at window start): the plug-in's figures once a second while it is shown,
// its size line after every layout, and touches pass through it to the screens below.
TEST(ProScreens, TheDebugOverlayShowsThePluginsFiguresWhileShownAndTakesNoTouches) {
    orvane::testing::UiTestClock clock;
    SamplePlugin plugin;
    FillSample(plugin);
    // Unlike in the other tests, the plug-in's messages arrive before the controller exists, so
    // the screens must build themselves from what the remote already holds.
    plugin.sendEverything(0);
    auto root = std::make_shared<OrvaneAudioUnitViewController>(
        plugin.remote.get(), PanelFactory{}, true,
        std::vector<std::string>{"componentName = \"Orvane Pro\""});
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 1024, 335});
    window->setRootViewController(root);
    window->prepareForDisplay();
    auto debug = root->debugVc();
    ASSERT_TRUE(debug);
    // The last subscription the window asked the plug-in for (-1: none).
    auto subscribed = [&] {
        std::int32_t on = -1;
        for (const auto& [kind, bytes] : plugin.sent)
            if (kind == MessageKind::Subscribe && bytes.size() == 8)
                std::memcpy(&on, bytes.data() + 4, 4);
        return on;
    };
    const auto& info = debug->infoLabels();
    EXPECT_EQ(info[0]->text(), "View size: (1024, 335)");
    EXPECT_EQ(info[2]->text(), "Sample rate:    0.0 Hz");
    EXPECT_EQ(debug->auInfoLabels()[0]->text(), "componentName = \"Orvane Pro\"");
    EXPECT_EQ(subscribed(), 1);
    // Writes the fields in the order the remote reads them: sample rate, voices, VMT, memory. The
    // lambda returns nothing because a failing ASSERT leaves through a plain `return`.
    auto figures = [&](float rate) {
        WireWriter w;
        w.f32(rate);
        w.i32(3);
        w.i32(2);
        w.f32(182.5f);
        ASSERT_TRUE(plugin.remote->receive(MessageKind::Debug, w.bytes().data(), w.size()));
    };
    figures(48000.0f);
    // Received figures appear at the next one-second refresh, so slightly more than a second has
    // to pass.
    clock.advance(1.1);
    EXPECT_EQ(info[1]->text(), "Memory: 182.50 MB (Release Build)");
    EXPECT_EQ(info[2]->text(), "Sample rate: 48000.0 Hz");
    EXPECT_EQ(info[3]->text(), "Voice: 3");
    EXPECT_EQ(info[4]->text(), "VMT: 2");
    // The program section under the overlay takes the touch.
    ui::View* hit = window->hitTest({300, 40}, nullptr);
    ASSERT_NE(hit, nullptr);
    // Neither the overlay nor a view inside it may be the one hit.
    EXPECT_FALSE(hit == debug->view().get() || hit->isDescendantOf(*debug->view()));
    EXPECT_TRUE(hit->isDescendantOf(*root->mainVc()->programSection()->view()));
    window->setFrame({0, 0, 2048, 335});
    window->prepareForDisplay();
    // The line gives the window's real size, not the design's, which stays 1024 wide here.
    EXPECT_EQ(info[0]->text(), "View size: (2048, 335)");
    // Hidden: unsubscribed, and nothing is refreshed.
    root->beginAppearance_(false);
    root->endAppearance_(false);
    EXPECT_EQ(subscribed(), 0);
    // The remote still accepts the message while the overlay is hidden; only the labels stay as
    // they were.
    figures(44100.0f);
    clock.advance(2);
    EXPECT_EQ(info[2]->text(), "Sample rate: 48000.0 Hz");
    // Takes the controllers out of the window while the plug-in and the clock still exist.
    window->setRootViewController(nullptr);
}

// Uses the table on its own, outside a window. Instrument and engine are set before the view is
// loaded, so the first load already has its rows.
TEST(ProScreens, TheVariationListMarksTheLoadedVariationAndStaysOpenAfterATouch) {
    Rig rig;
    rig.plugin.sendEverything(0);
    auto table = std::make_shared<OrvaneAUVariationTableViewController>();
    table->setInstrumentType(0);
    table->setEngine(rig.plugin.remote.get());
    table->view();
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->variationIndex(), 0); // a name no entry carries
    // Row 2 is chosen because 0 is also the index given when nothing matches, and could not show
    // that the mark moved.
    table->selectRow(2);
    rig.plugin.answer();
    // The selection is refreshed by an explicit call, after the answer has made the loaded program
    // current.
    table->updateVariationSelection();
    EXPECT_EQ(table->variationIndex(), 2);
}

TEST(ProScreens, MalformedMessagesChangeNothing) {
    Rig rig;
    rig.plugin.sendEverything(0);
    const std::uint8_t junk[] = {0xff, 0xff, 0xff, 0x7f, 1, 2, 3};
    // Tries each kind up to `Count` with both a junk and an empty payload, so a new kind added
    // before `Count` is covered as well.
    for (int k = 0; k < static_cast<int>(MessageKind::Count); ++k) {
        EXPECT_FALSE(rig.plugin.remote->receive(static_cast<MessageKind>(k), junk, sizeof junk)) << k;
        EXPECT_FALSE(rig.plugin.remote->receive(static_cast<MessageKind>(k), junk, 0)) << k;
    }
    // A refused message must leave the earlier state whole: the current program and the list keep
    // what `sendEverything` gave them. The 25 depends on the contents of the sample.
    EXPECT_EQ(rig.plugin.remote->GetCurrentProgramDescriptor().Program.ProgramName, "Concert Grand");
    EXPECT_EQ(rig.plugin.remote->GetProgramCount(rig.plugin.remote->GetMasterProgramFilter()), 25);
}

} // namespace
