// Cost per sample of the delay, echo, reverb, amplifier and DI units, each run alone on a steady stereo
// signal in blocks of 512 frames (the unit built as a slot would build it, with its own delay pool).
#include "effects/framework/EffectUnitFactoryTable.h"
#include "effects/framework/FxMemoryAllocator.h"
#include "effects/framework/OrvaneEffectTypeTable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace vesk::bramel::effect;

constexpr unsigned kFrames = 512;

void AmbienceUnit(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const MultiEffectMask mask = MultiEffectMask(kMaskAmbienceEffects | kMaskAmpSimulatorAndDI);
    FxMemoryAllocator pool;
    std::unique_ptr<OrvaneEffect> unit(EffectUnitFactoryTable::FactoryFor(type)(
        EffectUnitBuild{pool, OrvaneEffectTypeTable::ConstructorArgument(type, mask)}));
    for (int index = 2; index <= 11; ++index) {
        unit->SetParameter(index, 90);
    }
    unit->Reset();
    state.SetLabel(OrvaneEffectTypeTable::DisplayName(type));
    std::vector<float> left(kFrames), right(kFrames);
    float* channels[2] = {left.data(), right.data()};
    unsigned phase = 0;
    std::int64_t samples = 0;
    for (auto _ : state) {
        for (unsigned k = 0; k < kFrames; ++k, ++phase) {
            left[k] = 0.25f * std::sin(0.0627f * static_cast<float>(phase % 100000));
            right[k] = 0.25f * std::sin(0.0411f * static_cast<float>(phase % 100000));
        }
        unit->Process(channels, kFrames);
        benchmark::DoNotOptimize(left.data());
        samples += kFrames;
    }
    // Seconds per sample, printed with its SI prefix (for example "10.7ns").
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 17 amp simulator, 28..30 stereo delays, 31 tape echo, 32..34 reverbs, 35 tempo delay, 36 DI/driver.
BENCHMARK(AmbienceUnit)->DenseRange(28, 36)->Arg(17);

} // namespace
