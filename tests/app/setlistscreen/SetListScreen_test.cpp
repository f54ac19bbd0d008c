// The Set List page: pane frames on the scaled base view, the overlays on the stepped clock, the tips,
// and the main window's velocity button and tips reaching it.
#include "app/mainwindow/BramelAppScreens.h"
#include "app/mainwindow/BramelMainViewController.h"
#include "app/mainwindow/MainWindowScreens.h"
#include "app/setlists/BramelScoreViewerViewController.h"
#include "app/setlists/BramelSetListTitleViewController.h"
#include "app/setlists/BramelSongNotesViewController.h"
#include "app/setlists/SetListAppBinding.h"
#include "app/setlists/SongAudioPlayerScreens.h"
#include "app/setlistscreen/BramelSetListViewController.h"
#include "app/setlistscreen/SetListScreen.h"
#include "app/voicing/VoicingInstrumentSet.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/Window.h"
#include "tests/app/setlists/SetListTestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace orvane::platform::ui;
using orvane::testing::UiTestClock;
using orvane::testsupport::BoundManager;
using vesk::bramel::BramelSetListViewController;

namespace {

// Layout slack in points: expected rectangles are worked out from fractions such as 0.1 * H and
// 760 / 705, whose rounding need not match the screen's own arithmetic to the last bit.
constexpr double kEps = 1e-6;

// Compares origin and size one by one with non-fatal checks, so a wrong frame reports every side
// that is off and the test goes on to the next pane. `what` names the pane in the message.
void expectRect(const Rect& actual, const Rect& expected, const std::string& what) {
    EXPECT_NEAR(actual.minX(), expected.minX(), kEps) << what;
    EXPECT_NEAR(actual.minY(), expected.minY(), kEps) << what;
    EXPECT_NEAR(actual.width(), expected.width(), kEps) << what;
    EXPECT_NEAR(actual.height(), expected.height(), kEps) << what;
}

// Two keyboard layers of real instruments, shared by the tests (they are slow to make).
struct Instruments {
    vesk::voicing::VoicingInstrumentSet first{BramelInstrumentAPiano};
    vesk::voicing::VoicingInstrumentSet second{BramelInstrumentOrgan};
    // Built on the first call and never deleted, so a test pays for the instruments only if it
    // asks for them. The same objects then serve the whole run, which is why tests can compare
    // layer addresses taken from here.
    static Instruments& shared() {
        static Instruments* instruments = new Instruments;
        return *instruments;
    }
};

// The screen as the whole root of a window of `size` (safe area `insets`), over a bound manager whose
// program layers are the shared instruments'.
struct ScreenRig {
    // The default size is one at which the base view is not scaled: its bounds come out as 1024 x
    // 705 too, so expected frames can be written directly in points. Tests that look at the layer
    // models pass `instruments` as true; the others run with no program layers set.
    explicit ScreenRig(UserInterfaceIdiom idiom, Size size = {1024, 705}, EdgeInsets insets = {},
                       bool instruments = false)
        : window(std::make_shared<Window>(Rect(0, 0, size.width, size.height))) {
        ensureGuiApplication();
        // The idiom is global and must be set before the screen is made, since the screen has
        // different panes and frames on a phone and on a tablet.
        Device::setIdiom(idiom);
        auto& m = *bound.manager;
        if (instruments) {
            auto& set = Instruments::shared();
            adapters[0] =
                std::make_unique<vesk::bramel::ProgramLayerSetListAdapter>(set.first.programLayer());
            adapters[1] =
                std::make_unique<vesk::bramel::ProgramLayerSetListAdapter>(set.second.programLayer());
            // The manager is given bare pointers, so the adapters are kept as members of the rig
            // and not as locals of this block.
            m.setFirstProgramLayer(adapters[0].get());
            m.setSecondProgramLayer(adapters[1].get());
            m.setFirstLayerUI({{BramelInstrumentOrgan, &set.first.uilayer(BramelInstrumentOrgan)}});
            m.setSecondLayerUI({{BramelInstrumentOrgan, &set.second.uilayer(BramelInstrumentOrgan)}});
        }
        vesk::bramel::BramelAppContext context;
        context.setLists = &m;
        screen = std::make_shared<BramelSetListViewController>(m, bound.home.center, context, nullptr);
        window->setSafeAreaInsets(insets);
        window->setRootViewController(screen);
        // Runs a first display pass after the insets and the root are in place, so a test can read
        // final frames as soon as the rig is made.
        window->prepareForDisplay();
    }
    // Puts the global idiom back to Pad, so a phone test does not change the layout of a test that
    // runs after it.
    ~ScreenRig() { Device::setIdiom(UserInterfaceIdiom::Pad); }
    // Moves time first and then runs a display pass at the new time. Animated removals show in the
    // view tree only after such a step; what the screen's getters return changes without one.
    void step(double seconds) {
        clock.advance(seconds);
        window->prepareForDisplay();
    }
    double now() { return clock.clock().now(); }

    // The clock is the first member, so it is in place before the manager, window and screen are
    // made and goes away after them.
    UiTestClock clock;
    BoundManager bound;
    std::array<std::unique_ptr<vesk::bramel::ProgramLayerSetListAdapter>, 2> adapters;
    std::shared_ptr<Window> window;
    std::shared_ptr<BramelSetListViewController> screen;
};

// With H = 705 the title pane spans y 5 to 65.5, the volume 70.5 to 131, the notes 136 to 267, the
// score 272 to 564 and the player 569 to 700. Neighbours are therefore one margin of 5 apart, and
// the last pane ends one margin above the bottom.
TEST(SetListScreen, PaneFramesOfATabletFollowTheTable) {
    ScreenRig rig(UserInterfaceIdiom::Pad);
    auto& s = *rig.screen;
    // Fatal, because the notes and score panes used below exist only on a tablet and would be null
    // on a phone.
    ASSERT_FALSE(s.isiPhone());
    expectRect(s.baseView().bounds(), {0, 0, 1024, 705}, "base");
    const double W = 1024, H = 705, m = 5;
    // Each pane starts a margin below the one above it: title, volume, notes, score; the player at the
    // bottom fifth; the song list right of the title down to the player.
    const double titleBottom = m + 0.1 * H - 2 * m, volumeBottom = titleBottom + m + 0.1 * H - 2 * m;
    const double notesBottom = volumeBottom + m + 0.2 * H - 2 * m, playerTop = H - 0.2 * H + m;
    expectRect(s.setListTitleViewController()->view()->frame(), {m, m, W / 2 - 2 * m, 0.1 * H - 2 * m},
               "title");
    expectRect(s.programVolumeViewController()->view()->frame(),
               {m, titleBottom + m, W / 2 - 2 * m, 0.1 * H - 2 * m}, "volume");
    expectRect(s.commentViewController()->view()->frame(),
               {m, volumeBottom + m, W / 2 - 2 * m, 0.2 * H - 2 * m}, "notes");
    // The score pane has no share of the height of its own: it takes what is left between notes
    // and player, here 569 - 267 - 10 = 292.
    expectRect(s.scoreViewerViewController()->view()->frame(),
               {m, notesBottom + m, W / 2 - 2 * m, playerTop - notesBottom - 2 * m}, "score");
    expectRect(s.songPlayerViewController()->view()->frame(), {m, playerTop, W - 2 * m, 0.2 * H - 2 * m},
               "player");
    // The title ends at 5 + 512 - 10 = 507, so the song list starts at 512 and is 1024 - 507 - 10
    // = 507 wide, ending at 1019, one margin from the right edge.
    const double titleRight = m + W / 2 - 2 * m;
    expectRect(s.songListViewController()->view()->frame(),
               {titleRight + m, m, W - titleRight - 2 * m, playerTop - 2 * m}, "song list");
    EXPECT_DOUBLE_EQ(s.songListViewController()->view()->layer().cornerRadius(), 8);
    // Tips: origins and sizes of the table, arrows 4, 6 and 8.
    expectRect(s.tipsViewSongList().frame(), {586, 116, 400, 70}, "list tip");
    expectRect(s.tipsViewSongPlayer().frame(), {302, 498, 420, 70}, "player tip");
    expectRect(s.tipsViewScoreViewer().frame(), {102, 334, 340, 54}, "score tip");
    EXPECT_EQ(s.tipsViewSongList().arrowDirection(), 4);
    EXPECT_EQ(s.tipsViewSongPlayer().arrowDirection(), 6);
    EXPECT_EQ(s.tipsViewScoreViewer().arrowDirection(), 8);
    EXPECT_EQ(s.tipsViewSongList().description(), "Register your favorite program in this list");
    EXPECT_EQ(s.tipsViewScoreViewer().description(), "Import a musical score or photo");
}

// With H = 378 the title and volume panes each get a sixth, 63 less two margins, and end at 58 and
// 116. The player runs from 121 to 373, and the song list takes the right half at full height,
// from x 368 to 731.
TEST(SetListScreen, APhoneHasNoNotesOrScoreAndThePlayerTakesTheLeftHalf) {
    ScreenRig rig(UserInterfaceIdiom::Phone, {736, 378});
    auto& s = *rig.screen;
    ASSERT_TRUE(s.isiPhone());
    // Both getters return null on a phone, so code that reaches for these panes has to check
    // first.
    EXPECT_FALSE(s.commentViewController());
    EXPECT_FALSE(s.scoreViewerViewController());
    const double W = 736, H = 378, m = 5;
    const double titleBottom = m + H / 6 - 2 * m, volumeBottom = titleBottom + m + H / 6 - 2 * m;
    expectRect(s.setListTitleViewController()->view()->frame(), {m, m, W / 2 - 2 * m, H / 6 - 2 * m},
               "title");
    expectRect(s.programVolumeViewController()->view()->frame(),
               {m, titleBottom + m, W / 2 - 2 * m, H / 6 - 2 * m}, "volume");
    expectRect(s.songPlayerViewController()->view()->frame(),
               {m, volumeBottom + m, W / 2 - 2 * m, H - volumeBottom - 2 * m}, "player");
    expectRect(s.songListViewController()->view()->frame(), {W / 2, m, W / 2 - m, H - 2 * m}, "song list");
    // The score tip still exists on a phone, at its tablet origin but with no size, so its getter
    // can be used on either device.
    expectRect(s.tipsViewScoreViewer().frame(), {102, 334, 0, 0}, "score tip");
    expectRect(s.tipsViewSongPlayer().frame(), {165, 290, 430, 70}, "player tip");
    EXPECT_EQ(s.tipsViewSongPlayer().arrowDirection(), 0);
}

// Lays out the real page in the phone environment's size and safe area, then checks that each
// registered picture puts the player pane at the same place and in the same size.
TEST(SetListScreen, ThePhonePicturesOfTheSongPlayerShowItWhereThePhonesPagePutsIt) {
    const auto env = ScreenEnvironment::forIdiom(UserInterfaceIdiom::Phone);
    ScreenRig rig(UserInterfaceIdiom::Phone, env.size, env.safeArea);
    const auto& page = *rig.screen->songPlayerViewController()->view();
    // A null target converts to window coordinates, which takes in the scale and offset of the
    // views above. Panes from two different view trees can then be compared.
    const Rect expected = page.convertRect(page.bounds(), nullptr);
    ScreenRegistry registry;
    vesk::bramel::RegisterSongPlayerScreens(registry);
    for (const char* name : {"song-player-empty", "song-player-loaded"}) {
        SCOPED_TRACE(name);
        const BuiltScreen built = buildScreen(*registry.find(name), UserInterfaceIdiom::Phone);
        // The built window has to be laid out before its frames are read.
        built.window->layoutIfNeeded();
        // Fatal, since `front()` on an empty list is undefined behaviour.
        ASSERT_FALSE(built.controller->children().empty());
        const auto& pane = *built.controller->children().front()->view();
        // Both checks are needed: equal bounds alone would miss a pane that is moved or scaled,
        // and an equal place on screen alone would miss one laid out in another size and then
        // scaled to fit.
        expectRect(pane.bounds(), page.bounds(), "the pane's own size");
        expectRect(pane.convertRect(pane.bounds(), nullptr), expected, "on the screen");
        built.window->setRootViewController(nullptr);
    }
}

// The height is the tighter side: 760 / 705 is about 1.078, while 1320 / 1024 is about 1.289. The
// smaller scale is used, and the spare width goes to the base view, about 1224.5 wide instead of
// 1024, so the panes widen and no empty bands are left.
TEST(SetListScreen, AWiderSafeAreaScalesByTheHeight) {
    // 1400 x 800 with a safe area of 1320 x 760 from (40, 20): scale 760 / 705, the base view wider.
    ScreenRig rig(UserInterfaceIdiom::Pad, {1400, 800}, EdgeInsets{20, 40, 20, 40});
    auto& s = *rig.screen;
    const double scale = 760.0 / 705.0;
    const Rect base = s.baseView().bounds();
    EXPECT_NEAR(base.height(), 705, kEps);
    EXPECT_NEAR(base.width(), 1320 / scale, 1e-6);
    // The frame is in window points and fills the safe area exactly, while the bounds above are in
    // unscaled layout points. Pane frames are measured in the latter.
    expectRect(s.baseView().frame(), {40, 20, 1320, 760}, "base frame");
    const double W = base.width(), H = 705, m = 5;
    // The height is 0.8 * 705 - 5 = 559, the same as at the default size: a wider window changes
    // only the widths.
    expectRect(s.songListViewController()->view()->frame(), {W / 2, m, W / 2 - m, 0.8 * H - m}, "song list");
    expectRect(s.songPlayerViewController()->view()->frame(), {m, 0.8 * H + m, W - 2 * m, 0.2 * H - 2 * m},
               "player");
}

// Each present call is a toggle: it opens its overlay, or closes it if it is open, and opening one
// closes the other. The getters follow at once, so most of these steps need no clock.
TEST(SetListScreen, VelocityViewAndLayerEditorExcludeEachOther) {
    ScreenRig rig(UserInterfaceIdiom::Pad);
    auto& s = *rig.screen;
    s.presentVelocityView();
    ASSERT_TRUE(s.velocityViewController());
    // A copy is kept because the screen's getter goes empty as soon as hiding starts, while the
    // view stays in the tree until its fade ends.
    auto velocity = s.velocityViewController();
    rig.step(0.5);
    s.presentVelocityView();
    EXPECT_FALSE(s.velocityViewController());
    rig.step(0.5);
    EXPECT_EQ(velocity->parent(), nullptr) << "faded out and gone";
    EXPECT_EQ(velocity->view()->superview(), nullptr);

    s.presentVelocityView();
    s.presentLayerEditor(*s.songListViewController());
    EXPECT_FALSE(s.velocityViewController());
    ASSERT_TRUE(s.layerEditorController());
    s.presentVelocityView();
    EXPECT_FALSE(s.layerEditorController());
    EXPECT_TRUE(s.velocityViewController());
    // The song table's program button reaches the layer editor; again closes it.
    s.songListViewController()->listTableViewController().buttonProgram().sendActions(
        ControlEvent::TouchUpInside);
    EXPECT_TRUE(s.layerEditorController());
    EXPECT_FALSE(s.velocityViewController());
    s.songListViewController()->listTableViewController().buttonProgram().sendActions(
        ControlEvent::TouchUpInside);
    EXPECT_FALSE(s.layerEditorController());
    // Either one closes the browser.
    s.showProgramBrowserViewForLayer(0);
    s.presentVelocityView();
    EXPECT_FALSE(s.programBrowserViewController());
    s.showProgramBrowserViewForLayer(0);
    s.presentLayerEditor(*s.songListViewController());
    EXPECT_FALSE(s.programBrowserViewController());
    // The background of each closes it.
    s.layerEditorViewBackgroundTouched(*s.layerEditorController());
    EXPECT_FALSE(s.layerEditorController());
}

// Showing takes 0.4 s and slides the view down 32 points to the middle: with a height of 705, its
// centre goes from 320.5 to 352.5. Hiding ends somewhere between 0.29 and 0.34 s after the call.
TEST(SetListScreen, AnOverlayFadesInSlidingDownAndOutOverItsDurations) {
    ScreenRig rig(UserInterfaceIdiom::Pad);
    auto& s = *rig.screen;
    // Taken before the call, as the animation starts at the current clock time. Presentation
    // values can then be asked for at any later time without moving the clock.
    const double t0 = rig.now();
    s.presentVelocityView();
    auto& layer = s.velocityViewController()->view()->layer();
    const Rect frame = s.baseView().bounds();
    EXPECT_NEAR(layer.presentationOpacity(t0), 0.0, 1e-9);
    EXPECT_NEAR(layer.presentationValue("position.y", t0), frame.midY() - 32, 1e-6);
    EXPECT_NEAR(layer.presentationOpacity(t0 + 0.4), 1.0, 1e-9);
    EXPECT_NEAR(layer.presentationValue("position.y", t0 + 0.4), frame.midY(), 1e-6);
    // The frame is already the final one although the clock has not moved: the slide exists only
    // in the layer's presentation values.
    expectRect(s.velocityViewController()->view()->frame(), frame, "velocity");
    EXPECT_EQ(&s.baseView().subviews().back()->layer(), &layer) << "above every pane and tip";
    rig.step(0.5);
    auto velocity = s.velocityViewController();
    const double t1 = rig.now();
    s.hideVelocityView();
    // The wide tolerance pins the view as about half faded at half time, without fixing the exact
    // timing curve.
    EXPECT_NEAR(velocity->view()->layer().presentationOpacity(t1 + 0.15), 0.5, 0.1);
    // Still attached at 0.29 s and gone at 0.34 s: the view is removed when the fade is over, not
    // when hiding is asked for.
    rig.step(0.29);
    EXPECT_NE(velocity->view()->superview(), nullptr);
    rig.step(0.05);
    EXPECT_EQ(velocity->view()->superview(), nullptr);
}

// Follows the models from the manager into the editor, the browser and the velocity view.
// Addresses are compared, so an equal copy or the other layer's model would fail.
TEST(SetListScreen, ABrowserGetsTheModelOfItsKeyboardLayerAndReplacesAnOpenOne) {
    ScreenRig rig(UserInterfaceIdiom::Pad, {1024, 705}, {}, true);
    auto& s = *rig.screen;
    auto& set = Instruments::shared();
    auto& m = *rig.bound.manager;
    s.presentLayerEditor(*s.songListViewController());
    ASSERT_TRUE(s.layerEditorController());
    // The first call gives the adapter for a keyboard layer and the second the instrument's own
    // layer inside it.
    EXPECT_EQ(s.layerEditorController()->programLayer(0)->programLayer(), &set.first.programLayer());
    EXPECT_EQ(s.layerEditorController()->programLayer(1)->programLayer(), &set.second.programLayer());
    EXPECT_EQ(s.layerEditorController()->secondLayerTrackKeys(), m.secondLayerTrackKeys());

    s.layerEditorProgramBrowserRequested(*s.layerEditorController(), 1);
    auto first = s.programBrowserViewController();
    ASSERT_TRUE(first);
    EXPECT_TRUE(s.layerEditorController()) << "the editor stays under the browser";
    EXPECT_EQ(first->programLayer(), &set.second.programLayer());
    // The organ layer comes from the map given to the manager for that keyboard layer, so it must
    // change together with the program layer when the browser is opened for another one.
    EXPECT_EQ(first->organLayer(), &set.second.uilayer(BramelInstrumentOrgan));
    // Fatal, because the next line reads element 0.
    ASSERT_EQ(first->trackKeys().size(), 1u);
    EXPECT_EQ(first->trackKeys()[0], m.secondLayerTrackKeys());

    rig.step(0.5);
    s.layerEditorProgramBrowserRequested(*s.layerEditorController(), 0);
    auto second = s.programBrowserViewController();
    ASSERT_NE(second, first);
    // No clock step comes before this check: a replaced browser leaves the tree immediately,
    // unlike an overlay that is closed and fades out.
    EXPECT_EQ(first->parent(), nullptr) << "the old browser goes at once";
    EXPECT_EQ(first->view()->superview(), nullptr);
    EXPECT_EQ(second->programLayer(), &set.first.programLayer());
    EXPECT_EQ(second->organLayer(), &set.first.uilayer(BramelInstrumentOrgan));
    EXPECT_EQ(second->trackKeys()[0], m.firstLayerTrackKeys());
    // Any other layer number means the first layer.
    s.showProgramBrowserViewForLayer(7);
    EXPECT_EQ(s.programBrowserViewController()->programLayer(), &set.first.programLayer());
    s.programBrowserCloseButtonTouched(*s.programBrowserViewController());
    EXPECT_FALSE(s.programBrowserViewController());

    s.presentVelocityView();
    EXPECT_EQ(s.velocityViewController()->firstProgramLayer(), &set.first.programLayer());
    EXPECT_EQ(s.velocityViewController()->secondProgramLayer(), &set.second.programLayer());
    EXPECT_EQ(s.velocityViewController()->secondLayerTrackKeys(), m.secondLayerTrackKeys());
}

// Each tip keeps its own shown state: a touch clears one of them, and presenting the tips again
// brings back all three, including the one that was dismissed.
TEST(SetListScreen, TouchingATipHidesOnlyThatTip) {
    ScreenRig rig(UserInterfaceIdiom::Pad);
    auto& s = *rig.screen;
    EXPECT_FALSE(s.tipsViewSongList().showTips());
    s.presentSetlistTips();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(s.showTips(i));
    EXPECT_TRUE(s.tipsViewSongList().showTips() && s.tipsViewSongPlayer().showTips() &&
                s.tipsViewScoreViewer().showTips());
    // The tip reacts to the press itself, with no need for the finger to lift.
    s.tipsViewSongPlayer().sendActions(ControlEvent::TouchDown);
    rig.step(0.5);
    EXPECT_TRUE(s.tipsViewSongList().showTips());
    EXPECT_FALSE(s.tipsViewSongPlayer().showTips());
    EXPECT_TRUE(s.tipsViewScoreViewer().showTips());
    s.presentSetlistTips();
    EXPECT_TRUE(s.tipsViewSongPlayer().showTips());
    // The last subview is drawn on top, so after a second presentation the score tip is still
    // above the panes and the other tips.
    EXPECT_EQ(s.baseView().subviews().back().get(), &s.tipsViewScoreViewer());
}

// Picking a row makes that song current in the manager, and the notes and volume panes then show
// the values stored for it.
TEST(SetListScreen, ThePanesFollowThePickedSong) {
    ScreenRig rig(UserInterfaceIdiom::Pad);
    auto& s = *rig.screen;
    auto& m = *rig.bound.manager;
    const auto second = m.addNewSongRecord();
    m.setComment(second, "Capo on two");
    m.setProgramVolumeWithSongID(second, -12.0f);
    // The song was added to the manager directly, behind the table's back, so the table has to
    // reload before row 1 can be picked. Rows count from 0.
    s.songListViewController()->listTableViewController().syncWithSongRecord();
    rig.step(0.1);
    s.songListViewController()->listTableViewController().didSelectRow(1);
    rig.step(0.1);
    EXPECT_EQ(m.currentSongID(), second);
    EXPECT_EQ(s.commentViewController()->textViewComment().text(), "Capo on two");
    // The slider has its own scale, so -12 dB goes through the pane's conversion before it is
    // compared with the slider's value.
    EXPECT_NEAR(vesk::bramel::BramelProgramVolumeViewController::SliderValueOfDecibels(-12.0f),
                s.programVolumeViewController()->sliderVolume()->value(), 1e-6);
}

// Uses a local table, so the program-wide one stays as it is. The made page must also be a
// BramelSetListPage, the interface behind which the screen is registered.
TEST(SetListScreen, RegisteredAsTheSetListPage) {
    vesk::bramel::BramelAppScreens screens;
    vesk::bramel::RegisterSetListScreen(screens);
    ASSERT_TRUE(screens.setListPage);
    BoundManager bound;
    vesk::bramel::BramelAppContext context;
    context.setLists = bound.manager.get();
    auto page = screens.setListPage(context);
    EXPECT_TRUE(std::dynamic_pointer_cast<vesk::bramel::BramelSetListPage>(page));
}

} // namespace

namespace {

// The main window with the Set List page this screen fills: the first visit shows the tips, the
// header's velocity button opens and closes the page's velocity view.
TEST(SetListScreen, TheMainWindowsVelocityButtonAndTipsReachThePage) {
    UiTestClock clock;
    BoundManager bound;
    // The screen table is global: a copy is taken here and put back at the end, so the page
    // registered for this test does not stay behind.
    vesk::bramel::BramelAppScreens saved = vesk::bramel::AppScreens();
    vesk::bramel::RegisterSetListScreen(vesk::bramel::AppScreens());
    vesk::bramel::BramelAppContext context;
    context.setLists = bound.manager.get();
    auto main =
        std::make_shared<vesk::bramel::BramelMainViewController>(context, nullptr, bound.home.defaults);
    auto window = makeScreenWindow(ScreenEnvironment::forIdiom(UserInterfaceIdiom::Pad), main);
    // Changing to page 0 brings up the Set List page, and on this first visit its tips as well.
    main->headerPageChanged(0);
    clock.advance(0.3);
    // The main window hands out the page by its general type; the tips and the velocity view need
    // the concrete one. A null result would mean that some other page, or none, was made.
    auto* page = dynamic_cast<BramelSetListViewController*>(main->setListViewController().get());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->tipsViewSongList().showTips() && page->tipsViewScoreViewer().showTips())
        << "first launch";
    // Only serves as the sender argument; it belongs to no window.
    Button button;
    main->headerVelocityButtonPushed(button);
    EXPECT_TRUE(page->velocityViewController());
    // Lets the fade-in finish, so the second push closes a view that is fully shown.
    clock.advance(0.5);
    main->headerVelocityButtonPushed(button);
    EXPECT_FALSE(page->velocityViewController());
    window->setRootViewController(nullptr);
    vesk::bramel::AppScreens() = saved;
}

// The screenshots harness has no program start to fill the page: the main window's Set List picture
// shows the page over the harness's sample set list, as the running program shows it.
TEST(SetListScreen, TheMainWindowsPictureShowsThePage) {
    UiTestClock clock;
    vesk::bramel::BramelAppScreens saved = vesk::bramel::AppScreens();
    // Emptied on purpose: a page registered earlier would hide whether the registrations below are
    // enough to supply one for the picture.
    vesk::bramel::AppScreens().setListPage = nullptr;
    ScreenRegistry registry;
    vesk::bramel::registerMainWindowScreens(registry);
    vesk::bramel::RegisterSetListScreenScreens(registry);
    const ScreenEntry* entry = registry.find("main-window-set-list");
    ASSERT_NE(entry, nullptr);
    BuiltScreen built = buildScreen(*entry, UserInterfaceIdiom::Pad);
    auto* main = dynamic_cast<vesk::bramel::BramelMainViewController*>(built.controller.get());
    ASSERT_NE(main, nullptr);
    auto* page = dynamic_cast<BramelSetListViewController*>(main->setListViewController().get());
    ASSERT_NE(page, nullptr);
    // Shows that the page is really in the window's view tree and not merely created and held by
    // the main controller.
    EXPECT_TRUE(page->view()->isDescendantOf(*built.window));
    built.window->setRootViewController(nullptr);
    vesk::bramel::AppScreens() = saved;
}

} // namespace
