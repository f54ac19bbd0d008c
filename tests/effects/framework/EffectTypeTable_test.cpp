// Type names, edit names, masks and value texts as the slot's parameter interface shows them.
#include "effects/framework/EffectUnitFactoryTable.h"
#include "effects/framework/OrvaneEffectTypeTable.h"
#include "effects/framework/OrvaneMultiEffect.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vesk::bramel::effect;

// Type values run from 0 to 45. A value outside that range, such as -1 or 46, gives a null pointer
// and not an empty text, so callers have to test the result.
TEST(EffectTypeTable, NamesOfTheTable) {
    EXPECT_STREQ(OrvaneEffectTypeTable::DisplayName(0), "Bypass");
    EXPECT_STREQ(OrvaneEffectTypeTable::DisplayName(17), "Amp Simulator");
    EXPECT_STREQ(OrvaneEffectTypeTable::DisplayName(35), "Reserved 1");
    EXPECT_STREQ(OrvaneEffectTypeTable::DisplayName(36), "DI/Driver");
    EXPECT_STREQ(OrvaneEffectTypeTable::DisplayName(37), "Reserved 3");
    EXPECT_STREQ(OrvaneEffectTypeTable::DisplayName(44), "Reserved 10");
    EXPECT_STREQ(OrvaneEffectTypeTable::DisplayName(45), "Test Tone");
    EXPECT_EQ(OrvaneEffectTypeTable::DisplayName(46), nullptr);
    EXPECT_EQ(OrvaneEffectTypeTable::DisplayName(-1), nullptr);
    EXPECT_STREQ(OrvaneEffectTypeTable::SwitchText(0), "Off");
    EXPECT_STREQ(OrvaneEffectTypeTable::SwitchText(1), "On");
}

TEST(EffectTypeTable, MaskBitsSelectTheTypes) {
    struct Case {
        unsigned mask;
        int type;
        bool enabled;
    };
    // The rows pin single bits. Type 1 is on with mask 3 but off with mask 2, so it depends on bit
    // 0x1, while type 7 is on with 0x2 alone. Type 36 comes with 0x10 but not 0x20; type 17 comes
    // with either. Types 37 and 44 stay off even with 0x3F, and type 0 is on with an empty mask.
    const Case cases[] = {
        {3, 1, true},     {3, 4, true},     {3, 16, true},     {3, 17, false},    {3, 27, true},
        {3, 28, false},   {2, 1, false},    {2, 7, true},      {2, 17, false},    {2, 28, false},
        {4, 28, true},    {4, 35, true},    {4, 36, false},    {0x8, 45, true},   {0x10, 17, true},
        {0x10, 36, true}, {0x20, 17, true}, {0x20, 36, false}, {0x3F, 37, false}, {0x3F, 44, false},
        {0, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrvaneEffectTypeTable::EnabledByMask(c.type, MultiEffectMask(c.mask)), c.enabled)
            << "mask " << c.mask << " type " << c.type;
    }
    // Type 17 can come through two bits, and its argument tells which: 0x10 wins when both are
    // set, giving 0, and 0x20 alone gives 1.
    EXPECT_EQ(OrvaneEffectTypeTable::ConstructorArgument(17, MultiEffectMask(0x30)), 0);
    EXPECT_EQ(OrvaneEffectTypeTable::ConstructorArgument(17, MultiEffectMask(0x20)), 1);
    EXPECT_EQ(OrvaneEffectTypeTable::ConstructorArgument(9, kModFxSlotMask), 1);
    EXPECT_EQ(OrvaneEffectTypeTable::ConstructorArgument(22, kModFxSlotMask), 3);
    EXPECT_EQ(OrvaneEffectTypeTable::ConstructorArgument(29, kAmbiFxSlotMask), 2);
    EXPECT_EQ(OrvaneEffectTypeTable::ConstructorArgument(34, kAmbiFxSlotMask), 3);
}

// The slot's interface after selecting `type` (the type value is stored at once; names follow it).
class SlotTexts : public ::testing::Test {
protected:
    void Select(int type) {
        int value = type;
        param->setParameter(0, value);
    }
    std::string Name(int index) { return param->getParameterDescription(index)->name; }
    std::string Text(int index, int value) { return param->getValueExpression(index, value); }

    OrvaneMultiEffect slot{kModFxSlotMask};
    IParameter* param = slot.getParameterIF();
};

TEST_F(SlotTexts, TypeTextsShowAvailability) {
    EXPECT_EQ(Text(0, 0), "Bypass");
    EXPECT_EQ(Text(0, 7), "Peaking EQ");
    EXPECT_EQ(Text(0, 1), "3-Band Piano EQ (unavailable)");
    EXPECT_EQ(Text(0, 17), "Amp Simulator (unavailable)");
    EXPECT_EQ(Text(0, 28), "Delay (unavailable)");
    EXPECT_EQ(Text(0, 37), "Reserved 3 (unavailable)");
    EXPECT_EQ(Text(0, 46), "");
    EXPECT_EQ(Text(1, 0), "Off");
    EXPECT_EQ(Text(1, 1), "On");
    EXPECT_EQ(Text(1, 2), "");
    // Parameters end at index 11, so index 12 gives an empty text, as do values past the end of a
    // range: type 46 and switch value 2 above.
    EXPECT_EQ(Text(12, 5), "");

    OrvaneMultiEffect ambience{kAmbiFxSlotMask};
    EXPECT_EQ(ambience.getParameterIF()->getValueExpression(0, 12), "Talking Mod (unavailable)");
    EXPECT_EQ(ambience.getParameterIF()->getValueExpression(0, 0), "Bypass");
}

TEST_F(SlotTexts, AvailabilityFollowsTheMaskForEveryBuiltUnit) {
    OrvaneMultiEffect insert{kInsertSlotMask};
    for (int type = 1; type <= 45; ++type) {
        const bool offered = OrvaneEffectTypeTable::EnabledByMask(type, kInsertSlotMask);
        const bool built = EffectUnitFactoryTable::FactoryFor(type) != nullptr;
        const std::string text = insert.getParameterIF()->getValueExpression(0, type);
        const bool unavailable = text.find(" (unavailable)") != std::string::npos;
        // Being in the mask is not enough: a type that the slot offers but that has no factory is
        // also marked unavailable.
        EXPECT_EQ(unavailable, !(offered && built)) << text;
        // The check above takes its expectation from the table itself; this one names the types
        // outright, so a wrong mask rule cannot agree with itself.
        if (type == 17 || type == 36 || type == 45 || type >= 28) {
            EXPECT_TRUE(unavailable) << text;
        }
    }
}

TEST_F(SlotTexts, EditNames) {
    struct Case {
        int type;
        int index;
        const char* name;
    };
    // Fallback names count from 1, with the first edit at index 2: index 4 reads Edit3 and index
    // 11 reads Edit10.
    const Case cases[] = {
        {12, 2, "Formant"}, {12, 4, "Edit3"},       {16, 3, ""},        {0, 2, ""},       {0, 4, "Edit3"},
        {0, 11, "Edit10"},  {17, 11, "Cab On/Off"}, {3, 9, "RS Speed"}, {45, 3, "Level"}, {19, 2, "Depth"},
    };
    for (const Case& c : cases) {
        Select(c.type);
        EXPECT_EQ(Name(c.index), c.name) << "type " << c.type << " index " << c.index;
    }
    EXPECT_EQ(Name(0), "Effect Type");
    EXPECT_EQ(Name(1), "Effect Switch");
    EXPECT_EQ(param->getParameterDescription(0)->maximum, 45);
    EXPECT_EQ(param->getParameterDescription(1)->maximum, 1);
    EXPECT_EQ(param->getParameterDescription(5)->maximum, 127);
    // An index past the last parameter still gives a description that can be read, with a maximum
    // of 0, and not a null pointer.
    const auto* unknown = param->getParameterDescription(14);
    EXPECT_STREQ(unknown->name, "----");
    EXPECT_EQ(unknown->maximum, 0);
}

TEST_F(SlotTexts, EditValueTexts) {
    struct Case {
        int type;
        int index;
        int value;
        const char* text;
    };
    // For type 1, indexes 2 and 4 follow (value - 64) / 4, so 72 gives 8 / 4 = 2.0 and 0 gives
    // -16.0; index 5 climbs exponentially from 100 to 10000, with 100 * 100^(64/127) = 1018 in
    // between. Type 2 changes its word at a band edge, so 31 and 32 are tested as neighbours.
    const Case cases[] = {
        {1, 2, 72, "2.0"},         {1, 2, 64, "0.0"},          {1, 4, 0, "-16.0"},
        {1, 5, 0, "100"},          {1, 5, 64, "1018"},         {1, 5, 127, "10000"},
        {2, 2, 31, "Tine I (31)"}, {2, 2, 32, "Tine II (32)"}, {2, 2, 96, "Reed (96)"},
        {2, 5, 100, "Tine (100)"}, {2, 5, 31, "OFF (31)"},     {2, 5, 32, "Reed (32)"},
        {7, 3, 60, "-4"},          {7, 3, 64, "+0"},           {6, 2, 127, "+63"},
        {6, 3, 0, "-64"},          {7, 2, 60, "60"},           {45, 2, 96, "3249"},
        {13, 2, 96, "96"},         {25, 2, 40, "40"},          {2, 3, 99, "99"},
    };
    for (const Case& c : cases) {
        // The text depends on the current type, so the type has to be selected first: index 2 with
        // value 96 reads "Reed (96)" for type 2, "3249" for type 45 and "96" for type 13.
        Select(c.type);
        EXPECT_EQ(Text(c.index, c.value), c.text) << "type " << c.type << " index " << c.index;
    }
}

} // namespace
