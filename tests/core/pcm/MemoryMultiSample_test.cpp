// Memory-resident multisamples: loading a generated multisound, sharing between slots, guard slots,
// shared recordings, and reads before and after the samples arrive.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/pcm/MasterParameterReader.h"
#include "core/pcm/MemoryPCMEngine.h"
#include "core/pcm/MultiSampleList.h"
#include "core/pcm/OrvanePCMFileNames.h"
#include "core/pcm/ParameterReader.h"
#include "core/pcm/SampleDataScrambler.h"
#include "core/pcm/SampleReaderQueue.h"

namespace {

using vesk::bramel::MultiSoundInfo;
using vesk::bramel::SampleParameter;
using namespace vesk::bramel::PCM;
namespace fs = std::filesystem;

std::string BundleFile(const std::string& name) {
    const char* dir = std::getenv("ORVANE_BUNDLE_DIR");
    return std::string(dir != nullptr ? dir : ORVANE_DEFAULT_BUNDLE_DIR) + "/" + name;
}

// The zones of one multisound of the built-in package, as the storage reads them.
std::vector<SampleParameter> FactoryZones(std::size_t multisound) {
    const std::vector<std::string> names = OrvanePCMFileNames::GetAllFileName(0);
    std::vector<MultiSoundInfo> infos;
    MasterParameterReader::ReadFrom(BundleFile(names[0]), infos);
    std::vector<SampleParameter> zones;
    if (multisound < infos.size()) {
        ParameterReader::ReadFrom(BundleFile(names[1]), infos[multisound], zones);
    }
    return zones;
}

std::string FactoryDataPath() {
    return BundleFile(OrvanePCMFileNames::GetAllFileName(0)[2]);
}

// The plain samples of the data file at a byte offset.
std::vector<std::int16_t> FileSamples(const std::string& path, std::uint32_t offset, std::size_t count) {
    std::vector<std::int16_t> samples(count);
    std::ifstream file(path, std::ios::binary);
    // The data is scrambled by its place in the file, so the same byte offset is used for the seek
    // and for the unscrambling.
    file.seekg(offset);
    file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(count * 2));
    SampleDataScrambler::Unscramble(samples.data(), count * 2, offset);
    return samples;
}

// Loads a multisample and puts its memory into the engine's slot through the callback. The
// callback is also needed when the multisample is already listed, since a second engine must get
// the shared memory too.
MultiSample* LoadInto(MemoryPCMEngine& engine, int slot, int package, int multisound,
                      const std::vector<SampleParameter>& zones, const std::string& path, bool async) {
    return MemoryMultiSampleLoader::Load(package, multisound, zones, path, async,
                                         [&](MultiSample* s) { engine.Register(slot, s->memory.get()); });
}

TEST(MemoryMultiSampleTest, SynchronousLoadOfAGeneratedMultisoundIsCompleteWithGuardsSet) {
    const std::vector<SampleParameter> zones = FactoryZones(7); // clavinet
    ASSERT_FALSE(zones.empty());
    MemoryPCMEngine engine(16);
    MultiSample* sample = LoadInto(engine, 3, 900, 7, zones, FactoryDataPath(), false);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->referenceCount.load(), 1);
    EXPECT_EQ(sample->topKey, 127);
    ASSERT_TRUE(sample->memory->IsComplete());
    std::uint64_t expectedCount = 0;
    for (std::size_t z = 0; z < zones.size(); ++z) {
        const SampleParameter& file = zones[z];
        const SampleParameter& mem = sample->zones[z];
        // File zones count in bytes and memory zones in 16-bit positions, with the end included. A
        // zone from byte 0 to 20 takes 20 / 2 + 1 = 11 positions.
        expectedCount += (file.end - file.start) / 2 + 1;
        EXPECT_EQ(mem.end - mem.start, (file.end - file.start) / 2);
        EXPECT_EQ(mem.loopStart - mem.start, (file.loopStart - file.start) / 2);
        const PCMReadResult run = engine.Read(3, mem.start);
        ASSERT_NE(run.samples, nullptr);
        EXPECT_EQ(run.count, mem.end - mem.start + 1);
        // The last position is left out of the comparison, because it is the guard and may differ
        // from what the file holds there.
        const std::vector<std::int16_t> plain = FileSamples(FactoryDataPath(), file.start, run.count - 1);
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), run.samples)) << z;
        EXPECT_EQ(run.samples[mem.end - mem.start], run.samples[mem.loopStart - mem.start]) << z;
    }
    EXPECT_EQ(sample->memory->sampleCount, expectedCount);
    EXPECT_TRUE(MultiSampleList::Shared().Release(sample));
    SampleReaderQueue::Shared().WaitUntilIdle();
}

TEST(MemoryMultiSampleTest, TwoSlotsShareOneMultisampleAndReleasingOneKeepsIt) {
    const std::vector<SampleParameter> zones = FactoryZones(9); // organ
    MemoryPCMEngine first(16), second(16);
    // The list is shared by the whole process, so its size is compared with this starting value
    // and not with a fixed number.
    const std::size_t listed = MultiSampleList::Shared().Size();
    MultiSample* a = LoadInto(first, 0, 901, 9, zones, FactoryDataPath(), false);
    MultiSample* b = LoadInto(second, 5, 901, 9, zones, FactoryDataPath(), true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->referenceCount.load(), 2);
    EXPECT_EQ(MultiSampleList::Shared().Size(), listed + 1);
    std::weak_ptr<MultiSampleMemory> memory = a->memory;
    EXPECT_FALSE(MultiSampleList::Shared().Release(a));
    // No wait is needed although the second load was asynchronous: the first one had already
    // filled the shared memory.
    const PCMReadResult run = second.Read(5, b->zones[0].loopStart);
    ASSERT_NE(run.samples, nullptr);
    // Acquire adds a reference of its own. The count goes from 2 to 1 with the release above, back
    // to 2 here, then to 1 and 0, and only the release that reaches 0 returns true.
    EXPECT_EQ(MultiSampleList::Shared().Acquire(901, 9), b);
    EXPECT_FALSE(MultiSampleList::Shared().Release(b));
    EXPECT_TRUE(MultiSampleList::Shared().Release(b));
    SampleReaderQueue::Shared().WaitUntilIdle();
    EXPECT_TRUE(memory.expired());
    EXPECT_EQ(MultiSampleList::Shared().Acquire(901, 9), nullptr);
    EXPECT_EQ(MultiSampleList::Shared().Size(), listed);
}

// A small package of our own: three recordings, one shared by two zones, one whose loop start is its
// guard slot.
class HandMadePackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number in the folder name keeps test processes that run at the same time out
        // of each other's files.
        dir_ = fs::temp_directory_path() / ("orvane-mem-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / "hand_smpldata.bin.mod").string();
        plain_.resize(64);
        for (std::size_t i = 0; i < plain_.size(); ++i) {
            // Every sample gets a different value, from 1000 to 3331, so a read from a wrong
            // position cannot match by chance.
            plain_[i] = static_cast<std::int16_t>(1000 + 37 * i);
        }
        std::vector<std::int16_t> scrambled = plain_;
        SampleDataScrambler::Scramble(scrambled.data(), scrambled.size() * 2, 0);
        // The stream is a temporary that closes at the end of the statement, so all 128 bytes are
        // written before a test loads them.
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(scrambled.data()), 128);
        // Offsets are bytes in the data file. The first two zones differ only in their top key and
        // so share a recording; the third has its loop start at its end.
        zones_ = {Zone(40, 0, 10, 20), Zone(60, 0, 10, 20), Zone(80, 40, 60, 60), Zone(127, 80, 84, 100)};
    }
    void TearDown() override { fs::remove_all(dir_); }
    static SampleParameter Zone(std::uint8_t top, std::uint32_t start, std::uint32_t loop,
                                std::uint32_t end) {
        SampleParameter z;
        z.topKey = top;
        z.start = start;
        z.loopStart = loop;
        z.end = end;
        return z;
    }
    fs::path dir_;
    std::string path_;
    std::vector<std::int16_t> plain_;
    std::vector<SampleParameter> zones_;
};

TEST_F(HandMadePackageTest, SharedRecordingIsHeldOnceAndGuardsFollowTheLoop) {
    // Create lays out the positions without reading the file, which lets the test look at the
    // memory before and after the samples arrive.
    MultiSample* sample = MemoryMultiSampleLoader::Create(902, 0, zones_);
    // Recordings: 11 + 11 + 11 positions; the second zone shares the first recording.
    EXPECT_EQ(sample->memory->sampleCount, 33u);
    EXPECT_EQ(sample->zones[1].start, sample->zones[0].start);
    EXPECT_EQ(sample->zones[1].end, sample->zones[0].end);
    // The first recording takes positions 0 to 10, so this one starts at 11. Its loop start is 20
    // bytes in, which gives 11 + 10 = 21.
    EXPECT_EQ(sample->zones[2].start, 11u);
    EXPECT_EQ(sample->zones[2].loopStart, 21u);
    EXPECT_EQ(sample->zones[2].end, 21u);

    MemoryPCMEngine engine(2);
    engine.Register(1, sample->memory.get());
    EXPECT_EQ(engine.Read(1, 0).samples, nullptr); // nothing read yet
    EXPECT_EQ(engine.Read(1, 0).count, 0u);
    // Loading takes the file's zones with their byte offsets, not the sample's own zones, which
    // are already turned into memory positions.
    MemoryMultiSampleLoader::StartLoading(sample, zones_, path_, false);
    // A read may start inside a recording and runs to its guard: from position 2 to 10 is 9
    // positions.
    const PCMReadResult first = engine.Read(1, 2);
    ASSERT_NE(first.samples, nullptr);
    EXPECT_EQ(first.count, 9u);
    EXPECT_EQ(first.samples[0], plain_[2]);
    EXPECT_EQ(first.samples[8], plain_[5]);          // guard = loop start (byte 10 = sample 5)
    const PCMReadResult second = engine.Read(1, 21); // loop start equals guard: left as read
    ASSERT_NE(second.samples, nullptr);
    EXPECT_EQ(second.count, 1u);
    EXPECT_EQ(second.samples[0], plain_[30]);
    // The last recording fills positions 22 to 32, so this reads its guard alone. The file has
    // sample 50 there, and the guard step replaces it with the loop start.
    const PCMReadResult third = engine.Read(1, 32);
    EXPECT_EQ(third.samples[0], plain_[42]);        // loop start byte 84 = sample 42
    EXPECT_EQ(engine.Read(1, 33).samples, nullptr); // past the memory
    EXPECT_EQ(engine.Read(0, 0).samples, nullptr);  // empty slot
    EXPECT_EQ(engine.Read(7, 0).samples, nullptr);  // no such slot
    EXPECT_TRUE(MultiSampleList::Shared().Release(sample));
    SampleReaderQueue::Shared().WaitUntilIdle();
}

TEST_F(HandMadePackageTest, MissingFileAndShortFileReadAsSilence) {
    std::vector<SampleParameter> zones = {Zone(60, 96, 100, 140)}; // runs past the 128-byte file
    MultiSample* shortRead = MemoryMultiSampleLoader::Create(903, 0, zones);
    MemoryMultiSampleLoader::StartLoading(shortRead, zones, path_, false);
    // The zone needs (140 - 96) / 2 + 1 = 23 positions, but only 32 bytes are left from byte 96.
    // Positions 0 to 15 therefore hold samples 48 to 63, and the first one past the file's end
    // stays zero.
    const std::int16_t* s = shortRead->memory->sampleData.data();
    EXPECT_EQ(s[0], plain_[48]);
    EXPECT_EQ(s[15], plain_[63]);
    EXPECT_EQ(s[16], 0);
    MultiSample* missing = MemoryMultiSampleLoader::Create(904, 0, zones_);
    MemoryMultiSampleLoader::StartLoading(missing, zones_, (dir_ / "none").string(), false);
    // A load that cannot open its file still ends as complete, so whoever waits for it is not held
    // up and hears silence.
    EXPECT_TRUE(missing->memory->IsComplete());
    for (std::int16_t v : missing->memory->sampleData) {
        EXPECT_EQ(v, 0);
    }
    MultiSampleList::Shared().Release(shortRead);
    MultiSampleList::Shared().Release(missing);
    SampleReaderQueue::Shared().WaitUntilIdle();
}

} // namespace
