// The whole engine with the factory's plug-ins (the fixed track set: two layers of six instruments,
// the reverb bus and the limited master) rendering 60 s of a dense two-layer passage in 256-frame
// blocks: four-note chords on the first layer's electric piano and the second layer's synthesizer,
// offset by an eighth, each held for a quarter, with a running bass line on the first layer.
// Counters: p50, p99 and largest block time (render thread CPU time and wall clock, microseconds), the
// p99 as a share of the block's duration (goal: below 25 %), and the voices sounding (mean and most).
#include <benchmark/benchmark.h>

#include "app/engine/Engine.h"
#include "app/hosting/PXPindleFactory.h"
#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "platform/foundation/FoundationConstants.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace vesk::bramel;

constexpr int kBlockFrames = 256;
constexpr double kAudioSeconds = 60.0;
constexpr double kBlockMicroseconds = 1e6 * kBlockFrames / 44100.0;

double threadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) * 1e-3;
}

double at(std::vector<double>& sorted, double share) {
    return sorted[std::min(sorted.size() - 1, std::size_t(double(sorted.size()) * share))];
}

// The user's folders of the run: a fresh temporary folder, so no stored file changes what plays.
void useTemporaryFolders() {
    static const std::filesystem::path root = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvane-engine-bench-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::filesystem::path(made != nullptr ? made : "/tmp");
    }();
    setenv(orvane::platform::foundation::kEnvLibraryDir, (root / "Library").c_str(), 1);
    setenv(orvane::platform::foundation::kEnvAppGroupDir, (root / "group").c_str(), 1);
    setenv(orvane::platform::foundation::kEnvTemporaryDir, root.c_str(), 1);
}

void BM_EngineDenseTwoLayerPassage(benchmark::State& state) {
    useTemporaryFolders();
    vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(vesk::morv::PXPindleFactory::sharedInstance());
    for (auto _ : state) {
        Engine::Options options;
        options.startSequencerThread = false;
        Engine engine(options);
        engine.OnInitializeApp();
        std::vector<float> left(kBlockFrames), right(kBlockFrames);
        const std::vector<float*> outputs = {left.data(), right.data()};
        engine.Render(0, {}, outputs, kBlockFrames);
        std::string piano, synth;
        {
            auto tracks = engine.ReadTracks();
            piano = tracks->instrumentTracks.at(1)->GetName();  // layer 1, electric piano
            synth = tracks->instrumentTracks.at(11)->GetName(); // layer 2, synthesizer
        }
        auto send = [&](const std::string& track, bool on, int key) {
            engine.ReceiveMidi(track,
                               RingMidiMessage::Make(on ? 0x90 : 0x80, std::uint8_t(key), on ? 100 : 0, 0));
        };
        // Let the instruments read their sound data (bounded: 20 s of blocks).
        send(piano, true, 60);
        send(synth, true, 64);
        for (int b = 0; b < 3445; ++b)
            engine.Render(0, {}, outputs, kBlockFrames);
        send(piano, false, 60);
        send(synth, false, 64);

        const int blocks = int(kAudioSeconds * 44100.0 / kBlockFrames);
        const int eighth = int(0.25 * 44100.0 / kBlockFrames); // 120 BPM
        static const int kChords[4][4] = {
            {48, 55, 60, 64}, {45, 52, 57, 60}, {41, 48, 53, 57}, {43, 50, 55, 59}};
        std::vector<double> wall, cpu;
        wall.reserve(std::size_t(blocks));
        cpu.reserve(std::size_t(blocks));
        double voiceSum = 0.0, voiceMost = 0.0;
        auto& counter = *vesk::bramel::plugin::OrvaneSharedVoiceCounter::GetInstance();
        int step = 0;
        for (int b = 0; b < blocks; ++b) {
            if (b % eighth == 0) {
                const int* chord = kChords[(step / 8) % 4];
                const std::string& layer = step % 2 == 0 ? piano : synth;
                const std::string& other = step % 2 == 0 ? synth : piano;
                const int* previous = kChords[((step + 7) / 8) % 4];
                if (step > 0) {
                    for (int n = 0; n < 4; ++n)
                        send(layer, false, previous[n] + (step % 2 == 0 ? 0 : 12));
                }
                for (int n = 0; n < 4; ++n)
                    send(layer, true, chord[n] + (step % 2 == 0 ? 0 : 12));
                (void)other;
                send(piano, false, 28 + (step + 11) % 12);
                send(piano, true, 28 + step % 12);
                ++step;
            }
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuMicroseconds();
            engine.Render(0, {}, outputs, kBlockFrames);
            cpu.push_back(threadCpuMicroseconds() - cpuStart);
            wall.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            const double voices = double(counter.GetVoiceCount());
            voiceSum += voices;
            voiceMost = std::max(voiceMost, voices);
            benchmark::DoNotOptimize(left[0]);
        }
        std::sort(wall.begin(), wall.end());
        std::sort(cpu.begin(), cpu.end());
        state.counters["cpu_p50_us"] = at(cpu, 0.5);
        state.counters["cpu_p99_us"] = at(cpu, 0.99);
        state.counters["cpu_max_us"] = cpu.back();
        state.counters["p50_us"] = at(wall, 0.5);
        state.counters["p99_us"] = at(wall, 0.99);
        state.counters["max_us"] = wall.back();
        state.counters["cpu_p99_of_block_pct"] = 100.0 * at(cpu, 0.99) / kBlockMicroseconds;
        state.counters["p99_of_block_pct"] = 100.0 * at(wall, 0.99) / kBlockMicroseconds;
        state.counters["voices_mean"] = voiceSum / double(blocks);
        state.counters["voices_most"] = voiceMost;
    }
}
BENCHMARK(BM_EngineDenseTwoLayerPassage)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
