// The main window: its binding over the real engine (behind the offline audio device) with the set
// lists, the settings and MIDI-CI; the header bar's geometry, meters, toggle and battery; the pages,
// alerts and tips on a stepped clock.
#include "app/engine/BramelEventNotifier.h"
#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
#include "app/engine/IPhoneAudioIO.h"
#include "app/hosting/MacroProgramWriter.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/hosting/VOApplicationPaths.h"
#include "app/mainwindow/BramelAppScreens.h"
#include "app/mainwindow/BramelHeaderViewController.h"
#include "app/mainwindow/BramelIAATransportView.h"
#include "app/mainwindow/BramelLayerEditorController.h"
#include "app/mainwindow/BramelMainViewController.h"
#include "app/mainwindow/BramelMainWindowBinding.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "app/mainwindow/SettingsWriteAlert.h"
#include "app/midi/MidiClient.h"
#include "app/setlists/SetListConstants.h"
#include "app/shell/BramelSettingDataManager.h"
#include "app/shell/BramelSettingRecord.h"
#include "app/shell/EngineBindings.h"
#include "app/shell/EngineMidiCiState.h"
#include "app/widgets/BRMLHorizontalLevelMeter.h"
#include "app/widgets/TipsViewButton.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/foundation/RunLoop.h"
#include "platform/midi/LoopbackMidiServices.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/Window.h"
#include "tests/app/engine/EngineTestSupport.h"
#include "tests/app/mainwindow/MainWindowEngineRig.h"
#include "tests/app/midi/MidiCiTestSupport.h"
#include "tests/app/setlists/SetListTestSupport.h"
#include "tests/platform/audio/JackTestServer.h"
#include "tests/support/TestServers.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WaitFor.h"

#include <QColor>
#include <QImage>
#include <jack/jack.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace vesk::bramel;
using orvane::platform::audio::AudioSession;
using orvane::platform::audio::AudioTimeStamp;
using orvane::platform::audio::OfflineAudioDevice;
using orvane::platform::ui::Device;
using orvane::platform::ui::UserInterfaceIdiom;
using vesk::bramel::testing::MainWindowEngineRig;

namespace {

// The main window's delegate calls, counted.
class CountingHeaderDelegate final : public BramelHeaderViewControllerDelegate {
public:
    // Appended in call order, so a test can check the whole sequence and not just the latest
    // value.
    void headerPageChanged(int page) override { pages.push_back(page); }
    void headerSettingsButtonPushed(orvane::platform::ui::Button&) override {}
    void headerInfoButtonPushed(orvane::platform::ui::Button&) override {}
    void headerVelocityButtonPushed(orvane::platform::ui::Button&) override {}
    void headerPlayerButtonPushed(orvane::platform::ui::Button&) override {}
    void headerRecordingButtonPushed(orvane::platform::ui::Button&) override {}
    void headerMasterFXButtonPushed(orvane::platform::ui::Button&) override {}
    void headerFileButtonPushed(orvane::platform::ui::Button&) override {}
    // A comparison with the whole vector shows both a change that went missing and one reported
    // twice; the last value alone would hide a repeat.
    void headerFlatStateChanged(bool flat) override { flats.push_back(flat); }
    std::vector<int> pages;
    std::vector<bool> flats;
};

// A header alone in a window of the idiom, `width` points wide.
struct HeaderOnScreen {
    // The idiom is a process-wide setting, so it is put in place before the header and its
    // environment are made. Only the width of the idiom's screen is replaced, and the safe area is
    // emptied so that expected positions count straight from the window's edges.
    HeaderOnScreen(UserInterfaceIdiom idiom, double width, Engine* engine = nullptr) {
        Device::setIdiom(idiom);
        header = std::make_shared<BramelHeaderViewController>(engine);
        header->setDelegate(delegate);
        auto environment = orvane::platform::ui::ScreenEnvironment::forIdiom(idiom);
        environment.size.width = width;
        environment.safeArea = {};
        window = orvane::platform::ui::makeScreenWindow(environment, header);
    }
    // Puts back Pad, not the idiom found on entry: a test that needs Phone after one of these has
    // gone out of scope must set it again.
    ~HeaderOnScreen() { Device::setIdiom(UserInterfaceIdiom::Pad); }
    // Made by its member initializer, which runs before the constructor's body, so the header is
    // never handed a null delegate.
    std::shared_ptr<CountingHeaderDelegate> delegate = std::make_shared<CountingHeaderDelegate>();
    std::shared_ptr<BramelHeaderViewController> header;
    std::shared_ptr<orvane::platform::ui::Window> window;
};

// The rig with the output's events to the engine recorded on their way.
class OutputEventRig : public MainWindowEngineRig, private vesk::morv::AudioIOListener {
public:
    // The base constructor has already made the engine the output's listener. This takes its
    // place, which is why both overrides below have to pass their calls on to the engine.
    OutputEventRig() { io_->SetListener(this); }
    // The base destructor destroys the output only after this part of the object is gone, so the
    // listener goes back to the engine here; otherwise the output would keep a pointer to a
    // destroyed listener.
    ~OutputEventRig() override { io_->SetListener(engine_.get()); }
    bool outputRunning() const { return io_->isRunning(); }
    std::vector<int> events;

private:
    void Render(std::uint64_t hostTime, const std::vector<float*>& inputs, const std::vector<float*>& outputs,
                std::uint32_t frames) override {
        // While the rig is the listener, the engine gets the output's blocks through this line
        // alone; without it rig.render() would run the device but not the engine.
        engine_->Render(hostTime, inputs, outputs, frames);
    }
    void OnAudioIOEvent(int code) override {
        // Noted before the engine handles it, so an event set off by that handling would be listed
        // after its cause.
        events.push_back(code);
        engine_->OnAudioIOEvent(code);
    }
};

} // namespace

// ---- Binding ----------------------------------------------------------------------------------------------

TEST(MainWindowBinding, BindsTheTwelveTracksAndMakesTheLayersOnce) {
    MainWindowEngineRig rig;
    // The MIDI connection manager starts MIDI-CI with the first program that reaches an instrument.
    orvane::platform::midi::LoopbackMidiServices services;
    ManualScheduler scheduler;
    MidiClientEnvironment environment;
    environment.services = &services;
    environment.notifications = &rig.home.center;
    environment.defaults = &rig.home.defaults;
    // Tasks run inside the posting call itself, so no run loop has to be turned before their
    // effects can be checked.
    environment.postToMain = [](std::function<void()> task) { task(); };
    environment.scheduler = &scheduler;
    environment.midiCiApp = rig.midiCi.get();
    // Made before rig.start(), so the client is already in place when the first program of the set
    // list is loaded.
    auto client = std::make_unique<MidiClient>("Orvane", &rig.engine(), std::move(environment));
    // False here and true after settle() below: together they tie the start of MIDI-CI to the
    // program loads and not to the making of the client.
    EXPECT_FALSE(client->MidiCiStarted());
    ASSERT_TRUE(rig.start());
    BramelMainWindowBinding& binding = *rig.binding;

    // Keyboard layer 1 takes the first track of each instrument, layer 2 the second.
    std::vector<std::string> names;
    {
        // The names are copied out so that the handle from ReadTracks() lives no longer than this
        // block.
        auto tracks = rig.engine().ReadTracks();
        for (const auto& track : tracks->instrumentTracks)
            names.push_back(track->GetName());
    }
    // Two layers of six instruments. The test stops here on any other count, because names[6 +
    // type] below reaches up to index 11.
    ASSERT_EQ(names.size(), 12u);
    for (int type = 0; type < kBramelInstrumentCount; ++type) {
        EXPECT_EQ(binding.toolkit(0).trackKeys.at(BramelInstrumentType(type)), names[std::size_t(type)]);
        // With type 2, for example, layer 1 must have names[2] and layer 2 names[8].
        EXPECT_EQ(binding.toolkit(1).trackKeys.at(BramelInstrumentType(type)), names[std::size_t(6 + type)]);
    }
    const std::vector<std::int32_t> piano{-1, 276, 277, 278, 279, 280, 281, 176, 178, 179, 188, 190, 191};
    const std::vector<std::int32_t> synthEnd{654, 674, 676, 677, 686, 688, 689};
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(binding.toolkit(t).dspAssigns.at(BramelInstrumentAPiano), piano);
        // One description for each of the thirteen entries of `piano`.
        EXPECT_EQ(binding.toolkit(t).knobDescs.at(BramelInstrumentAPiano).size(), 13u);
        const auto& synth = binding.toolkit(t).dspAssigns.at(BramelInstrumentVA);
        // Must hold before the next line, which steps back seven entries from the end; only those
        // last seven of the sixteen are compared.
        ASSERT_EQ(synth.size(), 16u);
        EXPECT_EQ(std::vector<std::int32_t>(synth.end() - 7, synth.end()), synthEnd);
        // Every instrument of both layers has its backend in the layer's knob table.
        for (int type = 0; type < kBramelInstrumentCount; ++type) {
            // Layers are counted from 0 in the binding and from 1 in these function names, so t ==
            // 0 goes with the Layer1 table.
            auto& table = t == 0 ? GetLayer1KnobDescriptorTable() : GetLayer2KnobDescriptorTable();
            const auto* entry = table.at(PindleNameForInstrument(type)).get();
            EXPECT_NE(entry->backend(), nullptr) << "layer " << t << " type " << type;
            // Compares addresses, not contents: MIDI-CI has to work on the very entry of the knob
            // table, or its changes would go to a different object from the one holding the
            // backend.
            EXPECT_EQ(rig.midiCi->KnobLayer(t, PindleNameForInstrument(type)), entry);
        }
        EXPECT_EQ(rig.midiCi->ProgramLayer(t), binding.programLayer(t));
    }
    // The instrument types run from 0 to 5; the value just outside each end gives null.
    EXPECT_EQ(PindleNameForInstrument(6), nullptr);
    EXPECT_EQ(PindleNameForInstrument(-1), nullptr);

    // The set lists got their layers and loaded the current song: a program load was posted.
    rig.settle();
    EXPECT_GT(rig.programChanges, 0);
    EXPECT_TRUE(client->MidiCiStarted());
    EXPECT_GT(rig.announcements, 0);

    // Repeated announcements rebind only.
    auto* first = binding.programLayer(0);
    // Kept to compare addresses afterwards: a second making of the layers would show as a
    // different object, even if it were set up alike.
    auto* control = binding.assignableLayer();
    rig.settle();
    // Counted only after settle(), so that a load still under way is not blamed on the
    // announcements that follow.
    const int changes = rig.programChanges;
    for (int i = 0; i < 3; ++i)
        rig.home.center.post(BramelEventTrackAdded);
    // A reload would take some blocks to be announced. settle() goes on until fifteen blocks in a
    // row bring no program change, which gives it time to be counted.
    rig.settle();
    EXPECT_EQ(binding.programLayer(0), first);
    EXPECT_EQ(binding.assignableLayer(), control);
    EXPECT_EQ(rig.programChanges, changes) << "the song is loaded once";

    // A program the musician saves on a layer is written to the instrument's user program file.
    vesk::uilayer::BramelProgramLayer& layer = *binding.programLayer(0);
    // The path depends on the instrument the layer has now, so it is worked out before the save.
    const std::string file = vesk::morv::VOApplicationPaths::userProgramFilePath(
        PindleNameForInstrument(layer.GetCurrentInstrument()));
    // An empty path would exist neither before nor after the save, so the checks below would say
    // nothing about it.
    ASSERT_FALSE(file.empty());
    // Absent beforehand, so the file found below can only come from SaveUserProgram().
    EXPECT_FALSE(std::filesystem::exists(file));
    std::string name = "Stage Piano";
    layer.SaveUserProgram(name);
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    // The client holds plain pointers to the rig's engine, notification centre, defaults and
    // MIDI-CI state, so it is let go while the rig is still whole.
    client.reset();
}

TEST(MainWindowBinding, StoredControlChangeRowsReachTheControlLayerInOrder) {
    MainWindowEngineRig rig;
    SettingDictionary table = BramelSettingRecord::createDefaultMidiCCSettings();
    // Distinct numbers per (section, row).
    std::vector<std::tuple<int, int, int>> expected;
    // The number is 10 + section * 10 + row, so section 1, row 2 holds 22. With fewer than ten
    // rows no two places share a number, and a row that lands in the wrong section or position
    // shows up as a wrong value.
    for (int section = 0; section < kCCSectionCount; ++section) {
        auto& rows = table[kCCSectionKeys[std::size_t(section)]];
        SettingArray array;
        for (int row = 0; row < 3; ++row) {
            SettingDictionary entry;
            entry[kCCEntryValueKey] =
                orvane::platform::foundation::PropertyValue(std::int64_t(10 + section * 10 + row));
            array.push_back(orvane::platform::foundation::PropertyValue(entry));
            expected.emplace_back(section, row, 10 + section * 10 + row);
        }
        // Replaces the section's default rows altogether, leaving just the three made here.
        rows = orvane::platform::foundation::PropertyValue(array);
    }
    // Stored before start(), because that is where the binding is made and the control layer gets
    // its assignments.
    rig.settings.setMidiCCSettings(table);
    ASSERT_TRUE(rig.start());
    for (const auto& [section, row, cc] : expected) {
        EXPECT_EQ(rig.binding->assignableLayer()->GetControlChangeAssignment(section, row), cc)
            << "section " << section << " row " << row;
    }
}

TEST(MainWindowBinding, SecondLayerInstrumentsAnnouncedLateStillGetTheirBackends) {
    // The second layer's instruments are not made at start-up (its six makes give nothing) and come one
    // announcement later: the binding waits for them instead of binding a layer without backends.
    int instrumentsMade = 0;
    // The counter is declared before the rig and captured by reference, so it outlives the engine
    // that keeps this maker.
    MainWindowEngineRig rig([&instrumentsMade](const std::string& name) -> std::unique_ptr<EnginePlugin> {
        const auto& instruments = Engine::InstrumentNames();
        const bool instrument = std::find(instruments.begin(), instruments.end(), name) != instruments.end();
        // The && chain counts instruments alone, since other names stop at the first test. With
        // six instruments, makes 1 to 6 succeed, 7 to 12 return null, and from 13 on they succeed
        // again.
        if (instrument && ++instrumentsMade > int(instruments.size()) &&
            instrumentsMade <= 2 * int(instruments.size()))
            return nullptr;
        return HostedPlugin::Create(name);
    });
    EXPECT_FALSE(rig.start()) << "one layer's instruments alone do not bind";
    // Layer 1 has its instruments by now, yet it is not bound on its own: both layers are bound
    // together or not at all.
    EXPECT_EQ(rig.binding->programLayer(0), nullptr);
    // The plug-ins come straight from HostedPlugin::Create, past the counting maker above.
    // AddInstrumentTrack returns the new track's name, and an empty one means that the track was
    // not added.
    for (const std::string& name : Engine::InstrumentNames())
        ASSERT_FALSE(rig.engine().AddInstrumentTrack(Track::kInstrument, HostedPlugin::Create(name)).empty());
    // Each render() also fires the notifier's timer, which delivers the queued announcements. The
    // loop ends at the first block that leaves the window bound and gives up after eight.
    for (int i = 0; i < 8 && !rig.binding->isBound(); ++i)
        rig.render(1);
    ASSERT_TRUE(rig.binding->isBound());
    ASSERT_NE(rig.binding->programLayer(1), nullptr);
    // Both layers are checked, because the late arrival must not leave the first one without keys
    // or backends either.
    for (int t = 0; t < 2; ++t) {
        auto& table = t == 0 ? GetLayer1KnobDescriptorTable() : GetLayer2KnobDescriptorTable();
        for (int type = 0; type < kBramelInstrumentCount; ++type) {
            EXPECT_FALSE(rig.binding->toolkit(t).trackKeys.at(BramelInstrumentType(type)).empty())
                << t << " " << type;
            EXPECT_NE(table.at(PindleNameForInstrument(type))->backend(), nullptr)
                << "layer " << t << " type " << type;
        }
    }
}

TEST(MainWindowBinding, ShowsTheSecondLayerWhenOnlyItIsOn) {
    MainWindowEngineRig rig;
    ASSERT_TRUE(rig.start());
    struct Case {
        bool first, second;
        int from, shown;
    };
    // With both layers on, the requested index is kept, whether 0 or 1. With one layer on, a
    // request for the other is moved to it: asking for 0 with only the second on gives 1.
    const Case cases[] = {{true, true, 0, 0}, {false, true, 0, 1}, {true, false, 1, 0}, {true, true, 1, 1}};
    for (const Case& c : cases) {
        // The engine numbers the two layers the other way round from the screen: engine index 1 is
        // the first layer and 0 the second. Swapping these two lines' arguments would turn the
        // one-layer cases round.
        rig.engine().SetLayerEnabled(1, c.first);
        rig.engine().SetLayerEnabled(0, c.second);
        // One block, and with it one firing of the notifier, so that announcements caused by the
        // enable calls are delivered before the index is requested.
        rig.render(1);
        rig.binding->setCurrentLayerIndex(c.from);
        EXPECT_EQ(rig.binding->currentLayerIndex(), c.shown) << c.first << c.second << " from " << c.from;
    }
    EXPECT_FALSE(rig.binding->currentTrackKey().empty());
}

// The program screen's layer button reaches the main window: its binding edits that layer and the header's
// velocity meter reads that layer's current track; where the layer-enable rule keeps the other layer, the
// screen shows the layer the binding chose.
TEST(MainWindowBinding, TheLayerButtonMovesTheHeaderAndTheLayerEnableRuleMovesTheScreen) {
    // The registry lasts for the whole process, so the screen is registered only if an earlier
    // test has not done it. That also lets this test run alone.
    if (!AppScreens().programScreen)
        RegisterProgramScreen(AppScreens());
    // Time for the screens moves only when the test advances this clock. It is declared first and
    // therefore outlives the rig, the controller and the window.
    orvane::testing::UiTestClock clock;
    MainWindowEngineRig rig;
    ASSERT_TRUE(rig.start());
    rig.settle();
    BramelAppContext context;
    context.engine = &rig.engine();
    // Taken after start() has bound the window; before that, the binding has no program layers to
    // give.
    context.programLayers = {rig.binding->programLayer(0), rig.binding->programLayer(1)};
    // The settings file lies in the rig's own home folder, so nothing kept here reaches another
    // test.
    orvane::platform::foundation::UserDefaults defaults("main-window-layer-test",
                                                        rig.home.home.path() / "layer.plist");
    auto main = std::make_shared<BramelMainViewController>(context, rig.binding.get(), defaults);
    auto window = orvane::platform::ui::makeScreenWindow(
        orvane::platform::ui::ScreenEnvironment::forIdiom(UserInterfaceIdiom::Pad), main);
    auto* program = dynamic_cast<BramelProgramViewController*>(main->programViewController().get());
    // Null would mean that the registry supplied some other controller, and the calls below would
    // go through a null pointer.
    ASSERT_NE(program, nullptr);
    const auto piano = BramelInstrumentAPiano;
    // Both layers on: the button goes to layer 2 and back.
    rig.engine().SetLayerEnabled(1, true);
    rig.engine().SetLayerEnabled(0, true);
    rig.render(1);
    // The screen starts on layer 1 (index 0), so the first push must lead to index 1 and the
    // second back to 0.
    for (int expected : {1, 0}) {
        program->layerButtonPushed();
        clock.advance(0.1);
        EXPECT_EQ(rig.binding->currentLayerIndex(), expected);
        EXPECT_EQ(program->currentLayerIndex(), expected);
        // The key is looked up under the piano, so the check relies on the loaded song playing
        // that instrument on both layers.
        EXPECT_EQ(main->header()->trackKey(), rig.binding->toolkit(expected).trackKeys.at(piano)) << expected;
    }
    // Layer 2 off: the button's layer 2 is not kept, and the screen goes back to layer 1.
    rig.engine().SetLayerEnabled(0, false);
    rig.render(1);
    program->layerButtonPushed();
    clock.advance(0.1);
    // The button asked for index 1. The binding kept 0, and the screen, which had asked for the
    // other layer, has to follow the binding back.
    EXPECT_EQ(rig.binding->currentLayerIndex(), 0);
    EXPECT_EQ(program->currentLayerIndex(), 0);
    EXPECT_EQ(main->header()->trackKey(), rig.binding->toolkit(0).trackKeys.at(piano));
    // Takes the controller off the screen while the clock and the engine that it points to still
    // exist.
    window->setRootViewController(nullptr);
}

// The song's mode set in the set list's layer editor (Split, Layer, Single) and the page "Orvane" shown
// again: the layer button shows the mode at once, without a program change, and chooses the layer that
// is edited and whose track the keys reach.
TEST(MainWindowBinding, TheLayerButtonFollowsTheLayerEditorsModeAndChoosesTheLayer) {
    if (!AppScreens().programScreen)
        RegisterProgramScreen(AppScreens());
    orvane::testing::UiTestClock clock;
    MainWindowEngineRig rig;
    // start() makes the set-list manager, so its centre has to be chosen before. The layer editor
    // below is given the same default centre.
    rig.setListCenter = &orvane::platform::foundation::NotificationCenter::defaultCenter();
    ASSERT_TRUE(rig.start());
    rig.settle();
    BramelAppContext context;
    context.engine = &rig.engine();
    context.programLayers = {rig.binding->programLayer(0), rig.binding->programLayer(1)};
    context.setLists = rig.manager.get();
    orvane::platform::foundation::UserDefaults defaults("main-window-layer-mode-test",
                                                        rig.home.home.path() / "mode.plist");
    auto main = std::make_shared<BramelMainViewController>(context, rig.binding.get(), defaults);
    auto window = orvane::platform::ui::makeScreenWindow(
        orvane::platform::ui::ScreenEnvironment::forIdiom(UserInterfaceIdiom::Pad), main);
    auto* program = dynamic_cast<BramelProgramViewController*>(main->programViewController().get());
    ASSERT_NE(program, nullptr);
    main->showPage(1);
    clock.advance(1.0);
    // The hidden button is the starting point that gives the later checks their meaning: once it
    // is seen, the mode change must have brought it.
    ASSERT_TRUE(program->layerButton()->isHidden()) << "a single song";
    const auto piano = BramelInstrumentAPiano;
    struct Case {
        long mode;
        const char* first;
        const char* second;
    };
    // The cases run on the same song, so Layer is chosen while Split is still in force, and the
    // button's text must change from one pair of titles to the other.
    for (const Case& c :
         {Case{LayerModeSplit, "Split 1", "Split 2"}, Case{LayerModeLayer, "Layer 1", "Layer 2"}}) {
        SCOPED_TRACE(c.first);
        const int changesBefore = rig.programChanges;
        // Set List -> the song's sliders -> Mode -> close -> "Orvane".
        main->showPage(0);
        clock.advance(1.0);
        auto editor = std::make_shared<BramelLayerEditorController>(
            *rig.manager, orvane::platform::foundation::NotificationCenter::defaultCenter());
        // Asking for the view makes the editor build its controls; the segment control used next
        // belongs to it.
        editor->view();
        editor->layerSettingControl()->setSelectedSegmentIndex(c.mode);
        // Setting the index in code does not report a change, so the action that a finger would
        // cause is sent by hand.
        editor->layerSettingControl()->sendActions(orvane::platform::ui::ControlEvent::ValueChanged);
        editor.reset();
        // Gives a program load, had the mode change started one, the blocks it needs to be
        // announced. Without them the unchanged count below would prove little.
        rig.render(4);
        main->showPage(1);
        clock.advance(1.0);
        // Compared before the MIDI program change further down, which does load the song again.
        EXPECT_EQ(rig.programChanges, changesBefore) << "no program was loaded";
        ASSERT_FALSE(program->layerButton()->isHidden());
        EXPECT_EQ(program->layerButton()->currentTitle(), c.first);
        // A MIDI program change to the same song: the song loads again and the button stays.
        rig.engine().OnProgramChange(rig.binding->toolkit(0).trackKeys.at(piano),
                                     int(rig.manager->currentSongOrder()));
        // Two clocks are at work: settle() lets the load finish in rendered blocks and real time,
        // and the step of the test clock then lets the screen catch up.
        rig.settle();
        clock.advance(1.0);
        ASSERT_FALSE(program->layerButton()->isHidden()) << "after a program change to the same song";
        EXPECT_EQ(program->layerButton()->currentTitle(), c.first);
        // The button chooses layer 2: edited on the screen, the header's keys reach its track.
        program->layerButtonPushed();
        clock.advance(0.1);
        EXPECT_EQ(program->layerButton()->currentTitle(), c.second);
        EXPECT_EQ(program->currentLayerIndex(), 1);
        EXPECT_EQ(rig.binding->currentLayerIndex(), 1);
        // The screen, the binding and the header each keep their own idea of the current layer, so
        // all three are checked; one left behind would send the keys to a track other than the one
        // being edited.
        EXPECT_EQ(rig.binding->currentTrackKey(), rig.binding->toolkit(1).trackKeys.at(piano));
        EXPECT_EQ(main->header()->trackKey(), rig.binding->toolkit(1).trackKeys.at(piano));
        // Back to layer 1, since the next mode expects to find its first title.
        program->layerButtonPushed();
        clock.advance(0.1);
        EXPECT_EQ(program->currentLayerIndex(), 0);
    }
    // Back to Single: the button goes.
    auto editor = std::make_shared<BramelLayerEditorController>(
        *rig.manager, orvane::platform::foundation::NotificationCenter::defaultCenter());
    editor->view();
    editor->layerSettingControl()->setSelectedSegmentIndex(LayerModeSingle);
    editor->layerSettingControl()->sendActions(orvane::platform::ui::ControlEvent::ValueChanged);
    clock.advance(1.0);
    // The last mode left the button showing, so its hiding here comes from the choice of Single.
    EXPECT_TRUE(program->layerButton()->isHidden());
    window->setRootViewController(nullptr);
}

TEST(MainWindowBinding, PluginParameterChangesReachTheirObserversWithThePluginId) {
    MainWindowEngineRig rig;
    ASSERT_TRUE(rig.start());
    rig.settle();
    std::vector<int> updated;
    // The token is kept because the observer refers to a local vector and has to be removed before
    // that vector goes.
    const auto token = rig.home.center.addObserver(
        BramelEventPluginParameterUpdated, [&updated](const orvane::platform::foundation::Notification& n) {
            // The value is null when the announcement carries no such id. It is then noted as -1,
            // which fails the comparison with the plug-in's id further down.
            const int* id = n.value<int>(BramelEventInfoPluginIDShort);
            updated.push_back(id != nullptr ? *id : -1);
        });
    HostedPlugin* piano = nullptr;
    {
        auto tracks = rig.engine().ReadTracks();
        // The pointer is used after the handle is gone: the plug-in stays with its track, and the
        // test removes no tracks.
        piano = dynamic_cast<HostedPlugin*>(tracks->instrumentTracks.at(0)->GetPluginAt(0));
    }
    ASSERT_NE(piano, nullptr);
    const int id = piano->pluginId;
    // Renders until the id turns up, for at most 200 blocks, then searches once more for the
    // result. An id left from an earlier step would end it at once, which is why the list is
    // cleared before each change.
    auto announced = [&] {
        for (int i = 0; i < 200 && std::find(updated.begin(), updated.end(), id) == updated.end(); ++i)
            rig.render(1);
        return std::find(updated.begin(), updated.end(), id) != updated.end();
    };

    // A knob moved on screen: the parameter event the slider queues, applied by the render thread.
    updated.clear();
    // This only puts the event in the ring; the blocks rendered by announced() are what apply it.
    ASSERT_TRUE(piano->controllable().eventRing->push(vesk::morv::PluginEvent{
        vesk::morv::kPluginEventParameter, 1, 0.25f, 0, vesk::bramel::testing::Now()}));
    EXPECT_TRUE(announced()) << "a parameter the render thread applied";

    // A structural change of the instance's macro program (what the developer screens make).
    updated.clear();
    vesk::morv::appendMacroSet(*piano->controllable().macroController);
    EXPECT_TRUE(announced()) << "a macro control added";
    // Checks more than announced() does, which is content with a single match: no other plug-in
    // may be named, and no announcement may lack its id.
    for (int value : updated)
        EXPECT_EQ(value, id);

    // A burst of changes (a macro program rebuilt control by control) leaves room in the ring for the
    // events that carry data: a program change queued after it is still delivered.
    rig.render(1);
    // Cleared after one more block, so that what was still queued from the last step is not taken
    // for this burst's.
    updated.clear();
    const int changes = rig.programChanges;
    // No block is rendered during the loop, so the notifier does not empty the ring in the
    // meantime and the burst meets it at its fullest.
    for (int i = 0; i < 1000; ++i)
        piano->controllable().macroController->notifyChanged();
    // True means that the ring still had room after the burst. If each of the thousand changes
    // took a place of its own, an event that carries data could be turned away here.
    EXPECT_TRUE(PushPluginEvent(EngineEvent::WithInts(kEventMacroProgramChanged, id, 3)));
    rig.render(1);
    // Exactly one more: the burst must not be announced as program changes.
    EXPECT_EQ(rig.programChanges, changes + 1);
    // The burst may be merged, so the number of announcements is left open, but it must not vanish
    // altogether.
    EXPECT_FALSE(updated.empty());
    rig.home.center.removeObserver(token);
}

TEST(MainWindowBinding, InitProgramPausesTheAppsAudioOutput) {
    OutputEventRig rig;
    ASSERT_TRUE(rig.start());
    rig.settle();
    ASSERT_TRUE(rig.outputRunning());
    // Starting the output has already produced events of its own, so the list is emptied to leave
    // only those of InitProgram().
    rig.events.clear();
    // The macro program is rebuilt with the output stopped, and the output runs again afterwards.
    rig.binding->programLayer(0)->InitProgram(false);
    // Compared directly after the call, with no block rendered between, so both the stop and the
    // restart belong to InitProgram() itself. Comparing the whole list also rules out a second
    // pause.
    EXPECT_EQ(rig.events,
              (std::vector<int>{vesk::morv::kAudioIOEventStopped, vesk::morv::kAudioIOEventStarted}));
    EXPECT_TRUE(rig.outputRunning());
}

// ---- Header -----------------------------------------------------------------------------------------------

TEST(MainWindowHeader, PhoneGeometryAtTheSmallLayoutsEdge) {
    orvane::testing::UiTestClock clock;
    // 568 is the last width with the small layout and 569 the first beyond it, so a comparison off
    // by one at the limit fails in one of the two rounds.
    for (const double width : {568.0, 569.0}) {
        HeaderOnScreen screen(UserInterfaceIdiom::Phone, width);
        const auto& header = *screen.header;
        const double interval = width <= 568 ? 5.0 : 10.0;
        EXPECT_EQ(header.interval(), interval) << width;
        // Gives 38 at width 568 and 43 at 569.
        EXPECT_EQ(header.iconButtonFrame(1).minX(), 8 + interval + 25) << width;
        // The page buttons are placed from the right edge, 59 points apart: at width 568 they
        // start at 392, 451 and 510. Being free of the interval, they just move along with the
        // width.
        EXPECT_EQ(header.pageButtonFrame(2).minX(), width - 58);
        EXPECT_EQ(header.pageButtonFrame(1).minX(), width - 117);
        EXPECT_EQ(header.pageButtonFrame(0).minX(), width - 176);
        // The frame the button really has, against the calculated one checked just above: this
        // shows that the layout was applied.
        EXPECT_EQ(header.pageButton(0)->frame().minX(), width - 176);
        // There are three page buttons; an index beyond them gives a frame without width.
        EXPECT_EQ(header.pageButtonFrame(3).size.width, 0);
        EXPECT_LE(header.meterWidth(), 120.0);
        // Ends one interval before the first page button: at 387 for width 568 and at 383 for 569,
        // so the wider window has it further left.
        EXPECT_EQ(header.flatButtonFrame().maxX(), width - 176 - interval);
    }
}

TEST(MainWindowHeader, BatteryTextAndIcon) {
    using orvane::platform::ui::BatteryState;
    struct Case {
        orvane::platform::ui::BatteryStatus status;
        const char* text;
        int bucket;
    };
    // The text gives the level itself while the icon goes in coarser steps: 95% takes the 100 icon
    // and 5% the 10 one, so a nearly empty battery is not drawn as empty. An unknown state comes
    // with level -1, which must not reach the text as a negative percentage.
    const Case cases[] = {{{BatteryState::Unplugged, 0.95}, "95%", 100},
                          {{BatteryState::Charging, 0.05}, "5%", 10},
                          {{BatteryState::Unplugged, 0.0}, "0%", 0},
                          {{BatteryState::Unknown, -1}, "N/A", 100}};
    for (const Case& c : cases) {
        const BatteryDisplay display = BatteryDisplayFor(c.status);
        EXPECT_EQ(display.text, c.text);
        EXPECT_EQ(display.bucket, c.bucket) << c.text;
    }
}

TEST(MainWindowHeader, LevelMetersShowThePeakWithTheHeadroom) {
    orvane::testing::UiTestClock clock;
    MainWindowEngineRig rig;
    ASSERT_TRUE(rig.start());
    // Declared after the rig and so destroyed before it, because the header holds a plain pointer
    // to the rig's engine.
    HeaderOnScreen screen(UserInterfaceIdiom::Pad, 1024, &rig.engine());
    // 0 dB program volume, boost off: 3 dB of headroom.
    EXPECT_NEAR(screen.header->levelGain(), 1.4125f, 1e-4f);
    EXPECT_TRUE(screen.header->isMeterTimerRunning());
    // Removing the root controller takes the header off the screen, which has to stop its timer.
    screen.window->setRootViewController(nullptr);
    EXPECT_FALSE(screen.header->isMeterTimerRunning()) << "the meters run only on screen";
}

TEST(MainWindowHeader, TwoToggleTapsWithin60msMakeOneChange) {
    orvane::testing::UiTestClock clock;
    HeaderOnScreen screen(UserInterfaceIdiom::Pad, 1024);
    screen.header->setPageType(1);
    // The button's frame is read below to aim the touches, so the layout has to be done first.
    screen.window->layoutNow();
    orvane::testing::TouchDriver touch(*screen.window, clock);
    const auto& flat = *screen.header->flatButton();
    const orvane::platform::ui::Point centre{flat.frame().midX(), flat.frame().midY()};
    touch.tap(centre);
    // The second tap comes inside the 60 ms; the wait of 0.1 s after it is long enough to leave
    // them.
    touch.wait(0.03);
    touch.tap(centre);
    touch.wait(0.1);
    // Had the second tap counted, the list would read true, false.
    EXPECT_EQ(screen.delegate->flats, std::vector<bool>{true});
    // The same tap once more, now outside the 60 ms, must work: the limit holds back quick repeats
    // without blocking the button.
    touch.tap(centre);
    touch.wait(0.1);
    EXPECT_EQ(screen.delegate->flats, (std::vector<bool>{true, false}));
}

// ---- Pages, alerts and tips -------------------------------------------------------------------------------

TEST(MainWindowPages, SwitchesPagesAndRaisesAlertsAndTipsOnTime) {
    if (!AppScreens().programScreen)
        RegisterProgramScreen(AppScreens());
    orvane::testing::UiTestClock clock;
    orvane::testing::TemporaryDirectory home;
    orvane::platform::foundation::UserDefaults defaults("main-window-test", home / "defaults.plist");
    BramelAppContext context;
    // With an empty context and no binding, only the window's own handling of pages, alerts and
    // tips is at work here.
    auto main = std::make_shared<BramelMainViewController>(context, nullptr, defaults);
    auto window = orvane::platform::ui::makeScreenWindow(
        orvane::platform::ui::ScreenEnvironment::forIdiom(UserInterfaceIdiom::Pad), main);
    EXPECT_EQ(main->pageType(), 1);
    ASSERT_NE(main->programViewController(), nullptr);

    main->headerPageChanged(0);
    clock.advance(0.1);
    EXPECT_NE(main->setListViewController(), nullptr);
    // Makes 0.25 s since the page change, by which time the slide must be over.
    clock.advance(0.15);
    EXPECT_FALSE(main->isTransitioning());
    EXPECT_EQ(main->setListViewController()->view()->frame().minY(), main->headerFrame().maxY());

    main->headerPageChanged(1);
    clock.advance(0.1);
    EXPECT_NE(main->setListViewController(), nullptr) << "still sliding away";
    clock.advance(0.15);
    // The old page is released when its slide ends and not when the change is asked for, which the
    // check 0.15 s earlier has shown.
    EXPECT_EQ(main->setListViewController(), nullptr);

    main->headerPageChanged(2);
    clock.advance(0.25);
    EXPECT_NE(main->shopViewController(), nullptr);
    EXPECT_NE(main->programViewController(), nullptr) << "the instrument page stays beneath the store";
    main->headerPageChanged(1);
    clock.advance(0.25);

    // A port alert a second later, up for two; a second one meanwhile is dropped.
    main->popMidiPortAlert("Keys", "Connected");
    clock.advance(0.9);
    EXPECT_EQ(main->presentedViewController(), nullptr);
    clock.advance(0.2);
    ASSERT_NE(dynamic_cast<orvane::platform::ui::AlertController*>(main->presentedViewController()), nullptr);
    // Asked for 1.1 s after the first, which is up from 1.0 to 3.0. The final check comes at 3.7;
    // if this alert had been honoured after its own second, it would be up from 2.1 to 4.1 and be
    // found there.
    main->popMidiPortAlert("Pads", "Connected");
    clock.advance(1.1);
    clock.advance(1.0);
    clock.advance(0.5);
    EXPECT_EQ(main->presentedViewController(), nullptr) << "gone after two seconds; the second was dropped";

    // First launch: the tips 0.5 s after the first complete binding.
    EXPECT_EQ(main->tipsPresented(), 1) << "the set list's first appearance";
    main->viewBound(true);
    // 0.4 s is still short of the half second, and the next 0.2 s goes past it, so the delay is
    // held between 0.4 and 0.6 s.
    clock.advance(0.4);
    EXPECT_EQ(main->tipsPresented(), 1);
    clock.advance(0.2);
    EXPECT_EQ(main->tipsPresented(), 2);
    // On the instrument page those are the program screen's two tips.
    auto* screen = dynamic_cast<BramelProgramViewController*>(main->programViewController().get());
    ASSERT_NE(screen, nullptr);
    // Tested before use, because both tips are pointers and the next two lines go through them.
    ASSERT_TRUE(screen->programBrowserTip() && screen->storeButtonTip());
    EXPECT_TRUE(screen->programBrowserTip()->showTips());
    EXPECT_TRUE(screen->storeButtonTip()->showTips());

    // The 2D mode is kept and the instrument page follows it at once; the same value writes nothing.
    main->headerFlatStateChanged(true);
    EXPECT_TRUE(defaults.boolForKey(BramelMainViewController::kFlatModeKey));
    auto* program = dynamic_cast<BramelProgramViewController*>(main->programViewController().get());
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->isFlat());
    main->headerFlatStateChanged(false);
    EXPECT_FALSE(program->isFlat());
    window->setRootViewController(nullptr);
}

// The notice of a run whose audio server does not answer stays in front of whichever page is shown, along
// the bottom edge, and touches there reach what lies beneath it; an empty notice takes it away.
TEST(MainWindowPages, TheNoticeStaysOverEveryPageAndTakesNoTouches) {
    if (!AppScreens().programScreen)
        RegisterProgramScreen(AppScreens());
    orvane::testing::UiTestClock clock;
    orvane::testing::TemporaryDirectory home;
    orvane::platform::foundation::UserDefaults defaults("main-window-notice", home / "defaults.plist");
    auto main = std::make_shared<BramelMainViewController>(BramelAppContext{}, nullptr, defaults);
    auto window = orvane::platform::ui::makeScreenWindow(
        orvane::platform::ui::ScreenEnvironment::forIdiom(UserInterfaceIdiom::Pad), main);
    const std::string text = BramelMainViewController::offlineOutputNotice("the JACK server does not answer");
    // The cause is passed in as part of a sentence, so its first letter is made a capital before
    // the advice is joined on.
    EXPECT_EQ(text, "The JACK server does not answer; playing on the offline device without sound (quit and "
                    "start orvane again once the server answers)");
    main->setNotice(text);
    ASSERT_NE(main->notice(), nullptr);
    // Page 1 comes last so that the notice is also checked on returning to it from the store.
    for (int page : {0, 2, 1}) {
        SCOPED_TRACE(page);
        main->headerPageChanged(page);
        clock.advance(0.25);
        main->view()->layoutNow();
        const auto& notice = main->notice();
        // The last subview is drawn in front. A page change puts another view into the same
        // parent, so the notice has to be kept at the end of the list.
        EXPECT_EQ(main->view()->subviews().back(), notice) << "in front of the page";
        EXPECT_EQ(notice->text(), text);
        EXPECT_EQ(notice->frame().maxY(), main->view()->safeAreaRect().maxY());
        EXPECT_EQ(notice->frame().size.width, main->view()->safeAreaRect().size.width);
        const orvane::platform::ui::Point centre{notice->frame().midX(), notice->frame().midY()};
        // Asks for the view that a touch at the notice's centre would reach. It must be some view,
        // but not the notice, or the strip along the bottom would be dead to touches.
        orvane::platform::ui::View* touched = main->view()->hitTest(centre, nullptr);
        EXPECT_NE(touched, nullptr);
        EXPECT_NE(touched, notice.get()) << "the touch goes to what lies beneath";
    }
    main->setNotice({});
    EXPECT_EQ(main->notice(), nullptr);
    // notice() being null shows only that the pointer was cleared; this makes sure that no label
    // is left among the window's views.
    for (const auto& view : main->view()->subviews())
        EXPECT_EQ(dynamic_cast<orvane::platform::ui::Label*>(view.get()), nullptr);
    window->setRootViewController(nullptr);
}

// Settings that cannot be written (a folder in the settings file's place): the window says so once, in
// an alert naming the file and the cause, however many writes fail before and after it is shown.
TEST(MainWindowPages, SettingsThatCannotBeWrittenAreReportedOnceInAnAlert) {
    if (!AppScreens().programScreen)
        RegisterProgramScreen(AppScreens());
    orvane::testing::UiTestClock clock;
    orvane::testing::TemporaryDirectory home;
    const auto file = home / "settings.plist";
    // A folder at the file's path makes writing fail even for a user whom file permissions would
    // not stop.
    std::filesystem::create_directories(file);
    // Installed before the first write, so that the failure two lines below is already noticed.
    SettingsWriteAlert::install();
    orvane::platform::foundation::UserDefaults defaults("main-window-unwritable", file);
    EXPECT_FALSE(defaults.setBool("before the window", true)); // a write at start-up, before the window
    BramelAppContext context;
    auto main = std::make_shared<BramelMainViewController>(context, nullptr, defaults);
    auto window = orvane::platform::ui::makeScreenWindow(
        orvane::platform::ui::ScreenEnvironment::forIdiom(UserInterfaceIdiom::Pad), main);
    // From here the alert has a window to appear in. The failure before this point and the three
    // after it must end up in one alert.
    SettingsWriteAlert::setPresenter(main);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(defaults.setInteger("Transpose", i));
    // The alert over whatever the window shows (the first launch's tips, say).
    const auto shownAlerts = [&] {
        // Follows the chain of presented controllers from the window upwards and collects each
        // alert, so a second one on top of the first would be counted too.
        std::vector<orvane::platform::ui::AlertController*> alerts;
        for (auto* vc = main->presentedViewController(); vc != nullptr; vc = vc->presentedViewController())
            if (auto* a = dynamic_cast<orvane::platform::ui::AlertController*>(vc))
                alerts.push_back(a);
        return alerts;
    };
    clock.advance(0.1);
    EXPECT_TRUE(shownAlerts().empty()) << "a second later";
    clock.advance(1.2);
    // Stops the test on any other count, since front() on an empty list is undefined.
    ASSERT_EQ(shownAlerts().size(), 1u);
    auto* alert = shownAlerts().front();
    EXPECT_EQ(alert->title(), SettingsWriteAlert::kTitle);
    EXPECT_NE(alert->message().find(file.string()), std::string::npos) << alert->message();
    // The system's own words for an attempt to write to a folder, which show that the real cause
    // was passed on.
    EXPECT_NE(alert->message().find("Is a directory"), std::string::npos) << alert->message();
    alert->performAction(0);
    clock.advance(1.0);
    EXPECT_TRUE(shownAlerts().empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(defaults.setInteger("Transpose", i));
    // Well over the second that the first alert took to appear, so another one would be up by now.
    clock.advance(2.5);
    EXPECT_TRUE(shownAlerts().empty()) << "said once, not once per write";
    window->setRootViewController(nullptr);
}

// ---- Transport bar ----------------------------------------------------------------------------------------

namespace {

// A JACK client with one port, closed at the end of its scope.
struct JackPortClient {
    JackPortClient(const char* name, const char* port, unsigned long flags) {
        // With JackNoStartServer the call fails when no server is running instead of launching
        // one. The client then stays null, which is how the caller learns of it.
        client = jack_client_open(name, JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        // The parameter hides the member of the same name, hence `this->`.
        this->port = jack_port_register(client, port, JACK_DEFAULT_AUDIO_TYPE, flags, 0);
        // JACK connects the ports of active clients only, so without this the later jack_connect
        // would fail.
        jack_activate(client);
    }
    // Closing the client also removes its port. The handle is owned without a guard against
    // copying, so a copy of this struct would close it twice.
    ~JackPortClient() {
        if (client != nullptr)
            jack_client_close(client);
    }
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
};

} // namespace

// Recording has no counterpart in the JACK transport: the record button is drawn as one that cannot act
// (grey), neither in the full red of a ready button nor in the half-alpha red that says "recording".
TEST(MainWindowTransportBar, TheRecordButtonThatCannotRecordIsDrawnGrey) {
    orvane::testing::UiTestClock clock;
    auto bar = std::make_shared<BramelIAATransportView>(std::make_unique<JackHostTransport>("Orvane"),
                                                        [] { return false; });
    ASSERT_FALSE(bar->recordButton()->isEnabled());
    const QImage picture = orvane::platform::ui::renderView(*bar->recordButton(), 2.0);
    int red = 0, grey = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = QColor::fromRgba(picture.pixel(x, y));
            // Leaves out the empty background and the faintest edge pixels. A red at half alpha,
            // about 128 of 255, is still well above the limit and would be counted.
            if (c.alpha() < 40)
                continue;
            if (c.red() > c.green() + 60)
                ++red;
            // Grey means that the three channels lie within 10 of their neighbours, whatever the
            // brightness.
            if (std::abs(c.red() - c.green()) < 10 && std::abs(c.green() - c.blue()) < 10)
                ++grey;
        }
    EXPECT_EQ(red, 0);
    // Without this, a button that drew nothing would pass the check for red.
    EXPECT_GT(grey, 200) << "the ring and dot still show";
}

TEST(MainWindowTransportBar, DrivesTheJackTransportOfTheConnectedHost) {
    orvane::testing::UiTestClock clock;
    orvane::testing::TemporaryDirectory home;
    if (!orvane::testing::installed("jackd"))
        GTEST_SKIP() << "jackd is not installed (scripts/debian-packages.txt lists it)";
    // The name is reserved for this run, so that test servers running at the same time do not
    // meet; it waits up to ten minutes for a free one.
    orvane::testing::ServerName serverName;
    ASSERT_TRUE(serverName.acquire(std::chrono::seconds(600))) << "every test server name stayed in use";
    // The JACK library takes the server's name from this variable when a client names none, so it
    // is set before the first client is opened.
    orvane::testing::ScopedEnvironment server("JACK_DEFAULT_SERVER", serverName.name());
    // Declared before the clients and the bar, so the server is the last of them to go.
    std::optional<orvane::testing::JackServer> jackd;
    std::unique_ptr<JackPortClient> ours;
    const std::string why =
        orvane::testing::startJackServer(jackd, serverName.name(), home / "jackd.log", [&] {
            // Opening our own client is the test of whether the server answers. Its name is the
            // one given to the transport below, and its port is the "Orvane:out_1" connected
            // later.
            ours = std::make_unique<JackPortClient>("Orvane", "out_1", JackPortIsOutput);
            return ours->client != nullptr;
        });
    if (!why.empty())
        ORVANE_SERVER_MISSING() << why;
    JackPortClient host("Test Host", "in", JackPortIsInput);
    ASSERT_NE(host.client, nullptr);

    // The bar asks this flag through the function it is given, so the test decides when it counts
    // as connected. The flag is declared before the bar, which refers to it.
    bool connected = false;
    auto bar = std::make_shared<BramelIAATransportView>(std::make_unique<JackHostTransport>("Orvane"),
                                                        [&connected] { return connected; });
    bar->start();
    EXPECT_TRUE(bar->isHidden()) << "no host yet";
    bar->togglePlayback();
    // Asked through the other client, so the answer is the server's and not the bar's own idea of
    // the state.
    EXPECT_EQ(jack_transport_query(host.client, nullptr), JackTransportStopped)
        << "nothing is sent unconnected";

    // Our output connected to the host shows the bar with the host's tile.
    ASSERT_EQ(jack_connect(host.client, "Orvane:out_1", "Test Host:in"), 0);
    connected = true;
    // One poll is enough for the bar to notice the connection and read the host's name.
    clock.advance(BramelIAATransportView::kPollSeconds);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->hostName(), "Test Host");
    EXPECT_EQ(HostInitials(bar->hostName()), "TH");
    EXPECT_FALSE(bar->recordButton()->isEnabled()) << "recording has no JACK counterpart";

    // Play rolls the transport; the pause picture shows once the state is read back.
    bar->togglePlayback();
    // The server runs in its own process and changes state in its own time, so this waits in real
    // time; the test clock has no hold on it.
    EXPECT_TRUE(orvane::testing::waitFor(std::chrono::seconds(10), [&] {
        return jack_transport_query(host.client, nullptr) == JackTransportRolling;
    }));
    // The clock is advanced inside the wait because the bar reads the state at its polls, and a
    // single poll might come before the server's change.
    EXPECT_TRUE(orvane::testing::waitFor(std::chrono::seconds(10), [&] {
        clock.advance(BramelIAATransportView::kPollSeconds);
        return bar->playButton()->isSelected();
    }));
    // In the background the state is not read.
    bar->didEnterBackground();
    bar->togglePlayback();
    EXPECT_TRUE(orvane::testing::waitFor(std::chrono::seconds(10), [&] {
        return jack_transport_query(host.client, nullptr) == JackTransportStopped;
    }));
    // A poll's worth of time passes with the transport already stopped. The button stays selected,
    // so the state was not read.
    clock.advance(BramelIAATransportView::kPollSeconds);
    EXPECT_TRUE(bar->playButton()->isSelected());
    bar->willEnterForeground();
    // No time is advanced after the return, so the state must be read in willEnterForeground()
    // itself and not at the next poll.
    EXPECT_FALSE(bar->playButton()->isSelected()) << "read again on returning";

    // Rewind locates frame 0.
    bar->rewind();
    // The transport was stopped above, so the frame stays at 0 once located; a rolling one could
    // move on before the query.
    EXPECT_TRUE(orvane::testing::waitFor(std::chrono::seconds(10), [&] {
        jack_position_t position{};
        jack_transport_query(host.client, &position);
        return position.frame == 0;
    }));

    // The reader ends with its bar.
    std::weak_ptr<BramelIAATransportView> gone = bar;
    bar.reset();
    // One more poll falls due after the last owner has let go: it must neither keep the bar alive
    // nor reach into it.
    clock.advance(BramelIAATransportView::kPollSeconds);
    EXPECT_TRUE(gone.expired());
}
