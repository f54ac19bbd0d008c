// Stress run of the streaming engine: 240 voices over a package large enough to stream, rendered
// in 2048-frame blocks as fast as possible, with notes restarting and idle gaps. Every sample a
// voice reads is checked against the file, so a page read too late or from the wrong place shows;
// finishing at all shows there is no livelock between the audio side and the streaming thread. When the
// streaming thread falls behind, a read may be answered with silence instead of a wait (counted): those
// samples are not compared, every other one must be the file's.
#include "core/pcm/stream/VirtualPCMEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "core/pcm/SampleDataScrambler.h"

namespace {

using namespace vesk::bramel::PCM::VirtualPCM;
namespace fs = std::filesystem;

constexpr int kVoices = 240;
constexpr int kBlockFrames = 2048;
constexpr double kSampleRate = 44100.0;
#ifdef ORVANE_SANITIZER_BUILD
constexpr double kAudioSeconds = 3.0; // the sanitizers slow every access; the behaviour checked is the same
#else
constexpr double kAudioSeconds = 60.0;
#endif
// 24 recordings of 180,000 samples: 4,320,000 samples, above the streaming threshold of 4,194,304.
constexpr int kRecordings = 24;
constexpr std::uint32_t kRecordingSamples = 180'000;
constexpr std::uint32_t kStressFileSamples = kRecordings * (kRecordingSamples + 1);

std::int16_t StressSampleAt(std::uint32_t i) {
    return static_cast<std::int16_t>((i * 40503u) ^ (i >> 7));
}

struct StressZone {
    std::uint32_t start, loopStart, end;
    int rootKey;
    int waveId = -1;
};

struct Voice {
    int id = -1;
    const StressZone* zone = nullptr;
    double position = 0.0; // sample index in the file
    double step = 1.0;     // pitch ratio
    // The run last handed out by Read.
    std::uint32_t runFirst = 0;
    const std::int16_t* run = nullptr;
    std::uint32_t runCount = 0;
    bool runSilent = false; // the engine answered with silence (its request could not be queued)
};

class StreamingStressTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("orvane-stream-stress-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        path = (dir / "stress_smpldata.bin.mod").string();
        std::vector<std::uint8_t> bytes(std::size_t{kStressFileSamples} * 2);
        for (std::uint32_t i = 0; i < kStressFileSamples; ++i) {
            const auto v = static_cast<std::uint16_t>(StressSampleAt(i));
            bytes[2 * i] = static_cast<std::uint8_t>(v);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        vesk::bramel::PCM::SampleDataScrambler::Scramble(bytes.data(), bytes.size(), 0);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        for (int r = 0; r < kRecordings; ++r) {
            const std::uint32_t start = static_cast<std::uint32_t>(r) * (kRecordingSamples + 1);
            zones.push_back(StressZone{start, start + 20'000 + static_cast<std::uint32_t>(r) * 977,
                                       start + kRecordingSamples, 24 + 4 * r});
        }
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string path;
    std::vector<StressZone> zones;
};

// Aborts the process when the run does not finish: a livelock would otherwise hang the test suite.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "streaming stress run did not finish: livelock\n");
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

TEST_F(StreamingStressTest, ManyVoicesReadExactlyTheFileWithoutLivelock) {
    Watchdog watchdog(std::chrono::seconds(600));
    VirtualPCMEngine engine(1760, kVoices);
    engine.Start();
    std::mt19937 random(5489);

    engine.RenderBegin();
    for (StressZone& zone : zones) {
        zone.waveId = engine.RegisterWave(path, zone.start, zone.loopStart, zone.end,
                                          440.0f * std::pow(2.0f, (zone.rootKey - 69) / 12.0f));
        ASSERT_GE(zone.waveId, 0);
    }
    engine.RenderEnd();

    std::vector<Voice> voices(kVoices);
    auto startVoice = [&](Voice& v) {
        const int key = 21 + static_cast<int>(random() % 88);
        // The zone whose root lies at most 16 semitones (ratio 2.5) below the key.
        const StressZone* zone = &zones.front();
        for (const StressZone& z : zones) {
            if (z.rootKey <= key) {
                zone = &z;
            }
        }
        v.zone = zone;
        v.id = engine.GenerateVoice(zone->waveId, key);
        v.step = std::pow(2.0, (key - zone->rootKey) / 12.0);
        v.position = zone->start;
        v.run = nullptr;
        v.runCount = 0;
    };

    const auto blocks = static_cast<long>(kAudioSeconds * kSampleRate / kBlockFrames);
    std::uint64_t checked = 0;
    std::uint64_t mismatches = 0;
    for (long block = 0; block < blocks; ++block) {
        // Now and then nothing renders for a few blocks: the streaming thread goes idle.
        if (block % 200 == 150) {
            for (int i = 0; i < 3; ++i) {
                engine.RenderSkipped();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        engine.RenderBegin();
        for (Voice& v : voices) {
            if (v.id < 0 || random() % 400 == 0) { // note off and a new note
                if (v.id >= 0) {
                    engine.InvalidateVoice(v.id);
                }
                startVoice(v);
                ASSERT_GE(v.id, 0);
            }
            const StressZone& z = *v.zone;
            for (int frame = 0; frame < kBlockFrames; ++frame) {
                const auto index = static_cast<std::uint32_t>(v.position);
                if (v.run == nullptr || index < v.runFirst || index >= v.runFirst + v.runCount) {
                    const std::uint64_t silentBefore = engine.GetStatistics().silentReads;
                    const PCMReadResult run = engine.Read(v.id, index);
                    ASSERT_NE(run.samples, nullptr);
                    ASSERT_GT(run.count, 0u);
                    v.runFirst = index;
                    v.run = run.samples;
                    v.runCount = run.count;
                    v.runSilent = engine.GetStatistics().silentReads != silentBefore;
                }
                if (!v.runSilent) {
                    const std::int16_t expected =
                        index == z.end ? StressSampleAt(z.loopStart) : StressSampleAt(index);
                    mismatches += v.run[index - v.runFirst] != expected;
                    ++checked;
                }
                v.position += v.step;
                if (v.position >= z.end) {
                    v.position -= z.end - z.loopStart;
                    v.run = nullptr; // a wrap reads anew at the loop
                }
            }
        }
        engine.RenderEnd();
    }
    EXPECT_EQ(mismatches, 0u) << "of " << checked << " samples";
    EXPECT_GT(checked, 0u);
    EXPECT_GT(engine.Queue().GetStatistics().tasksRun, 0u);
}

} // namespace
