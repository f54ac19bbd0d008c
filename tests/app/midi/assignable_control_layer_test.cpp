// The assignable control layer: what each control change does to a keyboard layer's instrument.
#include "app/shell/BramelSettingDataManager.h"
#include "tests/app/midi/ControlLayerTestSupport.h"
#include "tests/app/shell/SettingsTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace orvane::testsupport;
using Write = RecordingBackend::Write;
using LayerSent = RecordingControlEngine::Sent;

constexpr int kAPiano = vesk::uilayer::BramelCCTargetAPiano;
constexpr int kEPiano = vesk::uilayer::BramelCCTargetEPiano;
constexpr int kOrganSection = vesk::uilayer::BramelCCTargetOrgan;
constexpr int kEffects = vesk::uilayer::BramelCCTargetEffects;
// A control change on the first channel: controller 0x40 (64, the damper) with value 0, which is a
// release.
const std::vector<std::uint8_t> kDamperOff = {0xB0, 0x40, 0x00};

// The knob position for a control value. 64 gives about 0.504 and not 0.5, so expectations for the
// middle position use this division and not a literal.
float cc(int value) {
    return float(value) / 127.0f;
}

// `HandleControlChange` answers true when the layer consumed the change and false when it should
// go on to the instrument. The tests below read every returned value that way.
TEST(AssignableControlLayer, BankSelectIsAlwaysConsumedAndUnknownTracksAreSwallowed) {
    ControlLayerRig rig;
    for (const bool learn : {false, true}) {
        rig.control->SetMidiLearnMode(learn, kAPiano, 0);
        // 0 and 32 are the coarse and fine halves of bank select.
        for (const int bank : {0, 32}) {
            EXPECT_TRUE(rig.send(0, BramelInstrumentAPiano, bank, 5)) << learn << " " << bank;
            EXPECT_TRUE(rig.control->HandleControlChange("no such track", bank, 5));
        }
    }
    // Row 0 was the learn target during the second pass, so its default of 100 shows that neither
    // bank number was stored.
    EXPECT_EQ(rig.control->GetControlChangeAssignment(kAPiano, 0), 100) << "bank select is never learned";
    rig.control->SetMidiLearnMode(false, 0, 0);
    // A track that is neither layer's current instrument: consumed, nothing moves.
    EXPECT_TRUE(rig.send(0, BramelInstrumentOrgan, 100, 127));
    EXPECT_TRUE(rig.control->HandleControlChange("no such track", 100, 127));
    // `take` hands over the knob writes recorded so far and empties the record, so each check sees
    // just what happened since the one before.
    EXPECT_TRUE(rig.backend(0, BramelInstrumentOrgan).take().empty());
    EXPECT_TRUE(rig.backend(0, BramelInstrumentAPiano).take().empty());
}

TEST(AssignableControlLayer, LearnStoresIntoTheChosenRowUntilSwitchedOff) {
    ControlLayerRig rig;
    // The learn target is an electric piano row while the changes arrive on acoustic piano tracks:
    // the row stored into does not depend on the instrument that is played.
    rig.control->SetMidiLearnMode(true, kEPiano, 3);
    EXPECT_TRUE(rig.send(0, BramelInstrumentAPiano, 74, 10));
    EXPECT_EQ(rig.control->GetControlChangeAssignment(kEPiano, 3), 74);
    // Channel-mode numbers are not learned and reach the instrument.
    EXPECT_FALSE(rig.send(0, BramelInstrumentAPiano, 121, 0));
    EXPECT_EQ(rig.control->GetControlChangeAssignment(kEPiano, 3), 74);
    // Learn stays on: the next one overwrites the same row; no knob moves meanwhile.
    EXPECT_TRUE(rig.send(1, BramelInstrumentAPiano, 75, 10));
    EXPECT_EQ(rig.control->GetControlChangeAssignment(kEPiano, 3), 75);
    // The learned changes were consumed without a knob write, so learning a control does not
    // disturb the sound.
    EXPECT_TRUE(rig.backend(0, BramelInstrumentAPiano).take().empty());

    // A row outside the section is row 0; a section outside the table stores nothing.
    rig.control->SetMidiLearnMode(true, kEPiano, 10);
    // The electric piano section has rows 0 to 9, so row 10 falls back to row 0.
    // `SetControlChangeAssignment` differs: it clamps a row that is too high to the last one.
    EXPECT_TRUE(rig.send(0, BramelInstrumentAPiano, 5, 1));
    EXPECT_EQ(rig.control->GetControlChangeAssignment(kEPiano, 0), 5);
    rig.control->SetMidiLearnMode(true, 9, 0);
    // The change is consumed although there is nowhere to store it; the loop then looks for a
    // stray 6 in the whole table.
    EXPECT_TRUE(rig.send(0, BramelInstrumentAPiano, 6, 1));
    // Sections differ in length. Asking for a row past the end answers the last row again, so ten
    // rows can be read from each section.
    for (int section = 0; section < 7; ++section) {
        for (int row = 0; row < 10; ++row)
            EXPECT_NE(rig.control->GetControlChangeAssignment(section, row), 6);
    }
    // A damper press on a plain layer is taken by the filter before learn mode sees it; a release is learned.
    rig.control->SetMidiLearnMode(true, kAPiano, 2);
    // False means the press went on to the instrument, and the row keeps its default of 102. The
    // release that follows is stored as 64.
    EXPECT_FALSE(rig.send(0, BramelInstrumentAPiano, 64, 127));
    EXPECT_EQ(rig.control->GetControlChangeAssignment(kAPiano, 2), 102);
    EXPECT_TRUE(rig.send(0, BramelInstrumentAPiano, 64, 0));
    EXPECT_EQ(rig.control->GetControlChangeAssignment(kAPiano, 2), 64);

    rig.control->SetMidiLearnMode(false, kAPiano, 2);
    EXPECT_FALSE(rig.control->IsMidiLearnMode());
    // With learn off the same kind of change moves a knob again: 100 sits in acoustic piano row 0,
    // which drives knob 1.
    EXPECT_TRUE(rig.send(0, BramelInstrumentAPiano, 100, 127));
    EXPECT_EQ(rig.backend(0, BramelInstrumentAPiano).take(), (std::vector<Write>{{1, 1.0f}}));
}

TEST(AssignableControlLayer, TableAssignmentsClampTheirRows) {
    ControlLayerRig rig;
    // Rows are clamped at both ends: -3 becomes row 0 and 99 becomes row 4, the last organ row.
    // Reading clamps in the same way.
    rig.control->SetControlChangeAssignment(kOrganSection, -3, 20);
    EXPECT_EQ(rig.control->GetControlChangeAssignment(kOrganSection, 0), 20);
    rig.control->SetControlChangeAssignment(kOrganSection, 99, 21);
    EXPECT_EQ(rig.control->GetControlChangeAssignment(kOrganSection, 4), 21);
    EXPECT_EQ(rig.control->GetControlChangeAssignment(kOrganSection, 99), 21);
    // Sections are not clamped. 7 and -1 lie outside 0 to 6, so nothing is stored, and reading
    // section 7 answers 0.
    rig.control->SetControlChangeAssignment(7, 0, 22);
    rig.control->SetControlChangeAssignment(-1, 0, 22);
    EXPECT_EQ(rig.control->GetControlChangeAssignment(7, 0), 0);
    // Defaults as the settings hold them: table index 9 (electric piano row 3) and the clav pickups.
    EXPECT_EQ(rig.control->GetControlChangeAssignment(kEPiano, 3), 101);
    EXPECT_EQ(rig.control->GetControlChangeAssignment(vesk::uilayer::BramelCCTargetClav, 5), 70);
}

TEST(AssignableControlLayer, DamperFilterDecidesWhetherAPressReachesAPlainInstrument) {
    ControlLayerRig rig;
    // With the filter off, which is the starting state, press and release both reach the
    // instrument.
    EXPECT_FALSE(rig.send(0, BramelInstrumentAPiano, 64, 127));
    EXPECT_FALSE(rig.send(0, BramelInstrumentAPiano, 64, 0));
    // The filter holds back presses only. The release still passes, so a damper that was down
    // before the filter went on can come up.
    rig.control->SetDamperFilter(0, true);
    EXPECT_TRUE(rig.send(0, BramelInstrumentAPiano, 64, 127));
    EXPECT_FALSE(rig.send(0, BramelInstrumentAPiano, 64, 0));
    // The other layer keeps its own filter.
    EXPECT_FALSE(rig.send(1, BramelInstrumentAPiano, 64, 127));
    EXPECT_TRUE(rig.control->IsDamperFilter(0));
    EXPECT_FALSE(rig.control->IsDamperFilter(1));
}

TEST(AssignableControlLayer, TurningADamperFilterOffReleasesTheDamperOnEveryTrackOfItsLayer) {
    ControlLayerRig rig;
    rig.control->SetDamperFilter(1, true);
    // Switching the filter on sends nothing; the release belongs to switching it off.
    EXPECT_TRUE(rig.engine.takeSent().empty());
    rig.control->SetDamperFilter(1, false);
    std::vector<LayerSent> expected;
    // The release goes to every instrument's track of layer 1, in instrument order, and not just
    // to the current one. Layer 0 gets nothing.
    for (int t = 0; t < kBramelInstrumentCount; ++t)
        expected.push_back({trackKey(1, BramelInstrumentType(t)), kDamperOff});
    EXPECT_EQ(rig.engine.takeSent(), expected);
    // The filter is already off, so there is no change of state and no second release.
    rig.control->SetDamperFilter(1, false);
    EXPECT_TRUE(rig.engine.takeSent().empty());

    // The second argument leaves out the engine, so there is nowhere to send the release; the
    // filter state must still change.
    ControlLayerRig noEngine(rigKnobs(), false);
    noEngine.control->SetDamperFilter(0, true);
    noEngine.control->SetDamperFilter(0, false);
    EXPECT_FALSE(noEngine.control->IsDamperFilter(0));
}

// A full press toggles the speed once, and the pedal has to come up before the next press counts.
// In the cases 127 toggles and 70 alone does not; after a press, 0 arms the pedal again while 100
// and 64 do not. So 127, 100, 127 is one toggle and 127, 0, 127 is two.
TEST(AssignableControlLayer, OrganPedalTogglesTheRotarySpeedOncePerPress) {
    struct Case {
        std::vector<int> values;
        int toggles;
    };
    for (const Case& c :
         {Case{{127, 0, 127}, 2}, Case{{127, 100, 127}, 1}, Case{{70}, 0}, Case{{127, 64, 127}, 1}}) {
        // A new rig for each case, because the pedal's state and the speed knob would otherwise
        // carry over into the next one.
        ControlLayerRig rig;
        rig.layer(0).programLayer->SetCurrentInstrument(BramelInstrumentOrgan);
        // In rotary mode the organ's pedal changes are all consumed; with the mode off they would
        // go by the damper filter, and the counts below would mean nothing.
        ASSERT_TRUE(rig.control->IsOrganPedalRotary());
        for (const int value : c.values)
            EXPECT_TRUE(rig.send(0, BramelInstrumentOrgan, 64, value));
        const auto writes = rig.backend(0, BramelInstrumentOrgan).take();
        // This has to stop the test on a mismatch, since the lines below index into `writes`.
        ASSERT_EQ(int(writes.size()), c.toggles);
        // Slow (0) goes fast, fast goes to the middle position of the speed knob.
        if (c.toggles >= 1) {
            EXPECT_EQ(writes[0], (Write{1, 1.0f}));
        }
        if (c.toggles >= 2) {
            EXPECT_EQ(writes[1], (Write{1, cc(64)}));
        }
    }
    // Rotary off: a press goes by the damper filter, a release through the rows.
    ControlLayerRig rig;
    // Rotary mode starts switched on, so it is turned off here to let the organ's pedal behave
    // like that of a plain instrument.
    rig.layer(0).programLayer->SetCurrentInstrument(BramelInstrumentOrgan);
    rig.control->SetOrganPedalRotary(false);
    EXPECT_FALSE(rig.send(0, BramelInstrumentOrgan, 64, 127));
    rig.control->SetDamperFilter(0, true);
    EXPECT_TRUE(rig.send(0, BramelInstrumentOrgan, 64, 127));
    // The filter is on, yet the release passes: no row holds 64, so the change goes on to the
    // instrument.
    EXPECT_FALSE(rig.send(0, BramelInstrumentOrgan, 64, 0));
    EXPECT_TRUE(rig.backend(0, BramelInstrumentOrgan).take().empty());
}

// While the pedal acts as a damper it may be held down. Once it turns into the speed switch its
// release no longer reaches the organ, so the switch itself must send one or the notes would keep
// sounding.
TEST(AssignableControlLayer, SwitchingThePedalModeOnReleasesTheDamperOfOrganLayers) {
    ControlLayerRig rig;
    rig.control->SetOrganPedalRotary(false);
    rig.layer(1).programLayer->SetCurrentInstrument(BramelInstrumentOrgan);
    // Drops whatever the setup has sent, so that the next check sees the mode switch alone.
    rig.engine.takeSent();
    rig.control->SetOrganPedalRotary(true);
    // Layer 0 still has its piano and gets nothing. Layer 1 gets a release on its organ track
    // alone, unlike the damper filter, which releases all tracks of its layer.
    EXPECT_EQ(rig.engine.takeSent(),
              (std::vector<LayerSent>{{trackKey(1, BramelInstrumentOrgan), kDamperOff}}));
    // Neither repeating the current mode nor leaving rotary mode sends anything.
    rig.control->SetOrganPedalRotary(true);
    rig.control->SetOrganPedalRotary(false);
    EXPECT_TRUE(rig.engine.takeSent().empty());
}

TEST(AssignableControlLayer, OrganRotaryRowIsAThreePositionSwitch) {
    ControlLayerRig rig;
    rig.layer(0).programLayer->SetCurrentInstrument(BramelInstrumentOrgan);
    // The modulation wheel's number, 1, is put on the rotary row so that a continuous control
    // drives the switch.
    rig.control->SetControlChangeAssignment(kOrganSection, 0, 1);
    struct Case {
        int value;
        float knob;
    };
    // Three bands, tried on both sides of each border: 0 to 31 give the middle position, 32 to 95
    // give 0 and 96 to 127 give 1. The order is deliberate in the expectations: the knob does not
    // rise steadily with the control value, so the usual scaling must not be applied to this row.
    for (const Case c : {Case{0, cc(64)}, Case{31, cc(64)}, Case{32, 0.0f}, Case{64, 0.0f}, Case{95, 0.0f},
                         Case{96, 1.0f}, Case{127, 1.0f}}) {
        EXPECT_TRUE(rig.send(0, BramelInstrumentOrgan, 1, c.value));
        EXPECT_EQ(rig.backend(0, BramelInstrumentOrgan).take(), (std::vector<Write>{{1, c.knob}})) << c.value;
    }
}

TEST(AssignableControlLayer, RowsDriveTheirKnobsAndOneNumberMayDriveSeveral) {
    ControlLayerRig rig;
    // Acoustic piano: "Release Time" (72) is knob 5, "Damper/Layer Level" (71) knob 4.
    EXPECT_TRUE(rig.send(0, BramelInstrumentAPiano, 72, 127));
    EXPECT_TRUE(rig.send(0, BramelInstrumentAPiano, 71, 0));
    // The record keeps the order of arrival: 72 came first and moved knob 5, then 71 moved knob 4.
    EXPECT_EQ(rig.backend(0, BramelInstrumentAPiano).take(), (std::vector<Write>{{5, 1.0f}, {4, 0.0f}}));
    // Now 72 is held by row 0 and by its default row. One change moves both knobs, and the writes
    // come in row order: knob 1, then knob 5.
    rig.control->SetControlChangeAssignment(kAPiano, 0, 72);
    EXPECT_TRUE(rig.send(0, BramelInstrumentAPiano, 72, 64));
    EXPECT_EQ(rig.backend(0, BramelInstrumentAPiano).take(), (std::vector<Write>{{1, cc(64)}, {5, cc(64)}}));
    // A number no row holds reaches the instrument; the second layer's instrument has its own knobs.
    EXPECT_FALSE(rig.send(0, BramelInstrumentAPiano, 90, 1));
    rig.layer(1).programLayer->SetCurrentInstrument(BramelInstrumentVA);
    // The layer's rows follow its current instrument: on the synthesizer 27 drives knob 8, and the
    // piano of the other layer records nothing.
    EXPECT_TRUE(rig.send(1, BramelInstrumentVA, 27, 127));
    EXPECT_EQ(rig.backend(1, BramelInstrumentVA).take(), (std::vector<Write>{{8, 1.0f}}));
    EXPECT_TRUE(rig.backend(0, BramelInstrumentAPiano).take().empty());
}

TEST(AssignableControlLayer, VolumeAndEffectRowsReachEachInstrumentsOwnKnobs) {
    struct Case {
        BramelInstrumentType instrument;
        int volume;
        std::array<int, 4> effects;
    };
    // For each instrument: its volume knob, then the knobs of effect rows 0 to 3. The same control
    // numbers land on different knobs, and each effect list skips one knob after its second entry,
    // as in 8, 9, 11, 12, so the numbers can't be worked out by counting up from the first.
    const Case cases[] = {
        {BramelInstrumentAPiano, 6, {8, 9, 11, 12}},  {BramelInstrumentEPiano, 10, {12, 13, 15, 16}},
        {BramelInstrumentClav, 5, {9, 10, 12, 13}},   {BramelInstrumentOrgan, 5, {7, 8, 10, 11}},
        {BramelInstrumentSample, 7, {9, 10, 12, 13}}, {BramelInstrumentVA, 9, {11, 12, 14, 15}},
    };
    ControlLayerRig rig;
    for (const Case& c : cases) {
        // The instrument must be current before sending; a change for a track that is not current
        // is consumed without moving a knob.
        rig.layer(0).programLayer->SetCurrentInstrument(c.instrument);
        RecordingBackend& backend = rig.backend(0, c.instrument);
        EXPECT_TRUE(rig.send(0, c.instrument, 7, 127));
        EXPECT_EQ(backend.take(), (std::vector<Write>{{c.volume, 1.0f}})) << c.instrument;
        // The default numbers of the four effect rows, in row order.
        const int effectCC[] = {12, 13, 16, 17};
        for (int row = 0; row < 4; ++row) {
            EXPECT_TRUE(rig.send(0, c.instrument, effectCC[row], 0));
            EXPECT_EQ(backend.take(), (std::vector<Write>{{c.effects[std::size_t(row)], 0.0f}}))
                << c.instrument << " " << row;
        }
    }
    // CC 7 held by a row of the instrument moves only that row's knob; two effect rows on one number:
    // the first wins.
    rig.layer(0).programLayer->SetCurrentInstrument(BramelInstrumentAPiano);
    rig.control->SetControlChangeAssignment(kAPiano, 1, 7);
    EXPECT_TRUE(rig.send(0, BramelInstrumentAPiano, 7, 127));
    // Knob 2 belongs to acoustic piano row 1. The volume knob, 6, stays still because the
    // instrument's own row takes precedence.
    EXPECT_EQ(rig.backend(0, BramelInstrumentAPiano).take(), (std::vector<Write>{{2, 1.0f}}));
    // Effect rows 0 and 3 now both hold 12. Just knob 8 of row 0 moves and knob 12 does not,
    // whereas instrument rows sharing a number all move.
    rig.control->SetControlChangeAssignment(kEffects, 3, 12);
    EXPECT_TRUE(rig.send(0, BramelInstrumentAPiano, 12, 127));
    EXPECT_EQ(rig.backend(0, BramelInstrumentAPiano).take(), (std::vector<Write>{{8, 1.0f}}));
}

// The value goes to the nearest of the knob's evenly spaced steps. With 3 steps, 32 / 127 * 2 is
// about 0.504 and rounds to step 1, which is 0.5; 31 gives about 0.488 and stays at 0. With 2
// steps the border lies between 63 and 64. A knob with a single step has no span to divide by and
// stays at 0.
TEST(AssignableControlLayer, KnobStepsQuantizeTheValue) {
    struct Case {
        int steps, value;
        float knob;
    };
    for (const Case c :
         {Case{2, 63, 0.0f}, Case{2, 64, 1.0f}, Case{3, 31, 0.0f}, Case{3, 32, 0.5f}, Case{128, 0, 0.0f},
          Case{128, 33, cc(33)}, Case{128, 127, 1.0f}, Case{1, 127, 0.0f}}) {
        ControlLayerRig rig(
            std::vector<vesk::dspif::UIKnobInfo>(kRigKnobCount, {"Knob", c.steps, 0.0f, false, true, false}));
        EXPECT_TRUE(rig.send(0, BramelInstrumentAPiano, 100, c.value));
        EXPECT_EQ(rig.backend(0, BramelInstrumentAPiano).take(), (std::vector<Write>{{1, c.knob}}))
            << c.steps << " " << c.value;
    }
    // A knob the instrument does not have is skipped; the control change is still consumed.
    ControlLayerRig few(std::vector<vesk::dspif::UIKnobInfo>(3, {"Knob", 128, 0.0f, false, true, false}));
    // The rig has knobs 0 to 2 only, and the row holding 11 points past them. The row still
    // matches, which is why the answer is true.
    EXPECT_TRUE(few.send(0, BramelInstrumentAPiano, 11, 127));
    EXPECT_TRUE(few.backend(0, BramelInstrumentAPiano).take().empty());
}

TEST(AssignableControlLayer, ClavPickupSwitchesLoadVariations) {
    // The two switches choose the letters of the variation name: 69 picks C (low) or D (high) for
    // the first, 70 picks A (low) or B (high) for the second. From "CB", 70 at 0 and 69 at 127
    // therefore lead to "DA".
    constexpr int kPickupCD = 69, kPickupAB = 70;
    ControlLayerRig rig;
    KeyboardLayerRig& clav = rig.layer(0);
    clav.loadClavVariation("Pickup CA");
    ASSERT_EQ(clav.currentVariation(), "Pickup CA");

    // Already on A: nothing to load.
    EXPECT_TRUE(rig.send(0, BramelInstrumentClav, kPickupAB, 10));
    // Loads do not finish inside `HandleControlChange`, so the name may be read only after this
    // wait.
    rig.control->WaitForPickupLoads();
    EXPECT_EQ(clav.currentVariation(), "Pickup CA");
    // B wanted: the first variation holding "CB".
    EXPECT_TRUE(rig.send(0, BramelInstrumentClav, kPickupAB, 100));
    rig.control->WaitForPickupLoads();
    EXPECT_EQ(clav.currentVariation(), "Pickup CB");
    // Two switches before a load: both count ("CB" -> A and D -> "DA").
    EXPECT_TRUE(rig.send(0, BramelInstrumentClav, kPickupAB, 0));
    // This change must build on the A just asked for and not on the loaded name. Working from "CB"
    // alone it would ask for "DB" and lose the first switch.
    EXPECT_TRUE(rig.send(0, BramelInstrumentClav, kPickupCD, 127));
    rig.control->WaitForPickupLoads();
    EXPECT_EQ(clav.currentVariation(), "Pickup DA");
    // The pickup rows drive no knob.
    EXPECT_TRUE(rig.backend(0, BramelInstrumentClav).take().empty());
}

TEST(AssignableControlLayer, AMissingPickupVariationLoadsNothing) {
    ControlLayerRig rig;
    KeyboardLayerRig& clav = rig.layer(1);
    clav.loadClavVariation("Pickup CA");
    // No variation holds "DA": consumed, nothing loaded.
    EXPECT_TRUE(rig.send(1, BramelInstrumentClav, 69, 127));
    // The wait matters here too: without it the check could pass merely because a wrong load had
    // not finished yet.
    rig.control->WaitForPickupLoads();
    EXPECT_EQ(clav.currentVariation(), "Pickup CA");
    // "Mute" is an ordinary clav row.
    EXPECT_TRUE(rig.send(1, BramelInstrumentClav, 104, 127));
    // An ordinary row of the same section writes its knob at once, here knob 7, so the failed
    // pickup search has not blocked the layer.
    EXPECT_EQ(rig.backend(1, BramelInstrumentClav).take(), (std::vector<Write>{{7, 1.0f}}));
}

TEST(AssignableControlLayer, TheEngineCallbackRoutesToTheLayerForItsLifetime) {
    // This setting is shared by the whole process and is picked up by layers made afterwards, so
    // it has to come before the rig.
    vesk::uilayer::BramelAssignableControlLayer::SetInitialOrganPedalRotary(false);
    {
        ControlLayerRig rig;
        EXPECT_FALSE(rig.control->IsOrganPedalRotary());
        ASSERT_TRUE(rig.engine.callback);
        // The callback passes the layer's answer through: 100 is held by a row and is consumed, 90
        // is held by none and goes on to the instrument.
        EXPECT_TRUE(rig.engine.callback(trackKey(0, BramelInstrumentAPiano), 100, 127));
        EXPECT_FALSE(rig.engine.callback(trackKey(0, BramelInstrumentAPiano), 90, 127));
        EXPECT_EQ(rig.backend(0, BramelInstrumentAPiano).take(), (std::vector<Write>{{1, 1.0f}}));
        // The rig's engine lives on after the layer. The layer has to take its callback back when
        // it is destroyed, or the engine would later call into a dead object.
        rig.control.reset();
        EXPECT_FALSE(rig.engine.callback);
    }
    // Puts the shared setting back, because other tests expect a new layer to start in rotary
    // mode.
    vesk::uilayer::BramelAssignableControlLayer::SetInitialOrganPedalRotary(true);
}

TEST(AssignableControlLayer, TheSettingsSetThePedalModeOfAnExistingLayer) {
    SettingsFile file;
    auto defaults = file.open();
    vesk::bramel::BramelSettingDataManager manager(*defaults);
    ControlLayerRig rig;
    // The manager is given a function and not a pointer, so it asks for the layer at the time it
    // needs it.
    manager.setAssignableLayerSource([&] { return rig.control.get(); });
    manager.setOrganPedalRotary(false);
    EXPECT_FALSE(rig.control->IsOrganPedalRotary());
    // Loading the settings must not bring the default mode back: the false set before is still in
    // force afterwards.
    ASSERT_TRUE(manager.loadData());
    EXPECT_FALSE(rig.control->IsOrganPedalRotary());
    manager.setOrganPedalRotary(true);
    EXPECT_TRUE(rig.control->IsOrganPedalRotary());
    // The stored table, copied in by the main window, drives the layer.
    rig.control->SetControlChangeAssignment(kAPiano, 0, 1);
    // The 1 stored just before is a marker. Reading 100 again shows that the copy overwrote the
    // row with the value held by the settings.
    copyCCTable(*rig.control, manager.getMidiCCSettings());
    EXPECT_EQ(rig.control->GetControlChangeAssignment(kAPiano, 0), 100);
}

} // namespace

namespace {

// Through the app's own knob backend a CC row moves the instrument's macro control and its parameter.
TEST(AssignableControlLayer, ARowMovesTheInstrumentsMacroControlThroughTheAppBackend) {
    orvane::testsupport::InstrumentRig instruments;
    vesk::uilayer::BramelAssignableControlLayer::TrackKeyMap keys;
    vesk::uilayer::BramelAssignableControlLayer::BackendMap backends;
    vesk::uilayer::BramelAssignableControlLayer::KnobMap knobs;
    // Each instrument gets the track key "track-" and its type number, which is how "track-0"
    // below finds the acoustic piano and "track-1" the electric piano.
    for (auto& [type, backend] : instruments.backends) {
        keys[type] = "track-" + std::to_string(int(type));
        backends[type] = backend.get();
        knobs[type] = orvane::testsupport::testKnobs();
    }
    // There is no second layer, so its pointer is null and its maps are empty, and there is no
    // engine either. Changes are handed to the layer directly.
    vesk::uilayer::BramelAssignableControlLayer control(instruments.layer.get(), nullptr, keys, {}, backends,
                                                        {}, knobs, {}, nullptr);
    control.SetControlChangeAssignment(vesk::uilayer::BramelCCTargetAPiano, 0, 100);
    // Row 0 of the acoustic piano drives knob 1, which the test instrument binds to macro control 1.
    EXPECT_TRUE(control.HandleControlChange("track-0", 100, 127));
    // The write is followed through two stages: first the macro control takes the value, then the
    // generator parameter bound to it.
    EXPECT_FLOAT_EQ(instruments.controlValues(BramelInstrumentAPiano)[1], 1.0f);
    EXPECT_FLOAT_EQ(instruments.generator(BramelInstrumentAPiano).getParameter(1), 1.0f);
    // Going back to 0 shows that the parameter follows each change and was not at its end position
    // by chance.
    EXPECT_TRUE(control.HandleControlChange("track-0", 100, 0));
    EXPECT_FLOAT_EQ(instruments.generator(BramelInstrumentAPiano).getParameter(1), 0.0f);
    // The electric piano is not the current instrument: its track gets nothing.
    EXPECT_TRUE(control.HandleControlChange("track-1", 100, 127));
}

} // namespace
