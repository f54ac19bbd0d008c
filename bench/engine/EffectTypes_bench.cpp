// Cost of every effect type in a slot, in ns of thread CPU time per stereo frame at blocks of 256 frames: on
// a signal (noise at -12 dB through the slot with every edit at 64) and on silence once the type's tail has
// ended (after 15 s of zeros that follow the signal), with subnormal numbers flushed as the render thread
// does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "effects/framework/EffectConstants.h"
#include "effects/framework/OrvaneEffectTypeTable.h"
#include "effects/framework/OrvaneMultiEffect.h"
#include "platform/audio/DenormalGuard.h"

namespace {

using namespace vesk::bramel::effect;

constexpr unsigned kBlock = 256;

// CPU time of this thread: steadier than the wall clock on a machine that other work shares.
double ThreadCpuNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}
constexpr float kRate = 44100.0f;
constexpr float kSilenceSeconds = 15.0f;
constexpr MultiEffectMask kEveryType =
    MultiEffectMask(kMaskInstrumentEffects | kMaskModulationEffects | kMaskAmbienceEffects | kMaskTestTone |
                    kMaskAmpSimulatorAndDI);

void EffectType(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const bool silent = state.range(1) != 0;
    // Subnormal numbers flushed, as on the render thread (a decaying tail would else be timed in them).
    const orvane::platform::audio::DenormalGuard denormals;
    OrvaneMultiEffect slot{kEveryType};
    if (slot.IsBypassUnit(type)) {
        state.SkipWithError("no unit for this type");
        return;
    }
    // The name without spaces, so that the table stays one word a column.
    std::string name = OrvaneEffectTypeTable::DisplayName(type);
    std::replace(name.begin(), name.end(), ' ', '_');
    state.SetLabel(name);
    slot.SetSampleRate(kRate);
    IParameter* param = slot.getParameterIF();
    int value = type;
    param->setParameter(kTypeParameter, value);
    for (int i = kFirstEditParameter; i <= kLastEditParameter; ++i) {
        value = 64;
        param->setParameter(i, value);
    }
    slot.Reset();

    std::vector<float> noiseL(kBlock * 64), noiseR(kBlock * 64), left(kBlock), right(kBlock);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    for (std::size_t i = 0; i < noiseL.size(); ++i) {
        noiseL[i] = noise(random);
        noiseR[i] = noise(random);
    }
    float* channels[2] = {left.data(), right.data()};
    std::size_t cursor = 0;
    const auto block = [&](bool signal) {
        if (signal) {
            std::copy_n(noiseL.begin() + static_cast<std::ptrdiff_t>(cursor), kBlock, left.begin());
            std::copy_n(noiseR.begin() + static_cast<std::ptrdiff_t>(cursor), kBlock, right.begin());
            cursor = (cursor + kBlock) % noiseL.size();
        } else {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
        }
        slot.ProcessReplacing(channels, kBlock);
    };
    // One second of signal (the type change's fade and the units' glides end), then for the silent case
    // kSilenceSeconds of zeros.
    for (unsigned n = 0; n < static_cast<unsigned>(kRate); n += kBlock) {
        block(true);
    }
    if (silent) {
        for (unsigned n = 0; n < static_cast<unsigned>(kSilenceSeconds * kRate); n += kBlock) {
            block(false);
        }
    }
    std::int64_t frames = 0;
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state) {
        block(!silent);
        benchmark::DoNotOptimize(left.data());
        frames += kBlock;
    }
    state.counters["ns_per_frame"] = (ThreadCpuNanoseconds() - start) / static_cast<double>(frames);
}

void EveryType(benchmark::internal::Benchmark* b) {
    b->ArgNames({"type", "silent"});
    const OrvaneMultiEffect slot{kEveryType};
    for (int type = 1; type < kEffectTypeCount; ++type) {
        if (slot.IsBypassUnit(type)) {
            continue;
        }
        for (int silent = 0; silent < 2; ++silent) {
            b->Args({type, silent});
        }
    }
}

BENCHMARK(EffectType)->Apply(EveryType)->MinTime(0.05);

} // namespace
