// Program and variation loads through the DSP builders: knob-driven controls come from the program (or
// keep their position on a variation switch), every other control from the variation.
#include <gtest/gtest.h>

#include <vector>

#include "extension/audiounit/OrvaneAUv3KnobTable.h"
#include "extension/audiounit/OrvaneDspBuilder.h"
#include "tests/core/macro/MacroTestUtil.h"

namespace {

using macrotest::Controller;

// Has to exceed the highest control index the tests write, 282, because record() indexes its
// vector without a range check.
constexpr std::uint32_t kControls = 300;
// Electric piano: knob 2 "Release" drives control 277, knob 6 "Tremolo Depth" control 281.
constexpr std::int32_t kEpRelease = 277;
constexpr std::int32_t kEpTremoloDepth = 281;
// Sample instrument: knob 1 "Edit 1" (from the variation) drives 276, knob 7 "Level" drives 282.
constexpr std::int32_t kSampleEdit1 = 276;
constexpr std::int32_t kSampleLevel = 282;
// A control no knob drives.
constexpr std::int32_t kHidden = 10;

// Starts from n zeros and writes each pair over its slot, so a control that is not named holds 0
// and the later of two pairs for one control wins. Each index must lie in 0 to n - 1; a negative
// one would become a huge size_t.
std::vector<float> record(std::initializer_list<std::pair<std::int32_t, float>> values,
                          std::uint32_t n = kControls) {
    std::vector<float> r(n, 0.0f);
    for (const auto& [index, value] : values) {
        r[static_cast<std::size_t>(index)] = value;
    }
    return r;
}

// A test calls makeController first: until then the controller pointer is null, and the builder
// helpers and value() dereference it. A builder helper then has to run before loadProgram, since
// it sets both the builder and the variation record that the load merges.
class DspBuilderTest : public ::testing::Test {
protected:
    // A controller of n empty controls whose factory bank holds the given records.
    void makeController(const std::vector<std::vector<float>>& records, std::uint32_t n = kControls) {
        controller = std::make_unique<Controller>(&processor);
        controller->loadMacroControls(std::vector<vesk::morv::MacroControlDefinition>(n));
        std::vector<macrotest::Program> programs;
        for (const auto& values : records) {
            programs.push_back({"p", "", 0, values});
        }
        const auto bank = macrotest::bank300(n, programs);
        controller->getBank(0).loadChunk(bank.data(), n, bank.size());
    }

    // The variation is a record number in bank 0, the same bank the programs come from, so a test
    // can name one record as program and another as variation.
    void useProgramBuilder(std::int32_t type, std::int32_t variation) {
        controller->setDspBuilder(
            ProgramDspBuilder(&OrvaneAUv3KnobTable::KnobList(type), &OrvaneAUv3KnobTable::DspAssigns(type)));
        controller->setVariationProgram(variation, 0);
    }
    // This builder is also handed the controller, because the knob positions to keep are the
    // controls' current values and stand in neither record.
    void useVariationBuilder(std::int32_t type, std::int32_t variation) {
        controller->setDspBuilder(VariationDspBuilder(controller.get(), &OrvaneAUv3KnobTable::KnobList(type),
                                                      &OrvaneAUv3KnobTable::DspAssigns(type)));
        controller->setVariationProgram(variation, 0);
    }
    float value(std::int32_t control) const { return controller->getMacroValue(control); }

    // Declared before the controller, which is given its address, so that it is destroyed after
    // the controller.
    macrotest::SpyProcessor processor;
    std::unique_ptr<Controller> controller;
};

// Program 0 is loaded with record 1 as variation. The knob's control takes 0.8 from record 0, not
// 0.2, and the hidden one takes 0.7 from record 1, not 0.1.
TEST_F(DspBuilderTest, ProgramTakesKnobControlsFromItselfAndTheRestFromItsVariation) {
    makeController({record({{kEpTremoloDepth, 0.8f}, {kHidden, 0.1f}}),
                    record({{kEpTremoloDepth, 0.2f}, {kHidden, 0.7f}})});
    useProgramBuilder(BramelInstrumentEPiano, 1);
    controller->loadProgram(0, 0);
    EXPECT_EQ(value(kEpTremoloDepth), 0.8f);
    EXPECT_EQ(value(kHidden), 0.7f);
    EXPECT_EQ(controller->getCurrentProgramIndex(), 0u);
}

TEST_F(DspBuilderTest, VariationSwitchKeepsKnobPositions) {
    makeController(
        {record({{kEpRelease, 0.9f}, {kHidden, 0.1f}}), record({{kEpRelease, 0.6f}, {kHidden, 0.7f}})});
    // 0.3 differs from both records' values, 0.9 and 0.6, so finding it after the load proves that
    // the position was kept.
    controller->getControl(kEpRelease).applyValue(0.3f);
    useVariationBuilder(BramelInstrumentEPiano, 1);
    controller->loadProgram(1, 0);
    EXPECT_EQ(value(kEpRelease), 0.3f);
    EXPECT_EQ(value(kHidden), 0.7f);
}

TEST_F(DspBuilderTest, VariationSwitchTakesFromVariationKnobsFromTheVariation) {
    makeController({record({}), record({{kSampleEdit1, 0.9f}, {kSampleLevel, 0.1f}, {kHidden, 0.4f}})});
    // Both knobs are moved off their record values: "Edit 1" must give up 0.3 for the variation's
    // 0.9, while "Level" must stay at 0.5 and ignore 0.1.
    controller->getControl(kSampleEdit1).applyValue(0.3f);
    controller->getControl(kSampleLevel).applyValue(0.5f);
    useVariationBuilder(BramelInstrumentSample, 1);
    controller->loadProgram(1, 0);
    EXPECT_EQ(value(kSampleEdit1), 0.9f);
    EXPECT_EQ(value(kSampleLevel), 0.5f);
    EXPECT_EQ(value(kHidden), 0.4f);
}

TEST_F(DspBuilderTest, NumberPastTheBankLoadsTheLastProgram) {
    std::vector<std::vector<float>> records;
    for (int i = 0; i < 40; ++i) {
        // Sixty-fourths are exact in a float, so every record has its own value and the test can
        // compare with EXPECT_EQ.
        records.push_back(record({{kHidden, static_cast<float>(i) / 64.0f}}));
    }
    makeController(records);
    // The hidden control is filled from the variation, here record 39, so the value check follows
    // this argument; the clamp from 500 to 39 shows in the program index.
    useProgramBuilder(BramelInstrumentEPiano, 39);
    controller->loadProgram(500, 0);
    EXPECT_EQ(controller->getCurrentProgramIndex(), 39u);
    EXPECT_EQ(value(kHidden), 39.0f / 64.0f);
}

TEST_F(DspBuilderTest, EmptyBankOrNegativeNumberChangesNothing) {
    makeController({});
    controller->getControl(kHidden).applyValue(0.25f);
    useProgramBuilder(BramelInstrumentEPiano, 0);
    // Three loads that find no program: number 0 of an empty bank, a negative number, and bank 1,
    // which the fixture never fills.
    controller->loadProgram(0, 0);
    controller->loadProgram(-1, 0);
    controller->loadProgram(0, 1);
    EXPECT_EQ(value(kHidden), 0.25f);
}

// Knob controls beyond the records (a small instrument under the built-in knob tables), a variation
// location that names no record, and the placeholder knob's -1: nothing is read or written out of range.
TEST_F(DspBuilderTest, KnobsOutsideTheRecordsAreLeftOut) {
    // Twenty controls include kHidden, 10, but end far below knob-driven ones such as 277 or 282.
    constexpr std::uint32_t kSmall = 20;
    makeController({record({{kHidden, 0.6f}}, kSmall)}, kSmall);
    for (std::int32_t type = 0; type < kBramelInstrumentCount; ++type) {
        SCOPED_TRACE(type);
        // Cleared for each type, so that 0.6 has to come from this round's program load and not
        // from the previous type's.
        controller->getControl(kHidden).applyValue(0.0f);
        useProgramBuilder(type, 0);
        controller->loadProgram(0, 0);
        EXPECT_EQ(value(kHidden), 0.6f);
        useVariationBuilder(type, 0);
        controller->loadProgram(0, 0);
        EXPECT_EQ(value(kHidden), 0.6f);
    }
    // A variation location past the bank: no second record, so no values to merge.
    controller->getControl(kHidden).applyValue(0.125f);
    useProgramBuilder(BramelInstrumentEPiano, 7);
    controller->loadProgram(0, 0);
    EXPECT_EQ(value(kHidden), 0.125f);
}

// With an empty knob list the builder returns before merging: the output keeps its 0.5 instead of
// taking 1.0 or 2.0.
TEST(DspBuilder, WithoutKnobsLeavesOutUntouched) {
    const std::vector<vesk::dspif::UIKnobInfo> none;
    const std::vector<std::int32_t> assigns;
    std::vector<float> out{0.5f};
    ProgramDspBuilder(&none, &assigns)({1.0f}, {2.0f}, out);
    EXPECT_EQ(out, std::vector<float>{0.5f});
}

TEST(DspBuilder, FixedKnobAndPlaceholderKeepTheVariationValue) {
    // A and B differ only in the first of the three flags. A, with the flag set, leaves its
    // control to the variation; B takes the program's value.
    std::vector<vesk::dspif::UIKnobInfo> knobs = {{"None", 128, 0.0f, false, false, false},
                                                  {"A", 128, 0.0f, true, true, false},
                                                  {"B", 128, 0.0f, false, true, false}};
    // Knob A drives control 0, which keeps the variation's 0.1, and knob B drives control 1, which
    // gets the program's 0.8. Control 2 has no knob and keeps 0.3; the -1 is skipped.
    const std::vector<std::int32_t> assigns = {-1, 0, 1};
    std::vector<float> out;
    ProgramDspBuilder(&knobs, &assigns)({0.9f, 0.8f, 0.7f}, {0.1f, 0.2f, 0.3f}, out);
    EXPECT_EQ(out, (std::vector<float>{0.1f, 0.8f, 0.3f}));
}

} // namespace
