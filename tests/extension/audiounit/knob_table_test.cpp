// The plug-in's knob lists and index maps, instrument by instrument.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "extension/audiounit/OrvaneAUv3KnobTable.h"

namespace {

// What one instrument type must show: the names of its own knobs in list order, the index where
// its effect knobs begin, and the control its "Level" knob drives. As index 0 is the placeholder,
// firstEffect equals own.size() + 1.
struct Row {
    std::int32_t type;
    std::vector<std::string> own;
    std::int32_t firstEffect;
    std::int32_t levelAssign;
};

TEST(OrvaneAUv3KnobTable, ListsAndAssignsPerInstrument) {
    const std::vector<Row> rows = {
        {0, {"EQ Low", "EQ Mid", "EQ High", "Damper", "Release", "Level"}, 7, 281},
        {1,
         {"Keyoff Noise", "Release", "EQ High", "EQ Low", "Tremolo SW", "Tremolo Depth", "Tremolo Speed",
          "Amp SW", "Amp Drive", "Level"},
         11,
         285},
        {2, {"Presence", "Treble", "Medium", "Bass", "Level", "Keyoff Noise", "Mute"}, 8, 280},
        {3, {"Rotation", "Vibrato SW", "Vibrato Preset", "Drive", "Level"}, 6, 280},
        {4, {"Edit 1", "Edit 2", "Edit 3", "Edit 4", "Attack", "Release", "Level"}, 8, 282},
        {5,
         {"Edit 1", "Edit 2", "Edit 3", "Edit 4", "Edit 5", "Edit 6", "Edit 7", "Edit 8", "Level"},
         10,
         654},
    };
    const std::vector<std::string> effects = {"Mod Fx Type",  "Mod Fx Edit 1",  "Mod Fx Edit 2",
                                              "Ambi Fx Type", "Ambi Fx Edit 1", "Ambi Fx Edit 2"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const auto& knobs = OrvaneAUv3KnobTable::KnobList(row.type);
        const auto& assigns = OrvaneAUv3KnobTable::DspAssigns(row.type);
        // The 7 are the placeholder and the six effect knobs. Type 0 has 6 own knobs, so 13
        // entries: 0 is the placeholder, 1 to 6 its own, 7 to 12 the effects. These size checks
        // are assertions because the lines below index both lists.
        ASSERT_EQ(knobs.size(), row.own.size() + 7);
        ASSERT_EQ(assigns.size(), knobs.size());
        EXPECT_EQ(OrvaneAUv3KnobTable::FirstEffectKnob(row.type), row.firstEffect);
        EXPECT_EQ(knobs[0].name, "None");
        EXPECT_EQ(assigns[0], -1);
        EXPECT_FALSE(knobs[0].visible);
        for (std::size_t i = 0; i < row.own.size(); ++i) {
            EXPECT_EQ(knobs[i + 1].name, row.own[i]);
            EXPECT_TRUE(knobs[i + 1].visible);
            // Only types 4 and 5 take their own knobs from the variation, and even there "Level"
            // stays with the program.
            EXPECT_EQ(knobs[i + 1].fromVariation, (row.type >= 4 && row.own[i] != "Level"));
        }
        // The position in own is one less than the knob index. For type 2, "Level" is own[4], so
        // knob 5 must drive control 280.
        const auto level = std::find(row.own.begin(), row.own.end(), "Level") - row.own.begin();
        EXPECT_EQ(assigns[static_cast<std::size_t>(level) + 1], row.levelAssign);
        for (std::size_t k = 0; k < effects.size(); ++k) {
            EXPECT_EQ(knobs[row.firstEffect + k].name, effects[k]);
        }
    }
    // Values the tables hold (steps, initial value) and the effect slots of both processor kinds.
    EXPECT_EQ(OrvaneAUv3KnobTable::KnobList(1)[5].steps, 3);
    EXPECT_EQ(OrvaneAUv3KnobTable::KnobList(1)[5].initialValue, 0.0f);
    EXPECT_EQ(OrvaneAUv3KnobTable::KnobList(2)[1].initialValue, 1.0f);
    EXPECT_EQ(OrvaneAUv3KnobTable::KnobList(3)[3].steps, 6);
    // Compared exactly, so the table must hold the same float as this quotient, about 0.81.
    EXPECT_EQ(OrvaneAUv3KnobTable::KnobList(0)[6].initialValue, 103.0f / 127.0f);
    EXPECT_EQ(OrvaneAUv3KnobTable::KnobList(5)[9].initialValue, 89.0f / 127.0f);
    EXPECT_EQ(OrvaneAUv3KnobTable::DspAssigns(0)[1], 276);
    // Knobs 7 and 12 are the first and last effect knobs of type 0. Their controls lie 15 apart,
    // as do those of knobs 10 and 15 of type 5 (674 and 689), so effect knobs do not drive
    // consecutive controls.
    EXPECT_EQ(OrvaneAUv3KnobTable::DspAssigns(0)[7], 176);
    EXPECT_EQ(OrvaneAUv3KnobTable::DspAssigns(0)[12], 191);
    EXPECT_EQ(OrvaneAUv3KnobTable::DspAssigns(5)[1], 884);
    EXPECT_EQ(OrvaneAUv3KnobTable::DspAssigns(5)[8], 891);
    EXPECT_EQ(OrvaneAUv3KnobTable::DspAssigns(5)[10], 674);
    EXPECT_EQ(OrvaneAUv3KnobTable::DspAssigns(5)[15], 689);
    // Types outside 0 to 5 get an empty list or -1 instead of an error.
    EXPECT_TRUE(OrvaneAUv3KnobTable::KnobList(6).empty());
    EXPECT_EQ(OrvaneAUv3KnobTable::FirstEffectKnob(-1), -1);
}

} // namespace
