// The virtual-analogue parameter map: table rows, conversions, level/oversampling rules, effect-slot
// addressing, the knob rule and display texts.
#include "tonegen/va/TundrelParameterMap.h"
#include "tonegen/va/TundrelParameterTable.h"

#include "effects/framework/IParameter.h"
#include "effects/framework/OrvaneMultiEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace vesk::bramel::plugin::va;
using Map = TundrelParameterMap;

namespace {

// Starts from the published defaults, which lie in 0..1, and not from the rows' own
// `defaultValue`: index 19 holds 1.0 here although its row stores 2880000. The vector has one
// entry per parameter, so tests can write to it by parameter index.
std::vector<float> storedDefaults() {
    std::vector<float> values(kTundrelParameterCount);
    for (int i = 0; i < kTundrelParameterCount; ++i) {
        values[i] = Map::GetPublishedDefault(i);
    }
    return values;
}

// Assignments count from 1 and take five rows each: field 0 is the source, 1 the destination, and
// 2, 3 and 4 are the minimum, middle and maximum of the curve. For example, assignment 30, field 4
// is 734 + 29 * 5 + 4 = 883, the last assignment row.
int assignRow(int assignment, int field) {
    return kAssignFirstIndex + (assignment - 1) * kAssignRowCount + field;
}

// Records what the map hands to an effect slot.
class FakeSlot : public vesk::bramel::effect::IParameter {
public:
    // Twelve parameters per slot fit the 36 effect rows, 662 to 697, shared by three slots.
    int getNumParameter() override { return 12; }
    void setParameter(int index, int& value) override {
        lastIndex = index;
        lastValue = value;
    }
    // Returns a constant, so a display text that shows any other value must come from the value
    // array and not from the slot's current state.
    int getParameter(int) override { return 0; }
    // Puts both arguments into the text, so a test can see which parameter was addressed and which
    // integer it was given.
    std::string getValueExpression(int index, int value) override {
        return "p" + std::to_string(index) + "=" + std::to_string(value);
    }
    // Describes three kinds of range: 0..45 for parameter 0, 0..1 for parameter 1 and 0..127 for
    // the rest. The pointer leads to a member that the next call overwrites, so a caller must read
    // it before asking for another description.
    const ParameterDescription* getParameterDescription(int index) override {
        description = {"x", 0, index == 0 ? 45 : index == 1 ? 1 : 127, 0};
        return &description;
    }
    int getIdFromName(const std::string&) override { return -1; }

    ParameterDescription description{};
    // Stays at -1 until a value arrives, which tells "never called" apart from index 0.
    int lastIndex = -1;
    int lastValue = -1;
};

} // namespace

struct NameCase {
    int index;
    const char* name;
};

class ParameterNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ParameterNames, RowName) {
    EXPECT_STREQ(Map::GetDescriptor(GetParam().index)->name, GetParam().name);
}

// Many of the cases sit on the first or last row of a block, so a row added or dropped shifts a
// name and is noticed. The VP blocks show the layout: four rows each, VP1 to VP8 in 283..314 and
// VP9 to VP16 in 339..370, with unrelated rows between them.
INSTANTIATE_TEST_SUITE_P(
    Table, ParameterNames,
    ::testing::Values(
        NameCase{0, "Arp Switch"}, NameCase{12, "N/A"}, NameCase{14, "Vco Mod Mode"},
        NameCase{15, "Vco1 Switch"}, NameCase{19, "Vco1 Coarse"}, NameCase{50, "Vco4 Mod Depth"},
        NameCase{56, "Filter Cutoff"}, NameCase{76, "EG 4 Release"}, NameCase{84, "MG2 Key Sync"},
        NameCase{90, "MG2 Target"}, NameCase{91, "Arp Active 1"}, NameCase{122, "Arp Note 16"},
        NameCase{123, "MG1 Active 1"}, NameCase{202, "MG1 Roll 16"}, NameCase{203, "MG2 Active 1"},
        NameCase{282, "MG2 Roll 16"}, NameCase{283, "VP1 Source"}, NameCase{314, "VP8 Depth"},
        NameCase{315, "Pitchbend Range"}, NameCase{321, "VCO4 Warp"}, NameCase{333, "VCO4 Phase Rand"},
        NameCase{334, "Filter EG Delay"}, NameCase{338, "MIDI: Damper"}, NameCase{339, "VP9 Source"},
        NameCase{370, "VP16 Depth"}, NameCase{371, "Sub Switch"}, NameCase{379, "Sub Semi"},
        NameCase{384, "Sub Sample"}, NameCase{385, "N/A"}, NameCase{653, "N/A"}, NameCase{654, "Inst Level"},
        NameCase{655, "Oversampling"}, NameCase{661, "N/A"}, NameCase{662, "Fx1 Type"},
        NameCase{675, "Fx2 SW"}, NameCase{697, "Fx3 Edit 10"}, NameCase{733, "N/A"},
        NameCase{734, "Assign1 UI Src"}, NameCase{883, "Assign30 Max"}, NameCase{884, "Knob 1"},
        NameCase{898, "Knob 15"}));

TEST(ParameterTable, EveryRowIsWellFormed) {
    const auto& table = TundrelParameterTable();
    ASSERT_EQ(table.size(), 899u);
    EXPECT_EQ(Map::numParameters(), 899);
    // Pins the size of a row at 32 bytes, with the rows stored inside the table object itself; a
    // new field in the row type changes this number.
    EXPECT_EQ(sizeof table, 899u * 32u);
    for (int i = 0; i < kTundrelParameterCount; ++i) {
        const auto& row = table[i];
        EXPECT_EQ(row.minimum, 0.0f) << i;
        EXPECT_EQ(row.maximum, 1.0f) << i;
        EXPECT_GT(row.step, 0.0f) << i;
        EXPECT_LE(row.step, 1.0f) << i;
        EXPECT_GT(std::strlen(row.name), 0u) << i;
        // The limits are checked on the published default, because some rows store a default far
        // outside 0..1.
        const float published = Map::GetPublishedDefault(i);
        EXPECT_GE(published, 0.0f) << i;
        EXPECT_LE(published, 1.0f) << i;
    }
    EXPECT_EQ(Map::GetDescriptor(-1), nullptr);
    EXPECT_EQ(Map::GetDescriptor(899), nullptr);
}

struct DefaultCase {
    int index;
    float stored;
    float published;
    // Otherwise the number of discrete values, both ends included. It must not be 1, because the
    // step is 1 / (positions - 1).
    int positions; // 0: continuous (step 0.001)
};

class ParameterDefaults : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(ParameterDefaults, StoredPublishedAndStep) {
    const auto& c = GetParam();
    const auto* row = Map::GetDescriptor(c.index);
    EXPECT_FLOAT_EQ(row->defaultValue, c.stored);
    EXPECT_FLOAT_EQ(Map::GetPublishedDefault(c.index), c.published);
    if (c.positions == 0) {
        EXPECT_FLOAT_EQ(row->step, 0.001f);
    } else {
        EXPECT_FLOAT_EQ(row->step, 1.0f / (c.positions - 1));
    }
}

// Stepped defaults are written as position / (positions - 1): index 5 has 32 positions and starts
// at position 15, hence 15 / 31. A destination row such as 735 has 735 positions, one for "No
// Assign" and one for each parameter from 0 to 733. Its source row, 734, has 129, for the values 0
// to 128.
INSTANTIATE_TEST_SUITE_P(
    Table, ParameterDefaults,
    ::testing::Values(DefaultCase{0, 0, 0, 2}, DefaultCase{2, 0.3f, 0.3f, 11},
                      DefaultCase{5, 15.0f / 31, 15.0f / 31, 32}, DefaultCase{6, 0, 0, 0},
                      DefaultCase{15, 1, 1, 2}, DefaultCase{24, 0, 0, 2},
                      DefaultCase{17, 0.137931f, 0.137931f, 29},
                      // Stored out of range for compatibility, published clamped.
                      DefaultCase{19, 2880000.0f, 1.0f, 4801}, DefaultCase{46, 2880000.0f, 1.0f, 4801},
                      DefaultCase{315, 2.0f, 1.0f, 25}, DefaultCase{379, 0.005f, 0.005f, 4801},
                      DefaultCase{55, 2.0f / 126, 2.0f / 126, 127}, DefaultCase{62, 1, 1, 0},
                      DefaultCase{80, 0.2f, 0.2f, 0}, DefaultCase{81, 0.4f, 0.4f, 16},
                      DefaultCase{107, 25.0f / 49, 25.0f / 49, 50}, DefaultCase{123, 1, 1, 2},
                      DefaultCase{124, 0, 0, 2}, DefaultCase{330, 1, 1, 101}, DefaultCase{382, 0, 0, 32767},
                      DefaultCase{383, 0, 0, 32768}, DefaultCase{654, 0.8f, 0.8f, 0},
                      DefaultCase{655, 0, 0, 65}, DefaultCase{700, 0, 0, 101}, DefaultCase{663, 1, 1, 2},
                      DefaultCase{664, 0, 0, 128}, DefaultCase{734, 0, 0, 129}, DefaultCase{735, 0, 0, 735},
                      DefaultCase{737, 0.5f, 0.5f, 0}, DefaultCase{738, 1, 1, 0}, DefaultCase{898, 0, 0, 0}));

TEST(ParameterTable, SubStepsAreTenThousandths) {
    // These rows have ten times the resolution of the continuous ones, whose step is 0.001.
    for (int index : {376, 377, 378, 381}) {
        EXPECT_FLOAT_EQ(Map::GetDescriptor(index)->step, 0.0001f) << index;
    }
}

TEST(ParameterMap, Ranges) {
    EXPECT_EQ(Map::GetRange(0), TundrelParameterRange::ToneGenerator);
    EXPECT_EQ(Map::GetRange(653), TundrelParameterRange::ToneGenerator);
    EXPECT_EQ(Map::GetRange(654), TundrelParameterRange::InstLevel);
    EXPECT_EQ(Map::GetRange(655), TundrelParameterRange::Oversampling);
    // Index 656 lies in a gap inside the table and is Unused, which is distinct from OutOfRange
    // for indices below 0 or from 899 on.
    EXPECT_EQ(Map::GetRange(656), TundrelParameterRange::Unused);
    EXPECT_EQ(Map::GetRange(662), TundrelParameterRange::EffectSlot);
    EXPECT_EQ(Map::GetRange(697), TundrelParameterRange::EffectSlot);
    EXPECT_EQ(Map::GetRange(698), TundrelParameterRange::Unused);
    EXPECT_EQ(Map::GetRange(734), TundrelParameterRange::Assignment);
    EXPECT_EQ(Map::GetRange(883), TundrelParameterRange::Assignment);
    EXPECT_EQ(Map::GetRange(884), TundrelParameterRange::Knob);
    EXPECT_EQ(Map::GetRange(898), TundrelParameterRange::Knob);
    EXPECT_EQ(Map::GetRange(899), TundrelParameterRange::OutOfRange);
    EXPECT_EQ(Map::GetRange(-1), TundrelParameterRange::OutOfRange);
    const auto a = Map::GetEffectSlotAddress(663);
    EXPECT_EQ(a.slot, 0);
    EXPECT_EQ(a.parameter, 1);
    // The address is the offset from 662 split by twelve: 697 - 662 = 35, so the slot is 35 / 12 =
    // 2 and the parameter is 35 % 12 = 11.
    const auto b = Map::GetEffectSlotAddress(697);
    EXPECT_EQ(b.slot, 2);
    EXPECT_EQ(b.parameter, 11);
}

struct ConversionCase {
    int index;
    float x;
    float expected;
};

class ToneGeneratorConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ToneGeneratorConversion, Value) {
    EXPECT_FLOAT_EQ(Map::ConvertToneGeneratorValue(GetParam().index, GetParam().x), GetParam().expected)
        << "index " << GetParam().index << " x " << GetParam().x;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToneGeneratorConversion,
    ::testing::Values(
        // Voice Count: default 16, full 32, 30/31 gives 31.
        ConversionCase{5, 15.0f / 31, 16}, ConversionCase{5, 1.0f, 32}, ConversionCase{5, 30.0f / 31, 31},
        ConversionCase{5, 0.0f, 1}, ConversionCase{0, 0.5f, 1}, ConversionCase{0, 0.49999f, 0},
        ConversionCase{1, 1.0f, 9}, ConversionCase{4, 0.5f, 1}, ConversionCase{7, 0.0f, -24},
        ConversionCase{7, 1.0f, 24}, ConversionCase{7, 0.5f, 0}, ConversionCase{8, 0.25f, -0.5f},
        ConversionCase{9, 0.5f, 0.25f}, ConversionCase{11, 0.5f, 0.25f}, ConversionCase{10, 0.3f, 0.3f},
        ConversionCase{13, 1.0f, 15}, ConversionCase{16, 1.0f, 126}, ConversionCase{43, 1.0f, 126},
        ConversionCase{19, 1.0f, 1.0f}, ConversionCase{20, 0.0f, -1.0f}, ConversionCase{22, 0.7f, 0.7f},
        ConversionCase{42, 0.6f, 1.0f}, ConversionCase{54, 1.0f, 3}, ConversionCase{55, 2.0f / 126, 2},
        ConversionCase{77, 1.0f, 2}, ConversionCase{82, 0.0f, -1.0f}, ConversionCase{90, 1.0f, 511},
        ConversionCase{107, 0.0f, -25}, ConversionCase{122, 1.0f, 24}, ConversionCase{139, 1.0f, 8},
        ConversionCase{155, 1.0f, 1.0f}, ConversionCase{171, 0.3f, 0.3f}, ConversionCase{187, 0.3f, 1.25f},
        ConversionCase{190, 0.0f, 0.25f}, ConversionCase{202, 1.0f, 4.0f}, ConversionCase{282, 0.2f, 1.0f},
        ConversionCase{283, 1.0f, 63}, ConversionCase{285, 1.0f, 511}, ConversionCase{286, 1.0f, 1.0f},
        ConversionCase{370, 0.0f, -1.0f}, ConversionCase{341, 0.5f, 256}, ConversionCase{316, 0.0f, -1.0f},
        ConversionCase{316, 1.0f, 1.0f}, ConversionCase{316, 0.5f, 0.0f}, ConversionCase{318, 1.0f, 15},
        ConversionCase{338, 1.0f, 128}, ConversionCase{338, 0.5f, 64}, ConversionCase{371, 0.4f, 0},
        ConversionCase{375, 0.5f, 1}, ConversionCase{379, 0.0f, -24}, ConversionCase{379, 1.0f, 24},
        ConversionCase{379, 0.5f, 0}, ConversionCase{315, 0.5f, 0.5f},
        // Clamped before converting.
        ConversionCase{7, 3.0f, 24}, ConversionCase{8, -2.0f, -1.0f}, ConversionCase{315, 2.0f, 1.0f},
        ConversionCase{5, std::numeric_limits<float>::quiet_NaN(), 1}));

TEST(ParameterMap, PitchBendPositions) {
    EXPECT_EQ(Map::PitchBendPosition(0.0f), 0);
    EXPECT_EQ(Map::PitchBendPosition(1.0f), 16383);
    // There are 16384 positions, so 0.5 falls on 8192, the centre, where the bend is zero.
    EXPECT_EQ(Map::PitchBendPosition(0.5f), 8192);
    EXPECT_FLOAT_EQ(Map::PitchBendAmount(0), -1.0f);
    // The halves are scaled separately. Below the centre the divisor is 8192, so 4096 gives -4096
    // / 8192 = -0.5; above it only 8191 positions remain, and dividing by 8192 there would leave
    // the top at 0.99988 instead of 1.
    EXPECT_FLOAT_EQ(Map::PitchBendAmount(16383), 1.0f);
    EXPECT_FLOAT_EQ(Map::PitchBendAmount(4096), -0.5f);
}

TEST(ParameterMap, InstLevelGainAndText) {
    auto values = storedDefaults();
    // The gain is the square of the level, 0.8 * 0.8 = 0.64, with the level held to 0..1 first:
    // -0.5 gives 0 and not 0.25.
    EXPECT_FLOAT_EQ(Map::InstLevelGain(0.8f), 0.64f);
    EXPECT_FLOAT_EQ(Map::InstLevelGain(1.5f), 1.0f);
    EXPECT_FLOAT_EQ(Map::InstLevelGain(-0.5f), 0.0f);
    vesk::bramel::effect::IParameter* const slots[3] = {};
    // The text shows the level itself times ten, not the squared gain.
    EXPECT_EQ(Map::GetDisplayText(kInstLevelIndex, values, {}, slots), "8.00");
}

TEST(ParameterMap, Oversampling) {
    struct Case {
        float x;
        int step;
        float rate;
        const char* text;
    };
    auto values = storedDefaults();
    vesk::bramel::effect::IParameter* const slots[3] = {};
    // The 65 steps are bins too: 0.03 * 65 = 1.95 is step 1, where rounding 0.03 * 64 would give
    // step 2. Step 1 doubles the rate. Steps 3 and 64 have no setting of their own, so they run at
    // rate 1 and read "N/A".
    for (const Case c : {Case{0.0f, 0, 1.0f, "Off"}, Case{0.03f, 1, 2.0f, "x2"}, Case{0.05f, 3, 1.0f, "N/A"},
                         Case{1.0f, 64, 1.0f, "N/A"}}) {
        EXPECT_EQ(Map::OversamplingStep(c.x), c.step) << c.x;
        EXPECT_FLOAT_EQ(Map::OversamplingRate(Map::OversamplingStep(c.x)), c.rate) << c.x;
        values[kOversamplingIndex] = c.x;
        EXPECT_EQ(Map::GetDisplayText(kOversamplingIndex, values, {}, slots), c.text) << c.x;
    }
}

class KnobRule : public ::testing::Test {
protected:
    std::vector<float> values = storedDefaults();
    // Kept from call to call within a test, so only the first n entries, n being the returned
    // count, belong to the latest call.
    Map::KnobTargets targets{};

    // Takes the values as stored, in 0..1: the source is knob / 128 and the destination is
    // (parameter + 1) / 734, because destination 0 means unassigned. So 3 / 128 is knob 3, and 57
    // / 734 is parameter 56.
    void assign(int a, float source, float destination, float lo, float mid, float hi) {
        values[assignRow(a, 0)] = source;
        values[assignRow(a, 1)] = destination;
        values[assignRow(a, 2)] = lo;
        values[assignRow(a, 3)] = mid;
        values[assignRow(a, 4)] = hi;
    }
};

TEST_F(KnobRule, FilterCutoffExample) {
    // A curve of 0, 0.5 and 1 is the identity, so the target receives the knob's own value. The
    // other assignments keep the default source 0 and add no targets.
    assign(1, 3.0f / 128, 57.0f / 734, 0.0f, 0.5f, 1.0f);
    ASSERT_EQ(Map::CollectKnobTargets(3, 0.75f, values, targets), 1);
    EXPECT_EQ(targets[0].index, 56);
    EXPECT_FLOAT_EQ(targets[0].value, 0.75f);
    ASSERT_EQ(Map::CollectKnobTargets(3, 0.25f, values, targets), 1);
    EXPECT_FLOAT_EQ(targets[0].value, 0.25f);
    EXPECT_EQ(Map::CollectKnobTargets(2, 0.25f, values, targets), 0);
}

TEST_F(KnobRule, CurveThroughMinMidMax) {
    assign(4, 1.0f / 128, 10.0f / 734, 0.2f, 0.3f, 0.9f);
    struct Case {
        float b, expected;
    };
    // Two straight lines meet at the middle. Up to 0.5 the value is min + (mid - min) * 2b, so
    // 0.25 gives 0.2 + 0.1 * 0.5 = 0.25. Above it the value is mid + (max - mid) * (2b - 1), so
    // 0.75 gives 0.3 + 0.6 * 0.5 = 0.6. The second line continues past 1: at 1.5 it gives 0.3 +
    // 0.6 * 2 = 1.5, with no clamping.
    for (const Case c : {Case{0.0f, 0.2f}, Case{0.25f, 0.25f}, Case{0.5f, 0.3f}, Case{0.75f, 0.6f},
                         Case{1.0f, 0.9f}, Case{1.5f, 1.5f}}) {
        ASSERT_EQ(Map::CollectKnobTargets(1, c.b, values, targets), 1);
        EXPECT_EQ(targets[0].index, 9);
        EXPECT_NEAR(targets[0].value, c.expected, 1e-6f) << c.b;
    }
}

TEST_F(KnobRule, SourcesAndOrder) {
    assign(1, 0.0f, 57.0f / 734, 0, 0.5f, 1);        // source 0 never fires
    assign(2, 16.0f / 128, 57.0f / 734, 0, 0.5f, 1); // above 15 never fires
    assign(3, 5.0f / 128, 0.0f, 0, 0.5f, 1);         // empty destination
    assign(5, 5.0f / 128, 655.0f / 734, 0, 0.5f, 1); // parameter 654
    assign(30, 5.0f / 128, 1.0f, 1, 0.5f, 0);        // parameter 733, inverted
    // Knobs are numbered 1 to 15; 0 and 16 are included to show that a source value of 0 or 16
    // matches nothing even when the same number is asked for.
    for (int knob = 0; knob <= 16; ++knob) {
        const int n = Map::CollectKnobTargets(knob, 1.0f, values, targets);
        if (knob == 5) {
            // Three assignments name knob 5, but the one with an empty destination is left out of
            // the count. The others come in order of assignment number, 5 before 30.
            ASSERT_EQ(n, 2);
            EXPECT_EQ(targets[0].index, 654);
            EXPECT_FLOAT_EQ(targets[0].value, 1.0f);
            EXPECT_EQ(targets[1].index, 733);
            // The minimum is above the maximum in assignment 30, so a fully turned knob sends 0.
            EXPECT_FLOAT_EQ(targets[1].value, 0.0f);
        } else {
            EXPECT_EQ(n, 0) << knob;
        }
    }
}

TEST(ParameterMap, DisplayTexts) {
    auto values = storedDefaults();
    vesk::bramel::effect::IParameter* const none[3] = {};
    const Map::ToneGeneratorText toneGenerator = [](int index, float x) {
        return std::to_string(index) + ":" + std::to_string(static_cast<int>(x * 100));
    };
    values[56] = 0.25f;
    EXPECT_EQ(Map::GetDisplayText(56, values, toneGenerator, none), "56:25");
    // Without a tone generator callback the text is empty, not the dashes used for rows that have
    // no text.
    EXPECT_EQ(Map::GetDisplayText(56, values, {}, none), "");

    values[assignRow(1, 1)] = 0.0f;
    EXPECT_EQ(Map::GetDisplayText(assignRow(1, 1), values, {}, none), "No Assign");
    // A destination text names the parameter one below the stored position and adds its index:
    // position 57 reads "Filter Cutoff (56)" and position 1 reads "Arp Switch (0)".
    values[assignRow(1, 1)] = 57.0f / 734;
    EXPECT_EQ(Map::GetDisplayText(assignRow(1, 1), values, {}, none), "Filter Cutoff (56)");
    values[assignRow(1, 1)] = 1.0f / 734;
    EXPECT_EQ(Map::GetDisplayText(assignRow(1, 1), values, {}, none), "Arp Switch (0)");
    values[assignRow(1, 1)] = 1.0f;
    EXPECT_EQ(Map::GetDisplayText(assignRow(1, 1), values, {}, none), "N/A (733)");
    values[assignRow(2, 2)] = 0.25f;
    EXPECT_EQ(Map::GetDisplayText(assignRow(2, 2), values, {}, none), "2.50");
    // The middle and maximum were not written here, so these are the defaults 0.5 and 1 shown
    // times ten.
    EXPECT_EQ(Map::GetDisplayText(assignRow(2, 3), values, {}, none), "5.00");
    EXPECT_EQ(Map::GetDisplayText(assignRow(2, 4), values, {}, none), "10.00");

    // Unused rows, an assignment's source row, knobs and invalid indices show dashes even when a
    // callback is supplied. The array has 899 entries, so the index must be checked before a value
    // is read with it.
    for (int index : {656, 661, 698, 733, assignRow(7, 0), 884, 898, 899, -1, 5000}) {
        EXPECT_EQ(Map::GetDisplayText(index, values, toneGenerator, none), "----") << index;
    }
}

TEST(ParameterMap, EffectSlots) {
    auto values = storedDefaults();
    FakeSlot insert, ambience;
    vesk::bramel::effect::IParameter* const slots[3] = {&insert, nullptr, &ambience};

    // Type (0..45), switch (0..1) and edit (0..127) values are binned over their described ranges.
    Map::ApplyEffectSlotValue(&insert, 0, 1.0f);
    EXPECT_EQ(insert.lastIndex, 0);
    EXPECT_EQ(insert.lastValue, 45);
    Map::ApplyEffectSlotValue(&insert, 1, 0.5f);
    EXPECT_EQ(insert.lastValue, 1);
    // The edit range has 128 values, so 0.5 * 128 = 64.
    Map::ApplyEffectSlotValue(&ambience, 7, 0.5f);
    EXPECT_EQ(ambience.lastIndex, 7);
    EXPECT_EQ(ambience.lastValue, 64);
    // An empty slot must be accepted, and the value is dropped.
    Map::ApplyEffectSlotValue(nullptr, 7, 0.5f);

    // Row 662 is parameter 0 of the first slot, with 46 types: 10 / 45 * 46 = 10.2 falls in bin
    // 10.
    values[662] = 10.0f / 45;
    EXPECT_EQ(Map::GetDisplayText(662, values, {}, slots), "p0=10");
    // 689 - 662 = 27, which is slot 2, parameter 3.
    values[689] = 1.0f;
    EXPECT_EQ(Map::GetDisplayText(689, values, {}, slots), "p3=127");
    // Row 674 is the first parameter of slot 1, which is null here, so there is nothing to ask for
    // a text.
    EXPECT_EQ(Map::GetDisplayText(674, values, {}, slots), "----");
}

// The same rule against a real insert slot: values land as the slot's integers and show its texts.
TEST(ParameterMap, RealSlotTakesBinnedValues) {
    vesk::bramel::effect::OrvaneMultiEffect slot(vesk::bramel::effect::kInsertSlotMask);
    auto* parameters = slot.getParameterIF();
    Map::ApplyEffectSlotValue(parameters, 0, 1.0f);
    EXPECT_EQ(parameters->getParameter(0), 45);
    Map::ApplyEffectSlotValue(parameters, 1, 0.2f);
    // A switch has two bins, and 0.2 * 2 = 0.4 falls in the lower one.
    EXPECT_EQ(parameters->getParameter(1), 0);
    Map::ApplyEffectSlotValue(parameters, 11, 1.0f);
    EXPECT_EQ(parameters->getParameter(11), 127);
    auto values = storedDefaults();
    values[kEffectSlotFirstIndex + 11] = 1.0f;
    vesk::bramel::effect::IParameter* const slots[3] = {parameters, nullptr, nullptr};
    // The expected text comes from the slot itself, so the check holds whatever wording the effect
    // uses. It proves that the map passes on parameter 11 and the binned value 127.
    EXPECT_EQ(Map::GetDisplayText(kEffectSlotFirstIndex + 11, values, {}, slots),
              parameters->getValueExpression(11, 127));
}
