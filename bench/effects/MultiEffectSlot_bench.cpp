// Cost per sample of a "Mod Fx" slot that switches its effect type every 100 ms (with the 8 ms
// cross-fade each time), in blocks of 64 and 512 frames.
#include "effects/framework/OrvaneMultiEffect.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace vesk::bramel::effect;

constexpr unsigned kSwitchInterval = 4410; // 100 ms at 44,100 Hz
constexpr int kModulationTypes[] = {5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                    16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};

void SlotSwitchingTypes(benchmark::State& state) {
    const unsigned frames = static_cast<unsigned>(state.range(0));
    OrvaneMultiEffect slot{kModFxSlotMask};
    IParameter* param = slot.getParameterIF();
    slot.Reset();
    std::vector<float> left(frames), right(frames);
    float* channels[2] = {left.data(), right.data()};
    unsigned phase = 0;
    unsigned sinceSwitch = 0;
    std::size_t next = 0;
    std::int64_t samples = 0;
    for (auto _ : state) {
        if (sinceSwitch >= kSwitchInterval) {
            sinceSwitch = 0;
            int type = kModulationTypes[next];
            next = (next + 1) % std::size(kModulationTypes);
            param->setParameter(0, type);
            int edit = 90;
            param->setParameter(2, edit);
        }
        for (unsigned k = 0; k < frames; ++k, ++phase) {
            left[k] = 0.25f * std::sin(0.0627f * static_cast<float>(phase % 100000));
            right[k] = left[k];
        }
        slot.ProcessReplacing(channels, frames);
        benchmark::DoNotOptimize(left.data());
        sinceSwitch += frames;
        samples += frames;
    }
    // Seconds per sample, printed with its SI prefix (for example "10.7ns").
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(SlotSwitchingTypes)->Arg(64)->Arg(512);

} // namespace
