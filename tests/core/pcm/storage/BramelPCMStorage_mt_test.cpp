// The sample storage over a package written into a temporary bundle folder: the memory-or-stream
// decision at its thresholds, voice handles, the zero page, shared engine lifetime, and a streamed
// voice that plays exactly what the memory-resident load of the same recording plays.
#include "core/pcm/storage/BramelPCMStorage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/pcm/MultiSoundInfo.h"
#include "core/pcm/PCMConstants.h"
#include "core/pcm/SampleDataScrambler.h"
#include "core/pcm/stream/VirtualPCMEngine.h"

namespace {

using vesk::bramel::MultiSoundInfo;
using vesk::bramel::SampleParameter;
using namespace vesk::bramel::PCM;
namespace fs = std::filesystem;

std::int16_t SampleAt(std::uint32_t i) {
    return static_cast<std::int16_t>((i * 2246822519u) >> 17);
}

// Recordings of the test package, as sample positions (guard slot included) in the data file.
// R2 and R3 share their start and differ by one position, so two multisounds land on either side of
// the streaming threshold: 300,000 + 3,894,303 = 4,194,303 and 300,000 + 3,894,304 = 4,194,304.
constexpr std::uint32_t kR1Start = 0, kR1Positions = 300'000;
constexpr std::uint32_t kR2Start = kR1Positions, kR2Positions = 3'894'303;
constexpr std::uint32_t kR3Positions = kR2Positions + 1;
constexpr std::uint32_t kFileSamples = kR2Start + kR3Positions + 16;
constexpr std::uint32_t kR1LoopStart = 200'000;

SampleParameter Zone(int top, int root, std::uint32_t startPosition, std::uint32_t positions,
                     std::uint32_t loopPosition) {
    SampleParameter z;
    z.topKey = static_cast<std::uint8_t>(top);
    z.rootKey = static_cast<std::uint8_t>(root);
    z.level = 65535;
    z.start = startPosition * 2;
    z.loopStart = loopPosition * 2;
    z.end = (startPosition + positions - 1) * 2; // the guard slot
    return z;
}

// The multisounds of the test package, with the kind each must get.
std::vector<std::vector<SampleParameter>> MultiSounds() {
    const auto r1 = [](int top, int root) { return Zone(top, root, kR1Start, kR1Positions, kR1LoopStart); };
    const auto r2 = [](int top, int root) {
        return Zone(top, root, kR2Start, kR2Positions, kR2Start + 1000);
    };
    const auto r3 = [](int top, int root) {
        return Zone(top, root, kR2Start, kR3Positions, kR2Start + 1000);
    };
    return {
        {r1(60, 60), r2(127, 120)},             // 0: 4,194,303 samples: memory
        {r1(60, 60), r3(127, 120)},             // 1: 4,194,304 samples, ratios <= 2.5: streamed
        {r1(60, 60), r2(90, 90), r2(127, 120)}, // 2: R2 twice counted once: memory
        {r1(40, 20), r3(127, 110)},             // 3: first zone above 2.5: memory
        {r1(40, 30), r3(127, 100)},             // 4: only the last zone walked above 2.5: streamed
        {r3(100, 80), r1(127, 10)},             // 5: package 5 stops at top key 95: streamed; else memory
        {r3(127, 100)},                         // 6: one zone above 2.5: memory
    };
}

void WriteFile(const fs::path& path, const void* data, std::size_t bytes) {
    std::ofstream(path, std::ios::binary)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
}

// Writes the package's three files with `stem` into `folder`.
void WritePackage(const fs::path& folder, const std::string& stem) {
    std::vector<MultiSoundInfo> infos;
    std::vector<SampleParameter> zones;
    for (const auto& ms : MultiSounds()) {
        MultiSoundInfo info;
        info.zoneWord = MultiSoundInfo::MakeZoneWord(static_cast<std::uint32_t>(ms.size()),
                                                     static_cast<std::uint32_t>(zones.size()));
        infos.push_back(info);
        zones.insert(zones.end(), ms.begin(), ms.end());
    }
    WriteFile(folder / (stem + kMultiSoundFileSuffix), infos.data(), infos.size() * sizeof(MultiSoundInfo));
    WriteFile(folder / (stem + kZoneFileSuffix), zones.data(), zones.size() * sizeof(SampleParameter));
    std::vector<std::int16_t> samples(kFileSamples);
    for (std::uint32_t i = 0; i < kFileSamples; ++i) {
        samples[i] = SampleAt(i);
    }
    SampleDataScrambler::Scramble(samples.data(), samples.size() * 2, 0);
    WriteFile(folder / (stem + kSampleDataFileSuffix), samples.data(), samples.size() * 2);
}

PCMFileInfo FilesOf(const std::string& stem) {
    return {stem + kMultiSoundFileSuffix, stem + kZoneFileSuffix, stem + kSampleDataFileSuffix};
}

class BramelPCMStorageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bundle = new fs::path(fs::temp_directory_path() / ("orvane-storage-" + std::to_string(::getpid())));
        fs::create_directories(*bundle);
        WritePackage(*bundle, "stream_test");
        // Package files are found in the bundle first.
        setenv("ORVANE_BUNDLE_DIR", bundle->c_str(), 1);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*bundle);
        delete bundle;
    }
    // Packages 0..5 all name the test package; 5 is the one with the lower ratio limit.
    static std::unique_ptr<BramelPCMStorage> MakeStorage(int waveCapacity = kDefaultWaveCapacity,
                                                         int voiceCapacity = kDefaultVoiceCapacity) {
        return std::make_unique<BramelPCMStorage>(std::vector<PCMFileInfo>(6, FilesOf("stream_test")),
                                                  kDefaultSlots, waveCapacity, voiceCapacity);
    }
    static fs::path* bundle;
};

fs::path* BramelPCMStorageTest::bundle = nullptr;

struct KindCase {
    int package;
    int multisound;
    int kind;
};

class StorageKindTest : public BramelPCMStorageTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(StorageKindTest, DecisionFollowsSizeAndPitchRatios) {
    const KindCase c = GetParam();
    auto storage = MakeStorage();
    if (c.kind != kStorageNone) {
        ASSERT_EQ(storage->MultiSounds(c.package).size(), MultiSounds().size());
    }
    const auto& zones = storage->LoadSampleParameter_(c.package, c.multisound);
    EXPECT_EQ(storage->DetectStorageType_(c.package, c.multisound, zones), c.kind);
    storage->LoadMultiSound(c.package, c.multisound, 2, false);
    EXPECT_EQ(storage->SlotKind(2), c.kind);
    EXPECT_EQ(storage->SlotState(2).kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(Table, StorageKindTest,
                         ::testing::Values(KindCase{0, 0, kStorageMemory}, KindCase{0, 1, kStorageVirtual},
                                           KindCase{0, 2, kStorageMemory}, KindCase{0, 3, kStorageMemory},
                                           KindCase{0, 4, kStorageVirtual}, KindCase{0, 5, kStorageMemory},
                                           KindCase{5, 5, kStorageVirtual}, KindCase{0, 6, kStorageMemory},
                                           KindCase{0, 99, kStorageNone}, KindCase{9, 0, kStorageNone}));

// Plays a voice's zone from its start through the guard slot and back to the loop, like a voice at
// pitch ratio 1, inside render cycles of 512 samples.
std::vector<std::int16_t> Play(PCMStorage& storage, int slot, int handle, std::size_t count) {
    const SampleParameter* zone = storage.GetZone(slot, handle);
    std::vector<std::int16_t> out;
    if (zone == nullptr) {
        return out;
    }
    std::uint32_t index = zone->start;
    PCMReadResult run;
    std::uint32_t runFirst = 0;
    while (out.size() < count) {
        storage.BeginRender();
        for (int n = 0; n < 512 && out.size() < count; ++n) {
            if (run.samples == nullptr || index < runFirst || index >= runFirst + run.count) {
                run = storage.Read(slot, handle, index);
                runFirst = index;
                if (run.samples == nullptr || run.count == 0) {
                    storage.EndRender();
                    ADD_FAILURE() << "no samples at " << index;
                    return out;
                }
            }
            out.push_back(run.samples[index - runFirst]);
            index = index + 1 > zone->end ? zone->loopStart + 1 : index + 1;
        }
        storage.EndRender();
    }
    return out;
}

TEST_F(BramelPCMStorageTest, StreamedVoicePlaysExactlyWhatTheMemoryLoadPlays) {
    auto storage = MakeStorage();
    storage->LoadMultiSound(0, 0, 0, false); // memory: zone 0 is R1
    storage->LoadMultiSound(0, 1, 1, false); // streamed: zone 0 is R1 too
    ASSERT_EQ(storage->SlotKind(0), kStorageMemory);
    ASSERT_EQ(storage->SlotKind(1), kStorageVirtual);

    storage->BeginRender();
    const int memoryVoice = storage->StartVoice(0, 0, 60);
    const int streamedVoice = storage->StartVoice(1, 0, 60);
    storage->EndRender();
    ASSERT_GE(memoryVoice, kVoiceHandleBase);
    ASSERT_GE(streamedVoice, kVoiceHandleBase);

    const std::size_t tenSeconds = 441'000; // wraps the 100,000-sample loop more than once
    const std::vector<std::int16_t> fromMemory = Play(*storage, 0, memoryVoice, tenSeconds);
    const std::vector<std::int16_t> streamed = Play(*storage, 1, streamedVoice, tenSeconds);
    ASSERT_EQ(streamed.size(), tenSeconds);
    EXPECT_EQ(streamed, fromMemory);
    EXPECT_EQ(streamed[kR1Positions - 1], SampleAt(kR1LoopStart)) << "the guard slot holds the loop start";
    EXPECT_EQ(streamed[1000], SampleAt(1000));

    EXPECT_EQ(storage->StopVoice(1, streamedVoice), 0);
    EXPECT_EQ(storage->StopVoice(0, memoryVoice), 0);
    EXPECT_EQ(storage->Read(1, streamedVoice, 10).samples, nullptr) << "a stopped handle reads nothing";
}

TEST_F(BramelPCMStorageTest, EmptySlotsAndZoneIndices) {
    auto storage = MakeStorage();
    storage->LoadMultiSound(0, 1, 3, true); // streamed, top key 127
    storage->LoadMultiSound(0, 0, 4, false);

    storage->BeginRender();
    const int voice = storage->StartVoice(4, 1, 127);
    EXPECT_EQ(storage->GetZone(4, voice), &storage->SlotState(4).multiSample->zones[1]);
    EXPECT_EQ(storage->StopVoice(4, voice), 1);
    EXPECT_EQ(storage->StopVoice(4, voice), 0) << "a stopped handle is unknown";
    // An empty slot gives the zone index back, reads nothing and has no zone.
    EXPECT_EQ(storage->StartVoice(7, 3, 60), 3);
    EXPECT_EQ(storage->Read(7, 3, 0).samples, nullptr);
    EXPECT_EQ(storage->GetZone(7, 3), nullptr);
    // A handle below the base is a zone index: GetZone answers that zone of the slot's multisound.
    EXPECT_EQ(storage->GetZone(3, 1), &storage->SlotState(3).multiSample->zones[1]);
    EXPECT_EQ(storage->GetZone(3, 2), nullptr);
    storage->EndRender();
}

TEST_F(BramelPCMStorageTest, KeyAboveTheTopKeyReadsTheZeroPage) {
    auto storage = MakeStorage();
    // A memory slot whose zones end at key 60.
    storage->RegisterMemoryStorage(8, 60, nullptr);
    storage->BeginRender();
    const int handle = storage->StartVoice(8, 0, 61);
    const PCMReadResult run = storage->Read(8, handle, 12);
    storage->EndRender();
    ASSERT_EQ(run.count, kZeroPageSamples);
    ASSERT_NE(run.samples, nullptr);
    EXPECT_EQ(run.samples[0], 0);
    EXPECT_EQ(run.samples[kZeroPageSamples - 1], 0);
}

TEST_F(BramelPCMStorageTest, LoadingTheSameMultisoundTwiceDoesNothing) {
    auto storage = MakeStorage();
    storage->LoadMultiSound(0, 1, 0, true);
    const MultiSample* first = storage->SlotState(0).multiSample;
    const std::vector<int> waves = storage->SlotWaveIds(0);
    ASSERT_EQ(waves.size(), 2u);
    const int references = PCMStorage::pVirtualPCMEngine->WaveReferenceCount(waves[0]);
    storage->LoadMultiSound(0, 1, 0, true);
    EXPECT_EQ(storage->SlotState(0).multiSample, first);
    EXPECT_EQ(storage->SlotWaveIds(0), waves);
    EXPECT_EQ(PCMStorage::pVirtualPCMEngine->WaveReferenceCount(waves[0]), references);
}

TEST_F(BramelPCMStorageTest, StoragesShareTheEngineOfTheFirstUntilTheLastGoes) {
    auto first = MakeStorage(1760, 240);
    auto* engine = PCMStorage::pVirtualPCMEngine;
    ASSERT_NE(engine, nullptr);
    auto second = MakeStorage(10, 5);
    EXPECT_EQ(PCMStorage::pVirtualPCMEngine, engine);
    EXPECT_EQ(engine->VoiceCapacity(), 240);
    first.reset();
    EXPECT_EQ(PCMStorage::pVirtualPCMEngine, engine) << "the engine lives while a storage does";
    EXPECT_EQ(PCMStorage::referenceCount, 1);
    second.reset();
    EXPECT_EQ(PCMStorage::pVirtualPCMEngine, nullptr);
    EXPECT_EQ(PCMStorage::whitePage, nullptr);
}

TEST_F(BramelPCMStorageTest, SuspendLetsTheStreamingThreadSleepAndResumeWakesIt) {
    auto storage = MakeStorage();
    storage->Suspend();
    EXPECT_TRUE(PCMStorage::pVirtualPCMEngine->Queue().IdleFlag());
    storage->Resume();
    EXPECT_FALSE(PCMStorage::pVirtualPCMEngine->Queue().IdleFlag());
}

} // namespace
