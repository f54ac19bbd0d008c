// The streaming sample engine against a scrambled sample data file written into a temporary
// folder: page arithmetic, shared waves, the page cache, voice ids, file slots, and playback across
// loop wraps compared with the file's own samples.
#include "core/pcm/stream/VirtualPCMEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/pcm/SampleDataScrambler.h"
#include "tests/support/RenderThreadGuard.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

using namespace vesk::bramel::PCM::VirtualPCM;
using vesk::bramel::PCM::SampleDataScrambler;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The sample stored at index i of a test file: distinct over long runs, so a wrong page shows.
std::int16_t EngineSampleAt(std::uint32_t i) {
    return static_cast<std::int16_t>((i * 2654435761u) >> 16);
}

void WriteDataFile(const fs::path& path, std::uint32_t samples) {
    std::vector<std::uint8_t> bytes(std::size_t{samples} * 2);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const auto v = static_cast<std::uint16_t>(EngineSampleAt(i));
        bytes[2 * i] = static_cast<std::uint8_t>(v);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    SampleDataScrambler::Scramble(bytes.data(), bytes.size(), 0);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class VirtualPCMEngineTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kFileSamples = 200'000;

    void SetUp() override {
        dataPath = (folder / "test_smpldata.bin.mod").string();
        WriteDataFile(dataPath, kFileSamples);
        engine = std::make_unique<VirtualPCMEngine>(1760, 240);
        engine->Start();
    }
    void TearDown() override { engine.reset(); }

    // Plays the voice from `first` for `count` samples like a voice at pitch ratio 1 that jumps
    // from the guard slot back to the loop start, inside render cycles of 512 samples.
    std::vector<std::int16_t> Play(int voice, const WaveInfo& wave, std::size_t count) {
        std::vector<std::int16_t> out;
        std::uint32_t index = wave.start;
        while (out.size() < count) {
            engine->RenderBegin();
            for (int n = 0; n < 512 && out.size() < count; ++n) {
                const PCMReadResult run = engine->Read(voice, index);
                EXPECT_NE(run.samples, nullptr);
                EXPECT_GT(run.count, 0u);
                if (run.samples == nullptr || run.count == 0) {
                    return out;
                }
                out.push_back(run.samples[0]);
                index = NextIndex(index, wave.loopStart, wave.end);
            }
            engine->RenderEnd();
        }
        return out;
    }
    // After the last sample the voice goes back to the loop start; a loop that starts at the
    // guard slot plays the guard slot alone.
    static std::uint32_t NextIndex(std::uint32_t index, std::uint32_t loopStart, std::uint32_t end) {
        if (loopStart == end) {
            return index >= end ? loopStart : index + 1;
        }
        return index + 1 == end ? loopStart : index + 1;
    }
    static std::vector<std::int16_t> Expected(std::uint32_t start, std::uint32_t loopStart, std::uint32_t end,
                                              std::size_t count) {
        std::vector<std::int16_t> out;
        std::uint32_t index = start;
        while (out.size() < count) {
            out.push_back(EngineSampleAt(index));
            index = NextIndex(index, loopStart, end);
        }
        return out;
    }
    // Lets the streaming thread finish everything queued and the audio side take it back. The thread
    // sleeps only once it has run every request it took, so "all published requests taken and the
    // thread asleep" means all done, however late a loaded machine lets it run.
    void Settle() {
        using ThreadState = decltype(engine->Queue().State());
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < giveUp) {
            engine->Queue().Publish();
            engine->Queue().DrainCompleted();
            engine->Queue().Publish();
            if (engine->Queue().Outstanding() == 0 && engine->Queue().State() == ThreadState::Waiting) {
                engine->Queue().DrainCompleted(); // what it finished last; may queue follow-up requests
                engine->Queue().Publish();
                if (engine->Queue().Outstanding() == 0) {
                    return;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        ADD_FAILURE() << "the streaming thread did not settle";
    }

    // A new engine whose thread is not started, with a voice on a wave of `pages` pages.
    void UnstartedEngineWithVoice(std::uint32_t pages, int& waveId, int& voice) {
        engine = std::make_unique<VirtualPCMEngine>(1760, 240);
        waveId = engine->RegisterWave(dataPath, 0, 0, pages * kPageSamples, 440.0f);
        ASSERT_GE(waveId, 0);
        voice = engine->GenerateVoice(waveId, 69);
        ASSERT_GE(voice, 0);
    }

    orvane::testing::TemporaryDirectory folder;
    std::string dataPath;
    std::unique_ptr<VirtualPCMEngine> engine;
};

struct PageCountCase {
    std::uint32_t samples; // end - start
    int pages;
};

class PageCountTest : public VirtualPCMEngineTest, public ::testing::WithParamInterface<PageCountCase> {};

TEST_P(PageCountTest, PagesCoverTheSamplesAndTheGuardSlot) {
    const PageCountCase c = GetParam();
    const int id = engine->RegisterWave(dataPath, 1000, 1000, 1000 + c.samples, 440.0f);
    ASSERT_GE(id, 0);
    EXPECT_EQ(engine->FindWave(id)->PageCount(), c.pages);
}

INSTANTIATE_TEST_SUITE_P(Table, PageCountTest,
                         ::testing::Values(PageCountCase{0, 1}, PageCountCase{2047, 1},
                                           PageCountCase{2048, 2}, PageCountCase{4095, 2},
                                           PageCountCase{4096, 3}, PageCountCase{40'000, 20}));

// Playback across loop wraps gives the file's samples, with the loop-start sample in the guard slot.
struct LoopCase {
    const char* name;
    std::uint32_t start, loopStart, end;
};

class LoopPlaybackTest : public VirtualPCMEngineTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopPlaybackTest, StreamedPlaybackMatchesTheFile) {
    const LoopCase c = GetParam();
    const int waveId = engine->RegisterWave(dataPath, c.start, c.loopStart, c.end, 440.0f);
    ASSERT_GE(waveId, 0);
    const int voice = engine->GenerateVoice(waveId, 69);
    ASSERT_GE(voice, 0);
    const WaveInfo& wave = *engine->FindWave(waveId);
    const std::size_t count = 3 * (c.end - c.start) + 5000;
    EXPECT_EQ(Play(voice, wave, count), Expected(c.start, c.loopStart, c.end, count));

    // The guard slot holds the loop-start sample.
    const PCMReadResult guard = engine->Read(voice, c.end);
    ASSERT_NE(guard.samples, nullptr);
    EXPECT_EQ(guard.samples[0], EngineSampleAt(c.loopStart));
    EXPECT_EQ(engine->GetStatistics().silentReads, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Waves, LoopPlaybackTest,
    ::testing::Values(LoopCase{"SinglePage", 5000, 5100, 6500},           // all within page 0
                      LoopCase{"GuardOnNextPage", 3000, 3000, 5048},      // 2048 samples: guard on page 1
                      LoopCase{"LongUnaligned", 10'001, 47'123, 150'777}, // loop mid-page, many pages
                      LoopCase{"LoopIsWhole", 777, 777, 90'000},          // loop from the first sample
                      LoopCase{"LoopAtEnd", 20'000, 60'000, 60'000}),     // loop start = end
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VirtualPCMEngineTest, SameRecordingSharesOneWaveWhateverTheRootFrequency) {
    const int a = engine->RegisterWave(dataPath, 100, 200, 9000, 440.0f);
    const int b = engine->RegisterWave(dataPath, 100, 200, 9000, 523.25f);
    ASSERT_GE(a, 0);
    EXPECT_EQ(a, b);
    Settle();
    EXPECT_EQ(engine->WaveReferenceCount(a), 2);
    const int other = engine->RegisterWave(dataPath, 100, 200, 9002, 440.0f);
    EXPECT_NE(other, a);
    EXPECT_EQ(engine->OpenFileCount(), 1);

    engine->InvalidateWave(a);
    EXPECT_EQ(engine->WaveReferenceCount(a), 1);
    engine->InvalidateWave(a);
    engine->InvalidateWave(other);
    Settle();
    EXPECT_EQ(engine->FindWave(a), nullptr);
    // The streaming thread's last page reads held the waves; what they leave is freed on the loading side.
    engine->ReleaseRetiredWaves();
    EXPECT_EQ(engine->OpenFileCount(), 0) << "the last wave of a file frees its slot";
}

TEST_F(VirtualPCMEngineTest, InconsistentPositionsAreRefused) {
    EXPECT_EQ(engine->RegisterWave(dataPath, 500, 400, 9000, 440.0f), -1);
    EXPECT_EQ(engine->RegisterWave(dataPath, 500, 9001, 9000, 440.0f), -1);
    EXPECT_EQ(engine->RegisterWave((folder / "missing.bin").string(), 0, 0, 10, 440.0f), -1);
    EXPECT_EQ(engine->GenerateVoice(-1, 60), -1);
}

TEST_F(VirtualPCMEngineTest, ReleasedPageIsHandedBackFromTheCacheWithoutANewRead) {
    const int waveId = engine->RegisterWave(dataPath, 0, 0, 100'000, 440.0f);
    PageInfo* page = engine->AllocatePage(waveId, 10, 0);
    ASSERT_NE(page, nullptr);
    engine->LoadLineNow(page, 3);
    ASSERT_EQ(page->linesLoaded.load(), 4);
    Settle();
    engine->ReleasePage(page);
    const std::uint64_t requests = engine->GetStatistics().pageRequests;
    const std::uint64_t hits = engine->GetStatistics().pageCacheHits;
    PageInfo* again = engine->AllocatePage(waveId, 10, 0);
    EXPECT_EQ(again, page);
    EXPECT_EQ(engine->GetStatistics().pageRequests, requests);
    EXPECT_EQ(engine->GetStatistics().pageCacheHits, hits + 1);
    engine->ReleasePage(again);
}

TEST_F(VirtualPCMEngineTest, VoiceIdsRunOutAndTheOldestReleasedVoiceIsReused) {
    const int waveId = engine->RegisterWave(dataPath, 0, 0, 4000, 440.0f); // two pages: few requests
    std::vector<int> ids;
    for (int i = 0; i < 240; ++i) {
        ids.push_back(engine->GenerateVoice(waveId, 60));
        ASSERT_EQ(ids.back(), i);
    }
    EXPECT_EQ(engine->GenerateVoice(waveId, 60), -1);
    engine->InvalidateVoice(17);
    engine->InvalidateVoice(3);
    EXPECT_EQ(engine->GenerateVoice(waveId, 60), 17);
    EXPECT_EQ(engine->GenerateVoice(waveId, 60), 3);
    EXPECT_EQ(engine->ActiveVoiceCount(), 240u);
    engine->InvalidateVoice(5);
    engine->RenderBegin();
    engine->RenderEnd(); // frees the oldest released voice
    EXPECT_EQ(VirtualPCMEngine::mStaticVoiceCount.load(), 239);
}

TEST_F(VirtualPCMEngineTest, PageDeadlinesFollowThePitch) {
    const int waveId = engine->RegisterWave(dataPath, 0, 0, 100'000, 440.0f);
    const int octaveUp = engine->GenerateVoice(waveId, 81);
    const int unison = engine->GenerateVoice(waveId, 69);
    EXPECT_FLOAT_EQ(engine->FindVoice(octaveUp)->pitchRatio, 2.0f);
    EXPECT_EQ(engine->FindVoice(octaveUp)->pagePeriod, 23'219'954u); // about 23.2 ms
    EXPECT_EQ(engine->FindVoice(unison)->pagePeriod, 46'439'908u);
}

TEST_F(VirtualPCMEngineTest, SeventeenthFileWaitsForAFreeSlotAndIsReported) {
    std::vector<std::string> reported;
    engine->SetFileLimitHandler([&](const std::string& path) { reported.push_back(path); });
    std::vector<int> waves;
    for (int i = 0; i < kFileSlotCount + 1; ++i) {
        const fs::path path = folder / ("file" + std::to_string(i) + ".bin");
        fs::copy_file(dataPath, path);
        waves.push_back(engine->RegisterWave(path.string(), 0, 0, 3000, 440.0f));
    }
    for (int i = 0; i < kFileSlotCount; ++i) {
        EXPECT_GE(waves[i], 0);
    }
    EXPECT_EQ(waves[kFileSlotCount], -1);
    Settle(); // the report is made on the streaming thread
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], (folder / "file16.bin").string());

    // Once the last wave of one file goes, the 17th file can be registered.
    engine->InvalidateWave(waves[4]);
    Settle();
    EXPECT_GE(engine->RegisterWave((folder / "file16.bin").string(), 0, 0, 3000, 440.0f), 0);
}

TEST_F(VirtualPCMEngineTest, ReadingElsewhereThanAheadRepositionsTheVoice) {
    const int waveId = engine->RegisterWave(dataPath, 0, 1000, 150'000, 440.0f);
    const int voice = engine->GenerateVoice(waveId, 69);
    // Far ahead, back to the start, then the last page: each answer is the file's sample.
    for (std::uint32_t index : {120'000u, 5u, 149'999u, 60'000u, 150'000u}) {
        const PCMReadResult run = engine->Read(voice, index);
        ASSERT_NE(run.samples, nullptr);
        EXPECT_EQ(run.samples[0], index == 150'000u ? EngineSampleAt(1000) : EngineSampleAt(index)) << index;
    }
    EXPECT_EQ(engine->Read(voice, 150'001 + 4096).samples, nullptr) << "beyond the wave";
}

// A voice that outlives its wave's registration (its multisound replaced by a load) ends during a
// render: the render only retires the wave, and the next loading call frees it and closes the file.
// The streaming thread's own references (page reads in flight) may be the last ones as well, so the
// renders run until every request is back.
TEST_F(VirtualPCMEngineTest, RenderThatDropsAWavesLastReferenceNeitherFreesNorClosesTheFile) {
    const int waveId = engine->RegisterWave(dataPath, 0, 1000, 100'000, 440.0f);
    const int voice = engine->GenerateVoice(waveId, 60);
    ASSERT_GE(voice, 0);
    Settle();
    engine->InvalidateWave(waveId); // the registration goes; the voice still holds the wave
    ASSERT_NE(engine->FindWave(waveId), nullptr);
    ASSERT_EQ(engine->OpenFileCount(), 1);

    orvane::testing::resetRenderThreadViolations();
    {
        orvane::testing::RenderThreadGuard guard;
        engine->RenderBegin();
        engine->Read(voice, 50'000); // asks for pages the voice then drops with its end
        engine->InvalidateVoice(voice);
        engine->RenderEnd(); // ends the released voice
    }
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (engine->FindWave(waveId) != nullptr && std::chrono::steady_clock::now() < giveUp) {
        {
            orvane::testing::RenderThreadGuard guard;
            engine->RenderBegin(); // takes back finished page reads and their wave references
            engine->RenderEnd();
        }
        std::this_thread::sleep_for(1ms);
    }
    const auto violations = orvane::testing::renderThreadViolations();
    EXPECT_EQ(violations.total(), 0) << orvane::testing::renderThreadViolationSummary();
    EXPECT_EQ(engine->FindWave(waveId), nullptr) << "the wave is gone for lookups";
    EXPECT_EQ(engine->GenerateVoice(waveId, 60), -1);
    EXPECT_EQ(engine->RetiredWaveCount(), 1u);
    EXPECT_EQ(engine->OpenFileCount(), 1) << "the file stays open until a loading call";

    // The next load frees the retired wave first; the same recording gets a wave of its own.
    const int again = engine->RegisterWave(dataPath, 0, 1000, 100'000, 440.0f);
    EXPECT_EQ(engine->RetiredWaveCount(), 0u);
    EXPECT_NE(again, waveId);
    EXPECT_EQ(engine->OpenFileCount(), 1);
    engine->InvalidateWave(again);
    Settle();
    engine->ReleaseRetiredWaves();
    EXPECT_EQ(engine->OpenFileCount(), 0);
}

// A render never waits for room in the request ring: with the streaming thread not yet running, page
// requests beyond the ring are dropped and counted, and a read whose line can't be asked for answers
// silence at once. Once the thread runs, the same read asks again and gets the file's samples.
TEST_F(VirtualPCMEngineTest, FullRequestRingDropsRequestsAndReadsSilenceInsteadOfWaiting) {
    const std::uint32_t pages = 6000;
    int waveId = -1, voice = -1;
    ASSERT_NO_FATAL_FAILURE(UnstartedEngineWithVoice(pages, waveId, voice));
    const std::uint64_t queuedBefore = engine->GetStatistics().pageRequests;
    ASSERT_LT(queuedBefore, kRingCapacity);

    std::vector<PageInfo*> held;
    for (std::uint32_t p = 100; p < pages; ++p) {
        held.push_back(engine->AllocatePage(waveId, static_cast<int>(p), 0));
    }
    const auto stats = engine->GetStatistics();
    // One ring entry is the wave's own task; every page asked for was either queued or dropped.
    EXPECT_EQ(stats.pageRequests, kRingCapacity - 1);
    EXPECT_EQ(stats.pageRequests + stats.droppedRequests, queuedBefore + (pages - 100));
    EXPECT_EQ(engine->Queue().Outstanding(), kRingCapacity);

    const std::uint64_t dropped = stats.droppedRequests;
    const PCMReadResult silent = engine->Read(voice, 0);
    ASSERT_NE(silent.samples, nullptr);
    ASSERT_GT(silent.count, 0u);
    for (std::uint32_t i = 0; i < silent.count; ++i) {
        ASSERT_EQ(silent.samples[i], 0) << "sample " << i;
    }
    EXPECT_EQ(engine->GetStatistics().droppedRequests, dropped + 1);
    EXPECT_EQ(engine->GetStatistics().silentReads, 1u);

    // The thread takes the queued requests; the read is asked for again and sounds.
    engine->Start();
    engine->Queue().Publish();
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    bool sounded = false;
    while (!sounded && std::chrono::steady_clock::now() < giveUp) {
        engine->RenderBegin();
        const PCMReadResult run = engine->Read(voice, 0);
        engine->RenderEnd();
        sounded = run.samples != nullptr && run.count >= 2 && run.samples[0] == EngineSampleAt(0) &&
                  run.samples[1] == EngineSampleAt(1);
        if (!sounded) {
            std::this_thread::sleep_for(2ms);
        }
    }
    EXPECT_TRUE(sounded) << "the dropped read was never asked for again";
    for (PageInfo* page : held) {
        engine->ReleasePage(page);
    }
}

// An offline render has no deadline: with the request ring full and the streaming thread not yet
// running, a read waits until the thread runs and then answers the file's own samples, where a live
// render (above) reads silence. Offline renders are counted, so one ending keeps another's wait.
TEST_F(VirtualPCMEngineTest, OfflineRenderWaitsForEveryReadInsteadOfReadingSilence) {
    const std::uint32_t pages = 6000;
    int waveId = -1, voice = -1;
    ASSERT_NO_FATAL_FAILURE(UnstartedEngineWithVoice(pages, waveId, voice));
    std::vector<PageInfo*> held;
    for (std::uint32_t p = 100; p < pages; ++p) {
        held.push_back(engine->AllocatePage(waveId, static_cast<int>(p), 0)); // live: the ring fills
    }
    ASSERT_EQ(engine->Queue().Outstanding(), kRingCapacity);
    const auto before = engine->GetStatistics();

    EXPECT_FALSE(VirtualPCMEngine::OfflineRendering());
    VirtualPCMEngine::EndOfflineRendering(); // an End without a Begin changes nothing
    EXPECT_FALSE(VirtualPCMEngine::OfflineRendering());
    VirtualPCMEngine::BeginOfflineRendering();
    {
        VirtualPCMEngine::OfflineRenderScope offline;
        EXPECT_TRUE(VirtualPCMEngine::OfflineRendering());
        std::thread starter([this] {
            std::this_thread::sleep_for(50ms);
            engine->Start();
        });
        engine->RenderBegin();
        const PCMReadResult run = engine->Read(voice, 0);
        engine->RenderEnd();
        starter.join();
        ASSERT_NE(run.samples, nullptr);
        ASSERT_GT(run.count, 0u);
        for (std::uint32_t i = 0; i < run.count; ++i) {
            ASSERT_EQ(run.samples[i], EngineSampleAt(i)) << "sample " << i;
        }
    }
    EXPECT_TRUE(VirtualPCMEngine::OfflineRendering()); // the first Begin still holds
    VirtualPCMEngine::EndOfflineRendering();
    EXPECT_FALSE(VirtualPCMEngine::OfflineRendering());
    EXPECT_EQ(engine->GetStatistics().silentReads, before.silentReads);
    EXPECT_EQ(engine->GetStatistics().droppedRequests, before.droppedRequests);
    for (PageInfo* page : held) {
        engine->ReleasePage(page);
    }
}

// A pool page comes back holding another wave's samples. Where this wave ends inside the page, the
// bytes past its guard slot read as silence, not as what the page held: reads that reach beyond the
// end give the same samples whichever page the wave got (renders do not depend on the pool's history).
TEST_F(VirtualPCMEngineTest, BytesPastTheWavesEndAreSilenceWhateverThePageHeldBefore) {
    engine = std::make_unique<VirtualPCMEngine>(1760, 240); // started below, once the page holds old bytes
    const std::uint32_t tail = 700;                         // the end and guard slot lie in line 1 of page 1
    const int waveId = engine->RegisterWave(dataPath, 0, 100, kPageSamples + tail, 440.0f);
    ASSERT_GE(waveId, 0);
    PageInfo* page = engine->AllocatePage(waveId, 1, 0);
    ASSERT_NE(page, nullptr);
    std::memset(page->data, 0x5A, kPageBytes);
    engine->Start();
    Settle();
    ASSERT_EQ(page->linesLoaded.load(), kLinesPerPage);
    const auto* samples = reinterpret_cast<const std::int16_t*>(page->data);
    for (std::uint32_t i = 0; i < tail; ++i) {
        ASSERT_EQ(samples[i], EngineSampleAt(kPageSamples + i)) << "sample " << i;
    }
    EXPECT_EQ(samples[tail], EngineSampleAt(100)) << "the guard slot holds the loop start";
    for (std::uint32_t i = tail + 1; i < kPageSamples; ++i) {
        ASSERT_EQ(samples[i], 0) << "sample " << i << " past the end";
    }
    engine->ReleasePage(page);
}

} // namespace
