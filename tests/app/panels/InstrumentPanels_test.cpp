// The instrument panels and their shared core (3D organ, acoustic piano, clav, electric piano, sample and
// synthesizer panels; flat acoustic piano, electric piano, clav, organ, sample and synthesizer panels; the
// variation list) in a window of their own over track UI layers with plain backends, over the program
// layer rig with fixture programs and variations, and over the app's engine behind the offline device.
#include "app/engine/BramelEventNotifier.h"
#include "app/engine/PindleSequencer.h"
#include "app/panels/BramelAcousticPianoViewController.h"
#include "app/panels/BramelClavViewController.h"
#include "app/panels/BramelElectricPianoViewController.h"
#include "app/panels/BramelFlatClavViewController.h"
#include "app/panels/BramelFlatSampleViewController.h"
#include "app/panels/BramelFlatVAViewController.h"
#include "app/panels/BramelOrganViewController.h"
#include "app/panels/BramelSampleViewController.h"
#include "app/panels/BramelVAViewController.h"
#include "app/panels/BramelVariationViewController.h"
#include "app/panels/InstrumentPanelScreens.h"
#include "app/widgets/Bramel3DKeyboardView.h"
#include "app/widgets/ZX9MiniKeyboardViewController.h"
#include "controls/BramelObliqueSlider.h"
#include "controls/PXSlider.h"
#include "controls/PXSliderButton.h"
#include "controls/PXToggleLeds.h"
#include "controls/PXToggleSwitch.h"
#include "controls/TooltipView.h"
#include "core/param/CParameter.h"
#include "core/program/BramelAssignableParameterLibrary.h"
#include "core/program/KnownPackages.h"
#include "core/program/ProgramQuery.h"
#include "platform/ui/Device.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/Window.h"
#include "tests/app/hosting/ProgramLayerTestSupport.h"
#include "tests/app/mainwindow/MainWindowEngineRig.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace orvane::platform::ui;
using namespace vesk::bramel;
using orvane::testing::TouchDriver;
using orvane::testing::UiTestClock;

namespace {

// A backend that keeps the values it is given.
class ValueBackend final : public vesk::dspif::TrackUILayerBackend {
public:
    float GetParameter(std::int32_t index) override { return values[index]; }
    void SetParameter(std::int32_t index, float value) override {
        values[index] = value;
        ++writes;
    }
    float GetParameterDirect(std::int32_t) override { return 0; }
    void SetParameterDirect(std::int32_t, float) override {}
    std::string GetName() override { return "test"; }
    float GetRealtimeControl(std::int32_t) override { return 0; }
    std::map<int, float> values;
    int writes = 0;
};

struct TestLayer {
    ValueBackend backend;
    vesk::dspif::TrackUILayer layer;
    TestLayer() { layer.SetBackend(&backend); }
    int macro(int index) { return CParameter::QuantizeToInt(backend.values[index], 128, 0); }
    void set(int index, int value) { backend.values[index] = CParameter::RegulateFromInt(value, 128, 0); }
};

// Records the keyboard's note-offs.
struct NoteLog final : Bramel3DKeyboardViewDelegate {
    void triggerNoteOn(View*, int note, int, std::uint64_t) override { ons.push_back(note); }
    void triggerNoteOff(View*, int note, std::uint64_t) override { offs.push_back(note); }
    std::vector<int> ons, offs;
};

// A panel two views deep in a window of 1024 x 705 points, where the body sits at (-100, 0) at scale 1:
// a design point (x, y) is the window point (x - 100, y).
template <class Panel> struct PanelBench {
    UiTestClock clock;
    orvane::platform::foundation::NotificationCenter center{
        [](std::function<void()> delivery) { delivery(); }};
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    std::shared_ptr<Panel> panel;
    UserInterfaceIdiom savedIdiom = Device::idiom();

    explicit PanelBench(vesk::dspif::TrackUILayer* layer = nullptr,
                        vesk::uilayer::BramelProgramLayer* program = nullptr, Size size = (Size{1024, 705})) {
        Device::setIdiom(UserInterfaceIdiom::Pad);
        panel = std::make_shared<Panel>(center);
        panel->setUilayer(layer);
        panel->setProgramLayer(program);
        window = std::make_shared<Window>(Rect(0, 0, size.width, size.height));
        window->setRootViewController(root);
        auto middle = std::make_shared<View>(Rect(0, 0, size.width, size.height));
        root->view()->addSubview(middle);
        root->addChild(panel);
        panel->view()->setFrame(middle->bounds());
        middle->addSubview(panel->view());
        window->prepareForDisplay();
        clock.advance(0);
    }
    ~PanelBench() {
        window->setRootViewController(nullptr);
        Device::setIdiom(savedIdiom);
    }
    static Point design(double x, double y) { return {x - 100, y}; }
    // Flat bodies stand on the window's bottom at the scale 1024 / 736.
    static Point flat(double x, double y) { return {x * 1024.0 / 736.0, 179 + y * 1024.0 / 736.0}; }
    std::string bubble() const {
        auto* tip = panel->tooltip();
        if (!tip || !tip->currentView())
            return {};
        return tip->currentView()->valueStr() + "|" + tip->currentView()->descStr();
    }
};

// Two fingers held on a 3D panel's keyboard; the log of its notes.
template <class Bench> std::shared_ptr<NoteLog> holdTwoKeys(Bench& bench) {
    auto log = std::make_shared<NoteLog>();
    auto keyboard = bench.panel->keyboard();
    keyboard->setDelegate(log);
    TouchDriver touch(*bench.window, bench.clock);
    const Rect k = keyboard->convertRect(keyboard->bounds(), nullptr);
    touch.down({k.minX() + k.width() * 0.3, k.maxY() - 10}, 1);
    touch.down({k.minX() + k.width() * 0.6, k.maxY() - 10}, 2);
    EXPECT_EQ(log->ons.size(), 2u);
    return log;
}

// The rig with fixture variations of the clav and piano packages.
struct VariationRig {
    orvane::testsupport::InstrumentRig rig;
    VariationRig() {
        using orvane::testsupport::addRecord;
        using orvane::testsupport::describe;
        using orvane::testsupport::filled;
        auto& clav = *rig.components[BramelInstrumentClav];
        for (auto [package, name] : std::vector<std::pair<int, std::string>>{{4, "Clav CA"},
                                                                             {4, "Clav CB"},
                                                                             {12, "Clav DA"},
                                                                             {9, "Other DB"},
                                                                             {8, "Light CA"},
                                                                             {8, "Light DB"},
                                                                             {12, "Clav DB"}})
            addRecord(clav, 0, describe(1, 5, {1, package}, "", name), filled(0.3f));
        auto& piano = *rig.components[BramelInstrumentAPiano];
        addRecord(piano, 0, describe(1, 5, {2, 3}, "", "Heavy Touch Piano"), filled(0.3f));
        addRecord(*rig.components[BramelInstrumentOrgan], 0, describe(1, 5, {3, 2}, "", "Partner Organ"),
                  filled(0.3f));
        // Ten electric piano variations after the rig's two, the second of the partner's company.
        auto& ep = *rig.components[BramelInstrumentEPiano];
        for (auto [company, name] : std::vector<std::pair<int, std::string>>{{1, "Normal Reed EP"},
                                                                             {4, "Hard Reed EP"},
                                                                             {1, "Soft Reed EP"},
                                                                             {1, "Synth Reed EP"},
                                                                             {1, "Basic FM E.Piano"},
                                                                             {1, "Soft FM E.Piano"},
                                                                             {1, "Bright FM E.Piano"},
                                                                             {1, "Twinkle FM E.Piano"},
                                                                             {1, "Dynamic FM EP"},
                                                                             {1, "Custom EP"}})
            addRecord(ep, 0, describe(1, 5, {company, 7}, "", name), filled(0.3f));
        rig.build(0, nullptr);
        for (vesk::uilayer::PackageDescriptor package : {vesk::uilayer::PackageDescriptor{1, 4},
                                                         {1, 12},
                                                         {1, 9},
                                                         {1, 8},
                                                         {2, 3},
                                                         {1, 7},
                                                         {4, 7},
                                                         {3, 2}})
            rig.layer->RegisterPackage(package);
    }
    vesk::uilayer::BramelProgramLayer& layer() { return *rig.layer; }
    // Makes the variation named `name` of the instrument current.
    void load(BramelInstrumentType type, const std::string& name) {
        drain();
        auto& l = layer();
        l.SetCurrentInstrument(type);
        const auto* filter = l.GetVariationProgramFilter(type);
        const int index = l.FindProgram(filter, vesk::uilayer::VariationNameQuery(name));
        l.LoadProgramForEditing(filter, index);
    }
    std::string current() { return layer().GetCurrentProgramDescriptor().Program.VariationName; }
    // The render thread's part of the program changes so far (a load waits for room in the ring).
    void drain() {
        for (int t = 0; t < kBramelInstrumentCount; ++t)
            rig.render(static_cast<BramelInstrumentType>(t));
    }
};

} // namespace

// --- the family core ---

TEST(PanelFamily, EqualLayerChangesNothingNewLayerRedrawsEveryControlAndTouchWins) {
    TestLayer a, b;
    PanelBench<BramelOrganViewController> bench(&a.layer);
    auto& organ = *bench.panel;
    const auto drawn = organ.controlsSet();
    organ.setUilayer(&a.layer);
    EXPECT_EQ(organ.controlsSet(), drawn);
    // Equal values, another layer: every control is set again.
    organ.setUilayer(&b.layer);
    EXPECT_EQ(organ.controlsSet(), drawn + 5);
    // A refresh that finds nothing new draws nothing.
    organ.updateUIMacro(false);
    EXPECT_EQ(organ.controlsSet(), drawn + 5);

    // A held macro shows the finger's value whatever the layer holds.
    b.set(1, 127);
    auto touch = organ.touch();
    touch[1] = {true, 10};
    organ.setTouch(touch);
    organ.updateUIMacro(false);
    EXPECT_EQ(organ.knob()[1], 10);
    EXPECT_EQ(organ.rotationImageName(), "Organ_Rotation_Switch_Stop");
}

TEST(PanelFamily, BubblesReadOnTheTenPointScaleOverTheViewTwoLevelsUp) {
    for (auto [value, text] : std::vector<std::pair<int, const char*>>{
             {0, "0.0"}, {64, "5.0"}, {125, "9.8"}, {126, "9.9"}, {127, "10.0"}}) {
        char shown[16];
        std::snprintf(shown, sizeof shown, "%.1f", BramelMacroPanel::BubbleValue(value));
        EXPECT_STREQ(shown, text) << value;
    }
    PanelBench<BramelOrganViewController> bench;
    bench.panel->presentEditKnobTooltip(bench.panel->levelKnob().get(), 5, 127);
    EXPECT_EQ(bench.bubble(), "10.0|Level");
    // A panel with no view two levels up shows no bubble.
    auto lone = std::make_shared<BramelOrganViewController>(bench.center);
    lone->view();
    lone->presentEditKnobTooltip(lone->levelKnob().get(), 5, 64);
    EXPECT_EQ(lone->tooltip(), nullptr);
}

TEST(PanelFamily, SteppingStopsAtBothEndsAndMissingNamesStartAtTheFirst) {
    struct Case {
        int found, count, delta, target;
    };
    for (const Case& c :
         std::vector<Case>{{1, 2, 1, 1}, {0, 2, -1, 0}, {-1, 2, 1, 0}, {-1, 2, -1, 0}, {0, 3, 1, 1}})
        EXPECT_EQ(BramelMacroPanel::StepTarget(c.found, c.count, c.delta), c.target)
            << c.found << " " << c.delta;

    orvane::testsupport::InstrumentRig rig;
    auto& layer = *rig.layer;
    layer.SetCurrentInstrument(BramelInstrumentOrgan);
    const auto* filter = layer.GetVariationProgramFilter(BramelInstrumentOrgan);
    layer.LoadProgramForEditing(filter, 1); // "Var B", the last
    PanelBench<BramelOrganViewController> bench(nullptr, &layer);
    auto& organ = *bench.panel;
    EXPECT_EQ(organ.variationName(), "Var B");
    organ.incButtonPushed();
    EXPECT_EQ(layer.GetCurrentProgramDescriptor().Program.VariationName, "Var B");
    organ.decButtonPushed();
    EXPECT_EQ(layer.GetCurrentProgramDescriptor().Program.VariationName, "Var A");
    bench.center.post(vesk::bramel::BramelEventMacroProgramChanged);
    EXPECT_EQ(organ.variationName(), "Var A");
    organ.decButtonPushed();
    EXPECT_EQ(layer.GetCurrentProgramDescriptor().Program.VariationName, "Var A");
    EXPECT_EQ(organ.logoImageName(), "Organ_VESK_Logo");
}

TEST(PanelFamily, ChannelChangeReleasesHeldKeysOnTheNextTurnAndSkipsAFreedPanel) {
    PanelBench<BramelOrganViewController> bench;
    auto log = holdTwoKeys(bench);
    bench.center.post(vesk::bramel::BramelEventSeqMidiChannelChanged);
    EXPECT_TRUE(log->offs.empty());
    bench.clock.advance(0.01);
    EXPECT_EQ(log->offs.size(), 2u);

    auto lone = std::make_shared<BramelOrganViewController>(bench.center);
    lone->view();
    lone->midiChannelChanged();
    lone.reset();
    bench.clock.advance(0.01); // the queued clean-up finds no panel and does nothing
}

TEST(PanelFamily, BodyFramesFitTheSafeAreaAndTheOctaveButtonShowsOnPhonesOnly) {
    struct Case {
        Rect bounds;
        EdgeInsets insets;
        bool phone;
        Rect frame;
    };
    for (const Case& c :
         std::vector<Case>{{Rect(0, 0, 1024, 705), {}, false, Rect(-100, 0, 1224, 705)},
                           {Rect(0, 0, 1024, 768), {0, 0, 20, 0}, false, Rect(-100, 63, 1224, 705)},
                           {Rect(0, 0, 1024, 768), {}, false, Rect(-100, 63, 1224, 705)},
                           {Rect(0, 0, 736, 378), {}, true, Rect(-71, -107, 879.75, 506.72)}}) {
        const Rect f = BramelMacroPanel::BodyFrame(c.bounds, c.insets, c.phone);
        EXPECT_DOUBLE_EQ(f.minX(), c.frame.minX());
        EXPECT_DOUBLE_EQ(f.minY(), c.frame.minY());
        EXPECT_NEAR(f.width(), c.frame.width(), 0.01);
        EXPECT_NEAR(f.height(), c.frame.height(), 0.01);
    }
    PanelBench<BramelOrganViewController> pad;
    EXPECT_TRUE(pad.panel->octave3dButton()->isHidden());
    pad.window->setRootViewController(nullptr);
    Device::setIdiom(UserInterfaceIdiom::Phone);
    auto phone = std::make_shared<BramelOrganViewController>(pad.center);
    EXPECT_FALSE(phone->octave3dButton()->isHidden());
    const Rect r = phone->octave3dButton()->frame();
    EXPECT_DOUBLE_EQ(r.minX(), 154);
    EXPECT_DOUBLE_EQ(r.minY(), 549);
    EXPECT_DOUBLE_EQ(r.width(), 52.5);
    EXPECT_DOUBLE_EQ(r.height(), 24);
}

// --- organ ---

TEST(OrganPanel, SurfacesWriteTheirBandsAndTheSwitchPicturesFollow) {
    for (auto [x, value] : std::vector<std::pair<double, int>>{{77.9, 64}, {78, 0}, {107.9, 0}, {108, 127}})
        EXPECT_EQ(BramelOrganViewController::RotaryValue(x), value) << x;
    struct Dial {
        double x, y;
        int value;
    };
    // Below, right, above, left, centre of a 101 x 87 surface.
    for (const Dial& d : std::vector<Dial>{
             {50.5, 87, 25}, {101, 43.5, 127}, {50.5, 0, 102}, {0, 43.5, 76}, {50.5, 43.5, 127}})
        EXPECT_EQ(BramelOrganViewController::SelectorValue(d.x, d.y, 101, 87), d.value) << d.x << "," << d.y;

    TestLayer a;
    PanelBench<BramelOrganViewController> bench(&a.layer);
    auto& organ = *bench.panel;
    for (auto [value, picture] :
         std::vector<std::pair<int, const char*>>{{31, "Organ_Rotation_Switch_Stop"},
                                                  {32, "Organ_Rotation_Switch_Slow"},
                                                  {63, "Organ_Rotation_Switch_Slow"},
                                                  {96, "Organ_Rotation_Switch_Fast"}}) {
        a.set(1, value);
        organ.updateUIMacro(false);
        EXPECT_EQ(organ.rotationImageName(), picture) << value;
    }
    // Touches through the window: the fast band of the rotary surface, the lower half of the vibrato.
    TouchDriver touch(*bench.window, bench.clock);
    touch.tap(bench.design(250 + 120, 380));
    EXPECT_EQ(a.macro(1), 127);
    EXPECT_EQ(organ.rotationImageName(), "Organ_Rotation_Switch_Fast");
    touch.tap(bench.design(451 + 28, 322 + 100));
    EXPECT_EQ(a.macro(2), 127);
    touch.tap(bench.design(451 + 28, 322 + 10));
    EXPECT_EQ(a.macro(2), 0);
    EXPECT_EQ(organ.vibratoImageName(), "Organ_Vibrato_Switch_Off");
}

TEST(OrganPanel, FastBandReachesThePlugInsMacroThroughTheAppBackend) {
    orvane::testsupport::InstrumentRig rig;
    auto* layer = rig.uiLayers[BramelInstrumentOrgan].get();
    PanelBench<BramelOrganViewController> bench(layer);
    TouchDriver touch(*bench.window, bench.clock);
    touch.tap(bench.design(250 + 150, 380));
    EXPECT_FLOAT_EQ(layer->GetParameter(1), 1.0f);
    EXPECT_FLOAT_EQ(rig.controller(BramelInstrumentOrgan).getControl(1).getValue(), 1.0f);
    EXPECT_EQ(bench.panel->rotationImageName(), "Organ_Rotation_Switch_Fast");
}

TEST(OrganPanel, WithoutLayerShowsItsInitialSwitches) {
    PanelBench<BramelOrganViewController> bench;
    EXPECT_EQ(bench.panel->rotationImageName(), "Organ_Rotation_Switch_Slow");
    EXPECT_EQ(bench.panel->vibratoImageName(), "Organ_Vibrato_Switch_On");
    EXPECT_EQ(bench.panel->presetImageName(), "Organ_Vibrato_Knob_V1");
    EXPECT_FLOAT_EQ(bench.panel->levelKnob()->value(), 1.0f);
}

TEST(OrganPanel, ThePartnersCompanyShowsItsLogoAndEveryOtherShowsOurs) {
    PanelBench<BramelOrganViewController> bench;
    auto& organ = *bench.panel;
    VariationRig rig;
    rig.load(BramelInstrumentOrgan, "Partner Organ");
    organ.setProgramLayer(&rig.layer());
    EXPECT_EQ(organ.logoImageName(), "Organ_TARNWELL_Logo");
    organ.setProgramLayer(nullptr);
    rig.load(BramelInstrumentOrgan, "Var A");
    organ.setProgramLayer(&rig.layer());
    EXPECT_EQ(organ.logoImageName(), "Organ_VESK_Logo");
}

// --- acoustic piano ---

TEST(AcousticPianoPanel, InitialKnobsEqualiserBubblesLabelsAndLogo) {
    PanelBench<BramelAcousticPianoViewController> bench;
    auto& piano = *bench.panel;
    std::vector<int> shown;
    for (int i = 1; i <= 6; ++i)
        shown.push_back(piano.knobOfMacro(i)->intValue());
    EXPECT_EQ(shown, (std::vector<int>{64, 64, 64, 0, 0, 127}));
    for (auto [value, text] : std::vector<std::pair<int, const char*>>{
             {0, "-10.0|EQ Low"}, {64, "0.0|EQ Low"}, {126, "9.8|EQ Low"}, {127, "10.0|EQ Low"}}) {
        piano.presentEditKnobTooltip(piano.knobOfMacro(1).get(), 1, value);
        EXPECT_EQ(bench.bubble(), text);
    }
    piano.presentEditKnobTooltip(piano.knobOfMacro(4).get(), 4, 64);
    EXPECT_EQ(bench.bubble(), "5.0|Damper");
    EXPECT_EQ(piano.knobParameterIndex(piano.variationButton().get()), -1);

    EXPECT_EQ(BramelAcousticPianoViewController::VariationLabel("Heavy Touch Piano"), "Heavy Touch");
    EXPECT_EQ(BramelAcousticPianoViewController::VariationLabel("Grand Piano"), "Grand Piano");
    EXPECT_EQ(BramelAcousticPianoViewController::VariationLabel("ELSM: Ballad Aria ELSM"),
              "Ballad Aria ELSM");

    VariationRig rig;
    rig.load(BramelInstrumentAPiano, "Heavy Touch Piano");
    piano.setProgramLayer(&rig.layer());
    EXPECT_EQ(piano.variationButton()->currentTitle(), "Heavy Touch");
    EXPECT_EQ(piano.logoImageName(), "AP_ELSMERE_Logo");
    // Stepping searches the full name.
    const auto* filter = rig.layer().GetVariationProgramFilter(BramelInstrumentAPiano);
    const int heavy = rig.layer().FindProgram(filter, vesk::uilayer::VariationNameQuery("Heavy Touch Piano"));
    rig.drain();
    piano.incButtonPushed();
    EXPECT_EQ(rig.current(),
              rig.layer().GetProgramDescriptor(filter, std::min(heavy + 1, 2)).Program.VariationName);
    piano.setProgramLayer(nullptr);
    rig.load(BramelInstrumentAPiano, "Var A");
    piano.setProgramLayer(&rig.layer());
    EXPECT_EQ(piano.logoImageName(), "AP_VESK_Logo");
}

// Every variation of the piano's factory content, loaded through the app's engine: the 3D and the flat
// panel show its whole label in the variation box ("Bright Grand Piano" was cut to "Bright ...d Piano").
TEST(AcousticPianoPanel, EveryFactoryVariationShowsWholeInTheVariationBox) {
    UiTestClock clock;
    vesk::bramel::testing::MainWindowEngineRig engine;
    ASSERT_TRUE(engine.start());
    engine.settle();
    auto* layer = engine.binding->programLayer(0);
    ASSERT_NE(layer, nullptr);
    // The app registers the packages of its content at start-up.
    for (const vesk::uilayer::PackageDescriptor& package : vesk::uilayer::GetPackages())
        layer->RegisterPackage(package);
    std::vector<std::shared_ptr<BramelAcousticPianoViewController>> panels{
        std::make_shared<BramelAcousticPianoViewController>(engine.home.center),
        std::make_shared<BramelFlatAcousticPianoViewController>(engine.home.center)};
    layer->SetCurrentInstrument(BramelInstrumentAPiano);
    const auto* filter = layer->GetVariationProgramFilter(BramelInstrumentAPiano);
    const int count = layer->GetProgramCount(filter);
    ASSERT_GE(count, 8);
    std::set<std::string> shown;
    for (int i = 0; i < count; ++i) {
        layer->LoadProgramForEditing(filter, i);
        engine.render(2);
        const std::string name = layer->GetCurrentProgramDescriptor().Program.VariationName;
        for (const auto& panel : panels) {
            SCOPED_TRACE(name + (panel->isFlat() ? " (flat)" : " (3D)"));
            panel->view();
            panel->setProgramLayer(nullptr);
            panel->setProgramLayer(layer);
            auto button = std::dynamic_pointer_cast<BramelVariationButton>(panel->variationButton());
            ASSERT_TRUE(button);
            EXPECT_EQ(button->currentTitle(), BramelAcousticPianoViewController::VariationLabel(name));
            EXPECT_EQ(button->drawnTitle(), button->currentTitle()) << "the label is cut";
            EXPECT_LE(button->currentTitle().size(), 11u);
            shown.insert(button->currentTitle());
        }
    }
    EXPECT_TRUE(shown.count("Bright")) << "no Bright Grand Piano among the factory variations";
}

TEST(AcousticPianoPanel, KnobMovesWriteTheMacroThroughTheLayer) {
    TestLayer a;
    PanelBench<BramelAcousticPianoViewController> bench(&a.layer);
    auto& level = *bench.panel->knobOfMacro(6);
    level.setValue(0.5f);
    bench.panel->knobValueChanged(level);
    EXPECT_EQ(a.macro(6), 64);
    EXPECT_EQ(bench.panel->touch()[6].value, 64);
    EXPECT_EQ(bench.bubble(), "5.0|Level");
    // A control of another panel writes nothing.
    PXSliderButton stranger(Rect(0, 0, 10, 10));
    const int writes = a.backend.writes;
    bench.panel->knobValueChanged(stranger);
    EXPECT_EQ(a.backend.writes, writes);
}

// --- clav ---

TEST(ClavPanel, PickupHalvesLoadTheirVariationOncePerHalfInTheSamePackage) {
    VariationRig rig;
    rig.load(BramelInstrumentClav, "Clav CA");
    PanelBench<BramelClavViewController> bench(nullptr, &rig.layer());
    auto& clav = *bench.panel;
    EXPECT_TRUE(clav.isABDown());
    EXPECT_TRUE(clav.isCDDown());
    EXPECT_EQ(clav.abImageName(), "Clav_Switch_AB_A");
    TouchDriver touch(*bench.window, bench.clock);
    // The upper half of AB: "CB" of company 1, package 4.
    rig.drain();
    touch.down(bench.design(560, 300));
    EXPECT_EQ(rig.current(), "Clav CB");
    // Dragging inside the same half loads nothing more, even after the program moved on.
    rig.load(BramelInstrumentClav, "Other DB");
    touch.move(bench.design(560, 310));
    EXPECT_EQ(rig.current(), "Other DB");
    touch.up(bench.design(560, 310));

    // Company 1's package 4 finds package 12's variations: CD's upper half gives "DA".
    rig.load(BramelInstrumentClav, "Clav CA");
    bench.center.post(vesk::bramel::BramelEventMacroProgramChanged);
    rig.drain();
    touch.tap(bench.design(500, 300));
    EXPECT_EQ(rig.current(), "Clav DA");
}

TEST(ClavPanel, ToneZonesOverlapSwitchesShowAbove64AndPackageEightIsLight) {
    TestLayer a;
    for (int i = 1; i <= 4; ++i)
        a.set(i, 0);
    PanelBench<BramelClavViewController> bench(&a.layer);
    auto& clav = *bench.panel;
    TouchDriver touch(*bench.window, bench.clock);
    touch.tap(bench.design(336, 380));
    EXPECT_EQ(a.macro(1), 127);
    EXPECT_EQ(a.macro(2), 127);
    EXPECT_EQ(a.macro(3), 0);
    for (auto [value, picture] : std::vector<std::pair<int, const char*>>{{64, "Clav_Switch_Soft_Off"},
                                                                          {65, "Clav_Switch_Soft_On"}}) {
        a.set(4, value);
        clav.updateUIMacro(false);
        EXPECT_EQ(clav.toneImageName(4), picture);
    }
    EXPECT_EQ(clav.backgroundImageName(), "Clav_Background_Universal");
    EXPECT_EQ(clav.keyboard()->keyboardType(), 2);

    VariationRig rig;
    rig.load(BramelInstrumentClav, "Light CA");
    clav.setProgramLayer(&rig.layer());
    EXPECT_TRUE(clav.isLightAppearance());
    EXPECT_EQ(clav.backgroundImageName(), "Clav_Background_Light_Universal");
    EXPECT_EQ(clav.keyboard()->keyboardType(), 3);
}

// --- electric piano ---

TEST(ElectricPianoPanel, SwitchesLedsTremoloAndBubblesFollowTheirMacros) {
    TestLayer a;
    PanelBench<BramelElectricPianoViewController> bench(&a.layer);
    auto& ep = *bench.panel;
    for (auto [value, state] :
         std::vector<std::pair<int, std::int64_t>>{{63, 0}, {64, 1}, {0, 0}, {127, 1}}) {
        a.set(1, value);
        ep.updateUIMacro(false);
        EXPECT_EQ(ep.keyoffSwitch()->currentState(), state) << value;
        EXPECT_EQ(ep.keyoffLed()->leds()[0]->isSelected(), state == 1) << value;
    }
    for (auto [value, position] : std::vector<std::pair<int, int>>{{31, 0}, {32, 1}, {95, 1}, {96, 2}}) {
        a.set(5, value);
        ep.updateUIMacro(false);
        EXPECT_EQ(ep.tremoloSelectValue(), position) << value;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ep.tremoloLedLit(i), i == position) << value;
    }
    // From position 0, three presses write 64, the top step and 0.
    a.set(5, 0);
    ep.updateUIMacro(false);
    TouchDriver touch(*bench.window, bench.clock);
    std::vector<float> written;
    for (int i = 0; i < 3; ++i) {
        touch.tap(bench.design(598, 456));
        written.push_back(a.backend.values[5]);
    }
    EXPECT_EQ(written, (std::vector<float>{CParameter::RegulateFromInt(64, 128, 0), 1.0f, 0.0f}));
    // Tapping the amplifier switch turns it off and writes 0; its LED goes dark.
    a.set(8, 127);
    ep.updateUIMacro(false);
    touch.tap(bench.design(776, 440));
    EXPECT_EQ(a.macro(8), 0);
    EXPECT_FALSE(ep.ampSwitchLed()->leds()[0]->isSelected());

    for (auto [value, text] : std::vector<std::pair<int, const char*>>{
             {0, "-10.0|EQ High"}, {64, "0.0|EQ High"}, {126, "9.8|EQ High"}, {127, "10.0|EQ High"}}) {
        ep.presentEditKnobTooltip(ep.sliderOfMacro(3), 3, value);
        EXPECT_EQ(bench.bubble(), text);
    }
    ep.presentEditKnobTooltip(ep.knobOfMacro(2), 2, 64);
    EXPECT_EQ(bench.bubble(), "5.0|Release");
    EXPECT_EQ(BramelElectricPianoViewController::VariationLabel("Hard Reed EP"), "Hard Reed");
    EXPECT_EQ(BramelElectricPianoViewController::VariationLabel("Hard Reed"), "Hard Reed");
    EXPECT_EQ(BramelElectricPianoViewController::VariationLabel("Custom EP"), "Custom EP");
}

// The face's art holds its controls: the lowest ones stand on the face (not on the dark well below it),
// the tremolo button ends before its first LED, and each tremolo legend stands under its own LED.
TEST(ElectricPianoPanel, TheFaceHoldsItsControlsAndTheTremoloLegendsStandByTheirLeds) {
    PanelBench<BramelElectricPianoViewController> bench;
    auto& ep = *bench.panel;
    const QImage face = Image::named("Electric_Piano_Background_Universal").pixels();
    const double scale = face.width() / 1224.0;
    auto lightness = [&](double x, double y) {
        return QColor(face.pixel(int(x * scale), int(y * scale))).lightness();
    };
    const Rect low = ep.sliderOfMacro(4)->frame();
    const double thumbBottom = low.midY() + Image::named("EP_Slider").size().height / 2;
    struct Bottom {
        const char* name;
        double x, y;
    };
    for (const Bottom& b :
         {Bottom{"low EQ thumb", low.midX(), thumbBottom},
          Bottom{"key-off switch", ep.keyoffSwitch()->frame().midX(), ep.keyoffSwitch()->frame().maxY()},
          Bottom{"amp switch", ep.ampSwitch()->frame().midX(), ep.ampSwitch()->frame().maxY()}})
        EXPECT_GT(lightness(b.x, b.y - 1), 100) << b.name;

    const Rect button = ep.tremoloButton()->frame();
    const double buttonRight = button.midX() + ep.tremoloButton()->currentImage().size().width / 2;
    const double firstLedRing = 612 + 20 * 0.1; // the LED's dark ring is 16 of its 20 points
    EXPECT_LE(buttonRight, firstLedRing);
    for (double ledCentre : {622.0, 650.0, 685.0}) {
        double sum = 0, count = 0;
        for (double y = 464; y < 474; y += 0.5)
            for (double x = ledCentre - 12; x <= ledCentre + 12; x += 0.5)
                if (lightness(x, y) < 90) {
                    sum += x;
                    ++count;
                }
        ASSERT_GT(count, 0) << ledCentre;
        EXPECT_NEAR(sum / count, ledCentre, 2.5) << ledCentre;
    }
}

TEST(ElectricPianoPanel, WithoutLayerShowsInitialValuesAndDropsEdits) {
    PanelBench<BramelElectricPianoViewController> bench;
    auto& ep = *bench.panel;
    EXPECT_EQ(ep.keyoffSwitch()->currentState(), 1);
    EXPECT_EQ(ep.ampSwitch()->currentState(), 1);
    EXPECT_EQ(ep.tremoloSelectValue(), 1);
    EXPECT_EQ(ep.knobOfMacro(2)->intValue(), 64);
    EXPECT_EQ(ep.knobOfMacro(10)->intValue(), 127);
    // The LEDs still advance; a forced refresh shows the initial position again.
    ep.tremoloButtonPushed();
    EXPECT_EQ(ep.tremoloSelectValue(), 2);
    ep.updateUIMacro(true);
    EXPECT_EQ(ep.tremoloSelectValue(), 1);
    EXPECT_EQ(ep.keyboard()->keyboardType(), 1);
}

TEST(ElectricPianoPanel, LogoOfThePartnerStepsAndTheVariationListMarksAndLoads) {
    VariationRig rig;
    rig.load(BramelInstrumentEPiano, "Hard Reed EP");
    PanelBench<BramelElectricPianoViewController> bench(nullptr, &rig.layer());
    auto& ep = *bench.panel;
    EXPECT_EQ(ep.variationButton()->currentTitle(), "Hard Reed");
    EXPECT_EQ(ep.logoImageName(), "EP_CORVANT_Logo");
    rig.load(BramelInstrumentEPiano, "Soft Reed EP");
    bench.center.post(vesk::bramel::BramelEventMacroProgramChanged);
    EXPECT_EQ(ep.logoImageName(), "EP_VESK_Logo");

    // The list opens on the fifth variation marked and centred; a tap loads and leaves it open.
    rig.load(BramelInstrumentEPiano, "Soft Reed EP");
    bench.center.post(vesk::bramel::BramelEventMacroProgramChanged);
    TouchDriver touch(*bench.window, bench.clock);
    touch.tap(bench.design(280, 366));
    bench.clock.advance(1);
    bench.window->prepareForDisplay();
    auto nav = std::dynamic_pointer_cast<NavigationController>(ep.variationPopover());
    ASSERT_NE(nav, nullptr);
    auto* list = dynamic_cast<BramelVariationViewController*>(nav->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->layouted());
    EXPECT_EQ(list->variationIndex(), 4);
    auto& table = *list->variationTableView();
    ASSERT_TRUE(table.indexPathForSelectedRow().has_value());
    EXPECT_EQ(table.indexPathForSelectedRow()->row, 4);
    EXPECT_GT(table.contentOffset().y, 0);
    const Rect row4 = table.rectForRow({0, 4});
    EXPECT_NEAR(row4.midY() - table.contentOffset().y, table.bounds().height() / 2, 1.0);
    EXPECT_EQ(table.cellForRow({0, 4})->textLabel().text(), "Soft Reed EP");
    rig.drain();
    list->didSelectRow(table, {0, 2});
    EXPECT_EQ(rig.current(), "Normal Reed EP");
    EXPECT_NE(ep.variationPopover(), nullptr);
    // A second tap on the button closes the list.
    nav.reset();
    touch.tap(bench.design(280, 366));
    bench.clock.advance(1);
    EXPECT_EQ(ep.variationPopover(), nullptr);

    // Plus on the last and minus on the first reload them; a missing name loads the first.
    for (auto [from, delta, to] : std::vector<std::tuple<std::string, int, std::string>>{
             {"Custom EP", 1, "Custom EP"}, {"Var A", -1, "Var A"}, {"Soft Reed EP", 1, "Synth Reed EP"}}) {
        rig.load(BramelInstrumentEPiano, from);
        bench.center.post(vesk::bramel::BramelEventMacroProgramChanged);
        rig.drain();
        if (delta > 0)
            touch.tap(bench.design(361, 366));
        else
            touch.tap(bench.design(334, 366));
        EXPECT_EQ(rig.current(), to) << from;
    }
    // A name in no entry steps to the first (the stored name is the one the last display copied).
    rig.load(BramelInstrumentAPiano, "Heavy Touch Piano");
    bench.center.post(vesk::bramel::BramelEventMacroProgramChanged);
    rig.layer().SetCurrentInstrument(BramelInstrumentEPiano);
    rig.drain();
    touch.tap(bench.design(361, 366));
    EXPECT_EQ(rig.current(), "Var A");
}

TEST(VariationList, RowsMarksAndEmptyFilters) {
    VariationRig rig;
    rig.load(BramelInstrumentEPiano, "Soft FM E.Piano");
    auto list = std::make_shared<BramelVariationViewController>();
    EXPECT_EQ(list->title(), "Variation");
    EXPECT_EQ(list->findVariationIndex(), 0); // no layer
    list->setProgramLayer(&rig.layer());
    EXPECT_EQ(list->variationIndex(), 7);
    EXPECT_EQ(list->numberOfRows(*std::make_shared<TableView>(), 0), 12);
    // A loaded variation missing from the filter marks row 0.
    rig.load(BramelInstrumentAPiano, "Heavy Touch Piano");
    EXPECT_EQ(list->findVariationIndex(), 0);
    rig.layer().SetCurrentInstrument(BramelInstrumentVA);
    // An instrument without variations: no rows, nothing loads from a panel's buttons.
    auto empty = std::make_shared<BramelVariationViewController>();
    empty->setProgramLayer(&rig.layer());
    EXPECT_EQ(empty->numberOfRows(*std::make_shared<TableView>(), 0), 0);
    PanelBench<BramelFlatElectricPianoViewController> bench(nullptr, &rig.layer());
    const auto before = rig.layer().GetCurrentProgramDescriptor().Program;
    bench.panel->incButtonPushed();
    EXPECT_EQ(rig.layer().GetCurrentProgramDescriptor().Program.VariationName, before.VariationName);
}

TEST(ElectricPianoPanel, HidingReleasesHeldKeys) {
    PanelBench<BramelElectricPianoViewController> bench;
    auto log = holdTwoKeys(bench);
    bench.panel->viewWillDisappear(false);
    bench.panel->viewDidDisappear(false);
    EXPECT_EQ(log->offs.size(), 2u);
}

// --- flat panels ---

TEST(FlatPanels, ElectricPianoKnobsTurnUnderTheMiniKeyboardAndTremoloWrites) {
    TestLayer a;
    a.set(2, 0);
    PanelBench<BramelFlatElectricPianoViewController> bench(&a.layer);
    auto& ep = *bench.panel;
    EXPECT_EQ(ep.keyboard(), nullptr);
    ASSERT_NE(ep.flatBody().keyboardViewController(), nullptr);
    EXPECT_EQ(ep.octaveUpButton()->superview(), ep.baseView().get());
    const Rect body = ep.baseView()->convertRect(ep.baseView()->bounds(), nullptr);
    EXPECT_NEAR(body.minY(), 179, 0.5);
    // The release knob under the mini keyboard's empty area turns with a drag.
    TouchDriver touch(*bench.window, bench.clock);
    const Point centre = bench.flat(179, 162.5);
    touch.down(centre);
    for (int i = 1; i <= 10; ++i)
        touch.move({centre.x, centre.y - 8.0 * i});
    touch.up({centre.x, centre.y - 80});
    EXPECT_GT(a.macro(2), 0);
    // An equal layer refreshes a flat panel again.
    const auto drawn = ep.controlsSet();
    ep.setUilayer(&a.layer);
    EXPECT_EQ(ep.controlsSet(), drawn + 10);
    // The tremolo of the flat form writes the same values.
    a.set(5, 0);
    ep.updateUIMacro(false);
    touch.tap(bench.flat(258, 211));
    EXPECT_EQ(a.macro(5), 64);
}

// The flat face: the tremolo button ends before its first LED, and its legend stands beside it, clear of
// the LED legends under the row.
TEST(FlatPanels, ElectricPianoTremoloButtonAndLegendStandClearOfTheLeds) {
    PanelBench<BramelFlatElectricPianoViewController> bench;
    auto& ep = *bench.panel;
    const Rect button = ep.tremoloButton()->frame();
    const double buttonRight = button.midX() + ep.tremoloButton()->currentImage().size().width / 2;
    EXPECT_LE(buttonRight,
              274 + 11 - 22 * 0.28); // the first LED, 22 points at x 274, lit 0.28 of it around its centre
    const QImage face = Image::named("Electric_Piano_Flat_Background").pixels();
    const double scale = face.width() / 736.0;
    auto inked = [&](double x0, double x1, double y0, double y1) {
        long n = 0;
        for (double y = y0; y < y1; y += 0.5)
            for (double x = x0; x < x1; x += 0.5)
                n += QColor(face.pixel(int(x * scale), int(y * scale))).lightness() < 90 ? 1 : 0;
        return n;
    };
    EXPECT_GT(inked(190, button.minX(), button.minY(), button.maxY()), 20); // "TREMOLO" beside the button
    EXPECT_EQ(inked(button.minX(), 272, button.maxY(), button.maxY() + 12),
              0); // nothing under it to meet "OFF"
}

// The key-off legend's first line stands level with the release knob's legend: drawn as the screen
// shows them, the two stay apart by a clear gap of the face's colour.
TEST(FlatPanels, ElectricPianoKeyoffLegendStandsClearOfTheReleaseLegend) {
    PanelBench<BramelFlatElectricPianoViewController> bench;
    auto& ep = *bench.panel;
    const double scale = 2;
    const QImage image = orvane::platform::ui::renderView(*bench.window, scale, Color{0, 0, 0, 1});
    const Label& label = *ep.keyoffLabel();
    const Rect text = label.convertRect(label.bounds(), nullptr);
    const Rect knob = ep.knobOfMacro(2)->convertRect(ep.knobOfMacro(2)->bounds(), nullptr);
    const double firstLine = text.height() / 2;
    // The first ink right of the key-off legend, on the rows of its first line, up to the knob's end.
    double ink = knob.maxX();
    for (double x = text.maxX(); x < knob.maxX() && ink == knob.maxX(); x += 0.5)
        for (double y = text.minY() + 1; y < text.minY() + firstLine; y += 0.5)
            if (QColor(image.pixel(int(x * scale), int(y * scale))).lightness() < 110) {
                ink = x;
                break;
            }
    ASSERT_LT(ink, knob.maxX()) << "the release legend is drawn beside the key-off legend";
    EXPECT_GE(ink - text.maxX(), 6 * 1024.0 / 736.0) << text.maxX();
}

// The flat organ's variation name stands inside its window on the face: a margin of the window's own
// colour on both sides of the name, however long the name (it is cut before the window's edge).
TEST(FlatPanels, OrganVariationNameKeepsInsideItsWindow) {
    PanelBench<BramelFlatOrganViewController> bench;
    auto& button = *bench.panel->variationButton();
    const double scale = 2;
    for (const char* name : {"Jazz Organ", "Full Drawbars Gospel Vibrato Long"}) {
        button.setTitle(name);
        const QImage image = orvane::platform::ui::renderView(*bench.window, scale, Color{0, 0, 0, 1});
        // The window of the face spans design x 507 to 598 (the button from 511 to 600).
        const Rect window = button.superview()->convertRect(Rect(507, 67, 91, 16), nullptr);
        const double unit = window.width() / 91; // window points per design point
        auto inked = [&](double x0, double x1) {
            long n = 0;
            for (double y = window.minY() + 1; y < window.maxY() - 1; y += 0.5)
                for (double x = x0; x < x1; x += 0.5)
                    n += QColor(image.pixel(int(x * scale), int(y * scale))).lightness() < 100 ? 1 : 0;
            return n;
        };
        EXPECT_GT(inked(window.minX(), window.maxX()), 30) << name;
        EXPECT_EQ(inked(window.minX() + unit, window.minX() + 5 * unit), 0)
            << name << ": the name starts at the window's edge";
        EXPECT_EQ(inked(window.maxX() - 3 * unit, window.maxX() - unit), 0)
            << name << ": the name runs to the window's edge";
    }
}

TEST(FlatPanels, AcousticPianoInitialKnobsBubblesAndLabel) {
    PanelBench<BramelFlatAcousticPianoViewController> bench;
    auto& piano = *bench.panel;
    std::vector<int> shown;
    for (int i = 1; i <= 6; ++i)
        shown.push_back(piano.knobOfMacro(i)->intValue());
    EXPECT_EQ(shown, (std::vector<int>{64, 64, 64, 0, 0, 127}));
    // Release stands left of damper on the flat body.
    EXPECT_LT(piano.knobOfMacro(5)->frame().minX(), piano.knobOfMacro(4)->frame().minX());
    piano.presentEditKnobTooltip(piano.knobOfMacro(6).get(), 6, 126);
    EXPECT_EQ(bench.bubble(), "9.9|Level");
    piano.presentEditKnobTooltip(piano.knobOfMacro(1).get(), 1, 0);
    EXPECT_EQ(bench.bubble(), "-10.0|EQ Low");

    VariationRig rig;
    rig.load(BramelInstrumentAPiano, "Heavy Touch Piano");
    piano.setProgramLayer(&rig.layer());
    EXPECT_EQ(piano.variationButton()->currentTitle(), "Heavy Touch");
    EXPECT_TRUE(piano.logoImageName().empty());
    // Not following macro updates, a turned knob still refreshes the panel.
    TestLayer a;
    piano.setUilayer(&a.layer);
    auto& level = *piano.knobOfMacro(6);
    level.setValue(0.5f);
    piano.knobValueChanged(level);
    EXPECT_EQ(a.macro(6), 64);
    EXPECT_EQ(piano.knob()[6], 64);
}

TEST(FlatPanels, OrganSurfacesWriteTheirBandsThroughTheScaledBody) {
    struct Dial {
        double x, y;
        int value;
    };
    // Centre, straight up, straight down of the 112 x 102 dial.
    for (const Dial& d : std::vector<Dial>{{56, 51, 127}, {56, 0, 102}, {56, 102, 25}})
        EXPECT_EQ(BramelOrganViewController::SelectorValue(d.x, d.y, 112, 102), d.value) << d.x << "," << d.y;
    TestLayer a;
    PanelBench<BramelFlatOrganViewController> bench(&a.layer);
    auto& organ = *bench.panel;
    TouchDriver touch(*bench.window, bench.clock);
    for (auto [x, value] : std::vector<std::pair<double, int>>{{60, 64}, {90, 0}, {120, 127}}) {
        touch.tap(bench.flat(80 + x, 160));
        EXPECT_EQ(a.macro(1), value) << x;
    }
    // A finger sliding down the vibrato area turns it off, then on past the middle.
    const double vx = 250.5 + 27;
    touch.down(bench.flat(vx, 115));
    EXPECT_EQ(a.macro(2), 0);
    touch.move(bench.flat(vx, 200));
    EXPECT_EQ(a.macro(2), 127);
    touch.up(bench.flat(vx, 200));
    touch.tap(bench.flat(332 + 56, 103 + 51));
    EXPECT_EQ(a.macro(3), 127);
    // A switch shows its pictures only while every position has one (the bundle's pictures are drawn
    // at build time; without them the switches stay blank).
    const bool drawn = !Image::named("Organ_Flat_Vibrato_Knob_C3").isNull();
    EXPECT_EQ(organ.presetImageName(), drawn ? "Organ_Flat_Vibrato_Knob_C3" : "");
    EXPECT_EQ(organ.rotationImageName(), drawn ? "Organ_Flat_RotationSwitch_Fast" : "");
    EXPECT_EQ(organ.variationButton()->frame().minX(), 511);
    EXPECT_EQ(organ.companyLogo(), nullptr);
}

// --- sample panels ---

namespace {

// The rig with ten sample programs among the sample instrument's variations and the other instruments'
// programs: "Prog 4a", "Prog 4b", "Smp 1".."Smp 7" and "User 4"; the variations of "Smp 1".."Smp 4"
// come from company 1 package 3, company 4, company 5 and company 1 package 5.
struct SampleRig {
    orvane::testsupport::InstrumentRig rig;
    SampleRig() {
        using orvane::testsupport::addRecord;
        using orvane::testsupport::describe;
        using orvane::testsupport::filled;
        auto& sample = *rig.components[BramelInstrumentSample];
        const std::vector<std::pair<vesk::uilayer::PackageDescriptor, std::string>> variations{
            {{1, 3}, "Smp V13"}, {{4, 1}, "Smp V41"}, {{5, 1}, "Smp V51"}, {{1, 5}, "Smp V15"}};
        for (const auto& [package, name] : variations)
            addRecord(sample, 0, describe(1, 5, package, "", name), filled(0.3f));
        for (int i = 1; i <= 7; ++i)
            addRecord(sample, 0,
                      describe(0, 2, {1, 1}, "Smp " + std::to_string(i),
                               i <= 4 ? variations[i - 1].second : "Var A"),
                      filled(0.4f));
        rig.build(0, nullptr);
        for (const auto& [package, name] : variations)
            rig.layer->RegisterPackage(package);
        rig.layer->SetCurrentInstrument(BramelInstrumentSample);
    }
    vesk::uilayer::BramelProgramLayer& layer() { return *rig.layer; }
    void drain() {
        for (int t = 0; t < kBramelInstrumentCount; ++t)
            rig.render(static_cast<BramelInstrumentType>(t));
    }
    // Loads the program named `name` of the sample instrument.
    void loadProgram(const std::string& name) {
        drain();
        auto* all = layer().CreateProgramFilter(
            [](const auto& d) { return d.Macro.Instrument == BramelInstrumentSample; },
            vesk::uilayer::ProgramFilter::SortTypeListOrder);
        const int index = layer().FindProgram(all, vesk::uilayer::ProgramNameQuery(name));
        layer().LoadProgram(all, index);
        layer().DeleteProgramFilter(all);
        drain();
    }
    std::string current() { return layer().GetCurrentProgramDescriptor().Program.ProgramName; }
};

template <class Panel> std::vector<int> shownSteps(Panel& panel) {
    std::vector<int> steps;
    for (auto& c : panel.controls())
        steps.push_back(CParameter::QuantizeToInt(c->value(), 128, 0));
    return steps;
}

// Sweeps macro 1 from 0 to 127 elsewhere and records what `step` shows on each tick.
template <class Bench, class Shown>
void expectGlideFromZeroToTop(Bench& bench, const std::function<void()>& raise, Shown shown,
                              bool (*running)(Bench&)) {
    raise();
    bench.center.post(vesk::bramel::BramelEventMacroParameterUpdated);
    EXPECT_EQ(shown(), 0);
    EXPECT_TRUE(running(bench));
    std::vector<int> seen;
    for (int i = 0; i < 7; ++i) {
        bench.clock.advance(1.0 / 30.0);
        seen.push_back(shown());
    }
    EXPECT_EQ(seen, (std::vector<int>{21, 42, 63, 84, 105, 126, 127}));
    EXPECT_TRUE(running(bench));
    bench.clock.advance(1.0 / 30.0);
    EXPECT_FALSE(running(bench));
}

} // namespace

TEST(SamplePanels, ControlsGlideToValuesChangedElsewhereAndAHeldControlKeepsItsFinger) {
    for (bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "flat" : "3D");
        TestLayer a;
        for (int i = 1; i <= 7; ++i)
            a.set(i, 0);
        auto check = [&](auto& bench) {
            auto& panel = *bench.panel;
            bench.clock.advance(1.0 / 30.0); // the appearance's timer finds everything at rest
            EXPECT_FALSE(panel.isTimerRunning());
            using B = std::remove_reference_t<decltype(bench)>;
            expectGlideFromZeroToTop<B>(
                bench, [&] { a.set(1, 127); }, [&] { return shownSteps(panel)[0]; },
                [](B& b) { return b.panel->isTimerRunning(); });
            // A finger holds the level at 10 while the engine says 127; on release it glides from 10.
            a.set(7, 127);
            auto& level = *panel.controls()[6];
            level.setValue(CParameter::RegulateFromInt(10, 128, 0));
            panel.continuousControlTouchDown(level);
            panel.updateUIMacro(false);
            bench.clock.advance(1.0 / 30.0);
            EXPECT_EQ(shownSteps(panel)[6], 10);
            EXPECT_FLOAT_EQ(panel.glideKnob().at(7), 10.0f);
            panel.continuousControlTouchUp(level);
            panel.updateUIMacro(false);
            bench.clock.advance(1.0 / 30.0);
            EXPECT_EQ(shownSteps(panel)[6], 31);
        };
        if (flat) {
            PanelBench<BramelFlatSampleViewController> bench(&a.layer, nullptr, (Size{736, 378}));
            bench.panel->viewWillAppear(false);
            check(bench);
        } else {
            PanelBench<BramelSampleViewController> bench(&a.layer);
            bench.panel->viewWillAppear(false);
            check(bench);
        }
    }
}

TEST(SamplePanels, ListSelectsTheCurrentProgramUnderItsPredecessorAndLoadsOnlyRowsInsideTheFilter) {
    SampleRig rig;
    auto checkPanel = [&](auto& panel, double rowHeight) {
        auto* filter = panel.displayFilter();
        ASSERT_NE(filter, nullptr);
        ASSERT_EQ(rig.layer().GetProgramCount(filter), 10);
        auto& table = *panel.waveTableView();
        struct Case {
            int row;
            double offset;
        };
        for (const Case& c : std::vector<Case>{{5, 4 * rowHeight}, {0, 0}, {1, 0}}) {
            const std::string name = rig.layer().GetProgramDescriptor(filter, c.row).Program.ProgramName;
            rig.loadProgram(name);
            ASSERT_EQ(rig.current(), name);
            panel.updateVariationDisplay();
            ASSERT_TRUE(table.indexPathForSelectedRow().has_value()) << c.row;
            EXPECT_EQ(table.indexPathForSelectedRow()->row, c.row);
            EXPECT_DOUBLE_EQ(table.contentOffset().y, c.offset) << c.row;
        }
        // A tap on a row loads it; a row outside the filter loads nothing.
        table.selectRow(std::nullopt, false, ScrollPosition::None);
        rig.drain();
        panel.didSelectRow(table, IndexPath{0, 2});
        rig.drain();
        EXPECT_EQ(rig.current(), rig.layer().GetProgramDescriptor(filter, 2).Program.ProgramName);
        panel.didSelectRow(table, IndexPath{0, 10});
        panel.didSelectRow(table, IndexPath{0, -1});
        rig.drain();
        EXPECT_EQ(rig.current(), rig.layer().GetProgramDescriptor(filter, 2).Program.ProgramName);
        // A program missing from the list (a variation made current) selects the first row.
        rig.drain();
        const auto* variations = rig.layer().GetVariationProgramFilter(BramelInstrumentSample);
        rig.layer().LoadProgramForEditing(variations, 0);
        rig.drain();
        panel.updateVariationDisplay();
        EXPECT_EQ(table.indexPathForSelectedRow()->row, 0);
    };
    {
        PanelBench<BramelSampleViewController> bench(nullptr, &rig.layer());
        checkPanel(*bench.panel, 23);
    }
    {
        PanelBench<BramelFlatSampleViewController> bench(nullptr, &rig.layer(), (Size{736, 378}));
        checkPanel(*bench.panel, 22);
    }
}

TEST(SamplePanels, EachLayerKeepsOneFilterOfThePanelAcrossLayerSwitches) {
    SampleRig one, two;
    PanelBench<BramelSampleViewController> bench(nullptr, &one.layer());
    auto& panel = *bench.panel;
    auto* first = panel.displayFilter();
    panel.setProgramLayer(&two.layer());
    auto* second = panel.displayFilter();
    EXPECT_EQ(two.layer().GetProgramCount(second), 10);
    panel.setProgramLayer(&one.layer());
    auto* third = panel.displayFilter();
    EXPECT_EQ(one.layer().GetProgramCount(third), 10);
    // The filters left behind are gone from their layers (an unknown filter reads as empty).
    if (first != third) {
        EXPECT_EQ(one.layer().GetProgramCount(first), 0);
    }
    EXPECT_EQ(two.layer().GetProgramCount(second), 0);
    // The same layer again keeps the filter; the panel's end deletes it.
    panel.setProgramLayer(&one.layer());
    EXPECT_EQ(panel.displayFilter(), third);
    bench.window->setRootViewController(nullptr);
    bench.panel->removeFromParent();
    bench.panel.reset();
    EXPECT_EQ(one.layer().GetProgramCount(third), 0);
}

TEST(SamplePanels, EditNamesBubblesAndLogosFollowTheVariation) {
    orvane::testing::TemporaryDirectory dir;
    const auto names = dir.path() / "assign.txt";
    std::ofstream(names) << "Smp V13,Semitone,Cutoff,Reso,Fc EG Int\n";
    BramelAssignableParameterLibrary::append(BramelInstrumentSample, names.string());
    SampleRig rig;
    rig.loadProgram("Smp 1");
    PanelBench<BramelSampleViewController> bench(nullptr, &rig.layer());
    auto& panel = *bench.panel;
    std::vector<std::string> labels;
    for (auto& l : panel.editLabels())
        labels.push_back(l->text());
    EXPECT_EQ(labels, (std::vector<std::string>{"Semitone", "Cutoff", "Reso", "Fc EG Int"}));
    struct Case {
        int index, value;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{1, 0, "-10.0|Semitone"},
                                           {1, 64, "0.0|Semitone"},
                                           {1, 127, "10.0|Semitone"},
                                           {2, 64, "5.0|Cutoff"},
                                           {4, 64, "0.0|Fc EG Int"},
                                           {5, 64, "5.0|Attack"},
                                           {7, 127, "10.0|Level"}}) {
        panel.presentEditKnobTooltip(panel.controls()[static_cast<std::size_t>(c.index - 1)].get(), c.index,
                                     c.value);
        EXPECT_EQ(bench.bubble(), c.text) << c.index << " " << c.value;
    }
    EXPECT_EQ(panel.logoImageName(), "Multi_VESK_Logo");

    struct Logo {
        const char* program;
        const char* image;
    };
    for (const Logo& l : std::vector<Logo>{{"Smp 2", ""},
                                           {"Smp 3", "Multi_QUILLON_Logo"},
                                           {"Smp 4", "Multi_TAVRA_Logo"},
                                           {"Prog 4b", "Multi_VESK_Logo"}}) {
        rig.loadProgram(l.program);
        bench.center.post(vesk::bramel::BramelEventMacroProgramChanged);
        EXPECT_EQ(panel.logoImageName(), l.image) << l.program;
    }
    // No names for the variation: the edit knobs read "Edit 1".."Edit 4".
    labels.clear();
    for (auto& l : panel.editLabels())
        labels.push_back(l->text());
    EXPECT_EQ(labels, (std::vector<std::string>{"Edit 1", "Edit 2", "Edit 3", "Edit 4"}));
}

TEST(SamplePanels, FlatPanelReloadsForAnEqualLayerAndItsKnobsMoveThroughTheMiniKeyboard) {
    SampleRig rig;
    rig.loadProgram("Prog 4b");
    TestLayer a;
    PanelBench<BramelFlatSampleViewController> bench(&a.layer, &rig.layer(), (Size{736, 378}));
    auto& panel = *bench.panel;
    auto& table = *panel.waveTableView();
    table.selectRow(std::nullopt, false, ScrollPosition::None);
    panel.setProgramLayer(&rig.layer());
    ASSERT_TRUE(table.indexPathForSelectedRow().has_value());
    EXPECT_EQ(table.indexPathForSelectedRow()->row, 1);
    // The mini keyboard covers the body; a drag on the level knob goes through its empty area.
    EXPECT_EQ(panel.flatBody().keyboardViewController()->view()->frame(), Rect(0, 0, 736, 378));
    // The strip's buttons share plain pictures: each says what it does in its title.
    EXPECT_EQ(panel.flatBody().keyboardViewController()->scaleButton()->currentTitle(), "SCALE");
    EXPECT_EQ(panel.flatBody().keyboardViewController()->modeButton()->currentTitle(), "CHORD");
    EXPECT_EQ(panel.octaveDownButton()->currentTitle(), "\u25C0");
    EXPECT_EQ(panel.octaveUpButton()->currentTitle(), "\u25B6");
    PXSliderButton::setTrackingMode(0);
    TouchDriver touch(*bench.window, bench.clock);
    a.set(7, 0);
    panel.updateUIMacro(true);
    touch.down({597, 82});
    touch.wait(0.2);
    for (int y = 80; y >= 0; y -= 10) {
        touch.move({597, static_cast<double>(y)});
        touch.wait(0.02);
    }
    touch.up({597, 0});
    EXPECT_GT(a.macro(7), 0);
}

// --- flat clav ---

// The flat sample knob is a cap inside its ring whose pointer turns with the lit arc: at each frame the
// pointer's spot on the cap is light and the spot opposite it is the cap's dark body.
TEST(SamplePanels, FlatKnobFramesShowACapWithAPointerThatFollowsTheArc) {
    UiTestClock clock;
    const QImage strip = Image::named("Multi_Flat_Knob").pixels();
    ASSERT_FALSE(strip.isNull());
    const int px = strip.width(), frames = strip.height() / px;
    ASSERT_EQ(frames, 128);
    for (int frame : {0, 32, 64, 127}) {
        const double angle = (120.0 + 300.0 * frame / (frames - 1)) * M_PI / 180.0;
        const double cx = px * 0.5, cy = px * frame + px * 0.5, r = px * 0.27 * 0.6;
        auto lightness = [&](double dx, double dy) {
            const QColor c = QColor::fromRgba(strip.pixel(int(cx + dx), int(cy + dy)));
            return c.alpha() < 128 ? -1 : c.lightness();
        };
        EXPECT_GT(lightness(std::cos(angle) * r, std::sin(angle) * r), 180) << frame;
        const int opposite = lightness(-std::cos(angle) * r, -std::sin(angle) * r);
        EXPECT_GE(opposite, 0) << frame; // covered by the cap, not see-through
        EXPECT_LT(opposite, 110) << frame;
    }
}

TEST(FlatClavPanel, ToneZonesPickupHalvesAndSkins) {
    TestLayer a;
    for (int i = 1; i <= 4; ++i)
        a.set(i, 64);
    VariationRig rig;
    rig.load(BramelInstrumentClav, "Other DB");
    PanelBench<BramelFlatClavViewController> bench(&a.layer, &rig.layer(), (Size{736, 378}));
    auto& clav = *bench.panel;
    TouchDriver touch(*bench.window, bench.clock);
    // X = 120 lies in the brilliant and treble pictures: off above the middle (Y 133), on from it (134).
    touch.tap({120, 133});
    EXPECT_EQ(a.macro(1), 0);
    EXPECT_EQ(a.macro(2), 0);
    EXPECT_EQ(a.macro(3), 64);
    touch.tap({120, 134});
    EXPECT_EQ(a.macro(1), 127);
    EXPECT_EQ(a.macro(2), 127);
    EXPECT_EQ(clav.toneImageName(1), "Clav_Flat_PresenceSwitch_On");
    EXPECT_EQ(clav.abImageName(), "Clav_Flat_ABSwitch_B");
    // Each switch's picture lights the half a touch picks for its state: the lower one for a tone that
    // is on and for pickups A and C.
    auto lowerHalfLit = [](const std::string& name) {
        const QImage image = Image::named(name).pixels();
        double upper = 0, lower = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                (y < image.height() / 2 ? upper : lower) += QColor(image.pixel(x, y)).lightness();
        return lower > upper;
    };
    for (const char* tone : {"Presence", "Treble", "Medium", "Bass"}) {
        EXPECT_TRUE(lowerHalfLit(std::string("Clav_Flat_") + tone + "Switch_On")) << tone;
        EXPECT_FALSE(lowerHalfLit(std::string("Clav_Flat_") + tone + "Switch_Off")) << tone;
    }
    EXPECT_TRUE(lowerHalfLit("Clav_Flat_ABSwitch_A"));
    EXPECT_FALSE(lowerHalfLit("Clav_Flat_ABSwitch_B"));
    EXPECT_TRUE(lowerHalfLit("Clav_Flat_CDSwitch_C"));
    EXPECT_FALSE(lowerHalfLit("Clav_Flat_CDSwitch_D"));

    // From "DB", AB's lower half loads "DA" of the same company and package.
    rig.load(BramelInstrumentClav, "Clav DB");
    bench.center.post(vesk::bramel::BramelEventMacroProgramChanged);
    EXPECT_EQ(clav.cdImageName(), "Clav_Flat_CDSwitch_D");
    rig.drain();
    touch.tap({370, 170});
    EXPECT_EQ(rig.current(), "Clav DA");
    // X = 347 in the lower half lies in both pickups: AB loads "DA", then CD "CA".
    rig.load(BramelInstrumentClav, "Clav DB");
    bench.center.post(vesk::bramel::BramelEventMacroProgramChanged);
    rig.drain();
    touch.tap({347, 170});
    EXPECT_EQ(rig.current(), "Clav CA");
    EXPECT_TRUE(clav.isLastABDown());
    EXPECT_TRUE(clav.isLastCDDown());

    rig.load(BramelInstrumentClav, "Light CA");
    clav.setProgramLayer(&rig.layer()); // the same layer still redraws
    EXPECT_EQ(clav.backgroundImageName(), "Clav_Flat_Background_Light");
    const auto redrawn = clav.controlsSet();
    clav.setUilayer(&a.layer);
    EXPECT_EQ(clav.controlsSet(), redrawn + 7);
    clav.updateUIMacro(false);
    EXPECT_EQ(clav.controlsSet(), redrawn + 7);
    // The mute fader is the upright slider of this form.
    a.set(7, 127);
    clav.updateUIMacro(false);
    EXPECT_FLOAT_EQ(clav.flatMuteSlider()->value(), 1.0f);
}

TEST(FlatPanels, BodyFramesStandOnTheSafeAreasBottomUnderAShadeOfTenPointsAtLeast) {
    struct Case {
        Size size;
        Rect frame;
    };
    for (const Case& c : std::vector<Case>{{{736, 378}, Rect(0, 0, 736, 378)},
                                           {{1024, 705}, Rect(0, 179, 1024, 525.9)},
                                           {{1024, 500}, Rect(25, 0, 973.5, 500)}}) {
        const Rect f = BramelFlatBody::BodyFrame(Rect(0, 0, c.size.width, c.size.height), {});
        EXPECT_DOUBLE_EQ(f.minX(), c.frame.minX());
        EXPECT_DOUBLE_EQ(f.minY(), c.frame.minY());
        EXPECT_NEAR(f.width(), c.frame.width(), 0.05);
        EXPECT_NEAR(f.height(), c.frame.height(), 0.05);
    }
    PanelBench<BramelFlatClavViewController> bench(nullptr, nullptr, (Size{1024, 500}));
    const auto& body = bench.panel->flatBody();
    EXPECT_NEAR(body.baseView()->frame().width(), 973.5, 0.05);
    EXPECT_DOUBLE_EQ(body.shadowLayer()->frame().height(), 10);
    EXPECT_EQ(body.floorLayer()->frame(), Rect(0, 0, 1024, 500));
}

// --- flat synthesizer ---

namespace {

// A synthesizer layer: nine knobs of 128 steps (knob 9 "Level") and live controllers it is given.
struct SynthLayer {
    struct Backend final : vesk::dspif::TrackUILayerBackend {
        float GetParameter(std::int32_t index) override { return values[index]; }
        void SetParameter(std::int32_t index, float value) override { values[index] = value; }
        float GetParameterDirect(std::int32_t) override { return 0; }
        void SetParameterDirect(std::int32_t control, float value) override {
            direct.push_back({control, value});
        }
        std::string GetName() override { return "synth"; }
        float GetRealtimeControl(std::int32_t id) override { return realtime[id]; }
        std::map<int, float> values, realtime;
        std::vector<std::pair<int, float>> direct;
    } backend;
    vesk::dspif::TrackUILayer layer;
    SynthLayer() {
        std::vector<vesk::dspif::UIKnobInfo> knobs{{"None", 128, 0, true, false, false}};
        for (int i = 1; i <= 8; ++i)
            knobs.push_back({"Edit " + std::to_string(i), 128, 0, false, true, true});
        knobs.push_back({"Level", 128, 0, false, true, false});
        layer.SetKnobs(knobs);
        layer.SetBackend(&backend);
    }
};

} // namespace

TEST(FlatSynthPanel, KnobsGlideAndNameThemselvesWheelsWriteAndPoll) {
    SynthLayer s;
    PanelBench<BramelFlatVAViewController> bench(&s.layer, nullptr, (Size{736, 378}));
    auto& va = *bench.panel;
    va.viewWillAppear(false);
    using B = PanelBench<BramelFlatVAViewController>;
    auto shown = [&] { return va.knobs()[0]->intValue(); };
    expectGlideFromZeroToTop<B>(
        bench, [&] { s.backend.values[1] = 1.0f; }, shown, [](B& b) { return b.panel->glide().isRunning(); });
    // A new layer makes every knob jump.
    SynthLayer t;
    va.setUilayer(&t.layer);
    EXPECT_EQ(shown(), 0);
    EXPECT_FALSE(va.glide().isRunning());

    std::vector<std::string> labels;
    for (auto& l : va.knobLabels())
        labels.push_back(l->text());
    EXPECT_EQ(labels, (std::vector<std::string>{"Edit 1", "Edit 2", "Edit 3", "Edit 4", "Edit 5", "Edit 6",
                                                "Edit 7", "Edit 8", "Level"}));
    EXPECT_EQ(va.knobParameterIndex(va.knobs()[8].get()), 9);
    EXPECT_EQ(va.knobParameterIndex(va.view().get()), 0);

    // The pitch wheel writes straight to the synthesizer and its centre once on release; the
    // modulation wheel writes while moved and nothing on release.
    auto& pitch = *va.wheels().pitchBendWheel();
    auto& mod = *va.wheels().modWheel();
    for (auto [step, text] : std::vector<std::pair<int, const char*>>{
             {0, "-1.0"}, {8192, "0.0"}, {12288, "+0.5"}, {16383, "+1.0"}}) {
        pitch.setValue(CParameter::RegulateFromInt(step, 16384, 0));
        pitch.sendActions(ControlEvent::ValueChanged);
        EXPECT_EQ(bench.bubble(), std::string(text) + "|Pitch Bend");
    }
    t.backend.direct.clear();
    pitch.sendActions(ControlEvent::TouchUpInside);
    ASSERT_EQ(t.backend.direct.size(), 1u);
    EXPECT_EQ(t.backend.direct[0].first, 316);
    EXPECT_FLOAT_EQ(t.backend.direct[0].second, 8192.0f / 16383.0f);
    mod.sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(t.backend.direct.size(), 1u);
    // The poll shows the synthesizer's live wheels while the panel is on screen.
    t.backend.realtime[4] = 1.0f;
    bench.clock.advance(1.0 / 30.0);
    EXPECT_FLOAT_EQ(mod.value(), 1.0f);
    va.viewDidDisappear(false);
    EXPECT_FALSE(va.wheels().isPolling());
}

TEST(FlatSynthPanel, WithoutLayerOrKnobsEveryKnobHas128StepsAtZero) {
    PanelBench<BramelFlatVAViewController> bench(nullptr, nullptr, (Size{736, 378}));
    auto& va = *bench.panel;
    EXPECT_EQ(va.getMacroParameterResolution(3), 128);
    EXPECT_EQ(va.getMacroParameter(3), 0);
    EXPECT_EQ(va.knobLabels()[8]->text(), "");
    EXPECT_EQ(va.knobs()[2]->knobResolution(), 128);
    // A mod bubble but no pitch bubble without an instrument.
    va.wheels().pitchBendTouchDown();
    EXPECT_EQ(bench.bubble(), "");
    va.wheels().modTouchDown();
    EXPECT_EQ(bench.bubble(), "0|Mod.Wheel");

    // A layer as first made (no knobs yet): 128 steps, and a change glides to its end.
    TestLayer empty;
    va.setUilayer(&empty.layer);
    va.viewWillAppear(false);
    empty.backend.values[2] = 1.0f;
    va.updateUIMacro(false);
    for (int i = 0; i < 10; ++i)
        bench.clock.advance(1.0 / 30.0);
    EXPECT_EQ(va.knobs()[1]->intValue(), 127);
    EXPECT_FALSE(va.glide().isRunning());
}

TEST(FlatSynthPanel, PitchWheelReachesTheRealSynthesizerAndComesBackToTheCentre) {
    UiTestClock clock;
    vesk::bramel::testing::MainWindowEngineRig engine;
    ASSERT_TRUE(engine.start());
    // The song's first programs reach the instruments (and centre their wheels) first.
    engine.settle();
    auto* layer = engine.binding->toolkit(0).uis.at(BramelInstrumentVA);
    ASSERT_NE(layer, nullptr);
    auto panel = std::make_shared<BramelFlatVAViewController>(engine.home.center);
    panel->setUilayer(layer);
    panel->view();
    auto& pitch = *panel->wheels().pitchBendWheel();
    pitch.setValue(1.0f);
    pitch.sendActions(ControlEvent::ValueChanged);
    engine.render(1);
    EXPECT_FLOAT_EQ(layer->GetRealtimeControl(3), 1.0f);
    pitch.sendActions(ControlEvent::TouchUpInside);
    engine.render(1);
    EXPECT_FLOAT_EQ(layer->GetRealtimeControl(3), 8192.0f / 16383.0f);
    panel->wheels().updatePitchBendControl();
    EXPECT_EQ(CParameter::QuantizeToInt(pitch.value(), 16384, 0), 8192);
}

// --- synthesizer, 3D ---

TEST(SynthPanel, KnobsGlideUnlessHeldAndNameThemselves) {
    SynthLayer s;
    PanelBench<BramelVAViewController> bench(&s.layer);
    auto& va = *bench.panel;
    va.viewWillAppear(false);
    using B = PanelBench<BramelVAViewController>;
    auto shown = [&] { return va.knobOfMacro(1)->intValue(); };
    expectGlideFromZeroToTop<B>(
        bench, [&] { s.backend.values[1] = 1.0f; }, shown, [](B& b) { return b.panel->glide().isRunning(); });
    // A two-step knob moves only on ticks of 34 whole milliseconds or more.
    EXPECT_EQ(BramelKnobGlide::WholeStep(0, 1, 2, 33), 0);
    EXPECT_EQ(BramelKnobGlide::WholeStep(0, 1, 2, 34), 1);

    // A knob under a finger stays while the others glide; let go, it glides to the instrument's value.
    TouchDriver touch(*bench.window, bench.clock);
    const Point knob2 = bench.design(445 + 25, 260.5 + 28);
    touch.down(knob2);
    const int held = va.knobOfMacro(2)->intValue();
    s.backend.values[2] = 1.0f;
    s.backend.values[3] = 1.0f;
    bench.center.post(vesk::bramel::BramelEventMacroParameterUpdated);
    for (int i = 0; i < 8; ++i)
        bench.clock.advance(1.0 / 30.0);
    EXPECT_EQ(va.knobOfMacro(2)->intValue(), held);
    EXPECT_EQ(va.knobOfMacro(3)->intValue(), 127);
    touch.up(knob2);
    for (int i = 0; i < 8; ++i)
        bench.clock.advance(1.0 / 30.0);
    EXPECT_EQ(va.knobOfMacro(2)->intValue(), 127);
    EXPECT_FALSE(va.glide().isRunning());

    std::vector<std::string> labels;
    for (int i = 1; i <= 9; ++i)
        labels.push_back(va.labelOfMacro(i)->text());
    EXPECT_EQ(labels, (std::vector<std::string>{"Edit 1", "Edit 2", "Edit 3", "Edit 4", "Edit 5", "Edit 6",
                                                "Edit 7", "Edit 8", "Level"}));
    va.presentEditKnobTooltip(va.knobOfMacro(9), 9, 126);
    EXPECT_EQ(bench.bubble(), "9.9|Level");
    EXPECT_EQ(va.keyboard()->keyboardType(), 6);
    va.viewDidDisappear(false);
    EXPECT_FALSE(va.wheels().isPolling());
}

// The octave buttons stand at the left end of the keyboard, where a screen 1024 design points wide
// shows the canvas from design x 100 on: both pictures show whole, nothing of them cut at the edge.
TEST(SynthPanel, TheOctaveButtonsShowWholeAtTheScreensLeftEdge) {
    PanelBench<BramelVAViewController> bench;
    for (const auto& button : {bench.panel->octaveDownButton(), bench.panel->octaveUpButton()}) {
        const Size picture = button->currentImage().size();
        const Rect b = button->bounds();
        const Rect drawn = button->convertRect(
            Rect(b.midX() - picture.width / 2, b.midY() - picture.height / 2, picture.width, picture.height),
            nullptr);
        EXPECT_GE(drawn.minX(), 0.5) << button->frame().minX();
        EXPECT_GT(picture.width, 40);
    }
}

TEST(SynthPanel, PitchWheelCentresOnReleaseModWheelStaysAndNoLayerShowsNoPitchBubble) {
    SynthLayer s;
    // Shown live from the load on (the program screen adds panels without an appearance call).
    s.backend.realtime[3] = 0.5f;
    PanelBench<BramelVAViewController> bench(&s.layer);
    auto& va = *bench.panel;
    EXPECT_TRUE(va.wheels().isPolling());
    EXPECT_NEAR(va.wheels().pitchBendWheel()->value(), 0.5f, 1e-4);
    va.viewWillAppear(false);
    auto& pitch = *va.wheels().pitchBendWheel();
    auto& mod = *va.wheels().modWheel();
    EXPECT_EQ(pitch.frame().minX(), 163.5);
    pitch.setValue(1.0f);
    pitch.sendActions(ControlEvent::ValueChanged);
    EXPECT_EQ(bench.bubble(), "+1.0|Pitch Bend");
    s.backend.direct.clear();
    pitch.sendActions(ControlEvent::TouchUpInside);
    ASSERT_EQ(s.backend.direct.size(), 1u);
    EXPECT_EQ(s.backend.direct[0].first, 316);
    EXPECT_FLOAT_EQ(s.backend.direct[0].second, 8192.0f / 16383.0f);
    EXPECT_EQ(bench.bubble(), "0.0|Pitch Bend");
    mod.setValue(0.5f);
    mod.sendActions(ControlEvent::ValueChanged);
    const auto writes = s.backend.direct.size();
    mod.sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(s.backend.direct.size(), writes);

    // Without a layer: 128 steps at 0, macro 9 unnamed, no pitch bubble.
    PanelBench<BramelVAViewController> bare;
    EXPECT_EQ(bare.panel->knobOfMacro(4)->knobResolution(), 128);
    EXPECT_EQ(bare.panel->knobOfMacro(4)->intValue(), 0);
    EXPECT_EQ(bare.panel->labelOfMacro(9)->text(), "");
    EXPECT_EQ(bare.panel->labelOfMacro(1)->text(), "Edit 1");
    bare.panel->wheels().pitchBendTouchDown();
    EXPECT_EQ(bare.bubble(), "");
    // Touching the unnamed knob shows no bubble either; a named one does.
    bare.panel->knobTouchDown(*bare.panel->knobOfMacro(9));
    EXPECT_EQ(bare.bubble(), "");
    bare.panel->knobTouchDown(*bare.panel->knobOfMacro(1));
    EXPECT_EQ(bare.bubble(), "0.0|Edit 1");
}

TEST(ElectricPianoPanel, ReleaseDragReachesTheRealElectricPiano) {
    UiTestClock clock;
    vesk::bramel::testing::MainWindowEngineRig engine;
    ASSERT_TRUE(engine.start());
    engine.settle();
    auto* layer = engine.binding->toolkit(0).uis.at(BramelInstrumentEPiano);
    ASSERT_NE(layer, nullptr);
    PanelBench<BramelElectricPianoViewController> bench(layer);
    const float before = layer->GetParameter(2);
    TouchDriver touch(*bench.window, bench.clock);
    const Point knob = bench.design(340, 418);
    touch.down(knob);
    for (int i = 1; i <= 20; ++i)
        touch.move({knob.x, knob.y + 10.0 * i});
    touch.up({knob.x, knob.y + 200});
    engine.render(1);
    const float after = layer->GetParameter(2);
    EXPECT_LT(after, before);
    // The instrument keeps the step on its own scale: within one panel step of what the knob shows.
    EXPECT_NEAR(CParameter::QuantizeToInt(after, 128, 0), bench.panel->knobOfMacro(2)->intValue(), 1);
}

// --- the piano's level knob on the real engine ---

namespace {

// The app's engine behind the offline device, whose output the test reads block by block, with the
// sequencer's passes run on the test's thread.
class ListeningRig : public vesk::bramel::testing::MainWindowEngineRig {
public:
    // The output's mean square over `blocks` blocks.
    double play(int blocks) {
        std::vector<float> out(2 * vesk::bramel::testing::kRigFrames);
        double sum = 0;
        for (int b = 0; b < blocks; ++b) {
            engine().GetSequencer().Advance(now_, PindleSequencer::kPassNanoseconds);
            now_ += PindleSequencer::kPassNanoseconds;
            device_->render(out.data(), vesk::bramel::testing::kRigFrames,
                            orvane::platform::audio::AudioTimeStamp{now_, true});
            for (float s : out)
                sum += double(s) * s;
        }
        notifier_.timerFired();
        return sum / double(blocks * out.size());
    }
    std::uint64_t now_ = vesk::bramel::testing::Now();
};

} // namespace

TEST(AcousticPianoPanel, LevelKnobAtTheBottomLowersAHeldNoteOfTheRealEngineBy20dB) {
    ListeningRig rig;
    ASSERT_TRUE(rig.start());
    rig.settle();
    const auto& toolkit = rig.binding->toolkit(0);
    auto* layer = toolkit.uis.at(BramelInstrumentAPiano);
    ASSERT_NE(layer->backend(), nullptr);
    layer->SetParameter(6, 1.0f); // level at the top
    PanelBench<BramelAcousticPianoViewController> bench(layer);
    rig.engine().SendKeyboardMidi(toolkit.trackKeys.at(BramelInstrumentAPiano), rig.now_, {0x90, 60, 120});
    rig.play(20); // past the attack
    const double before = rig.play(20);
    ASSERT_GT(before, 1e-8) << "the held note is heard";

    // A finger drags the level knob from its centre straight down past the bottom of the body.
    PXSliderButton::setTrackingMode(0);
    TouchDriver touch(*bench.window, bench.clock);
    const Point start = PanelBench<BramelAcousticPianoViewController>::design(876.5, 409);
    touch.down(start);
    touch.wait(0.2);
    for (double y = start.y; y <= 705; y += 20) {
        touch.move({start.x, y});
        touch.wait(0.02);
    }
    touch.up({start.x, 705});
    EXPECT_EQ(bench.panel->knobOfMacro(6)->intValue(), 0);
    EXPECT_EQ(CParameter::QuantizeToInt(layer->GetParameter(6), 128, 0), 0);
    // The sound dies away over a second (the held note alone decays by about 7 dB over that time).
    rig.play(172);
    const double after = rig.play(20);
    EXPECT_LE(10 * std::log10(std::max(after, 1e-30) / before), -20.0) << before << " -> " << after;
}

// The screenshot pages of the flat panels give their keyboard strips a scale, as the program screen
// does: every strip shows its keys.
TEST(PanelScreenshotPages, EveryFlatPanelsStripHasKeys) {
    ScreenRegistry registry;
    RegisterInstrumentPanelScreens(registry);
    RegisterSampleAndFlatPanelScreens(registry);
    int flatPages = 0;
    for (const ScreenEntry& entry : registry.screens()) {
        if (entry.name.find("-flat") == std::string::npos)
            continue;
        ++flatPages;
        BuiltScreen built = buildScreen(entry, UserInterfaceIdiom::Pad);
        BramelMacroPanel* panel = nullptr;
        for (const auto& child : built.controller->children())
            if (auto* p = dynamic_cast<BramelMacroPanel*>(child.get()))
                panel = p;
        ASSERT_NE(panel, nullptr) << entry.name;
        const auto& strip = panel->flatBody().keyboardViewController();
        ASSERT_TRUE(strip) << entry.name;
        ASSERT_TRUE(strip->scaledKeyboardView()) << entry.name;
        EXPECT_FALSE(strip->scaledKeyboardView()->keyLayers().empty()) << entry.name;
        built.window->setRootViewController(nullptr);
    }
    EXPECT_GE(flatPages, 6);
}
