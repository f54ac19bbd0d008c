// The macro chunk: layout of a written chunk, byte-for-byte round trips, the older version, skipped
// curve types, state-only loads and rejected chunks.
#include <gtest/gtest.h>

#include "tests/core/macro/MacroTestUtil.h"

using namespace vesk::morv;
using namespace vesk::morv::macroformat;
using macrotest::Controller;
using macrotest::SpyProcessor;

namespace {

// Builds a reference chunk from a controller with known controls, bank and state, then checks its
// layout, its reload and the refusal of damaged copies. Program 1 is loaded before the
// modification time is set, because a program load overwrites that time with the record's own. The
// written chunk is a 44-byte header followed by definitions, bank, current values and texts. Other
// tests assemble bytes by hand for an unknown curve type and for version 0x200. Comparing
// writeMacroChunk output before and after a load shows whether the controller's stored state
// changed.
std::vector<std::uint8_t> writtenChunk(SpyProcessor& processor) {
    auto controller = macrotest::twoControlController(&processor);
    controller->loadProgram(1, 0);
    controller->setProgramModTime(1700000000);
    return writeMacroChunk(*controller);
}

} // namespace

TEST(MacroChunk, WriterLaysOutHeaderAndSections) {
    SpyProcessor processor;
    const auto chunk = writtenChunk(processor);
    EXPECT_EQ(readU32(chunk.data()), 0x300u);
    EXPECT_EQ(readU32(chunk.data() + 4), 2u);
    // The header stores section sizes, so later sections are found by adding: the values start at
    // 44 + 144 + 704 = 892.
    const std::uint32_t d = readU32(chunk.data() + 8);
    const std::uint32_t b = readU32(chunk.data() + 12);
    EXPECT_EQ(d, 144u); // 4 + 8 + 88 + 44
    // 44 bytes come before the first curve, then type, size and form of each curve: 44 + (8 + 12)
    // + (8 + 16) = 88. An entry without curves is the bare 44.
    EXPECT_EQ(readU32(chunk.data() + 44 + 4), 88u);
    EXPECT_EQ(readU32(chunk.data() + 44 + 8), 44u);
    EXPECT_EQ(b, 8u + 3 * 232);
    EXPECT_EQ(readU32(chunk.data() + 16), 4u);
    // The texts start 8 bytes into the state section, after two floats.
    EXPECT_EQ(readU32(chunk.data() + 20), 8u);
    EXPECT_EQ(readU32(chunk.data() + 24), std::string("1#0#3#1#4#Dark#").size());
    EXPECT_EQ(readU32(chunk.data() + 28), 3u);
    EXPECT_EQ(readI32(chunk.data() + 32), 1700000000);
    EXPECT_EQ(readU32(chunk.data() + 36), 1u);
    EXPECT_EQ(readU32(chunk.data() + 40), 0u);
    EXPECT_EQ(readF32(chunk.data() + 44 + d + b), 0.75f);
    EXPECT_EQ(readF32(chunk.data() + 44 + d + b + 4), 1.0f);
    EXPECT_EQ(chunk.size(), 44 + d + b + 8 + 15 + 3);
    // Name and creator lie back to back without terminators; their lengths in the header separate
    // them.
    EXPECT_EQ(std::string(chunk.end() - 18, chunk.end()), "1#0#3#1#4#Dark#You");
}

TEST(MacroChunk, RoundTripRestoresTheControllerAndReproducesTheBytes) {
    SpyProcessor source;
    const auto chunk = writtenChunk(source);
    SpyProcessor processor;
    Controller controller(&processor);
    ASSERT_TRUE(loadMacroChunk(controller, chunk.data(), chunk.size(), true));
    ASSERT_EQ(controller.getNumControls(), 2u);
    EXPECT_EQ(controller.getControl(0).getName(), "Tone");
    ASSERT_EQ(controller.getControl(0).getNumCurves(), 2u);
    EXPECT_EQ(controller.getControl(0).getCurve(0).getType(), 0);
    EXPECT_EQ(controller.getControl(0).getCurve(1).getType(), 2);
    EXPECT_EQ(controller.getControl(0).getValue(), 0.75f);
    EXPECT_EQ(controller.getControl(1).getSavedValue(), 1.0f);
    EXPECT_EQ(controller.getBank(0).getNumPrograms(), 3u);
    EXPECT_EQ(controller.getProgramName(), "1#0#3#1#4#Dark#");
    EXPECT_EQ(controller.getProgramCreator(), "You");
    // Differs from the 200 in the bank record, so the time must come from the chunk's header.
    EXPECT_EQ(controller.getProgramModTime(), 1700000000);
    EXPECT_EQ(controller.getCurrentProgramIndex(), 1u);
    EXPECT_EQ(processor.calls.size(), 2u); // the state pushed control 0's two curves
    EXPECT_EQ(writeMacroChunk(controller), chunk);
}

TEST(MacroChunk, StateOnlyLoadKeepsControlsAndBank) {
    SpyProcessor processor;
    auto controller = macrotest::twoControlController(&processor);
    Controller other(&processor);
    const auto block =
        MacroDefinitionBlock::encode({MacroDefinitionBlock::encodeEntry(macrotest::header("Solo"), {})});
    other.loadMacroControls(block.data(), block.size());
    auto chunk = writeMacroChunk(other);
    // With false, the chunk's single control Solo does not replace the existing controls, and the
    // bank keeps its three programs.
    ASSERT_TRUE(loadMacroChunk(*controller, chunk.data(), chunk.size(), false));
    EXPECT_EQ(controller->getNumControls(), 2u);
    EXPECT_EQ(controller->getControl(0).getName(), "Tone");
    EXPECT_EQ(controller->getBank(0).getNumPrograms(), 3u);
    EXPECT_EQ(controller->getMacroValue(0), 0.0f); // one stored value, applied to control 0
}

TEST(MacroChunk, UnknownCurveTypeIsSkippedWhole) {
    // Entry: type 9 with a 12-byte form, then a linear curve read from the 20 bytes after it.
    std::vector<std::uint8_t> entry(44 + 20 + 20, 0);
    std::memcpy(entry.data(), ".rev", 4);
    writeU32(entry.data() + 4, 0x100);
    std::memcpy(entry.data() + 8, "Skip", 4);
    // The count includes the skipped curve. The reader must step over 8 + 12 bytes, using the
    // stored size, to find the next curve at 44 + 20 = 64.
    writeU32(entry.data() + 40, 2);
    writeU32(entry.data() + 44, 9);
    writeU32(entry.data() + 48, 12);
    writeU32(entry.data() + 64, 0);
    writeU32(entry.data() + 68, 12);
    MacroSetLinear(33, 0.0f, 1.0f).store(entry.data() + 72);
    const auto block = MacroDefinitionBlock::encode({entry});
    SpyProcessor processor;
    Controller controller(&processor);
    ASSERT_TRUE(controller.loadMacroControls(block.data(), block.size()));
    ASSERT_EQ(controller.getControl(0).getNumCurves(), 1u);
    EXPECT_EQ(controller.getControl(0).getCurve(0).getIndex(), 33);
}

TEST(MacroChunk, Version200ReadsDefinitionsBankAndValues) {
    const auto definitions = macrotest::twoControlDefinitions();
    // Three values per record, matching the header's count of 3 rather than the two defined
    // controls.
    const auto bank = macrotest::bank300(3, {{"Old", "", 0, {0.1f, 0.2f, 0.3f}}});
    // The header claims 3 controls while the block defines 2.
    std::vector<std::uint8_t> chunk(24 + definitions.size() + bank.size() + 12);
    writeU32(chunk.data(), 0x200);
    writeU32(chunk.data() + 4, 3);
    writeU32(chunk.data() + 8, static_cast<std::uint32_t>(definitions.size()));
    writeU32(chunk.data() + 12, static_cast<std::uint32_t>(bank.size()));
    std::copy(definitions.begin(), definitions.end(), chunk.begin() + 24);
    std::copy(bank.begin(), bank.end(), chunk.begin() + 24 + definitions.size());
    // Values follow the 24-byte header, the definitions and the bank. The third, 0.125, has no
    // control to go to.
    const std::size_t values = 24 + definitions.size() + bank.size();
    writeF32(chunk.data() + values, 0.5f);
    writeF32(chunk.data() + values + 4, 0.25f);
    writeF32(chunk.data() + values + 8, 0.125f);
    SpyProcessor processor;
    Controller controller(&processor);
    // The last argument is false, yet this chunk's controls and bank are expected to load into the
    // empty controller.
    ASSERT_TRUE(loadMacroChunk(controller, chunk.data(), chunk.size(), false));
    ASSERT_EQ(controller.getNumControls(), 2u);
    EXPECT_EQ(controller.getMacroValue(0), 0.5f);
    EXPECT_EQ(controller.getMacroValue(1), 0.25f);
    EXPECT_EQ(controller.getBank(0).getProgramName(0), "Old");
    EXPECT_EQ(processor.calls.size(), 2u);
}

TEST(MacroChunk, RejectedChunksLeaveTheControllerIntact) {
    SpyProcessor source;
    const auto good = writtenChunk(source);
    SpyProcessor processor;
    auto controller = macrotest::twoControlController(&processor);
    // Loads program 0 while the good chunk holds program 1, so a partly applied chunk would change
    // what is written.
    controller->loadProgram(0, 0);
    const auto before = writeMacroChunk(*controller);

    struct Damage {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
    };
    // Several of these values would slip through a check done in 32 bits: 44 + 144 + 0xFFFFFFF0
    // wraps to 172, and 0x40000000 controls of 4 bytes wrap to 0. Sizes must be compared without
    // such overflow.
    const Damage damages[] = {
        {"definition size past the end", 8, 0x7FFFFFFF}, {"bank size past the end", 12, 0xFFFFFFF0},
        {"control count past the end", 4, 0x40000000},   {"name past the end", 24, 1000},
        {"string offset past the end", 20, 0xFFFFFFFF},  {"entry count too large", 44, 0x10000000},
        {"entry size past the block", 48, 500},          {"unknown version", 0, 0x100},
    };
    for (const Damage& damage : damages) {
        auto chunk = good;
        writeU32(chunk.data() + damage.offset, damage.value);
        EXPECT_FALSE(loadMacroChunk(*controller, chunk.data(), chunk.size(), true)) << damage.what;
        EXPECT_EQ(writeMacroChunk(*controller), before) << damage.what;
    }
    // One byte less than the header, then one byte less than the last text needs.
    EXPECT_FALSE(loadMacroChunk(*controller, good.data(), 43, true));
    EXPECT_FALSE(loadMacroChunk(*controller, good.data(), good.size() - 1, true));
    EXPECT_EQ(writeMacroChunk(*controller), before);
}
