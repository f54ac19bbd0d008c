// Package file names, the two parameter-file readers with their checks of outside zone records, and
// the sample data scrambling.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "core/pcm/MasterParameterReader.h"
#include "core/pcm/OrvanePCMFileNames.h"
#include "core/pcm/ParameterReader.h"
#include "core/pcm/SampleDataScrambler.h"
#include "tests/core/container/ContainerTestSupport.h"

namespace {

using vesk::bramel::MultiSoundInfo;
using vesk::bramel::SampleParameter;
using namespace vesk::bramel::PCM;
namespace fs = std::filesystem;

// Checks the on-disk side of a PCM package: file names built from a stem, the readers of master
// and zone records, and the scrambling of sample bytes. The reader tests write small binary files
// into a scratch directory, let a reader fill a vector and compare it with known values. The zone
// tests share a fixture that puts a 1000-byte data file beside the zone file, since zone offsets
// are judged against the size of that data. The scrambling tests stay in memory, and the offset
// they pass must be the place of the bytes in the file.
class TempDir {
public:
    TempDir() {
        // The process id keeps parallel test processes apart, and the counter keeps directories
        // within one process apart.
        path_ = fs::temp_directory_path() /
                ("orvane-pcm-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

void WriteBytes(const std::string& path, const void* data, std::size_t size) {
    // Truncation lets a test reuse a path: a shorter second file leaves no tail of the first. The
    // stream closes on return, so a reader called next sees all the bytes.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Offsets are in bytes, and end is where the last 16-bit sample begins, so the data must reach end
// + 2. Level starts at full scale so that a zone silenced to level 0 can be told apart.
SampleParameter Zone(std::uint8_t top, std::uint32_t start, std::uint32_t loop, std::uint32_t end) {
    SampleParameter z;
    z.topKey = top;
    z.rootKey = 60;
    z.level = 0xFFFF;
    z.start = start;
    z.loopStart = loop;
    z.end = end;
    return z;
}

TEST(OrvanePCMFileNamesTest, IndexOutsideTableGivesEmptyStemAndBareSuffixes) {
    // The largest 64-bit value is included because, cut to a signed 32-bit index, it would become
    // -1.
    for (std::uint64_t index : {26ull, 27ull, 1000ull, ~0ull}) {
        EXPECT_EQ(OrvanePCMFileNames::GetPCMName(index), "");
        const std::vector<std::string> names = OrvanePCMFileNames::GetAllFileName(index);
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names[0], "_mspara.bin.mod");
        EXPECT_EQ(names[1], "_smplpara.bin.mod");
        EXPECT_EQ(names[2], "_smpldata.bin.mod");
    }
}

TEST(OrvanePCMFileNamesTest, BuiltInPackageHasAStemAndItsThreeNames) {
    const std::string stem = OrvanePCMFileNames::GetPCMName(0);
    // An empty stem would pass the character loop below without a single check.
    ASSERT_FALSE(stem.empty());
    for (char c : stem) {
        EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') << stem;
    }
    const std::vector<std::string> names = OrvanePCMFileNames::GetAllFileName(0);
    EXPECT_EQ(names[0], stem + "_mspara.bin.mod");
    EXPECT_EQ(names[1], stem + "_smplpara.bin.mod");
    EXPECT_EQ(names[2], stem + "_smpldata.bin.mod");
}

TEST(MasterParameterReaderTest, ReadsWholeRecordsAndIgnoresATrailingPart) {
    TempDir dir;
    for (std::size_t remainder : {0u, 1u, 7u, 11u}) {
        std::vector<std::uint8_t> bytes(12 * 5 + remainder);
        // Each byte equals its own offset, so a value read back tells where in the file it came
        // from.
        std::iota(bytes.begin(), bytes.end(), 0);
        const std::string path = dir.File("a_mspara.bin.mod");
        WriteBytes(path, bytes.data(), bytes.size());
        // Starts with three elements to show that the reader replaces the contents; appending
        // would give eight.
        std::vector<MultiSoundInfo> out(3);
        MasterParameterReader::ReadFrom(path, out);
        ASSERT_EQ(out.size(), 5u) << remainder;
        // Record 4 starts at byte 4 * 12 = 48 and its zone word sits 8 bytes in, so bytes 56 to 59
        // are combined with the lowest first.
        EXPECT_EQ(out[4].zoneWord, 56u | 57u << 8 | 58u << 16 | 59u << 24);
    }
}

TEST(MasterParameterReaderTest, MissingEmptyPathOrOversizedFileGivesNothing) {
    TempDir dir;
    std::vector<MultiSoundInfo> out(2);
    MasterParameterReader::ReadFrom("", out);
    EXPECT_TRUE(out.empty());
    out.resize(2);
    MasterParameterReader::ReadFrom(dir.File("missing"), out);
    EXPECT_TRUE(out.empty());
    // 10000 bytes hold 833 whole records and 4 spare bytes, so the empty result comes from a size
    // limit, not from dropping a trailing part.
    std::vector<std::uint8_t> big(10000, 1);
    WriteBytes(dir.File("big"), big.data(), big.size());
    MasterParameterReader::ReadFrom(dir.File("big"), out);
    EXPECT_TRUE(out.empty());
    // 9996 = 833 * 12 is the largest whole number of records below 10000 bytes, and it is still
    // accepted.
    big.resize(9996);
    WriteBytes(dir.File("big"), big.data(), big.size());
    MasterParameterReader::ReadFrom(dir.File("big"), out);
    EXPECT_EQ(out.size(), 833u);
}

class ParameterReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        zonePath_ = dir_.File("pkg_smplpara.bin.mod");
        std::vector<std::uint8_t> data(1000, 0);
        WriteBytes(dir_.File("pkg_smpldata.bin.mod"), data.data(), data.size());
    }
    void WriteZones(const std::vector<SampleParameter>& zones) {
        WriteBytes(zonePath_, zones.data(), zones.size() * sizeof(SampleParameter));
    }
    TempDir dir_;
    std::string zonePath_;
};

TEST_F(ParameterReaderTest, ReadsTheMultisoundsRunIgnoringBitsEightToFifteen) {
    WriteZones({Zone(40, 0, 10, 20), Zone(60, 20, 30, 40), Zone(80, 40, 50, 60), Zone(127, 60, 70, 80)});
    MultiSoundInfo info;
    // The arguments are the zone count, then the first zone: (2, 1) selects zones 1 and 2, with
    // top keys 60 and 80.
    info.zoneWord = MultiSoundInfo::MakeZoneWord(2, 1);
    std::vector<SampleParameter> plain, marked;
    ParameterReader::ReadFrom(zonePath_, info, plain);
    info.zoneWord |= 0xAB00u;
    ParameterReader::ReadFrom(zonePath_, info, marked);
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(plain[0].topKey, 60);
    EXPECT_EQ(plain[1].start, 40u);
    EXPECT_EQ(marked[1].end, 60u);
    EXPECT_EQ(marked[0].topKey, 60);
}

TEST_F(ParameterReaderTest, ZeroZonesShortFileAndMissingFile) {
    WriteZones({Zone(40, 0, 10, 20)});
    MultiSoundInfo info;
    std::vector<SampleParameter> out(4);
    info.zoneWord = MultiSoundInfo::MakeZoneWord(0, 0);
    ParameterReader::ReadFrom(zonePath_, info, out);
    EXPECT_TRUE(out.empty());
    // Three zones asked of a file holding one: the rest read as zero records.
    info.zoneWord = MultiSoundInfo::MakeZoneWord(3, 0);
    ParameterReader::ReadFrom(zonePath_, info, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].end, 20u);
    EXPECT_EQ(out[2].topKey, 0);
    EXPECT_EQ(out[2].end, 0u);
    // A missing zone file clears the three records left from the read above, whereas a short file
    // is padded with zero records.
    ParameterReader::ReadFrom(dir_.File("none_smplpara.bin.mod"), info, out);
    EXPECT_TRUE(out.empty());
    ParameterReader::ReadFrom("", info, out);
    EXPECT_TRUE(out.empty());
}

struct HostileZoneCase {
    // Also becomes the test name, so it must be unique and hold only letters, digits and spaces.
    const char* what;
    SampleParameter zone;
};

class HostileZoneTest : public ParameterReaderTest, public ::testing::WithParamInterface<HostileZoneCase> {};

// Each hostile zone sits between two good ones; it becomes a silent one-position zone at offset 0 with
// its keys kept, and the good zones stay as written.
TEST_P(HostileZoneTest, IsMadeSilentReportedAndTheOthersStay) {
    // Must exist before the read so that it catches the report raised there.
    ReportRecorder recorder;
    const SampleParameter good1 = Zone(40, 0, 100, 200), good2 = Zone(127, 200, 300, 400);
    WriteZones({good1, GetParam().zone, good2});
    MultiSoundInfo info;
    info.zoneWord = MultiSoundInfo::MakeZoneWord(3, 0);
    std::vector<SampleParameter> out;
    ParameterReader::ReadFrom(zonePath_, info, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].end, good1.end);
    EXPECT_EQ(out[2].loopStart, good2.loopStart);
    EXPECT_EQ(out[1].start, 0u);
    EXPECT_EQ(out[1].loopStart, 0u);
    EXPECT_EQ(out[1].end, 0u);
    EXPECT_EQ(out[1].level, 0);
    // With top key 60 kept, the zone still holds its place in the key order between 40 and 127.
    EXPECT_EQ(out[1].topKey, GetParam().zone.topKey);
    // Comparing the whole list demands exactly one report, which also makes the access to
    // reports[0] valid.
    ASSERT_EQ(recorder.codes(),
              std::vector<OrvaneInternalErrorCode>{OrvaneInternalErrorCode::PcmInvalidZoneRecord});
    EXPECT_EQ(recorder.reports[0].info, "pkg_smplpara.bin.mod/1");
}

// The cases break the rules start <= loop <= end, even offsets, and end + 2 within the 1000 data
// bytes. In the last case the offsets are even and in order, but 0xFFFFFFFE + 2 wraps to 0 in 32
// bits, so a 32-bit size check would let it through.
INSTANTIATE_TEST_SUITE_P(Zones, HostileZoneTest,
                         ::testing::Values(HostileZoneCase{"end before start", Zone(60, 400, 400, 200)},
                                           HostileZoneCase{"loop before start", Zone(60, 400, 300, 500)},
                                           HostileZoneCase{"loop after end", Zone(60, 100, 600, 500)},
                                           HostileZoneCase{"odd start", Zone(60, 101, 200, 300)},
                                           HostileZoneCase{"odd loop", Zone(60, 100, 201, 300)},
                                           HostileZoneCase{"odd end", Zone(60, 100, 200, 301)},
                                           HostileZoneCase{"end past the file", Zone(60, 100, 200, 1002)},
                                           HostileZoneCase{"everything past the file",
                                                           Zone(60, 0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFFEu)}),
                         [](const ::testing::TestParamInfo<HostileZoneCase>& info) {
                             std::string name = info.param.what;
                             for (char& c : name) {
                                 if (c == ' ') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

TEST_F(ParameterReaderTest, ZonesWithoutTheirDataFileAreAllSilent) {
    const std::string lonely = dir_.File("lonely_smplpara.bin.mod");
    const SampleParameter zone = Zone(127, 0, 2, 4);
    WriteBytes(lonely, &zone, sizeof(zone));
    MultiSoundInfo info;
    info.zoneWord = MultiSoundInfo::MakeZoneWord(1, 0);
    std::vector<SampleParameter> out;
    ParameterReader::ReadFrom(lonely, info, out);
    ASSERT_EQ(out.size(), 1u);
    // No data file stands beside this one, so even a well-formed zone has no bytes to lie in.
    EXPECT_EQ(out[0].end, 0u);
    // With the data size given, the same zone is fine.
    ParameterReader::ReadFrom(lonely, info, out, 6);
    // Six bytes are just enough: the last sample takes bytes 4 and 5.
    EXPECT_EQ(out[0].end, 4u);
}

TEST(SampleDataScramblerTest, UnscramblingAnyRangeOfAScrambledFileGivesTheInputBack) {
    std::vector<std::uint8_t> plain(5000);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // The i >> 8 term stops the pattern repeating every 256 bytes: plain[0] is 0 but
        // plain[256] is 1, so bytes taken from the wrong block show up.
        plain[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    }
    std::vector<std::uint8_t> file = plain;
    SampleDataScrambler::Scramble(file.data(), file.size(), 0);
    // Without this, a scrambler that changed nothing would pass the round trips below.
    EXPECT_NE(file, plain);
    // Pairs of offset and length: the whole file, odd starts, an empty range, and ranges ending
    // exactly at byte 5000, such as 4094 + 906.
    const std::size_t cases[][2] = {{0, 5000}, {0, 2},  {2, 4096}, {4094, 906},
                                    {1000, 0}, {3, 17}, {1, 1},    {4999, 1}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> part(file.begin() + static_cast<std::ptrdiff_t>(c[0]),
                                       file.begin() + static_cast<std::ptrdiff_t>(c[0] + c[1]));
        // The part begins at index 0 of its own buffer, yet the key follows the file position, so
        // c[0] is passed as the offset.
        SampleDataScrambler::Unscramble(part.data(), part.size(), c[0]);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), plain.begin() + static_cast<std::ptrdiff_t>(c[0])))
            << "offset " << c[0] << " length " << c[1];
    }
}

TEST(SampleDataScramblerTest, KeyDependsOnlyOnTheOffsetAndIsItsOwnInverse) {
    // Far offsets (beyond 4 GB) and piecewise application agree with one pass.
    std::vector<std::uint8_t> a(64, 0x5A), b(64, 0x5A);
    const std::uint64_t offset = (1ull << 33) + 6;
    SampleDataScrambler::Apply(a.data(), a.size(), offset);
    SampleDataScrambler::Apply(b.data(), 10, offset);
    // The second piece moves pointer and offset on by the same 10 bytes; 10 + 54 covers all 64.
    SampleDataScrambler::Apply(b.data() + 10, 54, offset + 10);
    EXPECT_EQ(a, b);
    // A second pass at the same offset must cancel the first and bring back 0x5A everywhere.
    SampleDataScrambler::Apply(a.data(), a.size(), offset);
    EXPECT_EQ(a, std::vector<std::uint8_t>(64, 0x5A));
}

} // namespace
