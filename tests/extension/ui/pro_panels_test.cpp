// Orvane Pro's instrument panels in the main screen, over a remote fed with the plug-in's messages: the
// scaling, the value path with its gesture bracket and pop-up, the refresh on notices, the variation
// choice, and each panel's own switches and touch zones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/param/CParameter.h"
#include "extension/ui/OrvaneProPanels.h"
#include "extension/ui/OrvaneProSample.h"
#include "extension/ui/OrvaneProScreens.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/extension/ui/ProPanelRig.h"
#include "tests/support/UiTestSupport.h"

namespace {

using namespace orvane::lv2ui;
namespace ui = orvane::platform::ui;
using orvane::testing::TouchDriver;
using orvane::testing::UiTestClock;

// Program rows of the panels' sample.
constexpr std::size_t kHeavyTouch = 4, kLightTouch = 5, kChorusGrand = 6, kNormalReed = 7, kClavDB = 11,
                      kClavCA = 14, kClavLight = 15, kJazzDrawbars = 16;

struct PanelRig : orvane::testing::ProPanelRig {
    explicit PanelRig(std::size_t current) : ProPanelRig(current) {}
    void load(std::size_t row) {
        plugin.sendCurrent(plugin.programs[row]);
        clock.advance(1);
    }
    // The values the window sent for one parameter, as steps.
    std::vector<std::int32_t> sentSteps(std::int32_t type, std::int32_t index) const {
        std::vector<std::int32_t> out;
        for (auto [i, v] : plugin.parameters)
            if (static_cast<std::int32_t>(i) == plugin.parameterIndex(type, index))
                out.push_back(CParameter::QuantizeToInt(v, 128, 0));
        return out;
    }
    // Rows of the programs the window asked to load.
    std::vector<std::string> loads() const {
        std::vector<std::string> out;
        for (auto& [kind, data] : plugin.sent) {
            if (kind != MessageKind::Load)
                continue;
            WireReader r(data.data(), data.size());
            vesk::uilayer::MacroDescriptor m;
            m.Instrument = r.i32();
            m.Index.bank = r.i32();
            m.Index.number = r.i32();
            for (auto& d : plugin.programs)
                if (d.Macro == m)
                    out.push_back(d.Program.ProgramName);
        }
        return out;
    }
    std::size_t count(MessageKind kind) const {
        return static_cast<std::size_t>(std::count_if(plugin.sent.begin(), plugin.sent.end(),
                                                      [kind](auto& m) { return m.first == kind; }));
    }
    ui::Point centreOf(const ui::View& v) const {
        window->layoutIfNeeded();
        return v.convertPoint({v.bounds().midX(), v.bounds().midY()}, nullptr);
    }
};

TEST(ProPanels, APanelIsScaledToTheViewAndStandsOnItsBottomEdgeWithItsTopNeverBelow116) {
    const PanelPlacement tall = PlacePanel({0, 0, 1024, 600}, 252);
    EXPECT_DOUBLE_EQ(tall.scale, 1024.0 / 736.0);
    EXPECT_DOUBLE_EQ(tall.frame.minX(), 0);
    EXPECT_DOUBLE_EQ(tall.frame.minY(), 116);
    const PanelPlacement wide = PlacePanel({0, 0, 3000, 291}, 261);
    EXPECT_DOUBLE_EQ(wide.scale, 291.0 / 261.0);
    EXPECT_DOUBLE_EQ(wide.frame.minX(), std::trunc(1500 - 368 * wide.scale));
    EXPECT_DOUBLE_EQ(wide.frame.minY(), 0);
    // The same in a panel's own view.
    UiTestClock clock;
    ui::ensureGuiApplication();
    auto piano = std::make_shared<OrvaneAUFlatAcousticPianoViewController>();
    piano->view()->setFrame({0, 0, 1024, 600});
    piano->view()->layoutNow();
    const ui::Rect f = piano->baseView()->frame();
    EXPECT_NEAR(f.minX(), 0, 1e-6);
    EXPECT_NEAR(f.minY(), 116, 1e-6);
    EXPECT_NEAR(f.width(), 1024, 1e-6);
    EXPECT_NEAR(f.height(), 252 * 1024.0 / 736.0, 1e-6);
    EXPECT_FALSE(piano->isObserving()); // not in a window: no notices
}

TEST(ProPanels, PopUpNumbersRunInTenths) {
    struct Case {
        std::int32_t v;
        double m, o;
        const char* text;
    };
    for (const Case c : {Case{125, 1, 0, "9.8"}, Case{126, 1, 0, "9.9"}, Case{127, 1, 0, "10.0"},
                         Case{0, 2, -10, "-10.0"}, Case{63, 2, -10, "-0.2"}, Case{64, 2, -10, "0.0"},
                         Case{126, 2, -10, "9.8"}, Case{127, 2, -10, "10.0"}})
        EXPECT_EQ(PanelValueText(c.v, c.m, c.o), c.text) << c.v;
}

TEST(ProPanels, TheMainScreenShowsEachFixedInstrumentsOwnPanel) {
    PanelRig rig(0);
    auto& main = *rig.root->mainVc();
    EXPECT_TRUE(rig.panel<OrvaneAUFlatAcousticPianoViewController>().isObserving());
    rig.load(1);
    EXPECT_NE(dynamic_cast<OrvaneAUFlatElectricPianoViewController*>(main.panel(1).get()), nullptr);
    rig.load(2);
    EXPECT_NE(dynamic_cast<OrvaneAUFlatClavViewController*>(main.panel(2).get()), nullptr);
    rig.load(3);
    auto& organ = rig.panel<OrvaneAUFlatOrganViewController>();
    EXPECT_TRUE(organ.isObserving());
    // The panel fills the content area below the header.
    EXPECT_DOUBLE_EQ(organ.view()->frame().minY(), kHeaderHeight);
    EXPECT_DOUBLE_EQ(organ.view()->frame().width(), kDesignWidth);
}

TEST(ProPanels, AKnobSendsItsStepsAsPublicParametersInsideAnEditBracketWithAPopUp) {
    PanelRig rig(kLightTouch);
    auto& piano = rig.panel<OrvaneAUFlatAcousticPianoViewController>();
    rig.report(0, 1, CParameter::RegulateFromInt(64, 128, 0));
    EXPECT_EQ(piano.knob(1)->intValue(), 64);
    PXSliderButton& level = *piano.knob(6);
    TouchDriver touch(*rig.window, rig.clock);
    touch.setType(ui::TouchType::Pointer);
    const ui::Point c = rig.centreOf(level);
    touch.down(c);
    EXPECT_EQ(rig.count(MessageKind::EditBegin), 1u);
    ASSERT_NE(piano.tooltip(), nullptr);
    touch.wait(0.13);
    touch.move(c);
    ui::Point p = c;
    for (int i = 0; i < 20; ++i) {
        touch.wait(1.0 / 60.0);
        p.y -= 3;
        touch.move(p);
    }
    const std::int32_t dragged = level.intValue();
    ASSERT_GT(dragged, 5);
    // The plug-in reports the same parameter meanwhile: the knob stays with the finger.
    rig.report(0, 6, 0.0f);
    EXPECT_EQ(level.intValue(), dragged);
    const auto sent = rig.sentSteps(0, 6);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), dragged);
    auto tip = piano.tooltip()->currentView();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->valueStr(), PanelValueText(dragged, 1, 0));
    EXPECT_EQ(tip->descStr(), "Level");
    touch.up(p);
    EXPECT_EQ(rig.count(MessageKind::EditEnd), 1u);
    // On release the knob takes the layer's value.
    EXPECT_EQ(level.intValue(), 0);
}

TEST(ProPanels, NoticesOfOtherInstrumentsAndOfIndicesAboveThePanelsChangeNothing) {
    struct Case {
        std::size_t row;
        std::int32_t type, highest, level;
    };
    for (const Case c : {Case{0, 0, 6, 6}, Case{1, 1, 10, 10}, Case{2, 2, 7, 5}, Case{3, 3, 5, 5}}) {
        PanelRig rig(c.row);
        // A parameter above the panel's range (a master effect's).
        rig.plugin.cc.entries.push_back({c.type, c.highest + 1, -1, -1, "Master"});
        rig.plugin.sendEverything(c.row);
        auto& panel = dynamic_cast<OrvaneAUFlatPanelViewController&>(*rig.root->mainVc()->panel(c.type));
        PXSliderButton* knob = nullptr;
        for (auto& v : panel.baseView()->subviews())
            if (auto* k = dynamic_cast<PXSliderButton*>(v.get());
                k != nullptr && panel.controlIndex(*k) == c.level)
                knob = k;
        ASSERT_NE(knob, nullptr) << c.type;
        knob->setValue(0.5f); // differs from the layer's 0 until the next refresh
        rig.report((c.type + 1) % 4, 5, 1.0f);
        rig.report(c.type, c.highest + 1, 1.0f);
        EXPECT_EQ(knob->value(), 0.5f) << c.type;
        rig.report(c.type, c.highest, 0.0f);
        EXPECT_EQ(knob->value(), 0.0f) << c.type;
    }
}

TEST(ProPanels, TheVariationButtonShowsTheShortNameAndTheStepButtonsStepWithoutWrapping) {
    PanelRig rig(kLightTouch);
    auto& piano = rig.panel<OrvaneAUFlatAcousticPianoViewController>();
    EXPECT_EQ(piano.variationButton()->currentTitle(), "Light Touch");
    EXPECT_EQ(piano.variationName(), "Light Touch Piano");
    piano.plusButton()->sendActions(ui::ControlEvent::TouchDown);
    piano.minusButton()->sendActions(ui::ControlEvent::TouchDown);
    EXPECT_EQ(rig.loads(), (std::vector<std::string>{"Chorus E.Grand", "Heavy Touch Piano"}));
    rig.plugin.sent.clear();
    rig.load(kChorusGrand);
    EXPECT_EQ(piano.variationButton()->currentTitle(), "Chr E.Grand");
    piano.plusButton()->sendActions(ui::ControlEvent::TouchDown);
    rig.load(kHeavyTouch);
    piano.minusButton()->sendActions(ui::ControlEvent::TouchDown);
    EXPECT_TRUE(rig.loads().empty());
    // A program whose variation is not in the list: either button loads the first.
    rig.load(0);
    EXPECT_EQ(piano.variationButton()->currentTitle(), "");
    piano.minusButton()->sendActions(ui::ControlEvent::TouchDown);
    piano.plusButton()->sendActions(ui::ControlEvent::TouchDown);
    EXPECT_EQ(rig.loads(), (std::vector<std::string>{"Heavy Touch Piano", "Heavy Touch Piano"}));
}

TEST(ProPanels, TheNameButtonTogglesTheVariationPopoverAndAProgramChangeClosesIt) {
    PanelRig rig(kNormalReed);
    auto& ep = rig.panel<OrvaneAUFlatElectricPianoViewController>();
    EXPECT_EQ(ep.variationButton()->currentTitle(), "Normal Reed");
    ep.variationButtonPushed();
    rig.clock.advance(1);
    auto open = ep.variationPopover();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->popoverPresentation().permittedArrowDirections, ui::ArrowDirection::Left);
    open.reset();
    // Pushed again: closes and opens nothing.
    ep.variationButtonPushed();
    rig.clock.advance(1);
    EXPECT_FALSE(ep.variationPopover());
    EXPECT_EQ(ep.presentedViewController(), nullptr);
    ep.variationButtonPushed();
    rig.clock.advance(1);
    ASSERT_TRUE(ep.variationPopover());
    rig.load(kNormalReed + 1);
    EXPECT_FALSE(ep.variationPopover());
    EXPECT_EQ(ep.variationButton()->currentTitle(), "Basic FM");
    // Open when the instrument changes: the leaving panel closes it first.
    ep.variationButtonPushed();
    rig.clock.advance(1);
    ASSERT_TRUE(ep.variationPopover());
    std::weak_ptr<ui::ViewController> popover = ep.variationPopover();
    rig.load(0);
    EXPECT_TRUE(popover.expired());
    EXPECT_FALSE(rig.root->mainVc()->panel(1));
    // And open when the window goes.
    rig.panel<OrvaneAUFlatAcousticPianoViewController>().variationButtonPushed();
    rig.clock.advance(1);
}

TEST(ProPanels, TheTremoloButtonCyclesAndItsLedsFollowOnlyTheNextRefresh) {
    PanelRig rig(kNormalReed);
    auto& ep = rig.panel<OrvaneAUFlatElectricPianoViewController>();
    EXPECT_EQ(ep.litTremoloLed(), 0);
    std::vector<std::int32_t> leds;
    for (int press = 0; press < 3; ++press) {
        const std::int32_t before = ep.litTremoloLed();
        ep.tremoloButton()->sendActions(ui::ControlEvent::TouchDown);
        EXPECT_EQ(ep.litTremoloLed(), before) << press;
        if (press == 1) {
            EXPECT_EQ(ep.getIntParameter(5), 127);
        }
        rig.plugin.echoParameters();
        leds.push_back(ep.litTremoloLed());
    }
    EXPECT_EQ(leds, (std::vector<std::int32_t>{1, 2, 0}));
    rig.plugin.parameters.clear();
    for (int press = 0; press < 3; ++press)
        ep.tremoloButton()->sendActions(ui::ControlEvent::TouchDown);
    EXPECT_EQ(rig.sentSteps(1, 5), (std::vector<std::int32_t>{64, 127, 0}));
    for (auto [value, led] : {std::pair{31, 0}, std::pair{38, 1}, std::pair{96, 2}}) {
        rig.report(1, 5, CParameter::RegulateFromInt(value, 128, 0));
        EXPECT_EQ(ep.litTremoloLed(), led) << value;
    }
}

TEST(ProPanels, TheElectricPianosSwitchesSendFullStepsWithoutABracketAndFollowTheParameter) {
    PanelRig rig(kNormalReed);
    auto& ep = rig.panel<OrvaneAUFlatElectricPianoViewController>();
    EXPECT_FALSE(ep.keyoffLedLit());
    TouchDriver touch(*rig.window, rig.clock);
    touch.tap(rig.centreOf(*ep.keyoffSwitch()));
    EXPECT_EQ(rig.sentSteps(1, 1), std::vector<std::int32_t>{127});
    EXPECT_TRUE(ep.keyoffLedLit());
    EXPECT_EQ(rig.count(MessageKind::EditBegin), 0u);
    EXPECT_EQ(ep.tooltip(), nullptr);
    // Automation of the parameter moves the switch and its LED while the switch is untouched.
    rig.report(1, 1, 0.0f);
    EXPECT_FALSE(ep.keyoffLedLit());
    EXPECT_EQ(ep.keyoffSwitch()->currentState(), 0);
    rig.report(1, 8, 1.0f);
    EXPECT_EQ(ep.ampSwitch()->currentState(), 1);
    // The two-line label sits centred at (118, 202).
    const ui::Rect l = ep.keyoffLabel()->frame();
    EXPECT_NEAR(l.midX(), 118, 1);
    EXPECT_NEAR(l.midY(), 202, 1);
    EXPECT_GT(l.height(), 15);
}

TEST(ProPanels, TheClavinetsTouchSurfaceSetsToneSwitchesByColumnAndLoadsPickupVariations) {
    PanelRig rig(kClavDB);
    auto& clav = rig.panel<OrvaneAUFlatClavViewController>();
    BramelTouchPanel& surface = *clav.touchPanel();
    EXPECT_EQ(clav.switchImage(5), "Clav_Flat_CDSwitch_D");
    EXPECT_EQ(clav.switchImage(6), "Clav_Flat_ABSwitch_B");
    // x = 120 lies in the overlap of the first two columns; the lower half turns them on.
    clav.touchPanelTouched(surface, {120 - 60, 150 - 70}, BramelTouchPanel::kTouchBegan);
    EXPECT_EQ(rig.sentSteps(2, 1), std::vector<std::int32_t>{127});
    EXPECT_EQ(rig.sentSteps(2, 2), std::vector<std::int32_t>{127});
    EXPECT_EQ(clav.switchImage(1), "Clav_Flat_PresenceSwitch_On");
    // A lower-half tap on the soft switch sends 127 once (the second touch changes nothing), with no bracket.
    rig.plugin.parameters.clear();
    clav.touchPanelTouched(surface, {240 - 60, 160 - 70}, BramelTouchPanel::kTouchBegan);
    clav.touchPanelTouched(surface, {240 - 60, 160 - 70}, BramelTouchPanel::kTouchEnded);
    EXPECT_LE(rig.sentSteps(2, 4).size(), 1u);
    EXPECT_EQ(rig.count(MessageKind::EditBegin), 0u);
    // A finger sliding down the A/B column loads the "A" variation once, as it crosses the middle.
    clav.touchPanelTouched(surface, {370 - 60, 85 - 70}, BramelTouchPanel::kTouchBegan);
    for (double y = 90; y <= 185; y += 5)
        clav.touchPanelTouched(surface, {370 - 60, y - 70}, BramelTouchPanel::kTouchMoved);
    clav.touchPanelTouched(surface, {370 - 60, 185 - 70}, BramelTouchPanel::kTouchEnded);
    EXPECT_EQ(rig.loads(), std::vector<std::string>{"Clav DA"});
    rig.plugin.answer();
    rig.clock.advance(1);
    EXPECT_EQ(clav.switchImage(6), "Clav_Flat_ABSwitch_A");
    EXPECT_EQ(clav.switchImage(5), "Clav_Flat_CDSwitch_D");
}

TEST(ProPanels, ClavinetPickupsAndSkinFollowTheLoadedVariation) {
    PanelRig rig(kClavCA);
    auto& clav = rig.panel<OrvaneAUFlatClavViewController>();
    EXPECT_EQ(clav.switchImage(5), "Clav_Flat_CDSwitch_C");
    EXPECT_EQ(clav.switchImage(6), "Clav_Flat_ABSwitch_A");
    EXPECT_EQ(clav.backgroundName(), "Clav_Flat_Background");
    rig.load(kClavLight);
    EXPECT_EQ(clav.backgroundName(), "Clav_Flat_Background_Light");
    EXPECT_EQ(clav.switchImage(5), "Clav_Flat_CDSwitch_D");
    EXPECT_EQ(clav.switchImage(6), "Clav_Flat_ABSwitch_B");
    // Company 1's package 4 finds the pickup variations of package 12.
    auto p4 = SampleProgram(2, 90, 3, "Clav Old DB", 1, {1, 4});
    rig.plugin.sendCurrent(p4);
    rig.plugin.sent.clear();
    clav.loadVariation(true, true);
    EXPECT_EQ(rig.loads(), std::vector<std::string>{"Clav CA"});
    // No match: nothing loads, and the touched half stays until the next full refresh.
    rig.load(kClavLight);
    rig.plugin.sent.clear();
    clav.touchPanelTouched(*clav.touchPanel(), {370 - 60, 170 - 70}, BramelTouchPanel::kTouchBegan);
    EXPECT_TRUE(rig.loads().empty());
    EXPECT_TRUE(clav.isLastABDown());
    EXPECT_EQ(clav.switchImage(6), "Clav_Flat_ABSwitch_B");
}

TEST(ProPanels, TheOrgansTypeSelectorReadsSixtyDegreeSectors) {
    struct Case {
        double x, y;
        std::int32_t position;
    };
    const double w = 112, h = 102;
    // The centre (dx = dy = 0) reads as slightly right of and above it: C3.
    for (const Case c : {Case{w / 2, 0, 4}, Case{w / 2, h, 1}, Case{w, 0, 5}, Case{w, h, 0},
                         Case{0, h / 2, 3}, Case{0, h, 2}, Case{w / 2, h / 2, 5}})
        EXPECT_EQ(OrvaneAUFlatOrganViewController::presetPosition({c.x, c.y}, w, h), c.position)
            << c.x << "," << c.y;
    PanelRig rig(kJazzDrawbars);
    auto& organ = rig.panel<OrvaneAUFlatOrganViewController>();
    BramelTouchPanel& preset = *organ.presetControl();
    for (const ui::Point p : {ui::Point{w / 2, 0}, ui::Point{w / 2, h}, ui::Point{w, 0}, ui::Point{w, h}})
        organ.touchPanelTouched(preset, p, BramelTouchPanel::kTouchMoved);
    EXPECT_EQ(rig.sentSteps(3, 3), (std::vector<std::int32_t>{102, 25, 127, 0}));
    EXPECT_EQ(organ.presetImage(), "Organ_Flat_Vibrato_Knob_V1");
}

TEST(ProPanels, TheOrgansSwitchesSendOnlyWhileAFingerMoves) {
    PanelRig rig(kJazzDrawbars);
    auto& organ = rig.panel<OrvaneAUFlatOrganViewController>();
    BramelTouchPanel& rotary = *organ.rotationControl();
    // A tap without moving opens and closes an edit and sends nothing.
    organ.touchPanelTouched(rotary, {20, 30}, BramelTouchPanel::kTouchBegan);
    organ.touchPanelTouched(rotary, {20, 30}, BramelTouchPanel::kTouchEnded);
    EXPECT_EQ(rig.count(MessageKind::EditBegin), 1u);
    EXPECT_EQ(rig.count(MessageKind::EditEnd), 1u);
    EXPECT_TRUE(rig.plugin.parameters.empty());
    for (double x : {20.0, 78.0, 107.9, 108.0})
        organ.touchPanelTouched(rotary, {x, 30}, BramelTouchPanel::kTouchMoved);
    // Each position once: a move that keeps the switch where it is sends nothing.
    EXPECT_EQ(rig.sentSteps(3, 1), (std::vector<std::int32_t>{64, 0, 127}));
    EXPECT_EQ(organ.rotationImage(), "Organ_Flat_RotationSwitch_Fast");
    BramelTouchPanel& vibrato = *organ.vibratoControl();
    organ.touchPanelTouched(vibrato, {20, 58}, BramelTouchPanel::kTouchMoved);
    organ.touchPanelTouched(vibrato, {20, 60}, BramelTouchPanel::kTouchMoved);
    // The vibrato switch was off: only the change to on is sent.
    EXPECT_EQ(rig.sentSteps(3, 2), (std::vector<std::int32_t>{127}));
    // The host's values: 0.4 reads as slow, 0.8 as fast.
    rig.report(3, 1, 0.4f);
    EXPECT_EQ(organ.rotationImage(), "Organ_Flat_RotationSwitch_Slow");
    rig.report(3, 1, 0.8f);
    EXPECT_EQ(organ.rotationImage(), "Organ_Flat_RotationSwitch_Fast");
    EXPECT_EQ(organ.variationButton()->currentTitle(), "Jazz Drawbars");
}

TEST(ProPanels, ThePopUpStandsOverTheKnobInTheScreenTwoLevelsUp) {
    PanelRig rig(kLightTouch);
    auto& piano = rig.panel<OrvaneAUFlatAcousticPianoViewController>();
    rig.report(0, 2, CParameter::RegulateFromInt(0, 128, 0));
    piano.knobTouchDown(*piano.knob(2));
    ASSERT_NE(piano.tooltip(), nullptr);
    auto tip = piano.tooltip()->currentView();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->valueStr(), "-10.0");
    EXPECT_EQ(tip->descStr(), "EQ Mid");
    EXPECT_EQ(tip->superview(), rig.root->view().get());
    piano.knobTouchUp(*piano.knob(2));
    EXPECT_EQ(rig.count(MessageKind::EditEnd), 1u);
}

} // namespace

// A drag that does not change what the plug-in keeps sends nothing more, and the window holds and shows the
// value the plug-in snaps to (the rotary speaker's three positions: stop is 0.5, not 64 / 127).
TEST(ProPanels, ADragWithinOneStepSendsOnceAndTheWindowHoldsThePluginsSnappedValue) {
    PanelRig rig(kJazzDrawbars);
    auto& organ = rig.panel<OrvaneAUFlatOrganViewController>();
    BramelTouchPanel& rotary = *organ.rotationControl();
    organ.touchPanelTouched(rotary, {100, 30}, BramelTouchPanel::kTouchBegan);
    organ.touchPanelTouched(rotary, {100, 30}, BramelTouchPanel::kTouchMoved);
    const std::size_t first = rig.plugin.parameters.size();
    // Then every move inside the part of the surface that stops the rotor.
    for (double x = 20.0; x <= 75.0; x += 1.0)
        organ.touchPanelTouched(rotary, {x, 30}, BramelTouchPanel::kTouchMoved);
    organ.touchPanelTouched(rotary, {75, 30}, BramelTouchPanel::kTouchEnded);
    const std::int32_t rotation = rig.plugin.parameterIndex(3, 1);
    std::vector<float> sent;
    for (std::size_t k = first; k < rig.plugin.parameters.size(); ++k)
        if (static_cast<std::int32_t>(rig.plugin.parameters[k].first) == rotation)
            sent.push_back(rig.plugin.parameters[k].second);
    ASSERT_EQ(sent.size(), 1u) << "one message for a drag that stays on one position";
    EXPECT_EQ(sent.front(), 0.5f) << "the value the plug-in keeps for the middle of three positions";
    EXPECT_EQ(rig.plugin.remote->getParameter(3, 1), 0.5f) << "the window holds what the plug-in holds";
    // A knob dragged to where it already is sends nothing either.
    const std::size_t before = rig.plugin.parameters.size();
    rig.plugin.remote->setParameterViaUI(3, 5, rig.plugin.remote->getParameter(3, 5));
    EXPECT_EQ(rig.plugin.parameters.size(), before);
}
