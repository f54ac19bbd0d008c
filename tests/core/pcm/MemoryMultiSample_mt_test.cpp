// Memory-resident multisamples across threads: an audio-like thread reads while the reader queue fills
// the memory, and a multisample released while its reads are still queued is freed after them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/pcm/MasterParameterReader.h"
#include "core/pcm/MemoryPCMEngine.h"
#include "core/pcm/MultiSampleList.h"
#include "core/pcm/OrvanePCMFileNames.h"
#include "core/pcm/ParameterReader.h"
#include "core/pcm/SampleReaderQueue.h"

namespace {

using vesk::bramel::MultiSoundInfo;
using vesk::bramel::SampleParameter;
using namespace vesk::bramel::PCM;

std::string BundleFile(const std::string& name) {
    // Only an unset variable falls back to the compiled-in folder; one set to an empty string is
    // still used.
    const char* dir = std::getenv("ORVANE_BUNDLE_DIR");
    return std::string(dir != nullptr ? dir : ORVANE_DEFAULT_BUNDLE_DIR) + "/" + name;
}

// The package's names are used by position: 0 lists the multisounds, 1 holds their zones, and 2 is
// the sample data the tests load. An index past the list gives an empty vector.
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

TEST(MemoryMultiSampleThreadsTest, ReadsDuringAnAsynchronousLoadSeeSilenceOrWholeRecordings) {
    const std::vector<SampleParameter> zones = FactoryZones(13); // strings
    ASSERT_FALSE(zones.empty());
    const std::string path = BundleFile(OrvanePCMFileNames::GetAllFileName(0)[2]);
    MemoryPCMEngine engine(4);
    // The engine gets a raw pointer from the callback, so the multisample's own reference must
    // keep the memory alive while the slot is read.
    MultiSample* sample = MemoryMultiSampleLoader::Load(
        910, 13, zones, path, true, [&](MultiSample* s) { engine.Register(2, s->memory.get()); });

    std::atomic<bool> done{false};
    std::atomic<long> checked{0};
    std::thread audio([&] {
        // Reads every recording's guard against its loop start until all are in.
        while (!done.load()) {
            for (const SampleParameter& zone : sample->zones) {
                const PCMReadResult run = engine.Read(2, zone.start);
                // A null run means the recording is not in yet and is skipped. Once it shows, it
                // must be whole: the end is inclusive, hence the + 1, and the last position is the
                // guard, equal to the loop start. A failed ASSERT here leaves only the lambda, so
                // the thread can still be joined.
                if (run.samples != nullptr) {
                    ASSERT_EQ(run.count, zone.end - zone.start + 1);
                    EXPECT_EQ(run.samples[zone.end - zone.start], run.samples[zone.loopStart - zone.start]);
                    checked.fetch_add(1);
                }
            }
            std::this_thread::yield();
        }
    });
    // The reader thread keeps polling until the queue is idle, so its reads overlap the load. It
    // is joined before the release below, which takes away the memory it reads.
    SampleReaderQueue::Shared().WaitUntilIdle();
    done.store(true);
    audio.join();
    EXPECT_TRUE(sample->memory->IsComplete());
    for (const SampleParameter& zone : sample->zones) {
        EXPECT_NE(engine.Read(2, zone.loopStart).samples, nullptr);
    }
    EXPECT_TRUE(MultiSampleList::Shared().Release(sample));
    SampleReaderQueue::Shared().WaitUntilIdle();
}

TEST(MemoryMultiSampleThreadsTest, ReleasingWhileReadsAreQueuedFreesTheMemoryAfterThem) {
    const std::vector<SampleParameter> zones = FactoryZones(1); // medium piano
    const std::string path = BundleFile(OrvanePCMFileNames::GetAllFileName(0)[2]);
    // The round serves as the multisound number, so each load has a key of its own and cannot pick
    // up an earlier round's multisample.
    for (int round = 0; round < 4; ++round) {
        MemoryPCMEngine engine(1);
        MultiSample* sample = MemoryMultiSampleLoader::Load(
            911, round, zones, path, true, [&](MultiSample* s) { engine.Register(0, s->memory.get()); });
        // The weak pointer is taken before the release, as the sample may not be touched after it,
        // and it keeps nothing alive itself.
        std::weak_ptr<MultiSampleMemory> memory = sample->memory;
        engine.Register(0, nullptr); // the slot lets go first, as the storage does
        EXPECT_TRUE(MultiSampleList::Shared().Release(sample));
        SampleReaderQueue::Shared().WaitUntilIdle();
        EXPECT_TRUE(memory.expired());
    }
    EXPECT_EQ(MultiSampleList::Shared().Acquire(911, 0), nullptr);
}

} // namespace

namespace {

// Linux lists each thread of the process as a folder whose comm file holds its name, cut to 15
// characters; "orvane.pcmread" has 14 and fits. A thread that ends during the walk leaves the name
// empty and is not counted.
std::size_t threadsNamed(const std::string& wanted) {
    std::size_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == wanted ? 1 : 0;
    }
    return count;
}

} // namespace

// Ending the reader's thread (the last user going away) handles every request queued first, a
// released buffer's included, leaves no reader thread, and the next request starts one again.
TEST(MemoryMultiSampleThreadsTest, EndingTheReaderHandlesWhatWasQueuedAndTheNextRequestStartsItAgain) {
    SampleReaderQueue& queue = SampleReaderQueue::Shared();
    for (int round = 0; round < 2; ++round) {
        auto memory = std::make_shared<MultiSampleMemory>(16, std::vector<MemoryRecording>{});
        std::weak_ptr<MultiSampleMemory> watched = memory;
        ReadRequest dispose;
        // Moving the pointer leaves the request as the only owner, so the memory expires only when
        // the queue has dealt with it.
        dispose.memory = std::move(memory);
        queue.Enqueue(std::move(dispose));
        queue.EndThread();
        EXPECT_TRUE(watched.expired());
        EXPECT_EQ(threadsNamed("orvane.pcmread"), 0u);
    }
    queue.WaitUntilIdle();
}
