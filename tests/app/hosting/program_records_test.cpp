// Writing programs into a plug-in's banks: stored names, record edits and the bank chunk, through the
// macro controller of a hosted plug-in; and the byte-block helpers the records use.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/hosting/CQR7SampleLibrary.h"
#include "app/hosting/EffectBypass.h"
#include "app/hosting/PluginEffect.h"
#include "app/hosting/PluginMacroControllable.h"
#include "core/midi/MemoryBlock.h"
#include "core/program/ProgramDescriptor.h"
#include "tests/app/hosting/HostingTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

using vesk::morv::AppPluginControllable;
using vesk::morv::MacroProgramDatabase;
using vesk::morv::MemoryBlock;
using vesk::uilayer::ProgramDescriptor;

namespace {

// memcpy reads the value at any alignment, which a cast pointer wouldn't allow. The bytes are
// taken in the machine's own order.
std::uint32_t u32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A user bank of three programs named A, B, C with `values` macro values each.
MacroProgramDatabase& bankOfThree(AppPluginControllable& plugin, std::uint32_t values) {
    MacroProgramDatabase& bank = plugin.macroController->getBank(1);
    // The number of values is set before any record is added, so all three records get the same
    // size.
    bank.resizePrograms(values);
    for (const char* name : {"A", "B", "C"}) {
        ProgramDescriptor d;
        d.ProgramName = name;
        d.PresetType = 2;
        // The controller's current name is what a new record takes.
        const std::string stored = vesk::uilayer::EncodeName(d);
        std::vector<std::uint8_t> text(stored.begin(), stored.end());
        plugin.macroController->setProgramState(text.data(), text.size(), 0, 0,
                                                static_cast<std::uint32_t>(text.size()), 0);
        // The new record copies the name that setProgramState has just set, so the two calls must
        // stay in this order for each program.
        bank.addProgram();
    }
    return bank;
}

// Joins the one-letter names without separators, so the order of a whole bank can be compared with
// a string such as "BCA".
std::string names(const MacroProgramDatabase& bank) {
    std::string out;
    for (std::size_t i = 0; i < bank.getNumPrograms(); ++i) {
        out += ProgramDescriptor::DecodeName(bank.getProgramName(i)).ProgramName;
    }
    return out;
}

} // namespace

TEST(ProgramRecords, StoredNameEscapesAndSurvivesTheBank) {
    ProgramDescriptor d;
    d.Version = 1;
    d.PresetType = 2;
    d.ProgramName = "a#b$";
    d.VariationName = "v";
    // Five numbers come first, each followed by "#", then the two names with "#" between them.
    // Inside a name "#" becomes "$s" and "$" becomes "$$", so "a#b$" is stored as "a$sb$$" and
    // can't be mistaken for a separator.
    const std::string stored = vesk::uilayer::EncodeName(d);
    EXPECT_EQ(stored, "1#2#0#0#0#a$sb$$#v");

    auto plugin = orvane::testsupport::makeBypassPlugin();
    std::vector<std::uint8_t> text(stored.begin(), stored.end());
    ASSERT_TRUE(plugin->macroController->setProgramState(text.data(), text.size(), 0, 0,
                                                         static_cast<std::uint32_t>(text.size()), 0));
    MacroProgramDatabase& bank = plugin->macroController->getBank(1);
    bank.addProgram();
    const std::uint8_t* record = bank.getRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(u32(record), 0u);
    // The name starts 4 bytes into the record, after a 32-bit word that is 0 here. This string
    // constructor stops at the first zero byte, so the stored name has to be terminated.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 4)), stored);
    EXPECT_EQ(ProgramDescriptor::DecodeName(bank.getProgramName(0)), d);
}

TEST(ProgramRecords, MovesProgramsBothWays) {
    // The target is the position after the program has been taken out: moving 0 to 2 turns ABC
    // into BCA. A target equal to the program count, as in 0 to 3, changes nothing.
    const struct {
        std::size_t from, to;
        const char* expected;
    } cases[] = {{0, 2, "BCA"}, {2, 0, "CAB"}, {1, 1, "ABC"}, {0, 1, "BAC"}, {0, 3, "ABC"}};
    for (const auto& c : cases) {
        auto plugin = orvane::testsupport::makeBypassPlugin();
        MacroProgramDatabase& bank = bankOfThree(*plugin, 2);
        ASSERT_EQ(names(bank), "ABC");
        bank.moveProgram(c.from, c.to);
        EXPECT_EQ(names(bank), c.expected) << c.from << " -> " << c.to;
    }
}

TEST(ProgramRecords, RemovingAParameterShrinksEveryRecordByFourBytes) {
    auto plugin = orvane::testsupport::makeBypassPlugin();
    MacroProgramDatabase& bank = bankOfThree(*plugin, 5);
    // A record is 224 bytes plus 4 for each value, so 5 values give 244. The chunk puts 8 bytes in
    // front of the records: 3 * 244 + 8 = 740.
    ASSERT_EQ(bank.getRecordSize(), 224u + 20u);
    ASSERT_EQ(bank.getChunkSize(), 3u * 244u + 8u);
    // Dropping one value takes 4 bytes from each of the three records, so the chunk shrinks by 12
    // to 728 and the names must come through unchanged.
    bank.removeParameter(2);
    EXPECT_EQ(bank.getRecordSize(), 240u);
    EXPECT_EQ(bank.getChunkSize(), 3u * 240u + 8u);
    const std::vector<std::uint8_t> chunk = bank.getChunk();
    ASSERT_EQ(chunk.size(), bank.getChunkSize());
    EXPECT_EQ(u32(chunk.data()), 0x300u);
    // The second word of the chunk header is the number of programs.
    EXPECT_EQ(u32(chunk.data() + 4), 3u);
    EXPECT_EQ(names(bank), "ABC");
    bank.removeProgram(1);
    EXPECT_EQ(names(bank), "AC");
    EXPECT_EQ(bank.getChunkSize(), 2u * 240u + 8u);
}

TEST(MemoryBlockSections, RemoveAndCopyOutWithZeroFill) {
    const auto make = [] {
        // The block holds 1 to 8, so each value is its offset plus one and a wrong shift shows up
        // directly.
        MemoryBlock b(8, false);
        for (std::uint8_t i = 0; i < 8; ++i)
            static_cast<std::uint8_t*>(b.data)[i] = static_cast<std::uint8_t>(i + 1);
        return b;
    };
    const auto bytes = [](const MemoryBlock& b) {
        const auto* p = static_cast<const std::uint8_t*>(b.data);
        return std::vector<std::uint8_t>(p, p + b.size);
    };
    const struct {
        std::uint64_t offset, length;
        // A length that runs past the end is cut off: 6+10 removes just the last two bytes. An
        // offset at the end or a length of 0 removes nothing.
        std::vector<std::uint8_t> expected;
    } removals[] = {{2, 3, {1, 2, 6, 7, 8}},          {0, 1, {2, 3, 4, 5, 6, 7, 8}},
                    {6, 10, {1, 2, 3, 4, 5, 6}},      {8, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
                    {3, 0, {1, 2, 3, 4, 5, 6, 7, 8}}, {0, 8, {}}};
    for (const auto& r : removals) {
        MemoryBlock b = make();
        b.removeSection(r.offset, r.length);
        EXPECT_EQ(bytes(b), r.expected) << r.offset << "+" << r.length;
        // Removing everything must also leave a null data pointer, not just a size of 0.
        EXPECT_EQ(b.data == nullptr, r.expected.empty());
    }

    const MemoryBlock b = make();
    const struct {
        std::int64_t offset;
        std::uint64_t count;
        // Source positions outside the block read as zero, on either side: offset -2 with count 4
        // gives two zeros, then 1 and 2. The requested count is filled in full even with no
        // overlap at all.
        std::vector<std::uint8_t> expected;
    } copies[] = {{2, 3, {3, 4, 5}}, {-2, 4, {0, 0, 1, 2}}, {6, 4, {7, 8, 0, 0}},
                  {9, 2, {0, 0}},    {-5, 2, {0, 0}},       {-1, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 0}}};
    for (const auto& c : copies) {
        // The buffer starts as 0xEE so that a byte copyTo leaves unwritten differs from one it
        // fills with zero.
        std::vector<std::uint8_t> out(c.count, 0xEE);
        b.copyTo(out.data(), c.offset, c.count);
        EXPECT_EQ(out, c.expected) << c.offset << "+" << c.count;
    }
}

TEST(SampleList, ReadsTwelveByteRecords) {
    orvane::testing::TemporaryDirectory folder;
    const auto write = [&](const char* name, const std::string& content) {
        const std::string path = (folder.path() / name).string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before import opens it.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    };
    vesk::morv::CQR7SampleLibrary library;
    // 11 bytes are less than one 12-byte record: the import succeeds but adds no sample. A file
    // that can't be opened returns false instead.
    EXPECT_TRUE(library.import(write("short.bin", std::string(11, 'x'))));
    EXPECT_EQ(library.numberOfSamples(), 0);
    EXPECT_FALSE(library.import((folder.path() / "missing.bin").string()));

    // Each record is an 8-byte name followed by 4 more bytes. The explicit length 8 keeps the zero
    // padding after "Saw", which a plain literal would lose. The content has 28 bytes, so two
    // records fit and the 4 bytes of "tail" are ignored.
    std::string two = std::string("Sine    ") + "abcd" + std::string("Saw\0\0\0\0\0", 8) + "efgh" + "tail";
    EXPECT_TRUE(library.import(write("two.bin", two)));
    ASSERT_EQ(library.numberOfSamples(), 2);
    // Trailing spaces belong to the name, while a zero byte ends it. Indexes outside the list,
    // including negative ones, give an empty name.
    EXPECT_EQ(library.getSampleName(0), "Sine    ");
    EXPECT_EQ(library.getSampleName(1), "Saw");
    EXPECT_EQ(library.getSampleName(2), "");
    EXPECT_EQ(library.getSampleName(-1), "");
    EXPECT_TRUE(library.import(write("two.bin", two))); // appended
    EXPECT_EQ(library.numberOfSamples(), 4);
    // The argument doesn't narrow the count: 3 still returns all four samples, although there is
    // just one category.
    EXPECT_EQ(library.numberOfSamples(3), 4);
    EXPECT_EQ(library.numberOfSampleCategories(), 1);
    EXPECT_EQ(library.getSampleNumber(3), 3);
    EXPECT_EQ(library.getIndexForSample(2), 2);
    EXPECT_EQ(library.getSampleCategory(1), 0);
    EXPECT_EQ(library.getSampleInfo(0, 0), "");
}
