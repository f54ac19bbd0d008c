// The settings screens: the global settings popover over a recording engine, the CC screen learning
// with the real assignable control layer of the main window's binding over the real engine (behind the
// offline audio device), the velocity pane, and the stored CC rows that hold no assignment.
#include "app/engine/BramelAudioSession.h"
#include "app/engine/BramelEventNotifier.h"
#include "app/engine/Engine.h"
#include "app/engine/IPhoneAudioIO.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/mainwindow/BramelAppScreens.h"
#include "app/mainwindow/BramelMainWindowBinding.h"
#include "app/setlists/SetListParts.h"
#include "app/setlists/SongAudioPlayerScreens.h"
#include "app/settings/BramelAdvancedSettingsViewController.h"
#include "app/settings/BramelCCSettingsViewController.h"
#include "app/settings/BramelGlobalSettingsViewController.h"
#include "app/settings/BramelVelocityViewController.h"
#include "app/settings/SettingsScreens.h"
#include "app/shell/BramelSettingDataManager.h"
#include "app/shell/EngineBindings.h"
#include "app/shell/ShellConstants.h"
#include "app/widgets/BramelSlideValueStepper.h"
#include "app/widgets/PXToggleButton.h"
#include "controls/BramelPalette.h"
#include "controls/BramelSlideValueButton.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/foundation/RunLoop.h"
#include "platform/midi/BluetoothMidi.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/TableViewCell.h"
#include "tests/app/engine/EngineTestSupport.h"
#include "tests/app/mainwindow/MainWindowEngineRig.h"
#include "tests/app/setlists/SetListTestSupport.h"
#include "tests/app/shell/SettingsTestSupport.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

using namespace vesk::bramel;
using orvane::platform::audio::AudioSession;
using orvane::platform::audio::AudioTimeStamp;
using orvane::platform::audio::OfflineAudioDevice;
using orvane::platform::foundation::PropertyValue;
using orvane::platform::ui::Device;
using orvane::platform::ui::IndexPath;
using orvane::platform::ui::NavigationController;
using orvane::platform::ui::Point;
using orvane::platform::ui::UserInterfaceIdiom;
using orvane::platform::ui::View;

namespace {

// Gives the middle of the view in the window's coordinates, which is what the touch driver, built
// on that window, expects. The point is worked out when called, so a view that has since scrolled
// or moved needs a fresh call.
Point centreOf(const View& view) {
    const auto b = view.bounds();
    return view.convertPoint({b.midX(), b.midY()}, nullptr);
}

// A screen alone in a window of the pad idiom (or the phone's).
struct OnScreen {
    // The idiom is a setting of the whole process, so it is set before the window is made and the
    // root's view is laid out in it. A screen that reads the idiom in its own constructor needs it
    // set earlier still, by the test.
    explicit OnScreen(std::shared_ptr<orvane::platform::ui::ViewController> root,
                      UserInterfaceIdiom idiom = UserInterfaceIdiom::Pad) {
        Device::setIdiom(idiom);
        window = orvane::platform::ui::makeScreenWindow(
            orvane::platform::ui::ScreenEnvironment::forIdiom(idiom), std::move(root));
    }
    ~OnScreen() {
        // The window goes first, so its views are torn down while their own idiom still holds.
        // After that the pad idiom returns, which the next test takes as its starting point.
        window.reset();
        Device::setIdiom(UserInterfaceIdiom::Pad);
    }
    // Lets a navigation finish and lays the window out, as its next frame would.
    void settle(orvane::testing::TouchDriver& touches) {
        // The wait is in seconds of the test's clock. Without it a pushed or presented controller
        // may still be on its way, and positions taken for the next tap would be out of date.
        touches.wait(1);
        window->layoutIfNeeded();
    }
    std::shared_ptr<orvane::platform::ui::Window> window;
};

// The settings over a settings file of their own and an engine that records what reaches it.
struct SettingsRig {
    // The order of these members matters. The defaults are opened from the file and the settings
    // hold on to both the defaults and the engine, so the settings must be built last and
    // destroyed first.
    orvane::testsupport::SettingsFile file;
    std::unique_ptr<orvane::platform::foundation::UserDefaults> defaults = file.open();
    orvane::testsupport::RecordingSettingsEngine engine;
    BramelSettingDataManager settings{*defaults, &engine};
};

// The engine as the app runs it, rendered block by block, with the main window's binding (and so the
// assignable control layer) over it; the settings apply to the engine.
class EngineRig : public vesk::bramel::testing::MainWindowEngineRig {
public:
    // Attaching the engine here, before start() loads the settings, lets the loaded values reach
    // the engine as well as later changes.
    EngineRig() { settings.setEngine(&bindings()); }
    // Returns true once the first keyboard layer is enabled in the engine. Tests assert on the
    // result, because the control layer and the program layers they use later depend on a running
    // engine.
    bool start() {
        // When the base rig fails to start, this leaves before the binding and its program layers
        // are touched.
        if (!MainWindowEngineRig::start())
            return false;
        settings.loadData();
        // The current song's programs load first (until none came for a while), then the first keyboard
        // layer plays, as after a song's load.
        settle();
        // The layer is enabled after the settle above, so its program has been loaded by then. The
        // binding's layer is switched here, but the result is read from the engine, which proves
        // that the call went through.
        binding->programLayer(0)->EnableLayer();
        return engine().IsLayerEnabled(LayerNumbering::engineLayer(KeyboardLayer::First));
    }
    // A control change from an outside MIDI source, through one sequencer pass.
    void sendControlChange(int cc, int value) {
        // One time stamp serves both the event and the sequencer pass, so the event lies at the
        // very start of the pass and is handled in it.
        const std::uint64_t now = vesk::bramel::testing::Now();
        // 0xB0 is the MIDI status byte for a control change on the first channel, followed by the
        // controller number and its value. CC 21 with value 64 is sent as B0 15 40. Both numbers
        // should stay within 0..127, the range of a MIDI data byte.
        engine().OnExternalMidi(7, now, {0xB0, std::uint8_t(cc), std::uint8_t(value)});
        engine().GetSequencer().Advance(now, PindleSequencer::kPassNanoseconds);
        // Some of the control layer's work may still be going on when the pass returns, so the
        // caller gets control back after that has finished.
        binding->assignableLayer()->WaitForPickupLoads();
    }
    // Hands the screens the same objects that the rig drives, as pointers. The rig therefore has
    // to outlive a screen built from this context, and the tests declare it first for that reason.
    BramelAppContext context() {
        BramelAppContext c;
        c.engine = &engine();
        c.settings = &settings;
        c.setLists = manager.get();
        c.programLayers = {binding->programLayer(0), binding->programLayer(1)};
        return c;
    }
};

// Reads the controller number out of a stored table: the section picks the key, the row is the
// position in that section's array. It expects a complete table with a number in the row. For
// example, (2, 2) is the third row of the organ section, and -1 there means no assignment.
int storedCC(const SettingDictionary& table, int section, int row) {
    const auto& rows = *table.at(kCCSectionKeys[std::size_t(section)]).getIf<SettingArray>();
    return int(*rows.at(std::size_t(row)).getIf<SettingDictionary>()->at(kCCEntryValueKey).toInteger());
}

// Keeps the order in which the screen offers the actions, so a comparison with the result checks
// the order too. An empty list means that the row offers nothing.
std::vector<std::string> actionTitles(BramelCCSettingsViewController& screen, IndexPath path) {
    std::vector<std::string> titles;
    for (const auto& action : screen.trailingSwipeActions(path))
        titles.push_back(action.title);
    return titles;
}

// A row out of sight may have no cell, and then the result is the text "(not shown)" and not a
// crash. Scroll the row into view before calling this, as tapRow does.
std::string detailOf(BramelCCSettingsViewController& screen, IndexPath path) {
    auto cell = screen.tableView().cellForRow(path);
    return cell ? cell->detailTextLabel().text() : std::string("(not shown)");
}

// Taps a row of the CC screen where it shows, scrolling it into sight first.
void tapRow(orvane::testing::TouchDriver& touches, BramelCCSettingsViewController& screen, IndexPath path) {
    auto& table = screen.tableView();
    // The scroll is not animated and the layout is forced at once, so the row is already at its
    // final place when its rectangle is turned into a touch position. With a running animation the
    // tap could land on a neighbouring row.
    table.scrollToRow(path, orvane::platform::ui::ScrollPosition::Middle, false);
    table.layoutNow();
    const auto r = table.rectForRow(path);
    touches.tap(table.convertPoint({r.midX(), r.midY()}, nullptr));
}

} // namespace

// ---- The global settings popover ---------------------------------------------------------------------

TEST(SettingsPopover, GridRowsAndTexts) {
    // The grid leaves equal margins on both sides. The label at column 0, row 0 starts at x 20 and
    // y 16, while the button at column 1, row 5 ends at 334 + 100 = 434 and 276 + 40 = 316, which
    // leaves 20 and 16 of the 454 by 332 content.
    EXPECT_EQ(BramelGlobalSettingsViewController::scrollViewContentSize(),
              (orvane::platform::ui::Size{454, 332}));
    EXPECT_EQ(BramelGlobalSettingsViewController::calcLabelFrame(0, 0),
              orvane::platform::ui::Rect(20, 16, 84, 40));
    EXPECT_EQ(BramelGlobalSettingsViewController::calcButtonFrame(1, 5),
              orvane::platform::ui::Rect(334, 276, 100, 40));
    // Channel 0 stands for omni and the channels 1 to 16 are shown by their own number, without an
    // offset.
    const std::vector<std::pair<int, std::string>> channels{{0, "Omni"}, {1, "1"}, {10, "10"}, {16, "16"}};
    for (const auto& [channel, text] : channels)
        EXPECT_EQ(BramelGlobalSettingsViewController::midiChannelText(channel), text);
    // A rise carries an explicit plus sign, a fall has its minus sign, and zero has neither.
    const std::vector<std::pair<int, std::string>> transposes{{5, "+5"}, {-3, "-3"}, {0, "0"}, {24, "+24"}};
    for (const auto& [semitones, text] : transposes)
        EXPECT_EQ(BramelGlobalSettingsViewController::transposeText(semitones), text);
}

TEST(SettingsPopover, EveryRowChangesItsSettingAtOnce) {
    orvane::testing::UiTestClock clock;
    SettingsRig rig;
    // Set before the page exists, so the 1280 found on the tempo button further down shows that
    // the page reads the stored tempo when it opens.
    rig.settings.setTempo(128.0f);
    auto navigation = std::static_pointer_cast<NavigationController>(std::make_shared<NavigationController>(
        std::make_shared<BramelGlobalSettingsViewController>(rig.settings, nullptr, *rig.defaults)));
    OnScreen screen(navigation);
    orvane::testing::TouchDriver touches(*screen.window, clock);
    auto& page = *dynamic_cast<BramelGlobalSettingsViewController*>(navigation->topViewController());
    // The popover has to be taller than the page by the navigation bar, or the last row of the
    // grid would be cut off.
    EXPECT_EQ(navigation->preferredContentSize(),
              (orvane::platform::ui::Size{454, 332 + NavigationController::kBarHeight}));

    // MIDI channel: omni shows "Omni"; one step up sets channel 1 at once.
    EXPECT_EQ(page.channelValueDisplay().text(), "Omni");
    touches.tap(centreOf(page.midiChannelSlider().incButton()));
    EXPECT_EQ(rig.engine.applied.midiChannel, 1);
    EXPECT_EQ(page.channelValueDisplay().text(), "1");

    // Transpose +5, -3, 0.
    for (int semitones : {5, -3, 0}) {
        // The value is placed on the slider and the change handler is then called by hand, in this
        // order, because the handler takes its value from the slider. The tempo and master tune
        // fields below are driven in the same way.
        page.transposeSlider().setValue(semitones);
        page.transposeSliderChanged();
        EXPECT_EQ(rig.engine.applied.transpose, semitones);
        EXPECT_EQ(page.transposeValueDisplay().text(),
                  BramelGlobalSettingsViewController::transposeText(semitones));
    }

    // Sync mode: Internal, then External, Auto, Internal; a stored 7 shows nothing until the next press.
    EXPECT_EQ(page.syncModeButton().currentTitle(), "Internal");
    // Three presses go once round the modes, so the last one applied to the engine is 0 again, the
    // number of "Internal".
    for (const char* title : {"External", "Auto", "Internal"}) {
        touches.tap(centreOf(page.syncModeButton()));
        EXPECT_EQ(page.syncModeButton().currentTitle(), title);
    }
    EXPECT_EQ(rig.engine.applied.syncMode, 0);
    // Written straight into the record beneath the manager, as a value from a foreign settings
    // file might be. The button is then refreshed by hand, and it must cope with a mode it has no
    // title for.
    rig.settings.settingRecord().setSettingInformation(BramelSettingMidiSyncMode,
                                                       PropertyValue(std::int64_t(7)));
    page.updateSyncModeButton();
    EXPECT_EQ(page.syncModeButton().currentTitle(), "");
    touches.tap(centreOf(page.syncModeButton()));
    EXPECT_EQ(page.syncModeButton().currentTitle(), "Internal");

    // Tempo: 128.0 shows 1280; 1205 sets 120.5; every value of the field reads back unchanged.
    EXPECT_EQ(page.tempoButton().value(), 1280);
    page.tempoButton().setValue(1205);
    page.tempoValueChanged();
    EXPECT_FLOAT_EQ(*rig.engine.applied.tempo, 120.5f);
    // The range runs from 20.0 to 300.0 in tenths. Many tenths have no exact float, so 120.3 may
    // be held slightly above or below its value. Cutting off the fraction on the way back could
    // then lose a tenth, and the page has to return the nearest one. ASSERT stops at the first
    // mismatch, where EXPECT could report up to 2801.
    for (int tenths = 200; tenths <= 3000; ++tenths) {
        rig.settings.setTempo(static_cast<float>(tenths) * 0.1f);
        ASSERT_EQ(page.getTempo(), tenths);
    }

    // Master tune 4200..4600 in tenths of a hertz: 4400 gives 440 Hz.
    EXPECT_EQ(page.masterTuneButton().minValue(), 4200);
    EXPECT_EQ(page.masterTuneButton().maxValue(), 4600);
    // 435 Hz comes first so that the 440 Hz checked afterwards must have been sent by the second
    // change and cannot be a value that was already there.
    page.masterTuneButton().setValue(4350);
    page.masterTuneValueChanged();
    EXPECT_FLOAT_EQ(*rig.engine.applied.masterTuneHz, 435.0f);
    page.masterTuneButton().setValue(4400);
    page.masterTuneValueChanged();
    EXPECT_FLOAT_EQ(*rig.engine.applied.masterTuneHz, 440.0f);

    // The toggles: organ pedal starts "Rotary"; stereo/mono; smooth sound transition.
    EXPECT_EQ(page.organPedalButton().label().text(), "Rotary");
    touches.tap(centreOf(page.organPedalButton()));
    EXPECT_EQ(page.organPedalButton().label().text(), "Damper");
    // The pedal's choice is read back from the settings, while the mono mix and the smooth
    // transition below are checked at the engine.
    EXPECT_FALSE(rig.settings.isOrganPedalRotary());
    EXPECT_EQ(page.monoMixButton().label().text(), "Stereo");
    touches.tap(centreOf(page.monoMixButton()));
    EXPECT_EQ(page.monoMixButton().label().text(), "Mono");
    EXPECT_EQ(rig.engine.applied.monoMix, true);
    EXPECT_EQ(page.sstButton().label().text(), "On");
    touches.tap(centreOf(page.sstButton()));
    EXPECT_EQ(page.sstButton().label().text(), "Off");
    EXPECT_EQ(rig.engine.applied.smoothSoundTransition, false);

    // "Scan" has no pairing screen here: it says what this computer offers for Bluetooth MIDI instead.
    touches.tap(centreOf(page.bleMIDICentralButton()));
    // Still one controller on the stack, so the tap has pushed no page. The answer has to be
    // looked for among the presented controllers.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    screen.settle(touches);
    // Follows the chain of presented controllers to its end, so the test does not depend on which
    // controller presents the alert.
    orvane::platform::ui::ViewController* top = navigation.get();
    while (top->presentedViewController() != nullptr)
        top = top->presentedViewController();
    auto* scanned = dynamic_cast<orvane::platform::ui::AlertController*>(top);
    ASSERT_NE(scanned, nullptr);
    EXPECT_EQ(scanned->title(), "Bluetooth MIDI");
    // The expected text is built from the same lookup on the running machine, so the test holds
    // with and without Bluetooth MIDI support there.
    EXPECT_EQ(scanned->message(), orvane::platform::midi::BluetoothMidiMessage(
                                      orvane::platform::midi::FindBluetoothMidiSupport()));
    // The alert must be gone before the next tap, since it lies over the settings page and would
    // take the touch.
    scanned->performAction(0);
    screen.settle(touches);
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
    // "Advanced Settings" pushes the program's own switches.
    touches.tap(centreOf(page.advancedSettingsButton()));
    screen.settle(touches);
    auto* advanced = dynamic_cast<BramelAdvancedSettingsViewController*>(navigation->topViewController());
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(advanced->midiCiButton().label().text(), "On");
    touches.tap(centreOf(advanced->midiCiButton()));
    touches.tap(centreOf(advanced->knobGestureButton()));
    // One step up from 0, which is "Auto", is step 1 and stands for 32 voices. The jump from 0 to
    // 32 comes from the table of steps that VoiceLimitSteps checks.
    touches.tap(centreOf(advanced->voiceLimitStepper().incButton()));
    // These switches are checked in the defaults that were handed to the page, not at the
    // recording engine.
    EXPECT_FALSE(rig.defaults->boolForKey(vesk::morv::shell::kEnableMidiCiKey));
    EXPECT_EQ(rig.defaults->integerForKey(vesk::morv::shell::kKnobGestureKey),
              vesk::morv::shell::kRotaryKnobGesture);
    EXPECT_EQ(rig.defaults->integerForKey(vesk::morv::shell::kMaxVoiceNumKey), 32);
    EXPECT_EQ(advanced->voiceLimitDisplay().text(), "32");
}

TEST(SettingsPopover, FromTheSongPlayersAlertItPointsAtThePaneClosesByATouchOutsideAndChoosesTheMusicFolder) {
    orvane::testing::UiTestClock clock;
    orvane::testing::TemporaryDirectory home;
    std::filesystem::create_directories(home / "Tunes" / "Live");
    // HOME points to the temporary folder for the length of the test, so the home folder seen by
    // the screens is one whose contents the test knows.
    orvane::testing::ScopedEnvironment homeVariable("HOME", home.path().string());
    SettingsRig rig;
    RegisterSettingsScreens(AppScreens());
    auto root = std::make_shared<orvane::platform::ui::ViewController>();
    OnScreen screen(root);
    orvane::testing::TouchDriver touches(*screen.window, clock);
    // The pane fills the strip from y 600 to 768. The popover finds its room above it, which is
    // why its arrow is expected to point down and its lower edge to stay still.
    auto pane = std::make_shared<View>(orvane::platform::ui::Rect(0, 600, 1024, 168));
    root->view()->addSubview(pane);
    BramelAppContext context;
    context.settings = &rig.settings;
    // The app's settings are put back as they were.
    auto& appSettings = orvane::platform::foundation::UserDefaults::standard();
    // The constructor reads the present value and the destructor puts it back, or removes the key
    // when there was none. The destructor also runs when an ASSERT leaves the test early. The
    // field settings must stay declared before the field before, whose initial value is read
    // through it.
    struct Restore {
        orvane::platform::foundation::UserDefaults& settings;
        std::optional<PropertyValue> before = settings.objectForKey("music_folder");
        ~Restore() {
            before ? (void)settings.setObject("music_folder", *before)
                   : (void)settings.removeObject("music_folder");
        }
    } restore{appSettings};
    // The music folder chosen before lies outside the home folder.
    orvane::testing::TemporaryDirectory elsewhere;
    appSettings.setString("music_folder", elsewhere.path().string());

    PresentSettingsFromSongPlayer(*root, *pane, context);
    screen.settle(touches);
    // Goes by way of shared_from_this to share ownership of the presented controller. With nothing
    // presented the result is null, and the assertion below reports that.
    auto navigation = std::dynamic_pointer_cast<NavigationController>(
        root->presentedViewController() ? root->presentedViewController()->shared_from_this() : nullptr);
    ASSERT_NE(navigation, nullptr);
    EXPECT_EQ(navigation->modalPresentationStyle(), orvane::platform::ui::PresentationStyle::Popover);
    EXPECT_EQ(navigation->popoverPresentation().sourceView.lock(), pane);
    // Advanced, then its music folder: the picker opens on the current folder and goes anywhere from the
    // top of the file system; a folder chosen is stored.
    auto& page = *dynamic_cast<BramelGlobalSettingsViewController*>(navigation->topViewController());
    ASSERT_EQ(navigation->popoverPresentation().arrowDirection, orvane::platform::ui::ArrowDirection::Down);
    // Taken before a page of another height is pushed, as the mark for the comparison after the
    // push.
    const double arrowEdge = navigation->view()->frame().maxY();
    touches.tap(centreOf(page.advancedSettingsButton()));
    screen.settle(touches);
    auto* advanced = dynamic_cast<BramelAdvancedSettingsViewController*>(navigation->topViewController());
    ASSERT_NE(advanced, nullptr);
    // Above the pane, the popover keeps its lower edge at the arrow as its pages change its height.
    EXPECT_DOUBLE_EQ(navigation->view()->frame().maxY(), arrowEdge);
    touches.tap(centreOf(advanced->musicFolderButton()));
    screen.settle(touches);
    auto* picker = dynamic_cast<orvane::platform::ui::FileDialogController*>(navigation->topViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentFolder(), std::filesystem::canonical(elsewhere.path()));
    // Opening ".." at the front of the list goes one folder up and changes the entries, so the
    // loop reads them anew. It ends where no ".." is offered, which the next check shows to be the
    // top of the file system.
    while (!picker->entries().empty() && picker->entries().front() == "..")
        picker->activateEntry(0);
    EXPECT_EQ(picker->currentFolder(), std::filesystem::path("/"));
    // Walks down again one folder at a time. For a path such as /tmp/x/Tunes it opens "tmp/", "x/"
    // and "Tunes/", with the slash that marks folders in the list. The canonical path is used
    // because the picker reports its current folder in that form.
    for (const std::filesystem::path& part : std::filesystem::canonical(home / "Tunes").relative_path()) {
        const auto& entries = picker->entries();
        const auto at = std::find(entries.begin(), entries.end(), part.string() + "/");
        ASSERT_NE(at, entries.end()) << part << " in " << picker->currentFolder();
        // The position is worked out from the list before the folder is opened, since opening it
        // changes the entries.
        picker->activateEntry(std::size_t(at - entries.begin()));
    }
    ASSERT_TRUE(picker->confirm());
    screen.settle(touches);
    EXPECT_EQ(navigation->topViewController(), advanced);
    // In the app's own settings, where the song player reads it.
    EXPECT_EQ(appSettings.stringForKey("music_folder"), (home / "Tunes").string());
    EXPECT_EQ(advanced->musicFolderButton().currentTitle(), (home / "Tunes").string()) << "shown at once";
    // Back on the settings page, a touch outside the popover closes it.
    navigation->pop(false);
    screen.settle(touches);
    touches.tap({5, 5});
    screen.settle(touches);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST(SettingsPopover, VoiceLimitSteps) {
    using Page = BramelAdvancedSettingsViewController;
    // Step 0 is no limit. From step 1 on, the limit is 32 + 8 * (step - 1), so step 6 is 72 and
    // step 11 is 112. A stored limit that is not on a step (50) or lies beyond the last one (500)
    // falls back to step 6.
    const std::vector<std::pair<std::int64_t, std::int64_t>> limits{{0, 0},    {32, 1}, {72, 6},
                                                                    {112, 11}, {50, 6}, {500, 6}};
    for (const auto& [voices, step] : limits)
        EXPECT_EQ(Page::stepForVoiceLimit(voices), step) << voices;
    EXPECT_EQ(Page::voiceLimitForStep(0), 0);
    EXPECT_EQ(Page::voiceLimitForStep(11), 112);
    EXPECT_EQ(Page::voiceLimitText(0), "Auto");
}

// ---- The CC screen ------------------------------------------------------------------------------------

TEST(CCSettingsScreen, LearnsClearsAndStoresWithTheRealControlLayer) {
    orvane::testing::UiTestClock clock;
    EngineRig rig;
    ASSERT_TRUE(rig.start());
    auto* layer = rig.binding->assignableLayer();
    ASSERT_NE(layer, nullptr);
    auto popover = MakeSettingsPopover(rig.context());
    auto navigation = std::dynamic_pointer_cast<NavigationController>(popover);
    ASSERT_NE(navigation, nullptr);
    OnScreen screen(navigation);
    orvane::testing::TouchDriver touches(*screen.window, clock);
    auto& page = *dynamic_cast<BramelGlobalSettingsViewController*>(navigation->topViewController());

    // The channel reaches the sequencer at once.
    touches.tap(centreOf(page.midiChannelSlider().incButton()));
    // Read from the sequencer host itself, so the whole way from the slider through the settings
    // and the bindings to the engine is covered.
    EXPECT_EQ(rig.engine().GetSequencerHost().GetMidiChannel(), 1);
    // Back to omni, where a control change is taken whatever its channel, before the learning
    // starts.
    page.midiChannelSlider().setValue(0);
    page.midiChannelSliderChanged();

    touches.tap(centreOf(page.ccLearnButton()));
    screen.settle(touches);
    auto* cc = dynamic_cast<BramelCCSettingsViewController*>(navigation->topViewController());
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->promptLabel().text(), "Tap a row, then move a control on your MIDI device");
    // Section first, then row. The same pair addresses this control in the table view, in the
    // control layer and in the stored table, so the three places can be compared directly.
    const IndexPath vc{2, 2};
    EXPECT_EQ(cc->rowName(vc), "Vibration & Chorus - V-C");
    EXPECT_EQ(BramelCCSettingsViewController::sectionTitle(2), "Organ");

    // Tap the row, send CC 21: it shows within one tick and learning goes on.
    tapRow(touches, *cc, vc);
    EXPECT_TRUE(cc->isLearnTarget(vc));
    EXPECT_TRUE(layer->IsMidiLearnMode());
    rig.sendControlChange(21, 64);
    // The screen polls the control layer for a learned number, so one polling interval is the
    // longest that the row may take to show it.
    touches.wait(BramelCCSettingsViewController::kPollSeconds);
    EXPECT_EQ(detailOf(*cc, vc), "CC#21");
    EXPECT_TRUE(layer->IsMidiLearnMode());
    // A second tap ends it; a third starts again.
    tapRow(touches, *cc, vc);
    EXPECT_FALSE(layer->IsMidiLearnMode());
    tapRow(touches, *cc, vc);
    EXPECT_TRUE(layer->IsMidiLearnMode());

    // Leaving while learning ends it in the layer and stores 21.
    navigation->pop(false);
    screen.settle(touches);
    EXPECT_FALSE(layer->IsMidiLearnMode());
    EXPECT_EQ(storedCC(rig.settings.getMidiCCSettings(), 2, 2), 21);

    // Back in: the row offers its default and clearing; cleared it shows "No Assign" and offers only the
    // default; a row at its default offers only "Clear".
    page.ccLearnButtonPushed();
    screen.settle(touches);
    // The old pointer belonged to the screen that was popped. The screen pushed now is another
    // object and has to be fetched again.
    cc = dynamic_cast<BramelCCSettingsViewController*>(navigation->topViewController());
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(actionTitles(*cc, vc), (std::vector<std::string>{"Set default CC#102", "Clear"}));
    // "Clear" is the last action, as the list checked above shows. Its handler is called directly
    // in place of a swipe, and the layer then gives -1, its value for no assignment.
    cc->trailingSwipeActions(vc).back().handler(vc);
    EXPECT_EQ(layer->GetControlChangeAssignment(2, 2), -1);
    // Scrolled into sight first, because detailOf can read a row only while it has a cell.
    cc->tableView().scrollToRow(vc, orvane::platform::ui::ScrollPosition::Middle, false);
    cc->tableView().layoutNow();
    EXPECT_EQ(detailOf(*cc, vc), "No Assign");
    EXPECT_EQ(actionTitles(*cc, vc), (std::vector<std::string>{"Set default CC#102"}));
    // This row has not been changed and is still at its default, so there is no default to offer.
    EXPECT_EQ(actionTitles(*cc, {0, 0}), (std::vector<std::string>{"Clear"}));

    // The app ends with the screen open: the cleared row is stored first.
    rig.settings.setMidiCCSettings(BramelSettingRecord::createDefaultMidiCCSettings());
    orvane::platform::foundation::NotificationCenter::defaultCenter().post(
        kApplicationWillTerminateNotification);
    // Gives the observers of the notification a moment to run before the table is read.
    touches.wait(0.01);
    EXPECT_EQ(storedCC(rig.settings.getMidiCCSettings(), 2, 2), -1);
    navigation->pop(false);
    screen.settle(touches);

    // Organ pedal switched to "Damper": the damper pedal no longer switches the organ's rotary speed.
    EXPECT_TRUE(layer->IsOrganPedalRotary());
    touches.tap(centreOf(page.organPedalButton()));
    // Asked of the control layer, not of the settings, so the check covers the switch actually
    // reaching the part that handles the pedal.
    EXPECT_FALSE(layer->IsOrganPedalRotary());
}

TEST(CCSettingsScreen, OpensAtTheSectionOfTheFirstLayersInstrument) {
    orvane::testing::UiTestClock clock;
    EngineRig rig;
    ASSERT_TRUE(rig.start());
    // Chosen before the popover is built and followed by some rendering, so that the engine has
    // taken up the new instrument by the time the CC screen picks its section.
    rig.binding->programLayer(0)->SetCurrentInstrument(BramelInstrumentClav);
    rig.render(2);
    auto navigation = std::dynamic_pointer_cast<NavigationController>(MakeSettingsPopover(rig.context()));
    OnScreen screen(navigation);
    orvane::testing::TouchDriver touches(*screen.window, clock);
    dynamic_cast<BramelGlobalSettingsViewController*>(navigation->topViewController())->ccLearnButtonPushed();
    screen.settle(touches);
    screen.settle(touches);
    auto* cc = dynamic_cast<BramelCCSettingsViewController*>(navigation->topViewController());
    ASSERT_NE(cc, nullptr);
    const double clavTop = cc->tableView().rectForRow({3, 0}).minY();
    // The table may rest with the section's header above its first row, so the offset may differ
    // from the top of that row by the header's height, with one more point for rounding.
    EXPECT_NEAR(cc->tableView().contentOffset().y, clavTop, cc->tableView().sectionHeaderHeight() + 1);
    EXPECT_EQ(BramelCCSettingsViewController::sectionTitle(3), "Clav");
}

// ---- Stored rows without an assignment ----------------------------------------------------------------

TEST(SettingsFaults, ClearedRowsStayClearedAndBadRowsAreStillRepaired) {
    orvane::testsupport::SettingsFile file;
    {
        // The inner scope closes the settings and their defaults before the file is opened again,
        // so what the loop reads must have come from the file.
        auto defaults = file.open();
        BramelSettingDataManager settings(*defaults);
        // This is a copy. The edits below reach the settings only when the table is handed back
        // with setMidiCCSettings, and the file only with saveData.
        SettingDictionary table = settings.getMidiCCSettings();
        auto& organ = *table.at("BramelMidiSettingsOrgan").getIf<SettingArray>();
        organ[2].getIf<SettingDictionary>()->at("Value") = PropertyValue(std::int64_t(-1));
        auto& clav = *table.at("BramelMidiSettingsClav").getIf<SettingArray>();
        // A text where a number belongs, unlike the -1 above, which is a valid entry for a cleared
        // row. Loading must repair the one and keep the other.
        clav[0].getIf<SettingDictionary>()->at("Value") = PropertyValue("x"); // hostile
        settings.setMidiCCSettings(table);
        ASSERT_TRUE(settings.saveData());
    }
    // Loads the same file twice with fresh objects, so that neither the cleared row nor the
    // repaired one changes from one start to the next.
    for (int restart = 0; restart < 2; ++restart) {
        auto defaults = file.open();
        BramelSettingDataManager settings(*defaults);
        settings.loadData();
        const SettingDictionary table = settings.getMidiCCSettings();
        EXPECT_EQ(storedCC(table, 2, 2), -1) << "restart " << restart;
        EXPECT_EQ(storedCC(table, 3, 0), 100) << "the hostile row takes its default";
        BramelCCSettingsViewController screen(settings, nullptr);
        // Asking for the view makes the screen load it, so its rows are filled before their values
        // are read. There is no control layer here, and the values come from the settings.
        screen.view();
        EXPECT_EQ(BramelCCSettingsViewController::assignmentText(screen.rowValue({2, 2})), "No Assign");
        EXPECT_EQ(BramelCCSettingsViewController::assignmentText(screen.rowValue({3, 0})), "CC#100");
    }
    // 200 lies outside the controller numbers 0 to 127 and shows as no assignment. 0 is a real
    // controller and must not be mistaken for an empty row.
    EXPECT_EQ(BramelCCSettingsViewController::assignmentText(200), "No Assign");
    EXPECT_EQ(BramelCCSettingsViewController::assignmentText(0), "CC#0");
}

// ---- The velocity pane --------------------------------------------------------------------------------

TEST(VelocityPane, DragSnapsAndClampsAndStoresWhenItEnds) {
    // Points are clamped to 0..1 and snapped to a grid of 1/32, with halves going up. 0.51 * 32 =
    // 16.32 and 0.49 * 32 = 15.68 both round to 16, which is 0.5, while 16.5 / 32 becomes 17 / 32.
    const std::vector<std::pair<SettingPoint, SettingPoint>> drags{{{1.4, 1.2}, {1.0, 1.0}},
                                                                   {{-0.3, -2.0}, {0.0, 0.0}},
                                                                   {{0.51, 0.49}, {0.5, 0.5}},
                                                                   {{16.5 / 32, 0.0}, {17.0 / 32, 0.0}},
                                                                   {{0.25, 1.0}, {0.25, 1.0}}};
    for (const auto& [touch, snapped] : drags)
        EXPECT_EQ(BramelVelocityPanel::draggedPoint(touch, {0, 0}), snapped);

    orvane::testing::UiTestClock clock;
    SettingsRig rig;
    auto pane = std::make_shared<BramelVelocityViewController>(
        rig.settings, nullptr, orvane::platform::foundation::NotificationCenter::defaultCenter());
    OnScreen screen(pane);
    orvane::testing::TouchDriver touches(*screen.window, clock);
    auto& panel = pane->velocityPanel();
    EXPECT_EQ(panel.point(), (SettingPoint{0.5, 0.5}));
    // The drag starts at the panel's centre while the curve's point is at (0.5, 0.5), so the later
    // moves can be written as distances from the centre. Screen y grows downwards, so moving up
    // raises the point's second value.
    const Point start = centreOf(panel);
    touches.down(start);
    touches.move({start.x + 1000, start.y - 1000});
    EXPECT_EQ(panel.point(), (SettingPoint{1.0, 1.0}));
    touches.move({start.x - 1000, start.y + 1000});
    EXPECT_EQ(panel.point(), (SettingPoint{0.0, 0.0}));
    const auto plot = panel.plotRect();
    // A quarter of the width to the right gives 0.5 + 0.25 = 0.75, and an eighth of the height
    // upwards gives 0.5 + 0.125 = 0.625. Both are whole 32nds (24 and 20), so snapping leaves them
    // alone. The far moves before this must not have shifted the starting point.
    touches.move({start.x + plot.width() * 0.25, start.y - plot.height() * 0.125});
    touches.up({start.x + plot.width() * 0.25, start.y - plot.height() * 0.125});
    EXPECT_EQ(panel.point(), (SettingPoint{0.75, 0.625}));
    // Looked at after the touch has been lifted, since the end of the drag is what stores the
    // point and passes it to the engine.
    EXPECT_EQ(rig.settings.velocityCurvePoint(), (SettingPoint{0.75, 0.625}));
    EXPECT_FLOAT_EQ(*rig.engine.applied.curveX, 0.75f);
}

TEST(VelocityPane, PresetsAndNoteLines) {
    orvane::testing::UiTestClock clock;
    SettingsRig rig;
    auto pane = std::make_shared<BramelVelocityViewController>(
        rig.settings, nullptr, orvane::platform::foundation::NotificationCenter::defaultCenter());
    OnScreen screen(pane);
    orvane::testing::TouchDriver touches(*screen.window, clock);
    auto& panel = pane->velocityPanel();
    const auto plot = panel.plotRect();

    // At (0.5, 0.5) velocity 64 is drawn at half height.
    pane->triggerNoteOn(60, 64);
    // Velocity 64 of 128 is halfway across, and the straight curve gives half the height there.
    // The line runs from the curve down to the lower edge of the plot, so its top tells the output
    // and its x position the velocity.
    EXPECT_DOUBLE_EQ(panel.indicatorLine(0).frame().minY(), std::trunc(plot.height() * 0.5) - 0.5 + 20);
    EXPECT_DOUBLE_EQ(panel.indicatorLine(0).frame().minX(), std::trunc(plot.width() * 0.5) - 0.5 + 20);
    EXPECT_DOUBLE_EQ(panel.indicatorLine(0).frame().maxY(), plot.maxY());
    pane->triggerNoteOff(60);
    EXPECT_EQ(panel.usedIndicatorCount(), 0);

    // "Heavy 2" maps velocity 96 to 0.25, and is stored.
    const std::vector<std::pair<std::string, SettingPoint>> presets{{"Light 2", {0.25, 0.75}},
                                                                    {"Light", {0.375, 0.625}},
                                                                    {"Normal", {0.5, 0.5}},
                                                                    {"Heavy", {0.625, 0.375}},
                                                                    {"Heavy 2", {0.75, 0.25}}};
    for (std::size_t i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(pane->presetButton(i).currentTitle(), presets[i].first);
        // The loop ends on "Heavy 2", and the note triggered after it depends on that preset still
        // being in force.
        touches.tap(centreOf(pane->presetButton(i)));
        EXPECT_EQ(rig.settings.velocityCurvePoint(), presets[i].second);
    }
    pane->triggerNoteOn(61, 96);
    // 96 / 128 = 0.75 is exactly the x of the curve's point (0.75, 0.25), so the output is 0.25.
    // Heights count from the bottom and the frame from the top, hence the 0.75 of the plot's
    // height.
    EXPECT_DOUBLE_EQ(panel.indicatorLine(0).frame().minY(), std::trunc(plot.height() * 0.75) - 0.5 + 20);

    // Sixteen lines at most; a released note frees its line for the next.
    for (int note = 62; note < 62 + 16; ++note)
        pane->triggerNoteOn(note, 100);
    EXPECT_EQ(panel.usedIndicatorCount(), 16);
    EXPECT_FALSE(panel.indicatorLine(15).isHidden());
    pane->triggerNoteOff(61);
    EXPECT_EQ(panel.usedIndicatorCount(), 15);
    EXPECT_TRUE(panel.indicatorLine(0).isHidden());
    // The new note takes the line that note 61 gave back, so lines are reused and not only added
    // at the end.
    pane->triggerNoteOn(90, 30);
    EXPECT_FALSE(panel.indicatorLine(0).isHidden());
    // The pane was built on the default notification center, so it hears this. The stop clears the
    // lines of the notes still held, without a note-off for them.
    orvane::platform::foundation::NotificationCenter::defaultCenter().post(
        BramelEventTrackNoteTriggerStopped);
    touches.wait(0.01);
    EXPECT_EQ(panel.usedIndicatorCount(), 0);

    // A touch beside the content closes the pane (no program screen here: nothing else happens).
    touches.tap({2, 600});
}

// The preset whose point the stored curve goes through is marked when the pane opens (selected, in the
// highlight fill, the others in the plain one); a tap on another preset moves the mark, and a drag off
// every preset leaves none marked. Both idioms.
TEST(VelocityPane, MarksThePresetOfTheCurrentCurve) {
    for (UserInterfaceIdiom idiom : {UserInterfaceIdiom::Pad, UserInterfaceIdiom::Phone}) {
        SCOPED_TRACE(idiom == UserInterfaceIdiom::Pad ? "pad" : "phone");
        orvane::testing::UiTestClock clock;
        SettingsRig rig;
        rig.settings.setVelocityCurvePoint({0.625, 0.375}); // "Heavy"
        // The idiom is set here as well as in OnScreen, because the pane is constructed before
        // OnScreen is.
        Device::setIdiom(idiom);
        auto pane = std::make_shared<BramelVelocityViewController>(
            rig.settings, nullptr, orvane::platform::foundation::NotificationCenter::defaultCenter());
        OnScreen screen(pane, idiom);
        orvane::testing::TouchDriver touches(*screen.window, clock);
        // Collects the titles of the marked presets and checks for each button that its selected
        // state and its fill agree. Returning a list and not a single title lets the test catch
        // two marks at once as well as none.
        auto marked = [&] {
            std::vector<std::string> titles;
            for (std::size_t i = 0; i < BramelVelocityViewController::presets().size(); ++i) {
                const auto& button = pane->presetButton(i);
                const bool hilite = button.backgroundColor() == BramelColor::touchViewHiliteColor();
                EXPECT_EQ(button.isSelected(), hilite) << button.currentTitle();
                if (!hilite) {
                    EXPECT_EQ(button.backgroundColor(), BramelColor::touchViewColor());
                }
                if (button.isSelected())
                    titles.push_back(button.currentTitle());
            }
            return titles;
        };
        EXPECT_EQ(marked(), std::vector<std::string>{"Heavy"});
        touches.tap(centreOf(pane->presetButton(0)));
        EXPECT_EQ(marked(), std::vector<std::string>{"Light 2"});
        const Point start = centreOf(pane->velocityPanel());
        const auto plot = pane->velocityPanel().plotRect();
        // From (0.25, 0.75) by (+3/32, -1/32): a point of no preset.
        touches.down(start);
        // Adding to y lowers the point, so the curve moves to (11/32, 23/32), that is (0.34375,
        // 0.71875). Whole 32nds survive the snapping, and no preset has this point.
        touches.move({start.x + plot.width() * 3 / 32, start.y + plot.height() / 32});
        touches.up({start.x + plot.width() * 3 / 32, start.y + plot.height() / 32});
        // -1 is the index for a curve that goes through no preset's point.
        EXPECT_EQ(pane->currentPresetIndex(), -1);
        EXPECT_TRUE(marked().empty());
        touches.tap(centreOf(pane->presetButton(2)));
        EXPECT_EQ(marked(), std::vector<std::string>{"Normal"});
    }
    Device::setIdiom(UserInterfaceIdiom::Pad);
}

TEST(VelocityPane, ContentGeometryPerIdiom) {
    SettingsRig rig;
    // In both idioms the panel is a square, 48 from the left, with 32 left beneath it: 330 - (58 +
    // 240) on the phone and 480 - (64 + 384) on the pad.
    for (const auto& [idiom, size, panel] :
         {std::tuple{UserInterfaceIdiom::Phone, (orvane::platform::ui::Size{608, 330}),
                     orvane::platform::ui::Rect(48, 58, 240, 240)},
          std::tuple{UserInterfaceIdiom::Pad, (orvane::platform::ui::Size{800, 480}),
                     orvane::platform::ui::Rect(48, 64, 384, 384)}}) {
        orvane::testing::UiTestClock clock;
        Device::setIdiom(idiom);
        auto pane = std::make_shared<BramelVelocityViewController>(
            rig.settings, nullptr, orvane::platform::foundation::NotificationCenter::defaultCenter());
        OnScreen screen(pane, idiom);
        EXPECT_EQ(pane->contentView().frame().size, size);
        EXPECT_EQ(pane->velocityPanel().frame(), panel);
        // The content has a fixed size and is centred across the screen, whatever the screen's
        // width.
        EXPECT_DOUBLE_EQ(pane->contentView().frame().midX(), pane->view()->bounds().midX());
    }
}

TEST(VelocityPane, MarksOnlyTheNotesOfTheLayersCurrentTracks) {
    orvane::testing::UiTestClock clock;
    EngineRig rig;
    ASSERT_TRUE(rig.start());
    // This pane is made as the app makes it, and the test takes from it the track keys of both
    // layers. The notes are checked on a second pane that listens to the rig's own notification
    // center.
    auto pane = std::dynamic_pointer_cast<BramelVelocityViewController>(MakeVelocityPane(rig.context()));
    ASSERT_NE(pane, nullptr);
    // The pane hears the app's notifications; the rig's own center stands in for them here.
    auto own = std::make_shared<BramelVelocityViewController>(rig.settings, &rig.engine(), rig.home.center);
    // Each layer goes together with its table of track keys. The layer tells the current
    // instrument, and the table turns that into the track whose notes are drawn.
    own->setFirstProgramLayer(rig.binding->programLayer(0));
    own->setFirstLayerTrackKeys(pane->firstLayerTrackKeys());
    own->setSecondProgramLayer(rig.binding->programLayer(1));
    own->setSecondLayerTrackKeys(pane->secondLayerTrackKeys());
    OnScreen screen(own);
    auto post = [&](const std::string& track, int note, int velocity) {
        orvane::platform::foundation::Notification n;
        n.name = BramelEventTrackNoteTriggered;
        n.userInfo[BramelEventInfoTrackKey] = track;
        // Note and velocity travel in one number, with the note above the lower eight bits. Note
        // 62 with velocity 100 is 62 * 256 + 100 = 15972.
        n.userInfo[BramelEventInfoNoteAndVelocity] = (note << 8) | velocity;
        rig.home.center.post(n);
    };
    const auto current = rig.binding->programLayer(0)->GetCurrentInstrument();
    const std::string firstTrack = pane->firstLayerTrackKeys().at(current);
    // Picks an instrument that is certain to differ from the current one, whichever that is after
    // the start.
    const auto other = current == BramelInstrumentOrgan ? BramelInstrumentClav : BramelInstrumentOrgan;
    // A track of the same layer but of another instrument must be ignored, just like the unknown
    // track after it. Both are sent before the matching one, so the count of 0 shows that neither
    // has taken a line.
    post(pane->firstLayerTrackKeys().at(other), 60, 100);
    post("someone else's track", 61, 100);
    EXPECT_EQ(own->velocityPanel().usedIndicatorCount(), 0);
    post(firstTrack, 62, 100);
    EXPECT_EQ(own->velocityPanel().usedIndicatorCount(), 1);
    // A velocity of 0 ends the note, as in MIDI, and its line is freed.
    post(firstTrack, 62, 0);
    EXPECT_EQ(own->velocityPanel().usedIndicatorCount(), 0);
}
