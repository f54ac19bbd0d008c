// Streams 80 voices spread over the keyboard (pitch ratios up to 2.5) from a generated sample data
// file large enough to stream, block by block as fast as possible, with a cold and a warm page
// cache. Reports per block: worst block time, blocking waits of the audio side (count and time),
// page requests and page-cache hits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/pcm/SampleDataScrambler.h"
#include "core/pcm/stream/VirtualPCMEngine.h"
#include "platform/dispatch/DispatchConstants.h"
#include "platform/dispatch/ThreadPriority.h"

namespace {

using namespace vesk::bramel::PCM::VirtualPCM;
namespace fs = std::filesystem;

constexpr int kVoices = 80;
constexpr int kBlockFrames = 512;
constexpr int kRecordings = 22;
constexpr std::uint32_t kRecordingSamples = 200'000; // 4.4 M samples in all: a streamed multisound

struct Zone {
    std::uint32_t start, loopStart, end;
    int rootKey;
    int waveId;
};

// The generated package's data file: noise-like samples, scrambled like every package.
const std::string& DataFile() {
    static const std::string path = [] {
        const fs::path file =
            fs::temp_directory_path() / ("orvane-bench-stream-" + std::to_string(::getpid()) + ".bin");
        const std::uint32_t samples = kRecordings * (kRecordingSamples + 1);
        std::vector<std::uint8_t> bytes(std::size_t{samples} * 2);
        std::uint32_t state = 22'222;
        for (auto& b : bytes) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(state >> 24);
        }
        vesk::bramel::PCM::SampleDataScrambler::Scramble(bytes.data(), bytes.size(), 0);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::atexit([] {
            fs::remove(fs::temp_directory_path() /
                       ("orvane-bench-stream-" + std::to_string(::getpid()) + ".bin"));
        });
        return file.string();
    }();
    return path;
}

// Asks the kernel to forget the file's cached pages, so the first reads go to the disk.
void DropPageCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
}

struct Voice {
    int id;
    const Zone* zone;
    double position, step;
    std::uint32_t runFirst = 0, runCount = 0;
    const std::int16_t* run = nullptr;
};

// One render: every voice reads its samples for the block, as a tone generator's voices would, using
// each run Read hands out until it is used up. Returns a sum of the samples so nothing is optimised away.
std::int64_t RenderBlock(VirtualPCMEngine& engine, std::vector<Voice>& voices) {
    std::int64_t sum = 0;
    engine.RenderBegin();
    for (Voice& v : voices) {
        for (int f = 0; f < kBlockFrames; ++f) {
            const auto index = static_cast<std::uint32_t>(v.position);
            if (v.run == nullptr || index < v.runFirst || index >= v.runFirst + v.runCount) {
                const PCMReadResult run = engine.Read(v.id, index);
                v.run = run.samples;
                v.runFirst = index;
                v.runCount = run.count;
            }
            sum += v.run != nullptr ? v.run[index - v.runFirst] : 0;
            v.position += v.step;
            if (v.position >= v.zone->end) {
                v.position -= v.zone->end - v.zone->loopStart;
                v.run = nullptr;
            }
        }
    }
    engine.RenderEnd();
    return sum;
}

// range(0): 0 cold, 1 warm page cache; range(1): 0 as fast as possible, 1 paced at real time
// (each block starts when its audio would be due, leaving the streaming thread the time between).
void StreamVoices(benchmark::State& state) {
    const bool cold = state.range(0) == 0;
    const bool paced = state.range(1) == 1;
    const auto blockPeriod = std::chrono::nanoseconds(static_cast<long>(kBlockFrames * 1e9 / 44100.0));
    // Like the audio thread: real-time priority where permitted, just above the streaming thread.
    const bool realtimeAudio = orvane::platform::dispatch::ThreadPriority::requestRealtime(
        orvane::platform::dispatch::kAudioThreadRealtimePriority);
    const std::string& path = DataFile();
    if (cold) {
        DropPageCache(path);
    }
    auto engine = std::make_unique<VirtualPCMEngine>(1760, 240);
    engine->Start();

    std::vector<Zone> zones;
    engine->RenderBegin();
    for (int r = 0; r < kRecordings; ++r) {
        const std::uint32_t start = static_cast<std::uint32_t>(r) * (kRecordingSamples + 1);
        Zone z{start, start + 30'000, start + kRecordingSamples, 24 + 4 * r, -1};
        z.waveId = engine->RegisterWave(path, z.start, z.loopStart, z.end,
                                        440.0f * std::pow(2.0f, (z.rootKey - 69) / 12.0f));
        zones.push_back(z);
    }
    std::vector<Voice> voices;
    for (int i = 0; i < kVoices; ++i) {
        const int key = 21 + i * 87 / (kVoices - 1);
        const Zone* zone = &zones.front();
        for (const Zone& z : zones) {
            if (z.rootKey <= key) {
                zone = &z;
            }
        }
        // Keys above a zone's root play it faster, up to ratio 2.5.
        const double step =
            std::min(2.5, std::pow(2.0, (key - zone->rootKey) / 12.0) * (1.0 + (i % 5) * 0.12));
        voices.push_back(Voice{engine->GenerateVoice(zone->waveId, key), zone, double(zone->start), step});
    }
    engine->RenderEnd();
    if (!cold) {
        // Warm (before the timed loop): every voice has played for a while, pages are cached.
        for (int warm = 0; warm < 200; ++warm) {
            RenderBlock(*engine, voices);
        }
    }

    const auto queueBefore = engine->Queue().GetStatistics();
    const auto engineBefore = engine->GetStatistics();
    double worstSeconds = 0.0;
    std::int64_t blocks = 0;
    std::int64_t sink = 0;
    auto due = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (paced) {
            due += blockPeriod;
            std::this_thread::sleep_until(due);
        }
        const auto begin = std::chrono::steady_clock::now();
        sink += RenderBlock(*engine, voices);
        worstSeconds = std::max(
            worstSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        ++blocks;
    }
    benchmark::DoNotOptimize(sink);
    const auto queueAfter = engine->Queue().GetStatistics();
    const auto engineAfter = engine->GetStatistics();
    const double perBlock = 1.0 / static_cast<double>(std::max<std::int64_t>(blocks, 1));
    state.counters["worst_block_us"] = worstSeconds * 1e6;
    state.counters["waits"] = static_cast<double>(queueAfter.audioWaits - queueBefore.audioWaits);
    state.counters["wait_us_total"] =
        static_cast<double>(queueAfter.audioWaitNanoseconds - queueBefore.audioWaitNanoseconds) / 1e3;
    state.counters["requests_per_block"] =
        static_cast<double>(engineAfter.pageRequests - engineBefore.pageRequests) * perBlock;
    state.counters["cache_hits_per_block"] =
        static_cast<double>(engineAfter.pageCacheHits - engineBefore.pageCacheHits) * perBlock;
    state.counters["urgent_loads"] = static_cast<double>(engineAfter.urgentLoads - engineBefore.urgentLoads);
    state.counters["realtime_threads"] =
        (engine->Queue().RealtimePriority() ? 1 : 0) + (realtimeAudio ? 1 : 0);
    sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
    state.SetLabel(std::string(cold ? "cold" : "warm") + " page cache, " +
                   (paced ? "real time" : "as fast as possible"));
}

} // namespace

// As fast as possible: 2000 blocks of 512 frames (about 23 s of audio); paced: 300 blocks (3.5 s).
BENCHMARK(StreamVoices)->Args({0, 0})->Args({1, 0})->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(StreamVoices)->Args({0, 1})->Args({1, 1})->Iterations(300)->Unit(benchmark::kMicrosecond);
