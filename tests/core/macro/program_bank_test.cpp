// Program banks: reading the three chunk versions, the record operations of the app, and the macro
// program file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/macro/MacroConnection.h"
#include "core/macro/MacroProgramDatabase.h"
#include "core/macro/MacroProgramFile.h"
#include "tests/core/macro/MacroTestUtil.h"

using namespace vesk::morv;
using namespace vesk::morv::macroformat;
using macrotest::bank300;
using macrotest::Program;

namespace {

// Builds program bank chunks byte by byte, loads them into a MacroProgramDatabase and checks the
// records, values and bytes that come out. The chunk builders leave marker bytes or false counts
// in place, so a test can tell data the loader converted from data it merely copied. The caller
// passes the number of values per program to each load, because the chunk builders here store
// none. Programs captured from a running sound come through a fake connection whose name the test
// changes between calls. The last test wraps a bank in a program file, writes it to disk and loads
// it into a second bank.
const std::string kCountMismatch =
    "program database : # num programs did not match the number we expected...\n";

// Lays out an 8-byte header and then records of 208 + 4 * n bytes, so two values make 216. Each
// entry of programs must hold at least n values, since they are indexed without a check.
std::vector<std::uint8_t> bank200(std::uint32_t n, const std::vector<Program>& programs) {
    const std::size_t stored = 208 + 4 * n;
    // The 0xEE fill stays in bytes 0 to 3 and 200 to 207 of each record. A loader that copied
    // those bytes unchanged would fail the checks on the converted record.
    std::vector<std::uint8_t> chunk(8 + programs.size() * stored, 0xEE);
    writeU32(chunk.data(), kBankVersion200);
    writeU32(chunk.data() + 4, static_cast<std::uint32_t>(programs.size()));
    for (std::size_t i = 0; i < programs.size(); ++i) {
        std::uint8_t* r = chunk.data() + 8 + i * stored;
        // Clears the name and creator fields together, 96 bytes each, so that short texts are
        // followed by zeros and not by the fill.
        std::memset(r + 4, 0, 192);
        macrotest::putText(r + 4, programs[i].name);
        macrotest::putText(r + 100, programs[i].creator);
        writeU32(r + 196, programs[i].time);
        for (std::size_t k = 0; k < n; ++k) {
            writeF32(r + 208 + 4 * k, programs[i].values[k]);
        }
    }
    return chunk;
}

// This layout has no records, just floats after the header. The count is passed separately from
// the values so that a test can promise more programs than the chunk holds.
std::vector<std::uint8_t> bank100(std::uint32_t count, const std::vector<float>& values) {
    std::vector<std::uint8_t> chunk(8 + 4 * values.size());
    writeU32(chunk.data(), kBankVersion100);
    writeU32(chunk.data() + 4, count);
    for (std::size_t i = 0; i < values.size(); ++i) {
        writeF32(chunk.data() + 8 + 4 * i, values[i]);
    }
    return chunk;
}

// Checks the two fixed fields of a version 4 UUID: the high half of byte 6 is 4 and the top two
// bits of byte 8 are binary 10. Bytes 0x4A and 0x9F pass, for example, as 0x4A >> 4 is 4 and 0x9F
// >> 6 is 2.
bool isRandomUuid(const std::uint8_t* uuid) {
    return (uuid[6] >> 4) == 4 && (uuid[8] >> 6) == 2;
}

// Stands in for the running sound that addProgram and storeProgram read from. Name is public and
// mutable so that a test can change it between two operations and see which one picked it up.
class FakeConnection : public MacroConnection {
public:
    // Gives each index its own value, 0.1, 0.2 and 0.3 for 0 to 2, so a swapped or shifted value
    // shows up in the comparison.
    float getMacroValue(std::int32_t index) const override { return 0.1f * static_cast<float>(index + 1); }
    std::string getProgramName() const override { return name; }
    std::string getProgramCreator() const override { return "Creator"; }
    std::int64_t getProgramModTime() const override { return 1234; }
    void notifyChanged() override {}
    std::string name = "Stored";
};

} // namespace

TEST(ProgramBank, Version300ReadsRecordsByteForByteAndWritesThemBack) {
    const auto chunk =
        bank300(2, {{"A", "x", 1, {0.1f, 0.2f}}, {"B", "y", 2, {0.3f, 0.4f}}, {"C", "z", 3, {0.5f, 0.6f}}});
    // With two values a record takes 224 fixed bytes plus 8, which gives 232.
    ASSERT_EQ(chunk.size(), 8u + 3 * 232);
    MacroProgramDatabase bank(nullptr);
    testing::internal::CaptureStderr();
    bank.loadChunk(chunk.data(), 2, chunk.size());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(bank.getNumPrograms(), 3u);
    EXPECT_EQ(bank.getRecordSize(), 232u);
    EXPECT_EQ(bank.getChunkVersion(), 0x300u);
    EXPECT_EQ(bank.getProgramName(1), "B");
    EXPECT_EQ(bank.getProgramCreator(2), "z");
    EXPECT_EQ(bank.getProgramModTime(2), 3u);
    std::uint64_t bytes = 0;
    ASSERT_NE(bank.getDataChunk(1, bytes), nullptr);
    // The length comes back through the reference argument and is in bytes: two floats make 8.
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(bank.getProgramValues(1), (std::vector<float>{0.3f, 0.4f}));
    EXPECT_EQ(bank.getChunkSize(), chunk.size());
    EXPECT_EQ(bank.getChunk(), chunk);
}

TEST(ProgramBank, Version300CountMismatchIsReportedOnceAndTheSizeWins) {
    // The last argument puts 4 in the header while three records follow. The bank must take the
    // count from the size, (704 - 8) / 232 = 3.
    const auto chunk = bank300(2, {{"A", "", 0, {}}, {"B", "", 0, {}}, {"C", "", 0, {}}}, 4);
    MacroProgramDatabase bank(nullptr);
    testing::internal::CaptureStderr();
    bank.loadChunk(chunk.data(), 2, chunk.size());
    // Comparing the whole captured text also proves that the message appears once and not per
    // record.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kCountMismatch);
    EXPECT_EQ(kCountMismatch.size(), 74u);
    EXPECT_EQ(bank.getNumPrograms(), 3u);
}

TEST(ProgramBank, Version200ConvertsRecords) {
    // 95 characters are the longest name that fits the 96-byte field with its terminating zero.
    const std::string name95(95, 'n');
    const std::string name120(120, 'm'); // runs into the creator field: no zero byte in the name's 96
    const auto chunk = bank200(2, {{name95, "Maker", 55, {0.5f, 0.25f}}, {name120, "", 66, {1.0f, 0.0f}}});
    MacroProgramDatabase bank(nullptr);
    bank.loadChunk(chunk.data(), 2, chunk.size());
    ASSERT_EQ(bank.getNumPrograms(), 2u);
    EXPECT_EQ(bank.getRecordSize(), 232u);
    EXPECT_EQ(bank.getProgramName(0), name95);
    EXPECT_EQ(bank.getProgramCreator(0), "Maker");
    EXPECT_EQ(bank.getProgramName(1), std::string(95, 'm'));
    EXPECT_EQ(bank.getProgramModTime(1), 66u);
    EXPECT_EQ(bank.getProgramValues(0), (std::vector<float>{0.5f, 0.25f}));
    for (std::size_t i = 0; i < 2; ++i) {
        const std::uint8_t* record = bank.getRecord(i);
        // The source held the 0xEE fill here, so the 2 was written by the conversion.
        EXPECT_EQ(readU32(record), 2u);
        EXPECT_EQ(record[4 + 95], 0); // terminating zero kept
        // Covers bytes 200 to 207, between the time and the UUID, which were 0xEE in the source
        // and must be cleared.
        EXPECT_TRUE(std::all_of(record + 196 + 4, record + 208, [](std::uint8_t b) { return b == 0; }));
        EXPECT_TRUE(isRandomUuid(record + 208));
    }
    // The old layout carries no UUID, so the conversion makes one per record; sharing one between
    // records would fail here.
    EXPECT_NE(std::memcmp(bank.getRecord(0) + 208, bank.getRecord(1) + 208, 16), 0);
}

TEST(ProgramBank, Version100NamesProgramsByIndex) {
    const auto chunk = bank100(2, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
    MacroProgramDatabase bank(nullptr);
    // Taken before the load, because the programs get the time of loading and the check below
    // needs a lower bound.
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    bank.loadChunk(chunk.data(), 3, chunk.size());
    ASSERT_EQ(bank.getNumPrograms(), 2u);
    EXPECT_EQ(bank.getProgramName(0), "0");
    EXPECT_EQ(bank.getProgramName(1), "1");
    EXPECT_EQ(bank.getProgramCreator(1), "VESK");
    EXPECT_GE(bank.getProgramModTime(0), before);
    // Program 1 starts after the three values of program 0, at the fourth float.
    EXPECT_EQ(bank.getProgramValues(1), (std::vector<float>{0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(readU32(bank.getRecord(0)), 2u);
    EXPECT_TRUE(isRandomUuid(bank.getRecord(0) + 208));
}

TEST(ProgramBank, ShortAndUnknownChunksAreHandledSafely) {
    const auto good = bank300(1, {{"Keep", "", 0, {0.5f}}});
    MacroProgramDatabase bank(nullptr);
    bank.loadChunk(good.data(), 1, good.size());

    auto unknown = good;
    writeU32(unknown.data(), 0x400);
    bank.loadChunk(unknown.data(), 1, unknown.size());
    // An unknown version is still recorded, although the programs loaded before stay in place.
    EXPECT_EQ(bank.getChunkVersion(), 0x400u);
    ASSERT_EQ(bank.getNumPrograms(), 1u);
    EXPECT_EQ(bank.getProgramName(0), "Keep");

    bank.loadChunk(good.data(), 1, 6); // shorter than the header
    EXPECT_EQ(bank.getNumPrograms(), 1u);

    // A version 0x100 chunk promising more programs than it holds reads only whole programs.
    const auto short100 = bank100(5, {0.1f, 0.2f, 0.3f});
    // Three floats with two values per program make one whole program; the third float is left
    // over.
    bank.loadChunk(short100.data(), 2, short100.size());
    EXPECT_EQ(bank.getNumPrograms(), 1u);
    // Without controls nothing bounds the count but a fixed limit.
    const auto empty100 = bank100(0xFFFFFFFFu, {});
    bank.loadChunk(empty100.data(), 0, empty100.size());
    EXPECT_EQ(bank.getNumPrograms(), 65536u);
}

TEST(ProgramBank, ResizeKeepsValuesAndZeroesNewOnes) {
    const auto chunk = bank300(3, {{"A", "", 0, {0.1f, 0.2f, 0.3f}}});
    MacroProgramDatabase bank(nullptr);
    bank.loadChunk(chunk.data(), 3, chunk.size());
    // The record grows from 236 to 244 bytes and the added values are zero.
    bank.resizePrograms(5);
    EXPECT_EQ(bank.getProgramValues(0), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.0f, 0.0f}));
    // Shrinking cuts values from the end, and the text fields stay as they were.
    bank.resizePrograms(2);
    EXPECT_EQ(bank.getProgramValues(0), (std::vector<float>{0.1f, 0.2f}));
    EXPECT_EQ(bank.getRecordSize(), 232u);
    EXPECT_EQ(bank.getProgramName(0), "A");
}

TEST(ProgramBank, AddChunkAppendsAtTheBanksRecordSize) {
    MacroProgramDatabase bank(nullptr);
    const auto first = bank300(2, {{"A", "", 0, {0.1f, 0.2f}}});
    bank.loadChunk(first.data(), 2, first.size());
    const auto more = bank300(3, {{"B", "", 0, {0.3f, 0.4f, 0.5f}}, {"C", "", 0, {0.6f, 0.7f, 0.8f}}}, 9);
    testing::internal::CaptureStderr();
    // The 3 describes the incoming chunk, not the bank. The bank keeps two values per program, so
    // the third value of each added program is dropped.
    bank.addChunk(more.data(), 3, more.size());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // the header count is not compared
    ASSERT_EQ(bank.getNumPrograms(), 3u);
    EXPECT_EQ(bank.getRecordSize(), 232u);
    EXPECT_EQ(bank.getProgramName(2), "C");
    EXPECT_EQ(bank.getProgramValues(2), (std::vector<float>{0.6f, 0.7f}));
    auto old = bank100(1, {0.9f});
    // A version 0x100 chunk adds nothing here, and the count stays at 3.
    bank.addChunk(old.data(), 1, old.size());
    EXPECT_EQ(bank.getNumPrograms(), 3u);
}

TEST(ProgramBank, AppOperationsEditRecordsAndValues) {
    FakeConnection connection;
    MacroProgramDatabase bank(&connection);
    // Sets three values per program while the bank is still empty; addProgram then captures that
    // many from the connection.
    bank.resizePrograms(3);
    bank.addProgram();
    connection.name = std::string(120, 'q');
    bank.addProgram();
    ASSERT_EQ(bank.getNumPrograms(), 2u);
    EXPECT_EQ(readU32(bank.getRecord(0)), 0u);
    EXPECT_TRUE(isRandomUuid(bank.getRecord(0) + 208));
    EXPECT_EQ(bank.getProgramName(0), "Stored");
    EXPECT_EQ(bank.getProgramName(1), std::string(95, 'q'));
    EXPECT_EQ(bank.getProgramCreator(0), "Creator");
    EXPECT_EQ(bank.getProgramModTime(0), 1234u);
    EXPECT_EQ(bank.getProgramValues(0), (std::vector<float>{0.1f, 0.2f, 0.3f}));

    std::uint8_t uuid[16];
    // The UUID is copied out first, since storeProgram rewrites the record this pointer leads to.
    std::memcpy(uuid, bank.getRecord(1) + 208, 16);
    connection.name = "Renamed";
    bank.storeProgram(1);
    EXPECT_EQ(bank.getProgramName(1), "Renamed");
    // Storing over a program replaces its name but keeps its UUID, so it remains the same program.
    EXPECT_EQ(std::memcmp(uuid, bank.getRecord(1) + 208, 16), 0);

    bank.moveProgram(1, 0);
    EXPECT_EQ(bank.getProgramName(0), "Renamed");
    bank.removeProgram(0);
    ASSERT_EQ(bank.getNumPrograms(), 1u);
    EXPECT_EQ(bank.getProgramName(0), "Stored");

    // The value is taken out and inserted again, not swapped: a swap would give 0.3, 0.2, 0.1.
    bank.moveParameter(0, 2);
    EXPECT_EQ(bank.getProgramValues(0), (std::vector<float>{0.2f, 0.3f, 0.1f}));
    bank.moveParameter(2, 0);
    EXPECT_EQ(bank.getProgramValues(0), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    bank.removeParameter(1);
    EXPECT_EQ(bank.getRecordSize(), 232u);
    EXPECT_EQ(bank.getProgramValues(0), (std::vector<float>{0.1f, 0.3f}));
}

TEST(MacroProgramFile, WritesHeaderAndBankAndReadsThemBack) {
    const auto chunk = bank300(2, {{"A", "me", 5, {0.1f, 0.2f}}});
    MacroProgramDatabase bank(nullptr);
    bank.loadChunk(chunk.data(), 2, chunk.size());
    const auto file = MacroProgramFile::encode(bank);
    ASSERT_EQ(file.size(), 16 + chunk.size());
    EXPECT_EQ(readU32(file.data()), 0x300u);
    // The bank has one program with two values, so this word is the value count. It lets readFile
    // fill a bank without being told the number.
    EXPECT_EQ(readU32(file.data() + 4), 2u);
    EXPECT_EQ(readU32(file.data() + 8), chunk.size());
    EXPECT_EQ(readU32(file.data() + 12), 4u);
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), file.begin() + 16));

    const auto folder =
        std::filesystem::temp_directory_path() / ("orvane-macro-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "Organ_User.prog").string();
    ASSERT_TRUE(MacroProgramFile::writeFile(path, bank));
    // No temporary file may remain beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    MacroProgramDatabase user(nullptr);
    ASSERT_TRUE(MacroProgramFile::readFile(path, user));
    EXPECT_EQ(user.getChunk(), chunk);

    // A bank size beyond the file is rejected and leaves the bank as it was.
    auto broken = file;
    // One byte more than the file holds is the smallest size that must be refused.
    writeU32(broken.data() + 8, static_cast<std::uint32_t>(chunk.size() + 1));
    EXPECT_FALSE(MacroProgramFile::load(user, broken.data(), broken.size()));
    EXPECT_EQ(user.getNumPrograms(), 1u);
    std::filesystem::remove_all(folder);
}
