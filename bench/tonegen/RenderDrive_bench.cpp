// The host drive of both processors (program changes every half second across all factory programs,
// a 64-note storm with the damper pedal, automation of every host parameter, master-tune and tempo
// sweeps, blocks of 1 to 2048 frames), 20 s of audio each: the sample-based processor over its five
// instruments (4 s each), the synthesizer over its own. Counters: mean and worst time per block and per
// frame of the render-thread work of a block, and the real-time factor (audio time / render time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/tonegen/RenderDrive.h"

namespace {

using orvane::tools::demo::InstrumentRig;

constexpr double kSecondsPerProcessor = 20.0;

void Drive(benchmark::State& state, const std::vector<std::string>& folders) {
    for (auto _ : state) {
        double total = 0.0, worst = 0.0;
        std::size_t blocks = 0, frames = 0;
        for (const std::string& folder : folders) {
            InstrumentRig rig(rendertest::BundleDir(), folder);
            rig.LoadProgram(0);
            rendertest::DriveOptions options;
            options.seconds = kSecondsPerProcessor / static_cast<double>(folders.size());
            options.speed = 4.0;
            const auto result = rendertest::DriveInstrument(rig, options, [&](auto&& block) {
                const auto begin = std::chrono::steady_clock::now();
                block();
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
                total += seconds;
                worst = std::max(worst, seconds);
            });
            blocks += result.blocks;
            frames += result.frames;
        }
        state.counters["mean_block_us"] = 1e6 * total / static_cast<double>(std::max<std::size_t>(blocks, 1));
        state.counters["worst_block_us"] = 1e6 * worst;
        state.counters["mean_frame_ns"] = 1e9 * total / static_cast<double>(std::max<std::size_t>(frames, 1));
        state.counters["realtime_factor"] =
            static_cast<double>(frames) / orvane::tools::demo::kDemoSampleRate / std::max(total, 1e-9);
    }
}

void BM_SampleBasedProcessorDrive(benchmark::State& state) {
    Drive(state, {"BramelAPiano", "BramelEPiano", "BramelClav", "BramelOrgan", "BramelSample"});
}
BENCHMARK(BM_SampleBasedProcessorDrive)->Iterations(1)->Unit(benchmark::kSecond);

void BM_SynthesizerDrive(benchmark::State& state) {
    Drive(state, {"BramelVA"});
}
BENCHMARK(BM_SynthesizerDrive)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
