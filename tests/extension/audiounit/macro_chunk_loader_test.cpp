// Reading an instrument's macro chunk, patch files and user program file into its controller: the
// factory chunk loads; damaged files (a table of cut and over-declared ones, then random mutations)
// are rejected whole with the controller exactly as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/macro/MacroFormat.h"
#include "core/macro/MacroProgramFile.h"
#include "extension/audiounit/OrvaneMacroChunkLoader.h"
#include "tests/core/macro/MacroTestUtil.h"

namespace {

namespace fs = std::filesystem;
using namespace vesk::morv::macroformat;
using Bytes = std::vector<std::uint8_t>;

// The environment variable wins over the folder compiled in. Only an unset variable gives null;
// one set to an empty string is used as it is.
fs::path bundleDir() {
    const char* dir = std::getenv("ORVANE_BUNDLE_DIR");
    return dir != nullptr ? fs::path(dir) : fs::path(ORVANE_DEFAULT_BUNDLE_DIR);
}

// A file that cannot be opened gives an empty vector and no error, which SetUp's size assertion
// then reports.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Read from disk on the first call and shared by all tests from then on; it is const, so a test
// that damages the chunk works on a copy.
const Bytes& factoryChunk() {
    static const Bytes chunk = readFile(bundleDir() / "BramelEPiano" / "macro_chunk.bin");
    return chunk;
}

// Everything a load may change, for comparing before and after.
struct Snapshot {
    std::vector<float> values;
    std::size_t factoryPrograms = 0;
    std::size_t userPrograms = 0;
    std::vector<std::string> factoryNames;
    std::string name;
    std::string creator;
    std::int64_t time = 0;
    std::uint32_t index = 0;
    std::uint32_t bank = 0;
    std::vector<std::size_t> curves;

    // The defaulted comparison covers every member, so a new field is compared as soon as it is
    // declared, but it proves nothing until snapshot() fills it. A NaN among the values would make
    // a snapshot differ from itself.
    bool operator==(const Snapshot&) const = default;
};

// Goes through the public getters only. Program names are taken from the factory bank; of the user
// bank only the count is recorded.
Snapshot snapshot(const OrvaneAUMacroController& c) {
    Snapshot s;
    for (std::size_t i = 0; i < c.getNumControls(); ++i) {
        s.values.push_back(c.getControl(i).getValue());
        s.curves.push_back(c.getControl(i).getNumCurves());
    }
    s.factoryPrograms = c.getBank(0).getNumPrograms();
    s.userPrograms = c.getBank(1).getNumPrograms();
    for (std::size_t i = 0; i < s.factoryPrograms; ++i) {
        s.factoryNames.push_back(c.getBank(0).getProgramName(i));
    }
    s.name = c.getProgramName();
    s.creator = c.getProgramCreator();
    s.time = c.getProgramModTime();
    s.index = c.getCurrentProgramIndex();
    s.bank = c.getCurrentProgramBank();
    return s;
}

// Takes the chunk by value, so the caller's bytes stay intact and calls can be nested to damage
// two words. All four bytes at offset must lie inside the chunk.
Bytes withWord(Bytes chunk, std::size_t offset, std::uint32_t value) {
    writeU32(chunk.data() + offset, value);
    return chunk;
}

// Keeps the first size bytes; size must not exceed the chunk's, as the end iterator is not
// checked.
Bytes cut(const Bytes& chunk, std::size_t size) {
    return Bytes(chunk.begin(), chunk.begin() + size);
}

class MacroChunkLoaderTest : public ::testing::Test {
protected:
    // Every test starts from a fully loaded controller, so a rejected load has real controls,
    // programs and names that it could spoil. The size is asserted first because tests read header
    // words straight from the chunk.
    void SetUp() override {
        ASSERT_GT(factoryChunk().size(), kChunkHeaderBytes300) << "build the content first";
        ASSERT_TRUE(loadMacroChunk(controller, factoryChunk(), true));
    }
    OrvaneAUMacroController controller{nullptr};
};

TEST_F(MacroChunkLoaderTest, FactoryChunkLoadsControlsBankAndState) {
    EXPECT_EQ(controller.getNumControls(), readU32(factoryChunk().data() + kChunkCountOffset));
    EXPECT_GT(controller.getBank(0).getNumPrograms(), 0u);
    EXPECT_EQ(controller.getBank(1).getNumPrograms(), 0u);
}

TEST_F(MacroChunkLoaderTest, WithoutDefinitionsKeepsControlsAndBankAndAppliesValues) {
    const std::size_t controls = controller.getNumControls();
    const std::size_t programs = controller.getBank(0).getNumPrograms();
    // A chunk of one control, no definitions and no bank: value 0.75, name "Nm", creator "Cr".
    Bytes chunk(kChunkHeaderBytes300 + 4 + 4, 0);
    // The chunk is the header, one float and four bytes of text. All header words not written here
    // stay 0, which declares no definitions and no bank.
    writeU32(chunk.data(), kChunkVersion300);
    writeU32(chunk.data() + kChunkCountOffset, 1);
    // The text begins 4 bytes after the header, behind the single float, so this offset counts
    // from the values and not from the start of the chunk.
    writeU32(chunk.data() + kChunkStringOffsetOffset, 4);
    writeU32(chunk.data() + kChunkNameLengthOffset, 2);
    writeU32(chunk.data() + kChunkCreatorLengthOffset, 2);
    // A negative time shows that the field is read as signed.
    writeI32(chunk.data() + kChunkTimeOffset, -5);
    writeF32(chunk.data() + kChunkHeaderBytes300, 0.75f);
    // The two texts lie end to end without terminators; only the lengths 2 and 2 split them into
    // "Nm" and "Cr".
    std::memcpy(chunk.data() + kChunkHeaderBytes300 + 4, "NmCr", 4);
    // The chunk declares one control while the controller has the factory set: without definitions
    // this is accepted, and the control count stays.
    ASSERT_TRUE(loadMacroChunk(controller, chunk, false));
    EXPECT_EQ(controller.getNumControls(), controls);
    EXPECT_EQ(controller.getBank(0).getNumPrograms(), programs);
    EXPECT_EQ(controller.getControl(0).getValue(), 0.75f);
    EXPECT_EQ(controller.getProgramName(), "Nm");
    EXPECT_EQ(controller.getProgramCreator(), "Cr");
    EXPECT_EQ(controller.getProgramModTime(), -5);
}

TEST_F(MacroChunkLoaderTest, DamagedChunksAreRejectedWhole) {
    const Bytes& good = factoryChunk();
    const std::uint32_t definitions = readU32(good.data() + kChunkDefinitionSizeOffset);
    const std::uint32_t bankBytes = readU32(good.data() + kChunkBankSizeOffset);
    struct Case {
        const char* what;
        Bytes chunk;
        bool withDefinitions = true;
    };
    // Each case damages a fresh copy of the good chunk. The sizes close to 2^32 are there to catch
    // sums made in 32 bits: 0xFFFFFFF0 + 32 would wrap to 16 and pass a check against the chunk's
    // size.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"three bytes", cut(good, 3)},
        {"header cut", cut(good, kChunkHeaderBytes300 - 1)},
        {"definitions cut", cut(good, kChunkHeaderBytes300 + definitions / 2)},
        {"values cut", cut(good, good.size() - 1)},
        {"version 0x100", withWord(good, 0, 0x100)},
        {"version 0x100 without definitions", withWord(good, 0, 0x100), false},
        {"definitions over-declared",
         withWord(good, kChunkDefinitionSizeOffset, static_cast<std::uint32_t>(good.size()))},
        {"definitions size at the limit", withWord(good, kChunkDefinitionSizeOffset, 0xFFFFFFFFu)},
        {"bank over-declared",
         withWord(good, kChunkBankSizeOffset, bankBytes + static_cast<std::uint32_t>(good.size()))},
        {"bank over-declared without definitions", withWord(good, kChunkBankSizeOffset, 0xFFFFFFF0u), false},
        {"control count over-declared", withWord(good, kChunkCountOffset, 0x40000000u)},
        {"text offset past the end", withWord(good, kChunkStringOffsetOffset, 0xFFFFFFFFu)},
        {"name past the end",
         withWord(good, kChunkNameLengthOffset, static_cast<std::uint32_t>(good.size()))},
        {"creator past the end", withWord(good, kChunkCreatorLengthOffset, 0xFFFFFFFFu), false},
        {"definition count over-declared", withWord(good, kChunkHeaderBytes300, 0x7FFFFFFFu)},
        {"first definition size over-declared", withWord(good, kChunkHeaderBytes300 + 4, definitions)},
        {"older layout cut", cut(withWord(good, 0, kChunkVersion200), 23)},
        {"older layout over-declared",
         withWord(withWord(good, 0, kChunkVersion200), kChunkBankSizeOffset, 0xFFFFFF00u)},
    };
    // One snapshot serves all cases, because each rejected load must leave the shared controller
    // as it found it.
    const Snapshot before = snapshot(controller);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(loadMacroChunk(controller, c.chunk, c.withDefinitions));
        EXPECT_TRUE(snapshot(controller) == before);
    }
}

// Random damage: byte flips, overwritten words (often header words) and cuts. Every chunk either loads
// or leaves the controller exactly as it was; none reads outside its bytes (the sanitizers watch).
TEST_F(MacroChunkLoaderTest, MutatedChunksLoadOrChangeNothing) {
    // The seed is fixed and the standard defines this generator's output, so a failing round
    // number can be reproduced.
    std::mt19937 random(2026);
    const Bytes& good = factoryChunk();
    // Taken from the fixture's controller but compared with the probes: both have loaded the same
    // factory chunk with definitions, so their state must match.
    const Snapshot before = snapshot(controller);
    int rejected = 0;
    for (int round = 0; round < 10000; ++round) {
        Bytes chunk = good;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            switch (random() % 4) {
            case 0:
                // Flips exactly one bit of one byte.
                chunk[random() % chunk.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                break;
            case 1: {
                const std::size_t at = (random() % 12) * 4;
                writeU32(chunk.data() + at, static_cast<std::uint32_t>(random()));
                break;
            }
            case 2: {
                const std::size_t at = (random() % (chunk.size() / 4)) * 4;
                // Values below 65536 look like plausible counts and sizes, so they can get past
                // coarse checks that a random 32-bit word would fail.
                writeU32(chunk.data() + at, static_cast<std::uint32_t>(random() % 0x10000));
                break;
            }
            default:
                // The new size runs from 0 up to the present size, so this edit may also cut
                // nothing.
                chunk.resize(random() % (chunk.size() + 1));
                break;
            }
            // Leaves the edit loop. On an empty chunk a further edit would take a remainder by
            // zero.
            if (chunk.size() < 8) {
                break;
            }
        }
        // A mutated chunk may load and change the controller, so each round needs a fresh one,
        // first brought to the known state.
        OrvaneAUMacroController probe{nullptr};
        ASSERT_TRUE(loadMacroChunk(probe, good, true));
        // Even rounds load with definitions, odd rounds without, so both paths see damage.
        if (!loadMacroChunk(probe, chunk, (round & 1) == 0)) {
            ++rejected;
            ASSERT_TRUE(snapshot(probe) == before) << "round " << round;
        }
    }
    // Guards the test itself: if every mutation loaded, the comparison above would never have run.
    EXPECT_GT(rejected, 0);
}

TEST_F(MacroChunkLoaderTest, PatchFilesAppendToTheFactoryBank) {
    const std::size_t programs = controller.getBank(0).getNumPrograms();
    const std::uint32_t n = static_cast<std::uint32_t>(controller.getNumControls());
    const Bytes bank = macrotest::bank300(n, {{"Patch", "", 0, std::vector<float>(n, 0.5f)}});
    Bytes patch(kChunkHeaderBytes300, 0);
    // A patch is a header followed directly by a bank; the definition size stays 0, and one of the
    // bad variants below sets it to 1.
    writeU32(patch.data(), kChunkVersion300);
    writeU32(patch.data() + kChunkCountOffset, n);
    writeU32(patch.data() + kChunkBankSizeOffset, static_cast<std::uint32_t>(bank.size()));
    patch.insert(patch.end(), bank.begin(), bank.end());

    const Snapshot before = snapshot(controller);
    // The bad files are, in turn, one byte short, marked with the older version, declaring a
    // definition byte, and shorter than the header.
    for (const Bytes& bad : {cut(patch, patch.size() - 1), withWord(patch, 0, kChunkVersion200),
                             withWord(patch, kChunkDefinitionSizeOffset, 1), cut(patch, 10)}) {
        EXPECT_FALSE(addPatchChunk(controller, bad.data(), bad.size()));
        EXPECT_TRUE(snapshot(controller) == before);
    }
    ASSERT_TRUE(addPatchChunk(controller, patch.data(), patch.size()));
    // The new program goes behind the existing ones, so its index is the old program count.
    ASSERT_EQ(controller.getBank(0).getNumPrograms(), programs + 1);
    EXPECT_EQ(controller.getBank(0).getProgramName(programs), "Patch");
}

TEST_F(MacroChunkLoaderTest, UserProgramFileReplacesTheUserBank) {
    const std::uint32_t n = static_cast<std::uint32_t>(controller.getNumControls());
    // A database of its own, outside the controller, used only to encode a user file with one
    // program.
    vesk::morv::MacroProgramDatabase source(nullptr);
    const Bytes bank = macrotest::bank300(n, {{"Mine", "", 0, std::vector<float>(n, 0.25f)}});
    source.loadChunk(bank.data(), n, bank.size());
    const Bytes file = vesk::morv::MacroProgramFile::encode(source);

    const Snapshot before = snapshot(controller);
    for (const Bytes& bad : {cut(file, 15), cut(file, file.size() - 1), withWord(file, 8, 0xFFFFFFFFu)}) {
        EXPECT_FALSE(loadUserProgramFile(controller, bad.data(), bad.size()));
        EXPECT_TRUE(snapshot(controller) == before);
    }
    // The controller that has just refused three damaged files must still accept the intact one.
    ASSERT_TRUE(loadUserProgramFile(controller, file.data(), file.size()));
    ASSERT_EQ(controller.getBank(1).getNumPrograms(), 1u);
    EXPECT_EQ(controller.getBank(1).getProgramName(0), "Mine");
}

} // namespace
