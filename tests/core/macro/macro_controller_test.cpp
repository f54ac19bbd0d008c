// The macro controller: curves per control, program loads into the processor, program state and
// clearing the controls.
#include <gtest/gtest.h>

#include <functional>

#include "tests/core/macro/MacroTestUtil.h"
#include "tests/support/RenderThreadGuard.h"

using namespace vesk::morv;
using macrotest::Controller;
using macrotest::SpyProcessor;

namespace {

// Drives a controller through program loads, state loads and control edits, and checks both what
// it remembers and what it sends to the processor. SetUp builds the two-control controller first,
// then attaches the observer and clears the recorded calls, so both counts start at zero in each
// test. Control 0 has two curves and control 1 none, which is why applying a value to both yields
// two processor calls. The processor is declared before the controller and so is destroyed after
// it. Some tests also fill bank 1, which starts empty.
class MacroControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller = macrotest::twoControlController(&processor);
        controller->setChangeObserver([this] { ++notifications; });
        processor.calls.clear();
    }

    SpyProcessor processor;
    std::unique_ptr<Controller> controller;
    int notifications = 0;
};

TEST_F(MacroControllerTest, LoadingAProgramCallsSetParameterOncePerCurveInOrder) {
    ASSERT_EQ(controller->getNumControls(), 2u);
    EXPECT_EQ(controller->getControl(0).getName(), "Tone");
    controller->loadProgram(0, 0);
    ASSERT_EQ(processor.calls.size(), 2u);
    EXPECT_EQ(processor.calls[0].first, 10);
    EXPECT_FLOAT_EQ(processor.calls[0].second, 0.35f); // 0.2 + 0.25 * 0.6
    EXPECT_EQ(processor.calls[1].first, 11);
    EXPECT_EQ(processor.calls[1].second, 0.5f); // 0.25 rounds to the middle of three positions
    EXPECT_EQ(controller->getMacroValue(0), 0.25f);
    EXPECT_EQ(controller->getMacroValue(1), 0.5f);
    // A control without curves still keeps its value, though it sends nothing to the processor.
    EXPECT_EQ(controller->getControl(1).getSavedValue(), 0.5f);
    EXPECT_EQ(controller->getProgramName(), "1#0#3#1#4#Bright#A");
    EXPECT_EQ(controller->getProgramCreator(), "Me");
    EXPECT_EQ(controller->getProgramModTime(), 100);
}

TEST_F(MacroControllerTest, ProgramIndexIsClampedAndNegativeOrEmptyDoesNothing) {
    // An index past the end becomes the last program, here index 2.
    controller->loadProgram(10, 0);
    EXPECT_EQ(controller->getCurrentProgramIndex(), 2u);
    EXPECT_EQ(controller->getProgramName(), "Third");
    processor.calls.clear();
    // A negative index is ignored rather than clamped to 0. Bank 1 without programs and bank
    // number 5 must likewise leave program, bank and processor as they were.
    controller->loadProgram(-1, 0);
    controller->loadProgram(0, 1); // the user bank is empty
    controller->loadProgram(0, 5);
    EXPECT_TRUE(processor.calls.empty());
    EXPECT_EQ(controller->getCurrentProgramIndex(), 2u);
    EXPECT_EQ(controller->getCurrentProgramBank(), 0u);
}

TEST_F(MacroControllerTest, RecordsWithFewerOrMoreValuesThanControls) {
    const auto fewer = macrotest::bank300(1, {{"One", "", 0, {0.9f}}});
    controller->getBank(1).loadChunk(fewer.data(), 1, fewer.size());
    controller->loadProgram(0, 1);
    EXPECT_EQ(controller->getMacroValue(0), 0.9f);
    EXPECT_EQ(controller->getMacroValue(1), 0.0f);
    EXPECT_EQ(controller->getCurrentProgramBank(), 1u);

    const auto more = macrotest::bank300(4, {{"Four", "", 0, {0.1f, 0.2f, 0.3f, 0.4f}}});
    // Loading again replaces the bank's contents, so index 0 now means Four. Its third and fourth
    // values have no control and are not applied.
    controller->getBank(1).loadChunk(more.data(), 4, more.size());
    processor.calls.clear();
    controller->loadProgram(0, 1);
    EXPECT_EQ(controller->getMacroValue(1), 0.2f);
    EXPECT_EQ(processor.calls.size(), 2u);
}

TEST_F(MacroControllerTest, TransformFillsTheAppliedValues) {
    // Names program 1 of bank 0 as the reference, so the builder receives 0.75 and 1.0 beside the
    // loaded values 0.25 and 0.5.
    controller->setVariationProgram(1, 0);
    std::vector<float> seenReference;
    controller->setDspBuilder(
        [&](const std::vector<float>& loaded, const std::vector<float>& reference, std::vector<float>& out) {
            seenReference = reference;
            // The builder sizes the output itself. Averaging gives (0.25 + 0.75) / 2 = 0.5 and
            // (0.5 + 1.0) / 2 = 0.75, and these, not the stored values, become the macro values.
            out.resize(loaded.size());
            for (std::size_t i = 0; i < loaded.size(); ++i) {
                out[i] = (loaded[i] + reference[i]) * 0.5f;
            }
        });
    controller->loadProgram(0, 0);
    EXPECT_EQ(seenReference, (std::vector<float>{0.75f, 1.0f}));
    EXPECT_EQ(controller->getMacroValue(0), 0.5f);
    EXPECT_EQ(controller->getMacroValue(1), 0.75f);
}

TEST_F(MacroControllerTest, ALoadAfterANameWasSetAllocatesNothing) {
    // A long stored name and creator, loaded after the controller was handed a short heap-held name.
    const std::string name(90, 'n');
    const std::string creator(90, 'c');
    const auto bank = macrotest::bank300(2, {{name, creator, 0, {0.1f, 0.2f}}});
    controller->getBank(1).loadChunk(bank.data(), 2, bank.size());
    // If the controller took over this string's smaller buffer, the 90-character name would not
    // fit and the load would have to allocate.
    controller->setProgramName(std::string(20, 'x'));
    processor.calls.clear();
    // Reserved ahead because the spy appends to this vector during the guarded load, where growing
    // it would allocate.
    processor.calls.reserve(8);
    orvane::testing::resetRenderThreadViolations();
    {
        // The inner scope ends the guard before the checks below, which may allocate.
        const orvane::testing::RenderThreadGuard guard;
        controller->loadProgram(0, 1);
    }
    EXPECT_EQ(orvane::testing::renderThreadViolations().total(), 0)
        << orvane::testing::renderThreadViolationSummary();
    EXPECT_EQ(controller->getProgramName(), name);
    EXPECT_EQ(controller->getProgramCreator(), creator);
}

TEST_F(MacroControllerTest, DuplicateCurveIndexKeepsTheFirst) {
    auto& control = controller->getControl(1);
    EXPECT_TRUE(control.addCurve(std::make_unique<MacroSetLinear>(20, 0.0f, 1.0f)));
    // Another shape with the same index 20 is still a duplicate: it is refused, and the observer
    // is not called for it.
    EXPECT_FALSE(control.addCurve(std::make_unique<MacroSetSquared>(20, 0.0f, 0.5f)));
    ASSERT_EQ(control.getNumCurves(), 1u);
    EXPECT_EQ(control.getCurve(0).getType(), 0);
    EXPECT_EQ(notifications, 1);
}

TEST_F(MacroControllerTest, SetProgramStateAppliesValuesAndTexts) {
    std::vector<std::uint8_t> state(8 + 9);
    macroformat::writeF32(state.data(), 0.5f);
    macroformat::writeF32(state.data() + 4, 1.0f);
    std::memcpy(state.data() + 8, "PianoJoe!", 9);
    // Both texts share one run of bytes: 5 from offset 8 are the name, the next 3 the creator, and
    // the final exclamation mark belongs to neither.
    EXPECT_TRUE(controller->setProgramState(state.data(), state.size(), 2, 8, 5, 3));
    EXPECT_EQ(controller->getProgramName(), "Piano");
    EXPECT_EQ(controller->getProgramCreator(), "Joe");
    EXPECT_EQ(controller->getMacroValue(1), 1.0f);
    EXPECT_EQ(processor.calls.size(), 2u);

    EXPECT_TRUE(controller->setProgramState(state.data(), state.size(), 2, 8, 0, 0));
    EXPECT_EQ(controller->getProgramName(), "");
    // Texts past the given bytes are refused without any change.
    EXPECT_FALSE(controller->setProgramState(state.data(), state.size(), 2, 8, 5, 5));
    EXPECT_EQ(controller->getProgramCreator(), "");
}

TEST_F(MacroControllerTest, ClearMacrosEmptiesTheValuePartOfBothBanks) {
    controller->clearMacros();
    EXPECT_EQ(controller->getNumControls(), 0u);
    // 224 is the size of a record without values. The programs themselves stay, and the observer
    // is called once for the whole clearing.
    EXPECT_EQ(controller->getBank(0).getRecordSize(), 224u);
    EXPECT_EQ(controller->getBank(1).getRecordSize(), 224u);
    EXPECT_EQ(controller->getBank(0).getNumPrograms(), 3u);
    EXPECT_EQ(notifications, 1);
}

TEST_F(MacroControllerTest, OlderFormEntriesAndRejectedBlocks) {
    // Older form: a 16-byte name, 16 unread bytes, then two 12-byte linear curves.
    std::vector<std::uint8_t> older(32 + 24, 0);
    // These entries start with the name itself and carry neither a curve count nor curve types, so
    // the number of curves follows from the size: 24 / 12 = 2.
    std::memcpy(older.data(), "Drawbar", 7);
    MacroSetLinear(5, 0.0f, 1.0f).store(older.data() + 32);
    MacroSetLinear(6, 1.0f, 0.0f).store(older.data() + 44);
    std::vector<std::uint8_t> odd(32 + 13, 0); // curves not a multiple of 12: none are read
    std::memcpy(odd.data(), "Odd", 3);
    const auto block = MacroDefinitionBlock::encode({older, odd, {}});
    ASSERT_TRUE(controller->loadMacroControls(block.data(), block.size()));
    ASSERT_EQ(controller->getNumControls(), 3u);
    EXPECT_EQ(controller->getControl(0).getName(), "Drawbar");
    EXPECT_EQ(controller->getControl(0).getNumCurves(), 2u);
    EXPECT_EQ(controller->getControl(1).getName(), "Odd");
    EXPECT_EQ(controller->getControl(1).getNumCurves(), 0u);
    EXPECT_EQ(controller->getControl(2).header(), MacroDefinitionBlock::newControlHeader());

    // An entry size past the block's end rejects the block; the controls stay.
    auto broken = block;
    // Offset 4 holds the first entry's size, right after the entry count.
    macroformat::writeU32(broken.data() + 4, 1000);
    EXPECT_FALSE(controller->loadMacroControls(broken.data(), broken.size()));
    EXPECT_EQ(controller->getNumControls(), 3u);
    EXPECT_EQ(controller->getControl(0).getName(), "Drawbar");
}

// Whoever changes a value getMacroValue answers moves the change count; what changes none leaves it.
TEST_F(MacroControllerTest, TheChangeCountMovesWithEveryValueThatBecomesAnother) {
    struct Step {
        const char* what;
        std::function<void(Controller&)> act;
        bool moves;
    };
    // The steps share one controller and each starts from the values the previous one left, so
    // their order matters. Control 1 still holds 0.0 when minus zero arrives, and the two compare
    // equal. Both controls hold 0.0 when they swap, yet the count must move. The control added
    // afterwards gets index 2, which the removal takes out again.
    const std::vector<Step> steps = {
        {"a control set to another value", [](Controller& c) { c.getControl(0).applyValue(0.75f); }, true},
        {"the same value again", [](Controller& c) { c.getControl(0).applyValue(0.75f); }, false},
        {"minus zero for plus zero", [](Controller& c) { c.getControl(1).applyValue(-0.0f); }, false},
        {"a program load that moves both", [](Controller& c) { c.loadProgram(0, 0); }, true},
        {"the same program again", [](Controller& c) { c.loadProgram(0, 0); }, false},
        {"a value without curves", [](Controller& c) { c.getControl(1).applyValue(0.125f); }, true},
        {"a program state",
         [](Controller& c) {
             // Values without texts: the text offset 8 equals the size, which is accepted with
             // both lengths zero.
             std::vector<std::uint8_t> state(8);
             macroformat::writeF32(state.data(), 0.5f);
             macroformat::writeF32(state.data() + 4, 1.0f);
             c.setProgramState(state.data(), state.size(), 2, 8, 0, 0);
         },
         true},
        {"a value list",
         [](Controller& c) {
             const float values[] = {0.0f, 0.0f};
             c.applyValues(values, 2);
         },
         true},
        {"two controls swapping places", [](Controller& c) { c.moveControl(0, 1); }, true},
        {"a move outside the list", [](Controller& c) { c.moveControl(0, 5); }, false},
        {"a control added", [](Controller& c) { c.appendControl(); }, true},
        {"a control taken out", [](Controller& c) { c.removeControl(2); }, true},
        {"the controls cleared", [](Controller& c) { c.clearMacros(); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::uint64_t before = controller->getValueChangeCount();
        step.act(*controller);
        // Checks for a difference alone, so a step may move the count by more than one.
        EXPECT_EQ(controller->getValueChangeCount() != before, step.moves);
    }
}

} // namespace
