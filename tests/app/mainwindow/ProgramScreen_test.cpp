// The program screen over fake program layers and plug-ins (and the real engine where notes are
// routed): panels and flat mode, the program step, the master-effect section, notes and lit keys, the
// octave, the popovers, and the shared display texts.
#include "app/engine/BramelEventNotifier.h"
#include "app/engine/EnginePlugin.h"
#include "app/mainwindow/BramelLayerEditorController.h"
#include "app/mainwindow/BramelMasterFxTypeViewController.h"
#include "app/mainwindow/BramelOctaveViewController.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "app/mainwindow/BramelProgramVolumeViewController.h"
#include "app/midi/ci/MidiCiAppState.h"
#include "app/panels/BramelMacroPanel.h"
#include "app/widgets/Bramel3DKeyboardView.h"
#include "app/widgets/ScaleHost.h"
#include "app/widgets/TipsViewButton.h"
#include "app/widgets/ZX9MiniKeyboardViewController.h"
#include "controls/PXHovastoKnob.h"
#include "controls/ProgramDisplayText.h"
#include "controls/TooltipView.h"
#include "effects/catalogue/AmbiFxLibrary.h"
#include "effects/catalogue/ModFxLibrary.h"
#include "platform/ui/Device.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Label.h"
#include "tests/app/engine/EngineTestSupport.h"
#include "tests/app/setlists/SetListTestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace orvane::platform::ui;
using namespace vesk::bramel;
using orvane::platform::foundation::Notification;
using orvane::testing::UiTestClock;
using vesk::uilayer::TotalDescriptor;

namespace {

// The tips' fill on this screen, and whether two rectangles share any area.
const Color kTipsFill = Color::rgb255(217, 63, 78);
// Every comparison is strict, so rectangles that merely touch along an edge don't overlap: spans 0
// to 10 and 10 to 20 give 10 < 10, which is false.
bool overlaps(const Rect& a, const Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

// Builds a descriptor with just the fields these tests read: the instrument and number identify
// the program, the name and category are what the section displays. Category 1, the default, reads
// "A.Piano" on the screen. PresetType and Package keep the descriptor's own defaults, so a test
// that needs a package line sets them itself.
TotalDescriptor program(int instrument, int number, const std::string& name, int category = 1) {
    TotalDescriptor d;
    d.Macro.Instrument = instrument;
    d.Macro.Index.number = number;
    d.Program.ProgramName = name;
    d.Program.CategoryID = category;
    return d;
}

// A program layer held in memory: the test fills the browser list, and each load the screen asks
// for is recorded and takes effect at once. Nothing here announces a change, so a test that alters
// the layer also posts BramelEventMacroProgramChanged or calls updateProgramSection.
class FakeLayer final : public ProgramScreenLayer {
public:
    BramelInstrumentType GetCurrentInstrument() const override { return instrument; }
    TotalDescriptor GetCurrentProgramDescriptor() const override { return current; }
    std::int32_t BrowserProgramCount() const override { return static_cast<std::int32_t>(list.size()); }
    TotalDescriptor BrowserProgramDescriptor(std::int32_t i) const override {
        // Indexing with at() makes an index outside the list throw, so a wrong step by the screen
        // ends the test instead of reading past the vector.
        return list.at(static_cast<std::size_t>(i));
    }
    // Returns the first entry with that name, so of two namesakes the earlier one wins. The -1 for
    // no match is what makes a step from an unlisted program fall back to entry 0.
    std::int32_t FindBrowserProgramNamed(const std::string& name) const override {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].Program.ProgramName == name)
                return static_cast<std::int32_t>(i);
        return -1;
    }
    void LoadBrowserProgram(std::int32_t i) override {
        // Recorded before the lookup, so the log holds the index the screen asked for, in the
        // order of the calls.
        loads.push_back(i);
        // The loaded entry becomes the current program, so a following step starts from it. The
        // instrument field is left alone, even if the entry names another instrument.
        current = list.at(static_cast<std::size_t>(i));
    }
    // Independent of current: a test that wants the screen to change panels sets this field and
    // then posts the program change.
    BramelInstrumentType instrument = BramelInstrumentAPiano;
    TotalDescriptor current = program(0, 0, "Grand");
    std::vector<TotalDescriptor> list;
    // The browser indexes loaded so far. Tests clear it between scenarios, since nothing else
    // does.
    std::vector<std::int32_t> loads;
};

// A plug-in whose macro values the test sets, and the delegate that records what it posts.
struct PostLog final : PluginMacroDelegate {
    // One macro post as the plug-in's delegate receives it. The value is normalised to 0..1, so
    // tests multiply by 45 or 127 to get back to an effect type or a knob step.
    struct Post {
        int index;
        float value;
        bool flag;
    };
    std::vector<Post> posts;
    // Records the post and nothing more: the value isn't written back to the plug-in, so
    // FakePlugin keeps reporting what the test put in its map even after the screen has picked
    // another effect.
    void PostMacroEvent(EnginePlugin&, const MacroEvent& e, bool flag) override {
        posts.push_back({e.parameterIndex, e.value, flag});
    }
};

class FakePlugin final : public vesk::bramel::testing::NullPlugin {
public:
    FakePlugin() : NullPlugin(kPluginInstrument, 0, 2) {}
    float macroValue(int index) const override {
        // A slot the test never set reads as 0, so a test has to fill in just the slots that
        // matter to it.
        auto it = values.find(index);
        return it == values.end() ? 0.0f : it->second;
    }
    // Slots in this set make the screen post with a false flag; the others post with true.
    bool isAutomationBlacklisted(int index) const override { return blacklist.count(index) != 0; }
    std::map<int, float> values;
    std::set<int> blacklist;
};

// One MIDI message the screen handed to its sender: the track key and the raw bytes. The time
// stamp that comes with it isn't kept.
struct Sent {
    std::string track;
    std::vector<std::uint8_t> bytes;
};

// The screen in a window of one idiom over fakes, with a scale host and set lists of the test's own.
struct ScreenBench {
    // The order of the members matters, because they are destroyed in reverse. The screen and
    // window go first, while the plug-ins, factories, scale host and set lists that the screen was
    // given by raw pointer still exist; the host in turn is built on the listener and home
    // declared above it.
    UiTestClock clock;
    orvane::testsupport::SetListHome home;
    std::unique_ptr<BramelSetListDataManager> setLists = home.makeManager();
    vesk::zx9app::scale::ScaleHostEventListener listener;
    vesk::zx9app::scale::ScaleHost host{&listener, home.defaults};
    std::shared_ptr<FakeLayer> first = std::make_shared<FakeLayer>();
    std::shared_ptr<FakeLayer> second = std::make_shared<FakeLayer>();
    std::vector<Sent> sent;
    PostLog postLog;
    std::array<FakePlugin, 6> plugins;
    // The screen is given the address of this struct, so a test can still assign a factory after
    // the bench is built and the screen finds it when it opens that popover.
    BramelAppScreens screens;
    std::shared_ptr<Window> window;
    std::shared_ptr<BramelProgramViewController> screen;
    // Read by the member initialiser, which runs before the constructor body sets the test's
    // idiom, so it holds the idiom from before the bench.
    UserInterfaceIdiom savedIdiom = Device::idiom();

    // Sets the idiom first, since the window size comes from it, then gives the screen all it
    // depends on, and puts it in the window last. The view therefore loads with its layers,
    // plug-ins and track keys in place.
    explicit ScreenBench(UserInterfaceIdiom idiom = UserInterfaceIdiom::Pad, bool flat = false) {
        Device::setIdiom(idiom);
        const Size size = Device::screenSize(idiom);
        window = std::make_shared<Window>(Rect(0, 0, size.width, size.height));
        // Position 4 puts the lowest key at 4 * 12 = 48, the bottom note the panel and octave
        // tests start from.
        host.SetOctavePosition(4);
        screen = BramelProgramViewController::create(home.center);
        screen->setPopoverFactories(&screens, {});
        screen->setCurrentLayerIndex(0);
        screen->setScaleHost(&host);
        screen->setSetLists(setLists.get());
        screen->setIsFlat(flat);
        BramelProgramViewController::TrackKeyMap keys1, keys2;
        // Six instruments on two layers give twelve distinct keys, "L1-0" to "L1-5" and "L2-0" to
        // "L2-5", so a recorded message or a posted note can be traced to its layer and
        // instrument. There is one plug-in per instrument, and all six share one post log.
        for (int t = 0; t < 6; ++t) {
            keys1[BramelInstrumentType(t)] = "L1-" + std::to_string(t);
            keys2[BramelInstrumentType(t)] = "L2-" + std::to_string(t);
            plugins[std::size_t(t)].delegate = &postLog;
            screen->setPlugin(&plugins[std::size_t(t)], BramelInstrumentType(t));
        }
        screen->setFirstLayerTrackKeys(keys1);
        screen->setSecondLayerTrackKeys(keys2);
        // The sender captures the bench's address, so a bench has to stay where it was built for
        // as long as its screen can send notes.
        screen->setMidiSender(
            [this](const std::string& t, std::uint64_t, const std::vector<std::uint8_t>& b) {
                sent.push_back({t, b});
            });
        screen->setFirstProgramLayer(first);
        screen->setSecondProgramLayer(second);
        window->setRootViewController(screen);
        window->prepareForDisplay();
        clock.advance(0);
    }
    // Takes the screen out of the window while everything it points to is still alive. The idiom
    // is shared by the whole process, so leaving a phone idiom behind would change the layout of
    // whichever test runs next.
    ~ScreenBench() {
        window->setRootViewController(nullptr);
        Device::setIdiom(savedIdiom);
    }
    // One second of test time is enough for the panel switch and the popover fades to finish; the
    // layout pass then puts the views where they end up. Checks on a state in mid-transition are
    // made before calling this.
    void settle() {
        clock.advance(1.0);
        window->prepareForDisplay();
    }
    // Joins the bubble's value and description as in "C4 - 7|Octave". With no bubble on show the
    // result is empty, so a comparison fails instead of following a null pointer.
    std::string tooltipText() const {
        auto* tip = screen->tooltip();
        if (tip == nullptr || !tip->currentView())
            return {};
        return tip->currentView()->valueStr() + "|" + tip->currentView()->descStr();
    }
    // Posts a track note the way the engine reports one: the note sits above the low byte and the
    // velocity in it, so note 60 at velocity 90 is 60 * 256 + 90 = 15450. Velocity 0 stands for
    // the key's release.
    void postNote(const std::string& track, int note, int velocity) {
        home.center.post(
            BramelEventTrackNoteTriggered, nullptr,
            {{BramelEventInfoTrackKey, track}, {BramelEventInfoNoteAndVelocity, (note << 8) | velocity}});
    }
};

// Set lists of the test's own with their current song, and a window for a screen over them.
struct SongBench {
    UiTestClock clock;
    orvane::testsupport::SetListHome home;
    std::unique_ptr<BramelSetListDataManager> setLists = home.makeManager();
    // The song that is current when the bench is made. It is taken from the manager, so it has to
    // be declared after setLists.
    BramelSetListDataManager::SongID song = setLists->currentSongID();
    std::shared_ptr<Window> window;
    // Lays the controller out in a window of exactly this frame. The bench keeps the window, so
    // the view stays on screen until the test ends.
    void show(const std::shared_ptr<ViewController>& screen, const Rect& frame) {
        window = std::make_shared<Window>(frame);
        window->setRootViewController(screen);
        window->prepareForDisplay();
    }
    // The window is null if show() was never called. Otherwise the controller is detached here,
    // before the set lists and the notification centre it works with are destroyed.
    ~SongBench() {
        if (window)
            window->setRootViewController(nullptr);
    }
};

// A popover of a fake factory that counts how many exist.
std::shared_ptr<ViewController> makeFakePopover(const BramelAppContext&) {
    return std::make_shared<ViewController>();
}

} // namespace

// A flat switch that is reversed before its animation ends must not leave a stray panel behind.
TEST(ProgramScreenPanels, OnePanelAtRestAndFlatToggledTwiceLeavesTheFinalOne) {
    ScreenBench bench;
    auto& screen = *bench.screen;
    EXPECT_EQ(screen.panelCount(), 1);
    ASSERT_TRUE(screen.panel(0, false));
    EXPECT_DOUBLE_EQ(screen.panel(0, false)->view()->alpha(), 1.0);
    EXPECT_EQ(screen.panel(0, false)->keyboard()->bottomNote(), 48);

    // No time passes between these two calls, so the second switch begins while the first is still
    // running. The outgoing and the incoming panel may both exist then, but no third one.
    screen.setFlatMode(true, true);
    screen.setFlatMode(false, true);
    EXPECT_LE(screen.panelCount(), 2);
    bench.settle();
    EXPECT_EQ(screen.panelCount(), 1);
    ASSERT_TRUE(screen.panel(0, false));
    // Full opacity shows that the panel left over is the one that was meant to stay, not one
    // stopped halfway through its fade.
    EXPECT_DOUBLE_EQ(screen.panel(0, false)->view()->alpha(), 1.0);

    // A program of another instrument swaps the panel at once.
    bench.first->instrument = BramelInstrumentOrgan;
    // No settle follows: a change of instrument replaces the panel within the notification, unlike
    // the animated flat switch above, so the count is 1 straight away.
    bench.home.center.post(BramelEventMacroProgramChanged);
    EXPECT_EQ(screen.panelCount(), 1);
    ASSERT_TRUE(screen.panel(3, false));
    EXPECT_EQ(screen.instrumentType(), 3);
    EXPECT_EQ(screen.panel(3, false)->instrumentType(), 3);
    EXPECT_FALSE(screen.panel(3, false)->isFlat());
}

// A flat panel made after the screen showed (a 3D -> 2D switch, another instrument) hears its appearance,
// so its keyboard strip follows the chord button: the chord pad shows in chord mode, the keys outside it.
TEST(ProgramScreenPanels, FlatPanelsMadeWhileShownFollowTheChordMode) {
    ScreenBench bench;
    auto& screen = *bench.screen;
    bench.host.SetChordMode(false);
    screen.setFlatMode(true, false);
    bench.settle();
    // Type 0 is the panel made by the switch to flat mode and type 2 the one made by a change of
    // instrument, the two ways a flat panel comes into being while the screen is showing.
    for (int type : {0, 2}) {
        SCOPED_TRACE(type);
        if (type != 0) {
            bench.first->instrument = BramelInstrumentType(type);
            bench.home.center.post(BramelEventMacroProgramChanged);
            bench.settle();
        }
        auto* panel = dynamic_cast<BramelMacroPanel*>(screen.panel(type, true).get());
        ASSERT_NE(panel, nullptr);
        const auto& strip = panel->flatBody().keyboardViewController();
        ASSERT_TRUE(strip);
        // Chord mode is off before the loop, so true comes first to force a change, and false
        // comes last to leave the next panel the same starting state.
        for (bool chord : {true, false}) {
            bench.host.SetChordMode(chord);
            bench.settle();
            ASSERT_TRUE(strip->scaledChordKeyboardView() && strip->scaledKeyboardView());
            EXPECT_EQ(strip->scaledChordKeyboardView()->isHidden(), !chord);
            EXPECT_EQ(strip->scaledKeyboardView()->isHidden(), chord);
        }
    }
}

TEST(ProgramScreenPanels, LayerButtonSwitchesTheEditedLayerAndPostsIt) {
    ScreenBench bench;
    std::vector<int> posted;
    bench.home.center.addObserver(
        BramelProgramViewControllerNotificationLayerChanged, [&](const Notification& n) {
            if (const int* v = n.value<int>(BramelProgramViewControllerCurrentLayerKey))
                posted.push_back(*v);
        });
    auto song = bench.setLists->currentSongID();
    // Setting 0 is the song's layer mode: 1 is Layer and 2 is Split, which is why the titles below
    // begin with "Split". The second layer's program gets a name of its own so the label reveals
    // which layer is being edited.
    bench.setLists->setLayerSettingWithSongID(song, 0, 2);
    bench.second->current = program(0, 3, "Second");
    bench.screen->updateProgramSection();
    EXPECT_FALSE(bench.screen->layerButton()->isHidden());
    EXPECT_EQ(bench.screen->layerButton()->currentTitle(), "Split 1");
    bench.screen->layerButtonPushed();
    EXPECT_EQ(bench.screen->currentLayerIndex(), 1);
    // Comparing the whole vector also proves that the switch was announced once, with the
    // zero-based index of the new layer.
    EXPECT_EQ(posted, std::vector<int>{1});
    EXPECT_EQ(bench.screen->layerButton()->currentTitle(), "Split 2");
    EXPECT_EQ(bench.screen->programNameLabel()->text(), "Second");
}

// What the program section shows reads as separate texts, drawn as the screen shows them: a long
// category ends well before the program name, and the layer button's title (selected, in its dark
// selected colour) stands out from the plate it is drawn on, in every mode and idiom.
TEST(ProgramScreenSection, ItsTextsStandApartAndTheLayerButtonsTitleReads) {
    const double scale = 2;
    // Takes window coordinates in points and reads the image pixel at twice that position, so x =
    // 10.5 reads column 21. Steps of half a point in the loops below therefore visit every pixel.
    auto lightness = [scale](const QImage& image, double x, double y) {
        return QColor(image.pixel(int(x * scale), int(y * scale))).lightness();
    };
    {
        ScreenBench bench;
        // Category 5 reads "Strings/Choir", a text long enough to come near the program name.
        bench.first->current = program(4, 0, "Warm Strings", 5);
        bench.screen->startupProgramSectionViewAnimated(false);
        bench.screen->updateProgramSection();
        bench.settle();
        ASSERT_EQ(bench.screen->categoryNameLabel()->text(), "Strings/Choir");
        const QImage image = renderView(*bench.window, scale, Color{0, 0, 0, 1});
        const Label& category = *bench.screen->categoryNameLabel();
        const Label& name = *bench.screen->programNameLabel();
        const Rect c = category.convertRect(category.bounds(), nullptr),
                   n = name.convertRect(name.bounds(), nullptr);
        // The two marks close in on the gap from both sides: the category's moves right with each
        // bright pixel found, the name's starts at the label's right edge and moves left to the
        // first one.
        double lastCategoryInk = 0, firstNameInk = n.maxX();
        for (double x = c.minX(); x < n.maxX(); x += 0.5)
            for (double y = c.minY(); y < c.maxY(); y += 0.5)
                if (lightness(image, x, y) > 150) {
                    // A bright pixel belongs to the category if it lies left of the name label,
                    // and to the name otherwise. Judging by ink rather than by frames measures the
                    // space a reader really sees.
                    if (x < n.minX())
                        lastCategoryInk = x;
                    else
                        firstNameInk = std::min(firstNameInk, x);
                }
        // Without any category ink the mark would still be 0 and the gap would look wide, so the
        // distance means something only once this holds.
        ASSERT_GT(lastCategoryInk, 0);
        EXPECT_GE(firstNameInk - lastCategoryInk, 20) << "the category runs into the program name";
    }
    struct Case {
        // The mode is 1 for Layer and 2 for Split; the layer index counts from 0 while the title
        // counts from 1, so mode 2 with layer 1 reads "Split 2".
        UserInterfaceIdiom idiom;
        int mode, layer;
        const char* title;
    };
    for (const Case& k :
         {Case{UserInterfaceIdiom::Pad, 1, 0, "Layer 1"}, Case{UserInterfaceIdiom::Pad, 2, 1, "Split 2"},
          Case{UserInterfaceIdiom::Phone, 2, 0, "Split 1"},
          Case{UserInterfaceIdiom::Phone, 1, 1, "Layer 2"}}) {
        SCOPED_TRACE(k.title);
        ScreenBench bench(k.idiom);
        bench.setLists->setLayerSettingWithSongID(bench.setLists->currentSongID(), 0, k.mode);
        // Both layers get a name long enough to reach for the button's space, which is what the
        // overlap check at the end of the loop needs.
        bench.first->current = bench.second->current = program(0, 0, "A Program With A Long Name");
        bench.screen->startupProgramSectionViewAnimated(false);
        if (k.layer == 1)
            bench.screen->layerButtonPushed();
        bench.screen->updateProgramSection();
        bench.settle();
        const Button& button = *bench.screen->layerButton();
        ASSERT_EQ(button.currentTitle(), k.title);
        const QImage image = renderView(*bench.window, scale, Color{0, 0, 0, 1});
        const Rect f = button.convertRect(button.bounds(), nullptr);
        // The plate's own lightness, sampled 3 points in from the button's left edge at
        // mid-height, beside the title rather than on it.
        const int plate = lightness(image, f.minX() + 3, f.midY());
        long title = 0;
        // Counts the samples whose lightness is more than 100 away from the plate's, in either
        // direction, so a dark title on a light plate and a light one on a dark plate both pass.
        // Each sample is a quarter of a square point, so the limit of 60 asks for about 15 square
        // points of readable ink.
        for (double y = f.minY(); y < f.maxY(); y += 0.5)
            for (double x = f.minX(); x < f.maxX(); x += 0.5)
                title += std::abs(lightness(image, x, y) - plate) > 100 ? 1 : 0;
        EXPECT_GT(title, 60) << "the title hardly differs from what it stands on";
        // Nothing of the program name stands under the button.
        const Label& name = *bench.screen->programNameLabel();
        EXPECT_FALSE(overlaps(name.convertRect(name.bounds(), nullptr), f));
    }
}

// The layer button names the edited layer in Layer mode (both layers share its plain tint) and in Split
// mode: its title shows whole in both idioms ("Lay..." on phones before), inside the button.
TEST(ProgramScreenSection, TheLayerButtonsTitleShowsWholeInEveryModeAndIdiom) {
    for (UserInterfaceIdiom idiom : {UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad})
        for (int mode : {1, 2}) {
            ScreenBench bench(idiom);
            bench.setLists->setLayerSettingWithSongID(bench.setLists->currentSongID(), 0, mode);
            bench.screen->startupProgramSectionViewAnimated(false);
            bench.screen->updateProgramSection();
            // The second pass reaches layer 2 through the button itself, so the title is checked
            // as it stands after a real switch and not just after start-up.
            for (int layer = 0; layer < 2; ++layer) {
                if (layer == 1)
                    bench.screen->layerButtonPushed();
                bench.settle();
                const Button& button = *bench.screen->layerButton();
                const std::string title = button.currentTitle();
                SCOPED_TRACE(std::string(idiom == UserInterfaceIdiom::Phone ? "phone " : "pad ") + title);
                ASSERT_FALSE(button.isHidden());
                EXPECT_EQ(title, std::string(mode == 1 ? "Layer " : "Split ") + std::to_string(layer + 1));
                // The font after the button has shrunk its title to fit. The two checks belong
                // together: the title has to fit the space, but not by shrinking below 10 points.
                const Font font = button.fittedTitleFont();
                EXPECT_LE(font.measure(title).width, button.titleRect().width()) << "the title is cut";
                EXPECT_GE(font.pointSize(), 10.0);
            }
        }
}

TEST(ProgramScreenSection, StepWalksTheBrowserListAndWraps) {
    ScreenBench bench;
    auto& layer = *bench.first;
    auto& screen = *bench.screen;
    // One program: nothing.
    layer.list = {program(0, 0, "Grand")};
    // With a single entry a wrapped step would land on the same program, and loading it again
    // would be pointless, so no load at all is expected.
    screen.shiftProgramNumber(1);
    EXPECT_TRUE(layer.loads.empty());
    // Two: both directions alternate.
    layer.list = {program(0, 0, "Grand"), program(0, 1, "Bright")};
    screen.shiftProgramNumber(1);
    screen.shiftProgramNumber(-1);
    screen.shiftProgramNumber(-1);
    // From entry 0, +1 loads 1, -1 goes back to 0, and the next -1 wraps round to 1. This relies
    // on FakeLayer making each loaded entry the current one.
    EXPECT_EQ(layer.loads, (std::vector<std::int32_t>{1, 0, 1}));
    // The ends wrap.
    layer.list = {program(0, 0, "A"), program(0, 1, "B"), program(0, 2, "C")};
    layer.loads.clear();
    // Starting on the last of three entries, +1 wraps from 2 to 0, and -1 from there wraps back to
    // 2.
    layer.current = layer.list[2];
    screen.shiftProgramNumber(1);
    screen.shiftProgramNumber(-1);
    EXPECT_EQ(layer.loads, (std::vector<std::int32_t>{0, 2}));
    // A program missing from the list (and without a namesake) starts from entry 0.
    for (int step : {1, -1}) {
        layer.loads.clear();
        // Neither the instrument and number nor the name occurs in the list. The search then
        // counts as having found entry 0, so +1 loads 1 and -1 wraps to 2.
        layer.current = program(2, 9, "Elsewhere");
        screen.shiftProgramNumber(step);
        EXPECT_EQ(layer.loads, std::vector<std::int32_t>{step > 0 ? 1 : 2});
    }
    // The section shows the program, its category and its package.
    layer.current = program(0, 0, "Grand", 1);
    // Preset type 2 marks a user program and gives the package line its text, whatever the package
    // numbers are.
    layer.current.Program.PresetType = 2;
    screen.updateProgramSection();
    EXPECT_EQ(screen.programNameLabel()->text(), "Grand");
    EXPECT_EQ(screen.categoryNameLabel()->text(), "A.Piano");
    EXPECT_EQ(screen.packageLabel()->text(), "User Program");
}

// Follows picks in the effect section through to the macro posts. A pick posts three values in a
// fixed order: the effect type, then its two edit values. On the piano the modulation type is slot
// 176, and the ambience uses 188 for the type and 190 and 191 for the edits.
TEST(ProgramScreenMasterFx, TypesRemapAndEditsFollowTheTables) {
    ScreenBench bench;
    auto& screen = *bench.screen;
    auto& piano = bench.plugins[0];
    // Effect type 17 is not a modulation choice: it reads as the last one.
    piano.values[176] = 17.0f / 45.0f;
    screen.updateMasterFxDisplay(true);
    EXPECT_EQ(screen.modFxButton()->currentTitle(), "RING MOD");

    // "Room Reverb" after "Hall Reverb" keeps the edits.
    piano.values[188] = 34.0f / 45.0f;
    piano.values[190] = 20.0f / 127.0f;
    piano.values[191] = 30.0f / 127.0f;
    // Mode 1 is the ambience section, and its choice 5 is effect type 32, as the first post shows.
    // The current type, 34, is a reverb as well, so the edits 20 and 30 are carried over instead
    // of being replaced by defaults.
    screen.fxChanged(1, 5);
    ASSERT_EQ(bench.postLog.posts.size(), 3u);
    EXPECT_EQ(bench.postLog.posts[0].index, 188);
    EXPECT_NEAR(bench.postLog.posts[0].value, 32.0f / 45.0f, 1e-6);
    EXPECT_NEAR(bench.postLog.posts[1].value * 127, 20, 1e-3);
    EXPECT_NEAR(bench.postLog.posts[2].value * 127, 30, 1e-3);
    // The title follows the pick itself: the fake plug-in still reports type 34 at this point,
    // because the post log doesn't write values back.
    EXPECT_EQ(screen.ambiFxButton()->currentTitle(), "ROOM REVERB");
    // "Delay" after "Hall Reverb" writes its defaults, 80 and 64 (688 and 689 on the synthesizer).
    for (int type : {0, 5}) {
        bench.postLog.posts.clear();
        bench.first->instrument = BramelInstrumentType(type);
        // The screen looks up its slots by the current instrument, so it has to hear of the change
        // before the pick; otherwise the posts would go to the previous instrument's slots.
        bench.home.center.post(BramelEventMacroProgramChanged);
        // Puts the type back to Hall Reverb, so that Delay is a change to a different kind of
        // effect and the defaults must be written.
        bench.plugins[std::size_t(type)].values[type == 5 ? 686 : 188] = 34.0f / 45.0f;
        screen.fxChanged(1, 1);
        ASSERT_EQ(bench.postLog.posts.size(), 3u);
        EXPECT_EQ(bench.postLog.posts[1].index, type == 5 ? 688 : 190);
        EXPECT_EQ(bench.postLog.posts[2].index, type == 5 ? 689 : 191);
        EXPECT_NEAR(bench.postLog.posts[1].value * 127, 80, 1e-3);
        EXPECT_NEAR(bench.postLog.posts[2].value * 127, 64, 1e-3);
    }
    // Any modulation pick writes its defaults, also the current one; a blacklisted slot posts false.
    bench.first->instrument = BramelInstrumentAPiano;
    // The loop above ended on the synthesizer. Going back to the piano makes slot 176 the
    // modulation type again, the slot that is blacklisted next.
    bench.home.center.post(BramelEventMacroProgramChanged);
    piano.blacklist = {176};
    // The second round picks the same choice again and must post the same three values: a
    // modulation pick puts its defaults back, here 80 and 40, even when that effect is already
    // chosen.
    for (int round = 0; round < 2; ++round) {
        bench.postLog.posts.clear();
        screen.fxChanged(0, 7);
        ASSERT_EQ(bench.postLog.posts.size(), 3u);
        EXPECT_EQ(bench.postLog.posts[0].index, 176);
        EXPECT_NEAR(bench.postLog.posts[0].value, 11.0f / 45.0f, 1e-6);
        // The flag is decided slot by slot: the blacklisted type slot posts false while the edit
        // slot after it still posts true.
        EXPECT_FALSE(bench.postLog.posts[0].flag);
        EXPECT_TRUE(bench.postLog.posts[1].flag);
        EXPECT_NEAR(bench.postLog.posts[1].value * 127, 80, 1e-3);
        EXPECT_NEAR(bench.postLog.posts[2].value * 127, 40, 1e-3);
    }
}

TEST(ProgramScreenMasterFx, EditKnobPostsAndItsBubbleUsesTheSharedValueText) {
    ScreenBench bench;
    auto& screen = *bench.screen;
    bench.plugins[0].values[176] = 6.0f / 45.0f; // "2Band EQ"
    screen.updateMasterFxDisplay(true);
    EXPECT_EQ(screen.modFxButton()->currentTitle(), "2BAND EQ");
    auto& knob = *screen.fxEditKnobs()[0];
    // The handler reads the position from the knob, so the value is set first. The log is then
    // cleared so that the count covers this one turn.
    knob.setValue(0.0f);
    bench.postLog.posts.clear();
    screen.fxKnobValueChanged(knob);
    // Turning an edit knob posts its own slot and nothing else; the effect type isn't sent again.
    ASSERT_EQ(bench.postLog.posts.size(), 1u);
    EXPECT_EQ(bench.postLog.posts[0].index, 178);
    ASSERT_TRUE(screen.masterFxTooltip());
    // Type 6 shows its edits on a scale centred on zero, so the bottom of the knob reads "-63" and
    // not "0".
    EXPECT_EQ(screen.masterFxTooltip()->currentView()->valueStr(), "-63");
}

TEST(ProgramScreenDisplayText, FxValuesAndPackageLines) {
    using vesk::uilayer::FormatFxParameterValue;
    // The type and edit index choose the scale and the step is the knob's 0..127. On a centred
    // scale the text is step - 64, held at -63: step 0 would be -64 and reads "-63", 1 also reads
    // "-63", 64 reads "0" and 100 reads "+36". Type 7 has a plain first edit and a centred second
    // one, so 100 reads "100" or "+36".
    struct Case {
        int type, edit, step;
        const char* text;
    };
    const Case cases[] = {{6, 0, 0, "-63"}, {6, 0, 1, "-63"},   {6, 0, 64, "0"},    {6, 0, 127, "+63"},
                          {6, 1, 2, "-62"}, {7, 1, 100, "+36"}, {7, 0, 100, "100"}, {28, 1, 0, "0"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatFxParameterValue(c.type, c.edit, c.step), c.text) << c.type << "/" << c.step;
    TotalDescriptor d;
    // Neither this package nor the unknown one after it has a display name, and both must give an
    // empty line rather than a placeholder or a failure.
    d.Program.Package = {1, 3};
    EXPECT_EQ(vesk::uilayer::GetPackageDisplayName(d), "");
    d.Program.Package = {99, 99};
    EXPECT_EQ(vesk::uilayer::GetPackageDisplayName(d), "");
    // The package is still {99, 99} here, so the preset type is enough by itself to give the user
    // text.
    d.Program.PresetType = 2;
    EXPECT_EQ(vesk::uilayer::GetPackageDisplayName(d), "User Program");
}

TEST(ProgramScreenNotes, KeyPressGoesToAllTwelveTracksAndCurrentTracksLightKeys) {
    ScreenBench bench;
    auto& screen = *bench.screen;
    auto keyboard = screen.panel(0, false)->keyboard();
    // The screen sends a key to the tracks of all six instruments on both layers and doesn't
    // choose among them; which of them sounds is settled in the engine, as the last test in this
    // file shows.
    screen.triggerNoteOn(keyboard.get(), 55, 100, 7);
    ASSERT_EQ(bench.sent.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        // The order is layer 1's six instruments followed by layer 2's, so message 7 carries the
        // key "L2-1".
        EXPECT_EQ(bench.sent[std::size_t(i)].track, (i < 6 ? "L1-" : "L2-") + std::to_string(i % 6));
        // 0x90 is a note-on on the first MIDI channel, followed by the note and the velocity.
        EXPECT_EQ(bench.sent[std::size_t(i)].bytes, (std::vector<std::uint8_t>{0x90, 55, 100}));
    }
    // Notes outside the MIDI range are dropped, not folded onto another key.
    bench.sent.clear();
    screen.triggerNoteOn(keyboard.get(), 128, 100, 8);
    screen.triggerNoteOff(keyboard.get(), -1, 8);
    EXPECT_TRUE(bench.sent.empty());
    screen.triggerNoteOff(keyboard.get(), 55, 9);
    ASSERT_EQ(bench.sent.size(), 12u);
    // The release is sent as a real note-off, 0x80 with velocity 0, and not as a note-on with
    // velocity 0.
    EXPECT_EQ(bench.sent[0].bytes, (std::vector<std::uint8_t>{0x80, 55, 0}));

    const int key = 60 - 48;
    bench.postNote("L1-0", 60, 90);
    // The state is indexed by MIDI note, not by the key's place on the visible keyboard, so note
    // 60 is entry 60 whatever the octave.
    EXPECT_TRUE(keyboard->externalKeyState()[60]);
    bench.postNote("L1-0", 60, 0);
    EXPECT_FALSE(keyboard->externalKeyState()[60]);
    bench.postNote("L1-3", 62, 90); // another track of layer 1
    EXPECT_FALSE(keyboard->externalKeyState()[62]);
    bench.postNote("L2-0", 64, 90); // layer 2's current track
    EXPECT_TRUE(keyboard->externalKeyState()[64]);
    // The stop event names no track or note, so it puts out whatever is lit; otherwise keys would
    // stay lit after playback ends without their releases.
    bench.home.center.post(BramelEventTrackNoteTriggerStopped);
    EXPECT_FALSE(keyboard->externalKeyState()[64]);
    (void)key;
}

TEST(ProgramScreenOctave, StepsClampMoveTheKeyboardsAndShowTheRange) {
    ScreenBench bench;
    auto& screen = *bench.screen;
    auto keyboard = screen.panel(0, false)->keyboard();
    EXPECT_EQ(keyboard->bottomNote(), 48);
    screen.octaveUpButtonPushed();
    EXPECT_EQ(bench.host.octavePosition(), 5);
    // One position is twelve notes, so going from 4 to 5 moves the lowest key from 48 to 60.
    EXPECT_EQ(keyboard->bottomNote(), 60);
    // The text names the octave one below the position and the one two above it: position 5 reads
    // "C4 - 7", 7 reads "C6 - 9" and 4 reads "C3 - 6".
    EXPECT_EQ(bench.tooltipText(), "C4 - 7|Octave");
    bench.host.SetOctavePosition(7);
    // Position 7 is the top. The push leaves it there but still shows the bubble, so the user sees
    // why nothing moved.
    screen.octaveUpButtonPushed();
    EXPECT_EQ(bench.host.octavePosition(), 7);
    EXPECT_EQ(bench.tooltipText(), "C6 - 9|Octave");
    screen.updateOctave(4);
    EXPECT_EQ(keyboard->bottomNote(), 48);
    EXPECT_EQ(bench.tooltipText(), "C3 - 6|Octave");
}

TEST(ProgramScreenOctave, PopoverShowsTheRangeAndReportsSteps) {
    struct Recorder final : BramelOctaveViewControllerDelegate {
        std::vector<int> positions;
        void octaveChanged(int p) override { positions.push_back(p); }
    };
    UiTestClock clock;
    auto recorder = std::make_shared<Recorder>();
    auto popover = std::make_shared<BramelOctaveViewController>();
    popover->setDelegate(recorder);
    popover->view();
    EXPECT_EQ(popover->preferredContentSize(), (Size{100, 70}));
    // Without a scale host: position 4.
    EXPECT_EQ(popover->octaveLabel()->text(), "C3 - 6");
    popover->octaveDownButtonPushed();
    popover->octaveUpButtonPushed();
    // Without a host there is nowhere to keep a position, so the steps don't add up: down reports
    // 4 - 1 = 3, and up then reports 4 + 1 = 5, not 4.
    EXPECT_EQ(recorder->positions, (std::vector<int>{3, 5}));

    orvane::testsupport::SetListHome home;
    vesk::zx9app::scale::ScaleHostEventListener listener;
    vesk::zx9app::scale::ScaleHost host{&listener, home.defaults};
    popover->setScaleHost(&host);
    recorder->positions.clear();
    // The host is moved directly to each end so that the next push has nowhere to go. The label
    // and the reported position must both stay at 0 and then at 7.
    host.SetOctavePosition(0);
    popover->octaveDownButtonPushed();
    EXPECT_EQ(popover->octaveLabel()->text(), "C-1 - 2");
    host.SetOctavePosition(7);
    popover->octaveUpButtonPushed();
    EXPECT_EQ(popover->octaveLabel()->text(), "C6 - 9");
    // A push at the limit is still reported, with the unchanged position, so a delegate must cope
    // with being told a value it already has.
    EXPECT_EQ(recorder->positions, (std::vector<int>{0, 7}));
}

TEST(ProgramScreenPopovers, VelocityClosesTheBrowserAndTheBrowserToggles) {
    ScreenBench bench;
    bench.screens.programBrowser = makeFakePopover;
    bench.screens.velocityPopover = makeFakePopover;
    auto& screen = *bench.screen;
    screen.programViewTouched();
    EXPECT_TRUE(screen.popover(kEditViewProgramBrowser));
    // The program section is dimmed to 0.2 while the browser opened from it is showing.
    EXPECT_NEAR(screen.programSectionView()->alpha(), 0.2, 1e-9);
    screen.presentVelocityView();
    // Popovers exclude one another: opening one closes the other. The closed one is no longer
    // returned by popover() straight away, although its view is still fading.
    EXPECT_FALSE(screen.popover(kEditViewProgramBrowser));
    EXPECT_TRUE(screen.popover(kEditViewVelocity));
    screen.presentProgramBrowserView();
    // The first call opens the browser and closes the velocity popover; the second, with the
    // browser open, closes it again. Neither is left after the pair.
    screen.presentProgramBrowserView();
    EXPECT_FALSE(screen.popover(kEditViewProgramBrowser));
    EXPECT_FALSE(screen.popover(kEditViewVelocity));
    bench.settle();
    // Checked after settling, because a closed popover stays a child of the screen until its fade
    // has ended.
    EXPECT_EQ(screen.children().size(), 1u); // only the panel is left
    // Without a factory the entry point does nothing.
    screen.presentPlayerView();
    EXPECT_FALSE(screen.popover(kEditViewPlayer));
}

TEST(ProgramScreenPopovers, AClosedPopoverStillFadingGoesWithTheScreen) {
    ScreenBench bench;
    // A weak pointer watches the popover's lifetime without extending it, so expired() tells
    // whether the screen has really let go of it.
    std::weak_ptr<ViewController> made;
    bench.screens.velocityPopover = [&made](const BramelAppContext& c) {
        auto vc = makeFakePopover(c);
        made = vc;
        return vc;
    };
    bench.screen->presentVelocityView();
    ASSERT_FALSE(made.expired());
    bench.screen->presentVelocityView(); // closes it: the fade-out starts
    EXPECT_FALSE(bench.screen->popover(kEditViewVelocity));
    EXPECT_FALSE(made.expired()) << "held while it fades";
    // The screen goes before the fade ends: the popover goes with it.
    bench.window->setRootViewController(nullptr);
    // The window and the bench each hold the screen. Both references have to go before it is
    // destroyed, and no time has passed, so the fade-out is still pending when that happens.
    bench.screen.reset();
    EXPECT_TRUE(made.expired());
}

TEST(ProgramScreenPopovers, OnPhonesTheEffectSectionHidesTheTransportBar) {
    ScreenBench bench(UserInterfaceIdiom::Phone);
    auto& screen = *bench.screen;
    // The bar is made when the screen loads: a screen of its own with a bar factory.
    bench.screens.transportBar = [](const BramelAppContext&) { return std::make_shared<View>(); };
    auto withBar = BramelProgramViewController::create(bench.home.center);
    withBar->setPopoverFactories(&bench.screens, {});
    bench.window->setRootViewController(withBar);
    bench.window->prepareForDisplay();
    ASSERT_TRUE(withBar->transportView());
    withBar->startupProgramSectionViewAnimated(false);
    // The transport bar and the effect section take turns on a phone: the alphas are always
    // opposite here, 1 and 0 at the start, swapped by the first call and swapped back by the
    // second.
    EXPECT_DOUBLE_EQ(withBar->transportView()->alpha(), 1.0);
    EXPECT_DOUBLE_EQ(withBar->masterFxView()->alpha(), 0.0);
    withBar->presentMasterFXView();
    EXPECT_TRUE(withBar->isShowingMasterFX());
    EXPECT_DOUBLE_EQ(withBar->transportView()->alpha(), 0.0);
    EXPECT_DOUBLE_EQ(withBar->masterFxView()->alpha(), 1.0);
    withBar->presentMasterFXView();
    EXPECT_DOUBLE_EQ(withBar->transportView()->alpha(), 1.0);
    (void)screen;
}

TEST(ProgramScreenTips, BothTipsShowTheirTextAboveTheSections) {
    ScreenBench bench;
    auto& screen = *bench.screen;
    screen.presentOrvaneTips();
    screen.view()->setNeedsLayout(); // a layout pass puts the sections in their order again
    bench.settle();
    for (TipsViewButton* tip : {screen.programBrowserTip().get(), screen.storeButtonTip().get()}) {
        ASSERT_NE(tip, nullptr);
        EXPECT_FALSE(tip->isHidden());
        EXPECT_FALSE(tip->descLabel().text().empty());
        const auto& siblings = tip->superview()->subviews();
        // A view's place among its siblings is its drawing order, later ones lying on top. A
        // section that isn't a sibling of the tip would give the length of the list and fail the
        // comparison.
        auto order = [&](const View* v) {
            return std::find_if(siblings.begin(), siblings.end(),
                                [v](const auto& s) { return s.get() == v; }) -
                   siblings.begin();
        };
        EXPECT_GT(order(tip), order(screen.masterFxView().get()));
        EXPECT_GT(order(tip), order(screen.programSectionView().get()));
    }
}

TEST(ProgramScreenTips, TheTipsCoverWhatLiesBeneathAndStandApart) {
    for (const UserInterfaceIdiom idiom : {UserInterfaceIdiom::Pad, UserInterfaceIdiom::Phone}) {
        SCOPED_TRACE(idiom == UserInterfaceIdiom::Pad ? "tablet" : "phone");
        ScreenBench bench(idiom);
        auto& screen = *bench.screen;
        screen.startupProgramSectionViewAnimated(false);
        screen.presentOrvaneTips();
        screen.view()->setNeedsLayout();
        bench.settle();
        TipsViewButton& store = *screen.storeButtonTip();
        TipsViewButton& browser = *screen.programBrowserTip();
        // Both tips are converted to window coordinates, so their frames can be compared whatever
        // view they are in.
        auto onWindow = [](View& v) { return v.convertRect(v.bounds(), nullptr); };
        const Rect storeFrame = onWindow(store), browserFrame = onWindow(browser);
        EXPECT_FALSE(overlaps(storeFrame, browserFrame)) << "the two tips stand apart";
        EXPECT_EQ(store.frame().height(), 70);
        EXPECT_EQ(store.descLabel().visibleLines().size(), 1u) << "the store tip's text keeps to one line";
        for (TipsViewButton* tip : {&store, &browser})
            EXPECT_DOUBLE_EQ(tip->bubbleColor().alpha, 1.0);
        if (idiom == UserInterfaceIdiom::Pad) {
            EXPECT_EQ(store.frame().width(), 340) << "a tablet has room for the whole tip";
            // It lies over the master-effect titles: between their tops and its own text, its fill alone.
            Label* title = nullptr;
            for (const auto& v : screen.masterFxView()->subviews())
                if (auto* label = dynamic_cast<Label*>(v.get());
                    label && label->text() == "Modulation Effect")
                    title = label;
            ASSERT_NE(title, nullptr);
            const Rect titleFrame = onWindow(*title);
            const Rect body = store.convertRect(store.bubbleRect(), nullptr);
            // The picture check below says something only if the tip really lies over the title,
            // so this is required first.
            ASSERT_TRUE(overlaps(titleFrame, body));
            const Rect text = onWindow(store.descLabel());
            // The label's frame may be taller than its text. The single line is centred in it, so
            // its top is half a line height above the middle.
            const double textTop = text.midY() - store.descLabel().font().lineHeight() / 2;
            // At scale 1 a point is a pixel, so the frames worked out above can be used directly
            // as image coordinates.
            const QImage picture = renderView(*bench.window, 1.0);
            const QColor fill = kTipsFill.toQColor();
            // worst keeps the largest difference in any colour channel from the tip's fill;
            // checked counts the pixels compared, so that an empty strip can't pass as a clean
            // one.
            int worst = 0, checked = 0;
            // Covers the rows from where title and tip first overlap down to just above the tip's
            // own text, one pixel in from each edge so that blended borders don't count.
            for (int y = int(std::max(titleFrame.minY(), body.minY())) + 1; y < int(textTop) - 1; ++y)
                for (int x = int(titleFrame.minX()) + 1; x < int(titleFrame.maxX()) - 1; ++x) {
                    const QColor c(picture.pixel(x, y));
                    worst = std::max({worst, std::abs(c.red() - fill.red()),
                                      std::abs(c.green() - fill.green()), std::abs(c.blue() - fill.blue())});
                    ++checked;
                }
            EXPECT_GT(checked, 100);
            // A difference of 2 out of 255 leaves room for colour rounding; title text showing
            // through would be far beyond it.
            EXPECT_LE(worst, 2) << "nothing of the titles shows through";
        }
    }
}

TEST(ProgramScreenTypeList, SizesSelectionAndRepeatedPicks) {
    struct Recorder final : BramelMasterFxTypeViewControllerDelegate {
        std::vector<int> picks;
        void fxChanged(BramelMasterFxTypeViewController& list) override { picks.push_back(list.fxIndex()); }
    };
    UiTestClock clock;
    vesk::morv::ModFxLibrary mod;
    vesk::morv::AmbiFxLibrary ambi;
    auto list = BramelMasterFxTypeViewController::create();
    list->setLibrary(&ambi);
    // The list sizes itself from its library: 336 is 8 times 42, and 966 for the modulation
    // library is 23 times 42.
    EXPECT_EQ(list->preferredContentSize(), (Size{200, 336}));
    list->setLibrary(&mod);
    EXPECT_EQ(list->preferredContentSize(), (Size{200, 966}));
    // Set before the view is in a window, so the list has to remember the index and select the row
    // once it is laid out. The window is 400 points high, less than the 966 the list asks for.
    list->setFxIndex(22);
    auto recorder = std::make_shared<Recorder>();
    list->setDelegate(recorder);
    auto window = std::make_shared<Window>(Rect(0, 0, 200, 400));
    window->setRootViewController(list);
    window->prepareForDisplay();
    ASSERT_TRUE(list->layouted());
    ASSERT_TRUE(list->tableView()->indexPathForSelectedRow());
    EXPECT_EQ(list->tableView()->indexPathForSelectedRow()->row, 22);
    list->didSelectRow(*list->tableView(), IndexPath{0, 3});
    list->didSelectRow(*list->tableView(), IndexPath{0, 3});
    // Picking the row that is already selected reports again. The screen depends on this, since
    // repeating a modulation pick puts its default edits back.
    EXPECT_EQ(recorder->picks, (std::vector<int>{3, 3}));
    window->setRootViewController(nullptr);
}

// A tap on a type button opens the list over the edit knobs; a tap on a row sets the effect and closes
// the list, so the knobs can be turned at once; the button then opens a fresh list. Both idioms (on
// phones the section shows from the header's effect button).
TEST(ProgramScreenTypeList, APickClosesTheListAndUncoversTheKnobs) {
    for (UserInterfaceIdiom idiom : {UserInterfaceIdiom::Pad, UserInterfaceIdiom::Phone}) {
        SCOPED_TRACE(idiom == UserInterfaceIdiom::Pad ? "pad" : "phone");
        ScreenBench bench(idiom);
        auto& screen = *bench.screen;
        screen.startupProgramSectionViewAnimated(false);
        if (idiom == UserInterfaceIdiom::Phone)
            screen.presentMasterFXView();
        bench.settle();
        orvane::testing::TouchDriver touch(*bench.window, bench.clock);
        auto centreOf = [](const View& v) {
            const Rect r = v.convertRect(v.bounds(), nullptr);
            return Point{r.midX(), r.midY()};
        };
        vesk::morv::ModFxLibrary mod;
        // The second round shows that the button opens a working list again after a pick has
        // closed the first one, and it takes row 4 instead of 3 so the title has to change.
        for (int round = 0; round < 2; ++round) {
            touch.tap(centreOf(*screen.modFxButton()));
            bench.settle();
            // Holding the list here keeps it alive after the screen closes it, so its view can
            // still be asked whether it has left the window.
            auto list = screen.shownFxTypeList();
            ASSERT_TRUE(list) << "round " << round;
            ASSERT_EQ(list->view()->rootView(), bench.window.get());
            auto row = list->tableView()->cellForRow(IndexPath{0, 3 + round});
            ASSERT_TRUE(row);
            touch.tap(centreOf(*row));
            bench.settle();
            EXPECT_FALSE(screen.shownFxTypeList()) << "the list stays open after a pick";
            EXPECT_NE(list->view()->rootView(), bench.window.get()) << "the list still covers the knobs";
            std::string name = mod.getSampleName(3 + round);
            std::transform(name.begin(), name.end(), name.begin(), ::toupper);
            EXPECT_EQ(screen.modFxButton()->currentTitle(), name);
            // A touch on the first edit knob (20, 80, 50 x 50 in the section) reaches the section.
            View* hit =
                bench.window->hitTest(screen.masterFxView()->convertPoint({45, 105}, nullptr), nullptr);
            // The touch may land on the knob or on a view inside it, so the walk up through the
            // parents accepts any hit that lies within the section. The point (45, 105) is the
            // knob's centre: 20 + 25 and 80 + 25.
            bool inSection = false;
            for (View* v = hit; v != nullptr; v = v->superview())
                inSection = inSection || v == screen.masterFxView().get();
            EXPECT_TRUE(inSection);
        }
    }
}

TEST(ProgramScreenLayerEditor, ModesPartsAndSplitLearningWriteTheCurrentSong) {
    SongBench bench;
    auto& setLists = bench.setLists;
    const auto song = bench.song;
    auto& home = bench.home;
    // Reads a layer setting of the song as a number. One that was never stored reads as 0, one
    // that isn't a number as -99, a value none of the checks expects.
    auto setting = [&](int n) {
        return setLists->layerSettingWithSongID(song, n).value_or(0).toReal().value_or(-99);
    };
    auto editor = std::make_shared<BramelLayerEditorController>(*setLists, home.center);
    bench.show(editor, Rect(0, 0, 1024, 705));
    auto& window = bench.window;
    ASSERT_TRUE(editor->layerController());
    // Type -1 is the body for Single mode. No program layer has been given to this editor, so its
    // program button shows dashes.
    EXPECT_EQ(editor->layerController()->type(), -1);
    EXPECT_EQ(editor->layerController()->programButton()->currentTitle(), "----");

    editor->layerSettingControl()->setSelectedSegmentIndex(2);
    // Moving the segment doesn't store anything by itself; the button handler reads the selected
    // segment and writes it to the song as setting 0.
    editor->layerButtonPushed();
    EXPECT_EQ(setting(0), 2);
    window->prepareForDisplay();
    // Fetched after the mode change, because the change replaced the body; one taken earlier would
    // be the Single mode's.
    auto body = editor->layerController();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->type(), 1);
    EXPECT_FALSE(body->keyZoneTraveler()->isHidden());
    EXPECT_FALSE(body->splitButton()->isHidden());

    auto& part = *body->parts()[1];
    // Setting 4 is the second layer's octave, and 2 is its upper limit, so the +1 that follows
    // must leave both the stored value and the label at 2.
    setLists->setLayerSettingWithSongID(song, 4, 2);
    part.octaveButtonPushed(+1);
    EXPECT_EQ(setting(4), 2);
    EXPECT_EQ(part.octaveValueLabel()->text(), "2");
    part.levelKnob()->setValue(0.5f);
    part.knobValueChanged();
    EXPECT_EQ(part.levelValueLabel()->text(), "64");
    // Half of the knob's travel is 63.5 steps, which becomes step 64, so the song stores 64/127 =
    // 0.5039 and not the 0.5 that was set.
    EXPECT_NEAR(setting(2), 64.0 / 127.0, 1e-6); // the knob keeps whole steps
    IZTCollectionViewController picker({{"Global", 17}}, 0);
    // 17 lies just past the sixteen MIDI channels, so "Global" can share setting 9 with the
    // ordinary channel numbers.
    picker.setValue(17);
    part.iztCollectionViewControllerValueSelected(picker);
    EXPECT_EQ(setting(9), 17);
    EXPECT_EQ(part.midiChannelButton()->currentTitle(), "Global");
    // The 44-point button shrinks its title to show it whole rather than "Glo...".
    window->prepareForDisplay();
    const auto& channel = *part.midiChannelButton();
    EXPECT_DOUBLE_EQ(channel.bounds().width(), 44);
    // Shows that the title is too wide in its normal font, so the fit checked next is the result
    // of shrinking.
    EXPECT_GT(channel.titleFont().measure("Global").width, 44);
    EXPECT_LE(channel.fittedTitleFont().measure("Global").width, 44);

    // Split learning takes the next key going down, not the release of one held while arming.
    body->splitButtonPushed();
    ASSERT_TRUE(body->isLearningSplit());
    // The track key is arbitrary, since split learning takes a key from any track.
    auto post = [&](int note, int velocity) {
        home.center.post(BramelEventTrackNoteTriggered, nullptr,
                         {{BramelEventInfoTrackKey, std::string("any")},
                          {BramelEventInfoNoteAndVelocity, (note << 8) | velocity}});
    };
    post(40, 0);
    EXPECT_TRUE(body->isLearningSplit());
    post(52, 90);
    EXPECT_EQ(setting(5), 52);
    EXPECT_FALSE(body->isLearningSplit());
    bench.clock.advance(0);
    post(60, 90);
    // Learning ended with note 52, so a later key must leave the stored split point, setting 5, as
    // it is.
    EXPECT_EQ(setting(5), 52);
}

// The instruments' pictures stand large and faint behind a layer's controls (the Part's alpha 0.2),
// in every mode and on both idioms: at least a third of the body's height, not small tiles.
TEST(ProgramScreenLayerEditor, InstrumentPicturesStandLargeBehindTheControls) {
    for (const Size size : {Size{1024, 705}, Size{736, 378}}) {
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(std::to_string(mode) + " at " + std::to_string(int(size.width)));
            SongBench bench;
            bench.setLists->setLayerSettingWithSongID(bench.song, 0, mode);
            auto editor = std::make_shared<BramelLayerEditorController>(*bench.setLists, bench.home.center);
            auto first = std::make_shared<FakeLayer>();
            editor->setFirstProgramLayer(first);
            editor->setSecondProgramLayer(std::make_shared<FakeLayer>());
            bench.show(editor, Rect(0, 0, size.width, size.height));
            bench.window->prepareForDisplay();
            auto body = editor->layerController();
            ASSERT_TRUE(body);
            std::vector<std::pair<const ImageView*, const View*>> pictures;
            // In Single mode the body has one picture, measured against the whole body. In the
            // other modes each part has its own, measured against that part.
            if (mode == 0)
                pictures.push_back({body->packageView().get(), body->view().get()});
            else
                for (const auto& part : body->parts())
                    pictures.push_back({part->packageView().get(), part->view().get()});
            for (const auto& [picture, area] : pictures) {
                ASSERT_NE(picture, nullptr);
                EXPECT_DOUBLE_EQ(picture->alpha(), 0.2);
                EXPECT_GE(picture->frame().height(), area->bounds().height() / 3) << "a small tile";
                EXPECT_GT(picture->frame().width(), picture->frame().height())
                    << "the instrument's picture, wider than high";
            }
        }
    }
}

// Each mode change makes a new body of the mode's class; shown in the editor, it follows the layers'
// program changes at once (no stale name after Single -> Split until the editor is reopened).
TEST(ProgramScreenLayerEditor, EveryModeChangeMakesAFreshBodyThatFollowsProgramChanges) {
    SongBench bench;
    auto first = std::make_shared<FakeLayer>();
    auto second = std::make_shared<FakeLayer>();
    auto editor = std::make_shared<BramelLayerEditorController>(*bench.setLists, bench.home.center);
    editor->setFirstProgramLayer(first);
    editor->setSecondProgramLayer(second);
    bench.show(editor, Rect(0, 0, 1024, 705));
    ASSERT_TRUE(dynamic_cast<BramelSingleLayerEditorController*>(editor->layerController().get()));
    EXPECT_EQ(editor->layerController()->programButton()->currentTitle(), "Grand");
    struct Step {
        int mode;
        int type;
        const char* second;
    };
    for (const Step& step : {Step{2, 1, "Warm Pad"}, Step{1, 0, "Tine Piano"}, Step{2, 1, "Drawbars"}}) {
        SCOPED_TRACE(step.second);
        // Has to be a weak pointer: a shared one would keep the old body alive and the expired
        // check below could never hold.
        const std::weak_ptr<BramelLayerController> before = editor->layerController();
        editor->layerSettingControl()->setSelectedSegmentIndex(step.mode);
        editor->layerButtonPushed();
        bench.window->prepareForDisplay();
        auto* body = dynamic_cast<BramelDualLayerEditorController*>(editor->layerController().get());
        ASSERT_TRUE(body);
        EXPECT_TRUE(before.expired()) << "the last mode's body is gone";
        // The type isn't the mode number: Split, mode 2, has type 1, and Layer, mode 1, has type
        // 0.
        EXPECT_EQ(body->type(), step.type);
        second->current = program(0, 0, step.second);
        // No layout or clock step follows, so the new body must update its button within this
        // notification. Only the second layer's program was changed, and the first part keeps
        // "Grand".
        bench.home.center.post(BramelEventMacroProgramChanged);
        EXPECT_EQ(body->parts()[1]->programButton()->currentTitle(), step.second);
        EXPECT_EQ(body->parts()[0]->programButton()->currentTitle(), "Grand");
    }
}

TEST(ProgramScreenVolumePane, SliderSnapsToHalfDecibelsAndMutesAtItsMinimum) {
    SongBench bench;
    auto& setLists = bench.setLists;
    const auto song = bench.song;
    auto pane = std::make_shared<BramelProgramVolumeViewController>(*setLists, bench.home.center);
    bench.show(pane, Rect(0, 0, 600, 60));
    struct Case {
        float value, snapped, decibels;
        const char* text;
    };
    // The slider is linear in decibels, 36 * value - 30. So 0.51 gives -11.64, which snaps to
    // -11.5 and moves the slider to 18.5 / 36 = 0.5139; 0.8333 gives 0 and 1.0 gives 6. The
    // minimum is the exception: instead of -30 it stores -200 and reads "Mute".
    const Case cases[] = {{0.51f, 0.5138889f, -11.5f, "-11.5 dB"},
                          {0.0f, 0.0f, -200.0f, "Mute"},
                          {0.8333333f, 0.8333333f, 0.0f, "0.0 dB"},
                          {1.0f, 1.0f, 6.0f, "6.0 dB"}};
    for (const Case& c : cases) {
        pane->sliderVolume()->setValue(c.value);
        // Setting the value doesn't run the handler, so it is called here as a drag would. It
        // snaps the slider, stores the volume in the song and shows the bubble.
        pane->onVolumeSliderValueChanged();
        EXPECT_NEAR(pane->sliderVolume()->value(), c.snapped, 1e-6) << c.text;
        EXPECT_NEAR(setLists->programVolumeWithSongID(song), c.decibels, 1e-4) << c.text;
        ASSERT_TRUE(pane->tooltip());
        EXPECT_EQ(pane->tooltip()->currentView()->valueStr(), c.text);
    }
    // The song is the store: a stored mute shows the slider at its minimum; two taps on Boost restore it.
    pane->updateAllUIWithSetListRecord();
    // The last case left 6.0 dB in the song, and reading it back puts the slider at (6 + 30) / 36
    // = 1.0.
    EXPECT_FLOAT_EQ(pane->sliderVolume()->value(), 1.0f);
    // The starting state is read, not assumed, so the two taps are checked as a change and a
    // change back.
    const bool boost = setLists->isProgramBoostWithSongID(song);
    pane->onBoostButtonTouchUp();
    EXPECT_NE(setLists->isProgramBoostWithSongID(song), boost);
    pane->onBoostButtonTouchUp();
    EXPECT_EQ(setLists->isProgramBoostWithSongID(song), boost);

    // Boost shows its pictures: off an outline, on a lit plate plainly brighter than off.
    auto drawn = [&](bool on) {
        if (setLists->isProgramBoostWithSongID(song) != on)
            pane->onBoostButtonTouchUp();
        EXPECT_EQ(pane->buttonBoost()->isSelected(), on);
        return renderView(*pane->buttonBoost(), 2.0, Color::white(0, 1));
    };
    auto meanLightness = [](const QImage& image) {
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += QColor(image.pixel(x, y)).lightness();
        return sum / (image.width() * image.height());
    };
    const QImage off = drawn(false), on = drawn(true);
    EXPECT_GT(meanLightness(on), meanLightness(off) + 40);
    for (const auto& [image, name] : {std::pair{off, "boost_button_off"}, std::pair{on, "boost_button_on"}}) {
        const std::string problem = orvane::testing::compareWithGolden(image, name);
        EXPECT_TRUE(problem.empty()) << problem;
    }
    EXPECT_FALSE(pane->sliderVolume()->currentThumbImage().isNull());
    // Puts boost back to the state it had before the pictures were taken.
    drawn(boost);
}

TEST(ProgramScreenNotes, WithTheRealEngineInSingleModeOnlyLayerOnesCurrentTrackSounds) {
    using namespace vesk::bramel::testing;
    Engine engine(TestEngineOptions());
    vesk::bramel::testing::Block block;
    engine.OnInitializeApp();
    block.render(engine);
    TakeEngineEvents();
    std::vector<std::string> tracks;
    // The engine lists its tracks layer by layer, six instruments each, so index i < 6 belongs to
    // the screen's layer 1 and i - 6 gives the instrument on layer 2.
    for (const auto& t : engine.ReadTracks()->instrumentTracks)
        tracks.push_back(t->GetName());
    ASSERT_EQ(tracks.size(), 12u);
    // Single mode: layer 1 (engine layer 1) plays the piano track, layer 2 is off.
    for (std::size_t i = 0; i < 12; ++i)
        engine.AssignTrackToLayer(tracks[i], i < 6 ? 1 : 0);
    engine.SetPrimaryLayerTrack(tracks[0]);
    engine.SetSecondaryLayerTrack(tracks[6]);
    engine.SetLayerEnabled(1, true);
    engine.SetLayerEnabled(0, false);
    // A rendered block lets the engine take the layer assignments above before the screen is built
    // and a note is played.
    block.render(engine);

    BramelAppScreens screens;
    RegisterProgramScreen(screens);
    BramelAppContext context;
    // The engine is all the context carries here; the screen has to find its track keys through
    // it, as the two checks below confirm.
    context.engine = &engine;
    auto screen = std::dynamic_pointer_cast<BramelProgramViewController>(screens.programScreen(context));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->firstLayerTrackKeys().size(), 6u);
    EXPECT_EQ(screen->secondLayerTrackKeys().at(BramelInstrumentAPiano), tracks[6]);

    std::uint64_t now = Now();
    screen->triggerNoteOn(nullptr, 55, 100, now);
    // The sequencer hands on what is due by the given time and the block then renders it, so both
    // move on by the same pass length. Four passes give the note time to reach the plug-ins.
    for (int pass = 0; pass < 4; ++pass) {
        engine.GetSequencer().Advance(now, PindleSequencer::kPassNanoseconds);
        now += PindleSequencer::kPassNanoseconds;
        block.render(engine, now);
    }
    auto notesOf = [&](std::size_t i) {
        auto list = engine.ReadTracks();
        // The cast holds because the test engine's options fill the tracks with NullPlugin
        // instances. The track list is read afresh for each query.
        return static_cast<NullPlugin*>(list->instrumentTracks[i]->GetPluginAt(0))->notesSeen.load();
    };
    // The screen sent the note to all twelve tracks, so exactly one arrival here and none on the
    // rest shows that the engine's layer and primary-track settings did the filtering.
    EXPECT_EQ(notesOf(0), 1);
    for (std::size_t i = 1; i < 12; ++i)
        EXPECT_EQ(notesOf(i), 0) << i;
}
