// Cost of the virtual-analogue tone generator: 20 and 32 sustained voices of four saw oscillators with
// sub oscillator and noise through the 24 dB low-pass, at the base rate and at 2x (through the output
// converter). Counters: ns per voice-sample (output samples), real-time factor (audio time / render
// time) and the worst block in microseconds. A second benchmark times construction (wavetable build).
#include <benchmark/benchmark.h>

#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "tonegen/va/TundrelParameterMap.h"
#include "tonegen/va/TundrelPlugin.h"
#include "tonegen/va/TundrelTG.h"
#include "tonegen/va/TundrelToneConstants.h"
#include "core/midi/MidiMessage.h"
#include "core/plugin/ProcessDataStructure.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace vesk::bramel::plugin::va;
using vesk::bramel::plugin::OrvaneSharedVoiceCounter;

namespace {

constexpr std::uint32_t kBlock = 256;
constexpr double kRate = 44100.0;

void SetUpPatch(TundrelPlugin& plugin, bool doubleRate) {
    plugin.setParameter(tg::kVoiceCountParam, 1.0f);  // 32
    for (int o = 0; o < 4; ++o) {
        const int base = tg::kVcoFirst + o * tg::kVcoRows;
        plugin.setParameter(base, 1.0f);
        plugin.setParameter(base + 1, 1.0f / 126);  // Saw
        plugin.setParameter(base + 4, 0.5f);        // coarse 0
        plugin.setParameter(base + 5, o * 0.1f + 0.35f);
    }
    plugin.setParameter(tg::kVcoDetune, 0.3f);
    plugin.setParameter(tg::kNoiseLevel, 0.3f);
    plugin.setParameter(tg::kSubLevel, 0.5f);
    plugin.setParameter(tg::kSubSwitch, 1.0f);
    plugin.setParameter(tg::kFilterType, 3.5f / 127);  // LPF24
    plugin.setParameter(tg::kFilterCutoff, 0.7f);
    plugin.setParameter(tg::kFilterPeak, 0.4f);
    plugin.setParameter(tg::kEgFirst + 4 + 2, 1.0f);   // amp sustain
    plugin.setParameter(kOversamplingIndex, doubleRate ? 1.0f / 64 : 0.0f);
}

void BM_VaVoices(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const bool doubleRate = state.range(1) == 2;
    OrvaneSharedVoiceCounter::SetMaxVoice(voices * 4);
    auto plugin = std::make_unique<TundrelPlugin>();
    SetUpPatch(*plugin, doubleRate);
    std::vector<float> left(kBlock), right(kBlock);
    float* outs[2] = {left.data(), right.data()};
    std::vector<vesk::morv::MidiMessage> midi;
    vesk::morv::ParameterChangeRing ring(vesk::morv::ParameterChangeRing::kProcessorCapacity);
    vesk::morv::ProcessDataStructure data;
    data.outputs = outs;
    data.frames = kBlock;
    data.parameterRing = &ring;
    data.midiMessages = &midi;
    for (int v = 0; v < voices; ++v) midi.emplace_back(0x90, 36 + v * 2, 100, 0);
    for (int warm = 0; warm < 20; ++warm) {
        plugin->process2(data);
        midi.clear();
    }
    double worstMicros = 0.0;
    std::int64_t blocks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        plugin->process2(data);
        const auto t1 = std::chrono::steady_clock::now();
        worstMicros = std::max(worstMicros, std::chrono::duration<double, std::micro>(t1 - t0).count());
        benchmark::DoNotOptimize(left.data());
        ++blocks;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double samples = static_cast<double>(blocks) * kBlock;
    const int sounding = plugin->toneGenerator(0)->ActiveVoiceCount();
    state.counters["voices"] = sounding;
    state.counters["ns_per_voice_sample"] = seconds * 1e9 / (samples * std::max(sounding, 1));
    state.counters["realtime_factor"] = (samples / kRate) / seconds;
    state.counters["worst_block_us"] = worstMicros;
    plugin.reset();
    OrvaneSharedVoiceCounter::SetMaxVoice(OrvaneSharedVoiceCounter::kDefaultMaxVoice);
}
BENCHMARK(BM_VaVoices)->Args({20, 1})->Args({20, 2})->Args({32, 1})->Args({32, 2})->Unit(benchmark::kMicrosecond);

void BM_VaConstruction(benchmark::State& state) {
    for (auto _ : state) {
        auto tg = std::make_unique<TundrelTG>();
        benchmark::DoNotOptimize(tg.get());
    }
}
BENCHMARK(BM_VaConstruction)->Unit(benchmark::kMillisecond);

} // namespace

