// Orvane Pro's sample-instrument, synthesizer and master-effect panels in the main screen, over a remote
// fed with the plug-in's messages: the program list and its filter, the edit-knob names and pop-ups, the
// glide on the layer's stepped clock, the wheels and the status subscription, and the master effects'
// catalogue translation, default edits after the plug-in's round trip, pop-up texts and type list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "controls/PXHovastoKnob.h"
#include "controls/PXSliderButton.h"
#include "core/param/CParameter.h"
#include "core/program/BramelAssignableParameterLibrary.h"
#include "extension/ui/OrvaneProSample.h"
#include "extension/ui/OrvaneProScreens.h"
#include "extension/ui/OrvaneProSynthPanels.h"
#include "platform/ui/Window.h"
#include "tests/extension/ui/ProPanelRig.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

namespace {

using namespace orvane::lv2ui;
namespace ui = orvane::platform::ui;
using orvane::testing::TouchDriver;
using orvane::testing::UiTestClock;

// Rows of the panels' sample: the sample instrument's programs (list rows 0..15) and the synthesizer's.
constexpr std::size_t kFirstMulti = 18, kSaw = 36, kWarmPad = 38, kDeepBass = 40, kConcertGrand = 0,
                      kTineClassic = 1;

// Edit-knob names of a few variations (the library keeps them for the process).
void addNames() {
    static orvane::testing::TemporaryDirectory folder;
    static bool done = false;
    if (done)
        return;
    done = true;
    const auto file = folder.path() / "names.txt";
    std::ofstream(file) << "Warm String Section,Semitone,Cutoff,Resonance,Fc EG Int\n"
                           "Soft Synth Pad,Brightness,Semitone,Resonance,Vibrato\n";
    BramelAssignableParameterLibrary::append(4, file.string());
    const auto synth = folder.path() / "synth.txt";
    std::ofstream(synth) << "Mono Lead,Cutoff,Resonance,Filter Env,Attack,Release,Vibrato,Detune,Glide\n"
                            "Wide Pad,Brightness,Width,Filter Env,Attack,Release,Chorus,Detune,Drift\n";
    BramelAssignableParameterLibrary::append(5, synth.string());
}

struct SynthRig : orvane::testing::ProPanelRig {
    explicit SynthRig(std::size_t current) : ProPanelRig((addNames(), current)) {}
    OrvaneAUMainViewController& main() { return *root->mainVc(); }
    void reportStep(std::int32_t type, std::int32_t index, std::int32_t step) {
        report(type, index, CParameter::RegulateFromInt(step, 128, 0));
    }
    // The plug-in's side of one turn: requests answered, public values echoed.
    void roundTrip() {
        plugin.answer();
        plugin.echoParameters();
    }
    std::vector<std::vector<std::uint8_t>> sent(MessageKind kind) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (auto& [k, data] : plugin.sent)
            if (k == kind)
                out.push_back(data);
        return out;
    }
    std::string tipText(TooltipView* tip) const {
        auto v = tip != nullptr ? tip->currentView() : nullptr;
        return v ? v->valueStr() + "|" + v->descStr() : std::string("(none)");
    }
};

// ---- sample instrument

TEST(ProSamplePanel, TheListHoldsTheInstrumentsProgramsAndShowsTheCurrentOneBelowARowOfContext) {
    SynthRig rig(kFirstMulti + 10);
    auto& sample = rig.panel<OrvaneAUFlatSampleViewController>();
    ASSERT_NE(sample.filter(), nullptr);
    ASSERT_EQ(sample.numberOfSamplePrograms(), 16); // its variations are not in it
    EXPECT_EQ(sample.retrieveSampleProgramName(0), "Warm Strings");
    EXPECT_EQ(sample.retrieveSampleProgramName(15), "Music Box");
    EXPECT_EQ(sample.retrieveSampleProgramName(16), "");
    auto& table = *sample.waveTableView();
    rig.clock.advance(1);
    ASSERT_TRUE(table.indexPathForSelectedRow());
    EXPECT_EQ(table.indexPathForSelectedRow()->row, 10);
    EXPECT_NEAR(table.contentOffset().y, 9 * 22, 0.5);
    for (std::size_t row : {0u, 1u}) {
        rig.plugin.sendCurrent(rig.plugin.programs[kFirstMulti + row]);
        rig.clock.advance(1);
        EXPECT_EQ(table.indexPathForSelectedRow()->row, static_cast<long>(row));
        EXPECT_NEAR(table.contentOffset().y, 0, 0.5) << row;
    }
    // A tap loads the row's program by identity; a row outside the list loads nothing.
    sample.selectSampleProgram(5);
    sample.selectSampleProgram(16);
    ASSERT_EQ(rig.sent(MessageKind::Load).size(), 1u);
    rig.roundTrip();
    EXPECT_EQ(rig.plugin.remote->GetCurrentProgramDescriptor().Program.ProgramName, "Synth Bass");
    EXPECT_EQ(table.indexPathForSelectedRow()->row, 5);
    // A program missing from the list (by identity) is found by name.
    auto renumbered = rig.plugin.programs[kFirstMulti + 3];
    renumbered.Macro.Index.number = 99;
    rig.plugin.sendCurrent(renumbered);
    EXPECT_EQ(table.indexPathForSelectedRow()->row, 3);
}

TEST(ProSamplePanel, TheFilterLivesOnlyWhileThePanelShows) {
    SynthRig rig(kFirstMulti);
    auto* first = rig.panel<OrvaneAUFlatSampleViewController>().filter();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rig.plugin.remote->GetProgramCount(first), 16);
    rig.plugin.sendCurrent(rig.plugin.programs[kConcertGrand]);
    EXPECT_FALSE(rig.main().panel(4));
    EXPECT_EQ(rig.plugin.remote->GetProgramCount(first), 0); // deleted
    rig.plugin.sendCurrent(rig.plugin.programs[kFirstMulti + 2]);
    auto& again = rig.panel<OrvaneAUFlatSampleViewController>();
    ASSERT_NE(again.filter(), nullptr);
    EXPECT_EQ(again.numberOfSamplePrograms(), 16);
}

TEST(ProSamplePanel, EditNamesFollowTheVariationAndSemitoneAndFcEgIntReadBipolar) {
    SynthRig rig(kFirstMulti); // "Warm String Section"
    auto& sample = rig.panel<OrvaneAUFlatSampleViewController>();
    EXPECT_EQ(sample.editLabel(1)->text(), "Semitone");
    EXPECT_EQ(sample.editLabel(4)->text(), "Fc EG Int");
    sample.setupTooltip();
    struct Case {
        std::int32_t index, step;
        const char* text;
    };
    for (const Case c :
         {Case{1, 0, "-10.0|Semitone"}, Case{1, 64, "0.0|Semitone"}, Case{1, 127, "10.0|Semitone"},
          Case{2, 0, "0.0|Cutoff"}, Case{2, 127, "10.0|Cutoff"}, Case{4, 0, "-10.0|Fc EG Int"},
          Case{5, 126, "9.9|Attack"}, Case{6, 64, "5.0|Release"}, Case{7, 127, "10.0|Level"}}) {
        sample.presentEditKnobTooltip(sample.knob(c.index), c.index, c.step);
        EXPECT_EQ(rig.tipText(sample.tooltip()), c.text) << c.index << " " << c.step;
    }
    // The other variation: "Semitone" on knob 2 reads plain; an unnamed variation reads "Edit n".
    rig.plugin.sendCurrent(rig.plugin.programs[kFirstMulti + 1]);
    EXPECT_EQ(sample.editLabel(2)->text(), "Semitone");
    sample.presentEditKnobTooltip(sample.knob(2), 2, 0);
    EXPECT_EQ(rig.tipText(sample.tooltip()), "0.0|Semitone");
    auto unnamed = rig.plugin.programs[kFirstMulti + 1];
    unnamed.Program.VariationName = "Unknown";
    rig.plugin.sendCurrent(unnamed);
    EXPECT_EQ(sample.editLabel(3)->text(), "Edit 3");
}

TEST(ProSamplePanel, AProgramChangeGlidesTheKnobsTickByTickWhileTheFirstAppearanceSetsThemAtOnce) {
    SynthRig rig(kConcertGrand);
    rig.reportStep(4, 7, 0);
    rig.reportStep(4, 5, 100);
    rig.plugin.sendCurrent(rig.plugin.programs[kFirstMulti]);
    auto& sample = rig.panel<OrvaneAUFlatSampleViewController>();
    EXPECT_EQ(sample.knob(5)->intValue(), 100); // at once
    EXPECT_FALSE(sample.isGliding());
    // The next program's level is 127: it glides about 21.5 steps per tick.
    rig.reportStep(4, 7, 127);
    rig.plugin.sendCurrent(rig.plugin.programs[kFirstMulti + 1]);
    EXPECT_TRUE(sample.isGliding());
    std::vector<std::int32_t> steps;
    for (int tick = 0; tick < 10 && sample.isGliding(); ++tick) {
        rig.clock.advance(1.0 / 30.0);
        steps.push_back(sample.knob(7)->intValue());
    }
    ASSERT_GE(steps.size(), 5u);
    EXPECT_NEAR(steps[0], 21, 1);
    EXPECT_NEAR(steps[1] - steps[0], 21.5, 1.5);
    EXPECT_EQ(steps.back(), 127);
    EXPECT_FALSE(sample.isGliding()); // stopped on arrival
    EXPECT_EQ(sample.knob(5)->intValue(), 100);
}

TEST(ProSamplePanel, ADraggedKnobNeitherGlidesNorFollowsAndGlidesToTheLayerAfterRelease) {
    SynthRig rig(kFirstMulti);
    auto& sample = rig.panel<OrvaneAUFlatSampleViewController>();
    PXSliderButton& level = *sample.knob(7);
    TouchDriver touch(*rig.window, rig.clock);
    touch.setType(ui::TouchType::Pointer);
    rig.window->layoutIfNeeded();
    const ui::Point c = level.convertPoint({level.bounds().midX(), level.bounds().midY()}, nullptr);
    touch.down(c);
    touch.wait(0.13);
    ui::Point p = c;
    for (int i = 0; i < 10; ++i) {
        touch.wait(1.0 / 60.0);
        p.y -= 3;
        touch.move(p);
    }
    const std::int32_t dragged = level.intValue();
    ASSERT_GT(dragged, 3);
    rig.reportStep(4, 7, 127);
    rig.plugin.sendCurrent(rig.plugin.programs[kFirstMulti + 1]);
    rig.clock.advance(1.0 / 30.0);
    EXPECT_EQ(level.intValue(), dragged);
    touch.up(p);
    EXPECT_LT(level.intValue(), 127); // gliding, not jumping
    for (int tick = 0; tick < 20 && sample.isGliding(); ++tick)
        rig.clock.advance(1.0 / 30.0);
    EXPECT_EQ(level.intValue(), 127);
}

// ---- synthesizer

TEST(ProSynthPanel, ThePitchWheelSendsTheBendAndReturnsToTheCentreOnRelease) {
    SynthRig rig(kSaw);
    auto& va = rig.panel<OrvaneAUFlatVAViewController>();
    struct Case {
        float x;
        const char* text;
    };
    for (const Case c :
         {Case{1.0f, "+1.0"}, Case{0.0f, "-1.0"}, Case{CParameter::RegulateFromInt(8191, 16384, 0), "-0.0"},
          Case{CParameter::RegulateFromInt(8192, 16384, 0), "0.0"}})
        EXPECT_EQ(OrvaneAUFlatVAViewController::pitchBendText(c.x), c.text) << c.x;
    rig.plugin.sent.clear();
    va.setupTooltip();
    va.pitchBendKnob()->setValue(1.0f);
    va.pitchBendKnobValueChanged();
    va.pitchBendKnobTouchUp();
    const auto raws = rig.sent(MessageKind::Raw);
    ASSERT_EQ(raws.size(), 2u);
    WireReader last(raws[1].data(), raws[1].size());
    EXPECT_EQ(last.i32(), 5);
    EXPECT_EQ(last.i32(), 316);
    EXPECT_FLOAT_EQ(last.f32(), 8192.0f / 16383.0f);
    EXPECT_EQ(rig.tipText(va.tooltip()), "0.0|Pitch Bend");
    // The modulation wheel reads 0..127 and stays where it was left.
    va.modWheelKnob()->setValue(1.0f);
    va.modKnobValueChanged();
    EXPECT_EQ(rig.tipText(va.tooltip()), "127|Mod.Wheel");
    va.modWheelKnob()->sendActions(ui::ControlEvent::TouchUpInside);
    const auto all = rig.sent(MessageKind::Raw);
    ASSERT_EQ(all.size(), 3u);
    WireReader mod(all[2].data(), all[2].size());
    mod.i32();
    EXPECT_EQ(mod.i32(), 317);
    EXPECT_FLOAT_EQ(mod.f32(), 1.0f);
}

TEST(ProSynthPanel, TheWheelsFollowTheSynthesizersStatusOnlyWhileThePanelShows) {
    SynthRig rig(kSaw);
    auto& va = rig.panel<OrvaneAUFlatVAViewController>();
    EXPECT_TRUE(va.isPolling());
    EXPECT_TRUE(rig.plugin.remote->isStatusSubscribed());
    // Before the plug-in reports anything the wheels stay; a bend it reports moves the untouched wheel at
    // the next poll.
    const float centre = va.pitchBendKnob()->value();
    rig.clock.advance(1.0 / 30.0);
    EXPECT_EQ(va.pitchBendKnob()->value(), centre);
    rig.plugin.sendStatus(5, OrvaneAUFlatVAViewController::kPitchBendStatus, 0.75f);
    EXPECT_NE(va.pitchBendKnob()->value(), OrvaneAUFlatVAViewController::alignPitchBendValue(0.75f));
    rig.clock.advance(1.0 / 30.0);
    EXPECT_FLOAT_EQ(va.pitchBendKnob()->value(), OrvaneAUFlatVAViewController::alignPitchBendValue(0.75f));
    rig.plugin.sendStatus(5, OrvaneAUFlatVAViewController::kModWheelStatus, 0.5f);
    rig.clock.advance(1.0 / 30.0);
    EXPECT_FLOAT_EQ(va.modWheelKnob()->value(), OrvaneAUFlatVAViewController::alignModWheelValue(0.5f));
    // Another instrument's program: the panel goes, and so does the subscription.
    rig.plugin.sent.clear();
    rig.plugin.sendCurrent(rig.plugin.programs[kConcertGrand]);
    EXPECT_FALSE(rig.plugin.remote->isStatusSubscribed());
    const auto subs = rig.sent(MessageKind::Subscribe);
    ASSERT_FALSE(subs.empty());
    WireReader r(subs.back().data(), subs.back().size());
    EXPECT_EQ(r.i32(), 0);
}

TEST(ProSynthPanel, AVariationChangeRenamesTheEightEditKnobsButNotTheNinth) {
    SynthRig rig(kSaw); // "Mono Lead"
    auto& va = rig.panel<OrvaneAUFlatVAViewController>();
    EXPECT_EQ(va.knobLabel(1)->text(), "Cutoff");
    EXPECT_EQ(va.knobLabel(8)->text(), "Glide");
    EXPECT_EQ(va.knobLabel(9)->text(), "Level");
    rig.plugin.sendCurrent(rig.plugin.programs[kWarmPad]); // "Wide Pad"
    EXPECT_EQ(va.knobLabel(1)->text(), "Brightness");
    EXPECT_EQ(va.knobLabel(8)->text(), "Drift");
    EXPECT_EQ(va.knobLabel(9)->text(), "Level");
    // A variation without names: "Edit n".
    rig.plugin.sendCurrent(rig.plugin.programs[kDeepBass]);
    EXPECT_EQ(va.knobLabel(5)->text(), "Edit 5");
}

TEST(ProSynthPanel, StepCountsComeFromTheKnobDescriptorsForTheValuePathTheGlideAndThePopUp) {
    SynthRig rig(kSaw);
    auto& va = rig.panel<OrvaneAUFlatVAViewController>();
    EXPECT_EQ(va.getIntParameterResolution(1), 128);
    // The organ's rotation knob has three steps (its descriptor; the panel reads its instrument's table).
    va.setInstrumentType(3);
    ASSERT_EQ(va.getIntParameterResolution(1), 3);
    rig.plugin.parameters.clear();
    va.setupTooltip();
    std::vector<std::string> texts;
    // Down from the top step: the knob starts at 0, and a value the window already holds is not sent again.
    for (std::int32_t v = 2; v >= 0; --v) {
        va.setVAIntParameter(1, v);
        va.presentEditKnobTooltip(va.knob(1), 1, v);
        texts.push_back(va.tooltip()->currentView()->valueStr());
    }
    ASSERT_EQ(rig.plugin.parameters.size(), 3u);
    EXPECT_FLOAT_EQ(rig.plugin.parameters[0].second, 1.0f);
    EXPECT_FLOAT_EQ(rig.plugin.parameters[1].second, 0.5f);
    EXPECT_FLOAT_EQ(rig.plugin.parameters[2].second, 0.0f);
    EXPECT_EQ(texts, (std::vector<std::string>{"0.2", "0.1", "0.0"}));
    // A glide of three steps moves (3 + 1) * 0.005 steps a millisecond.
    EXPECT_EQ(GlideStep(0, 2, 3, 4 * 0.005, 33), 1);
    EXPECT_EQ(GlideStep(0, 2, 3, 4 * 0.005, 100), 2);
    EXPECT_EQ(GlideStep(127, 0, 128, 129 * 0.005, 33), 106);
    va.setInstrumentType(5);
}

TEST(ProSynthPanel, AProgramChangeGlidesTheKnobsAndTheFirstAppearanceDoesNot) {
    SynthRig rig(kConcertGrand);
    rig.reportStep(5, 9, 20);
    rig.plugin.sendCurrent(rig.plugin.programs[kSaw]);
    auto& va = rig.panel<OrvaneAUFlatVAViewController>();
    EXPECT_EQ(va.knob(9)->intValue(), 20);
    EXPECT_FALSE(va.isGliding());
    rig.reportStep(5, 9, 120);
    rig.plugin.sendCurrent(rig.plugin.programs[kWarmPad]);
    EXPECT_EQ(va.knob(9)->intValue(), 20); // the first refresh only starts the timer
    rig.clock.advance(1.0 / 30.0);
    EXPECT_NEAR(va.knob(9)->intValue(), 41, 1);
    for (int tick = 0; tick < 10 && va.isGliding(); ++tick)
        rig.clock.advance(1.0 / 30.0);
    EXPECT_EQ(va.knob(9)->intValue(), 120);
    EXPECT_FALSE(va.isGliding());
}

namespace {

// The first row, in points from the top, where the column at `x` points of `image` is at least `alpha`
// opaque; NaN when none is.
double firstOpaqueRow(const ui::Image& image, double x, int alpha) {
    const QImage& pixels = image.pixels();
    const int column = static_cast<int>(x * image.scale());
    for (int row = 0; column >= 0 && column < pixels.width() && row < pixels.height(); ++row)
        if (pixels.pixelColor(column, row).alpha() >= alpha)
            return row / image.scale();
    return std::nan("");
}

} // namespace

// Every knob's ring, drawn from its film strip where the panel places the knob, lies inside the plate of
// the synthesizer's background (the level knob stands highest, close to the plate's top edge).
TEST(ProSynthPanel, EveryKnobsRingLiesInsideThePlate) {
    SynthRig rig(kSaw);
    auto& va = rig.panel<OrvaneAUFlatVAViewController>();
    const ui::Image plate = ArtNamed("VA_Flat_Background");
    ASSERT_FALSE(plate.isNull());
    for (std::int32_t index = 1; index <= 9; ++index) {
        SCOPED_TRACE(index);
        PXSliderButton* knob = va.knob(index);
        ASSERT_NE(knob, nullptr);
        const ui::Rect k = knob->frame();
        // The strip's first frame (the knob at its minimum: the ring's grey track runs over its top).
        const ui::Image& strip = knob->images();
        ASSERT_FALSE(strip.isNull());
        const double points = k.width() / strip.size().width;
        const double ringTop = k.minY() + firstOpaqueRow(strip, strip.size().width / 2, 1) * points;
        // The plate's outline included.
        const double plateTop = firstOpaqueRow(plate, k.midX(), 128);
        std::printf("knob %d: ring from %.2f, plate from %.2f (design points)\n", index, ringTop, plateTop);
        EXPECT_GE(ringTop, plateTop + 1.0) << "the ring crosses the plate's top edge";
    }
}

// ---- master effects

TEST(ProMasterEffect, EqualizerEditsReadSignedAndOthersPlain) {
    struct Case {
        std::int32_t type;
        bool second;
        std::int32_t step;
        const char* text;
    };
    for (const Case c : {Case{6, false, 64, "0"}, Case{6, false, 127, "+63"}, Case{6, false, 1, "-63"},
                         Case{6, false, 0, "-63"}, Case{6, true, 65, "+1"}, Case{7, false, 0, "0"},
                         Case{7, false, 127, "127"}, Case{7, true, 0, "-63"}, Case{7, true, 64, "0"},
                         Case{16, true, 100, "100"}})
        EXPECT_EQ(OrvaneAUMasterEffectViewController::fxValueText(c.type, c.second, c.step), c.text)
            << c.type << " " << c.second << " " << c.step;
    // The catalogue entries behind them.
    EXPECT_EQ(OrvaneAUMasterEffectViewController::effectTypeOf(0, 2), 6);
    EXPECT_EQ(OrvaneAUMasterEffectViewController::effectTypeOf(0, 3), 7);
}

struct FxRig : SynthRig {
    explicit FxRig(std::size_t current) : SynthRig(current) {
        main().fxButtonPushed();
        clock.advance(1);
        fx = dynamic_cast<OrvaneAUMasterEffectViewController*>(main().masterFx().get());
    }
    // Picks an entry of a list as the user does, then lets the plug-in answer and echo.
    void pick(std::int32_t catalogue, std::int32_t entry) {
        fx->setupFxSelector(catalogue, catalogue == 0 ? fx->modFxButton() : fx->ambiFxButton());
        clock.advance(1);
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(fx->typeList());
        ASSERT_TRUE(nav);
        auto* list = dynamic_cast<OrvaneAUEffectTypeTableViewController*>(nav->topViewController());
        ASSERT_NE(list, nullptr);
        list->selectRow(entry);
        clock.advance(1);
        for (int turn = 0; turn < 3; ++turn)
            roundTrip();
    }
    std::int32_t step(std::int32_t p) const {
        return CParameter::QuantizeToInt(
            plugin.remote->getParameter(fx->instrumentType(), fx->fxSlot()[static_cast<std::size_t>(p)]), 128,
            0);
    }
    OrvaneAUMasterEffectViewController* fx = nullptr;
};

TEST(ProMasterEffect, ANewModulationTypeBringsItsDefaultEditsAfterThePluginReportsIt) {
    FxRig rig(kFirstMulti);
    ASSERT_NE(rig.fx, nullptr);
    EXPECT_EQ(rig.fx->fxSlot(), (std::vector<std::int32_t>{8, 9, 10, 11, 12, 13}));
    rig.pick(0, 12); // "Tube Drive"
    EXPECT_FLOAT_EQ((rig.plugin.knobs[std::make_pair(4, 8)]), 16.0f / 45.0f);
    EXPECT_EQ(rig.step(1), 64);
    EXPECT_EQ(rig.step(2), 100);
    EXPECT_EQ(rig.fx->modFxButton()->currentTitle(), "TUBE DRIVE");
    EXPECT_EQ(rig.fx->editLabel(1)->text(), rig.fx->modFxLibrary().getSampleInfo(12, 0));
    EXPECT_FALSE(rig.fx->typeList()); // the pick closed the list
    // Picking the current entry writes nothing.
    rig.reportStep(4, 9, 30);
    rig.plugin.parameters.clear();
    rig.pick(0, 12);
    EXPECT_TRUE(rig.plugin.parameters.empty());
    EXPECT_EQ(rig.step(1), 30);
    rig.pick(0, 0); // "Bypass"
    EXPECT_EQ(rig.step(1), 0);
    EXPECT_EQ(rig.step(2), 0);
    EXPECT_EQ(rig.fx->editLabel(1)->text(), "------");
    EXPECT_EQ(rig.fx->modFxButton()->currentTitle(), "BYPASS");
    // A bypassed slot whose edits still hold values (a stored program's) shows its knobs empty.
    rig.reportStep(4, 9, 90);
    rig.reportStep(4, 10, 40);
    rig.clock.advance(1);
    EXPECT_EQ(rig.fx->editKnob(1)->value(), 0.0f);
    EXPECT_EQ(rig.fx->editKnob(2)->value(), 0.0f);
}

TEST(ProMasterEffect, AnAmbienceTypeKeepsTheEditsWithinItsGroupAndTakesTheGroupsDefaultsOtherwise) {
    FxRig rig(kFirstMulti);
    rig.pick(1, 1); // "Delay" from "Bypass"
    EXPECT_EQ(rig.step(4), 80);
    EXPECT_EQ(rig.step(5), 64);
    rig.reportStep(4, 12, 33);
    rig.reportStep(4, 13, 44);
    rig.pick(1, 4); // "Tape Echo": the same group
    EXPECT_FLOAT_EQ((rig.plugin.knobs[std::make_pair(4, 11)]),
                    static_cast<float>(OrvaneAUMasterEffectViewController::effectTypeOf(1, 4)) / 45.0f);
    EXPECT_EQ(rig.step(4), 33);
    EXPECT_EQ(rig.step(5), 44);
    rig.pick(1, 5); // "Room Reverb"
    EXPECT_EQ(rig.step(4), 50);
    EXPECT_EQ(rig.step(5), 10);
    rig.pick(1, 0); // "Bypass"
    EXPECT_EQ(rig.step(4), 64);
    EXPECT_EQ(rig.step(5), 64);
}

TEST(ProMasterEffect, KnobsOfABypassedSlotSendWithoutAPopUpAndTheEqKnobsReadSigned) {
    FxRig rig(kFirstMulti);
    PXHovastoKnob& edit1 = *rig.fx->editKnob(1);
    rig.plugin.parameters.clear();
    edit1.setValue(0.5f);
    rig.fx->fxKnobTrackingValueChanged(edit1);
    EXPECT_EQ(rig.plugin.parameters.size(), 1u);
    EXPECT_EQ(rig.fx->tooltip(), nullptr);
    rig.pick(0, 2); // "2Band EQ"
    for (auto [step, text] : {std::pair{64, "0"}, {127, "+63"}, {1, "-63"}, {0, "-63"}}) {
        edit1.setValue(CParameter::RegulateFromInt(step, 128, 0));
        rig.fx->fxKnobTrackingValueChanged(edit1);
        EXPECT_EQ(rig.tipText(rig.fx->tooltip()),
                  std::string(text) + "|" + rig.fx->modFxLibrary().getSampleInfo(2, 0));
    }
}

// A finger drags Tube Drive's first edit knob in the window slowly upwards (109 points over 3.6 s): the
// knob travels as far as the speed rule gives, five steps, not a step for every half step of travel, and
// the plug-in holds that step after release and the plug-in's echo.
TEST(ProMasterEffect, ASlowDragOfAnEditKnobReachesThePluginWithTheStepItsSpeedGives) {
    FxRig rig(kFirstMulti);
    rig.pick(0, 12); // "Tube Drive": edits 64 and 100
    ASSERT_EQ(rig.step(1), 64);
    PXHovastoKnob& edit1 = *rig.fx->editKnob(1);
    ASSERT_EQ(edit1.intValue(), 64);
    rig.window->layoutIfNeeded();
    TouchDriver touch(*rig.window, rig.clock);
    ui::Point p = edit1.convertPoint(edit1.bounds().center(), nullptr);
    touch.down(p);
    touch.wait(0.13);
    touch.move(p); // primes
    for (int i = 0; i < 109; ++i) {
        touch.wait(1.0 / 30.0);
        p.y -= 1;
        touch.move(p);
    }
    // 109 moves of d = 1 / (1/30 * 140), each adding d * d = 0.0459 steps.
    EXPECT_EQ(edit1.intValue(), 69) << "as far as the speed rule gives";
    touch.wait(0.2);
    touch.up(p);
    rig.roundTrip();
    rig.clock.advance(1);
    EXPECT_EQ(rig.step(1), 69);
    EXPECT_EQ(edit1.intValue(), 69) << "held after release";
    EXPECT_EQ(rig.step(2), 100);
}

TEST(ProMasterEffect, EitherTypeButtonClosesAnOpenListAndTheModulationListAsksFor966Points) {
    FxRig rig(kFirstMulti);
    rig.fx->modFxButton()->sendActions(ui::ControlEvent::TouchUpInside);
    rig.clock.advance(1);
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(rig.fx->typeList());
    ASSERT_TRUE(nav);
    auto* list = dynamic_cast<OrvaneAUEffectTypeTableViewController*>(nav->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->retrieveNumberOfEffects(), 23);
    EXPECT_DOUBLE_EQ(list->preferredContentSize().height, 966);
    EXPECT_DOUBLE_EQ(list->preferredContentSize().width, 200);
    EXPECT_EQ(list->rowText(12), "Tube Drive");
    nav.reset();
    rig.fx->ambiFxButton()->sendActions(ui::ControlEvent::TouchUpInside);
    rig.clock.advance(1);
    EXPECT_FALSE(rig.fx->typeList());
    rig.fx->ambiFxButton()->sendActions(ui::ControlEvent::TouchUpInside);
    rig.clock.advance(1);
    nav = std::dynamic_pointer_cast<ui::NavigationController>(rig.fx->typeList());
    ASSERT_TRUE(nav);
    list = dynamic_cast<OrvaneAUEffectTypeTableViewController*>(nav->topViewController());
    EXPECT_EQ(list->retrieveNumberOfEffects(), 8);
    EXPECT_EQ(list->fxNumber, 1);
}

TEST(ProMasterEffect, AStoredTypeOutsideTheCatalogueShowsItsLastEntryAndAnotherInstrumentRebindsTheSlot) {
    FxRig rig(kFirstMulti);
    rig.plugin.sendKnobs({{4, 8, 40.0f / 45.0f}}, false); // no modulation entry has type 40
    rig.plugin.sendCurrent(rig.plugin.programs[kFirstMulti + 1]);
    EXPECT_EQ(rig.fx->modFxButton()->currentTitle(), "RING MOD");
    rig.plugin.sendKnobs({{0, 7, 16.0f / 45.0f}}, false);
    rig.plugin.sendCurrent(rig.plugin.programs[kConcertGrand]);
    EXPECT_EQ(rig.fx->instrumentType(), 0);
    EXPECT_EQ(rig.fx->fxSlot(), (std::vector<std::int32_t>{7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(rig.fx->modFxButton()->currentTitle(), "TUBE DRIVE");
    rig.plugin.sendCurrent(rig.plugin.programs[kTineClassic]);
    EXPECT_EQ(rig.fx->fxSlot().front(), 11);
    // A notice of the type that came with a load (quiet) wrote no defaults.
    EXPECT_TRUE(rig.sent(MessageKind::Knob).empty());
}

} // namespace
