// Cost of the virtual-analogue tone generator: 20 and 32 sustained voices of four saw oscillators with
// sub oscillator and noise through the 24 dB low-pass, at the base rate and at 2x (through the output
// converter). Counters: ns per voice-sample (output samples), real-time factor (audio time / render
// time) and the worst block in microseconds. A second benchmark times construction (wavetable build).
// A third plays the factory pads and leads (from the generated bundle, at the base rate) on a dense
// two-handed passage, timing either the tone generator alone (the voices) or the whole processor with
// the program's effects, in thread CPU time: ns per frame and per frame per sounding voice, with a hash
// of the audio in the label so builds can be compared sample for sample.
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"

#include "core/midi/MidiMessage.h"
#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "core/plugin/ProcessDataStructure.h"
#include "tonegen/va/TundrelParameterMap.h"
#include "tonegen/va/TundrelPlugin.h"
#include "tonegen/va/TundrelTG.h"
#include "tonegen/va/TundrelToneConstants.h"

#include "core/program/ProgramDescriptor.h"
#include "extension/audiounit/OrvaneAUProcessorTundrel.h"
#include "tools/demo/DemoPhrase.h"
#include "tools/demo/InstrumentRig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace vesk::bramel::plugin::va;
using vesk::bramel::plugin::OrvaneSharedVoiceCounter;

namespace {

constexpr std::uint32_t kBlock = 256;
constexpr double kRate = 44100.0;

void SetUpPatch(TundrelPlugin& plugin, bool doubleRate) {
    plugin.setParameter(tg::kVoiceCountParam, 1.0f); // 32
    for (int o = 0; o < 4; ++o) {
        const int base = tg::kVcoFirst + o * tg::kVcoRows;
        plugin.setParameter(base, 1.0f);
        plugin.setParameter(base + 1, 1.0f / 126); // Saw
        plugin.setParameter(base + 4, 0.5f);       // coarse 0
        plugin.setParameter(base + 5, o * 0.1f + 0.35f);
    }
    plugin.setParameter(tg::kVcoDetune, 0.3f);
    plugin.setParameter(tg::kNoiseLevel, 0.3f);
    plugin.setParameter(tg::kSubLevel, 0.5f);
    plugin.setParameter(tg::kSubSwitch, 1.0f);
    plugin.setParameter(tg::kFilterType, 3.5f / 127); // LPF24
    plugin.setParameter(tg::kFilterCutoff, 0.7f);
    plugin.setParameter(tg::kFilterPeak, 0.4f);
    plugin.setParameter(tg::kEgFirst + 4 + 2, 1.0f); // amp sustain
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
    for (int v = 0; v < voices; ++v)
        midi.emplace_back(0x90, 36 + v * 2, 100, 0);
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
BENCHMARK(BM_VaVoices)
    ->Args({20, 1})
    ->Args({20, 2})
    ->Args({32, 1})
    ->Args({32, 2})
    ->Unit(benchmark::kMicrosecond);

void BM_VaConstruction(benchmark::State& state) {
    for (auto _ : state) {
        auto tg = std::make_unique<TundrelTG>();
        benchmark::DoNotOptimize(tg.get());
    }
}
BENCHMARK(BM_VaConstruction)->Unit(benchmark::kMillisecond);

// The factory pads and leads, each timed as the voice render alone (range 1 = 0) and with the effects.
constexpr const char* kFactoryPrograms[] = {"Warm Pad", "Glass Pad", "Saw Lead", "Square Lead",
                                            "Soft Sine Lead"};
constexpr double kFactoryPassageSeconds = 20.0;

void BM_VaFactoryProgram(benchmark::State& state) {
    using namespace orvane::tools::demo;
    const std::string name = kFactoryPrograms[state.range(0)];
    const bool withEffects = state.range(1) != 0;
    std::string label = name + (withEffects ? " +effects" : " voices");
    state.SetLabel(label);
    if (!InstrumentRig::CanRender("BramelVA")) {
        state.SkipWithError("this build cannot render the synthesizer");
        return;
    }
    for (auto _ : state) {
        InstrumentRig rig(orvane::bench::BundleDir(), "BramelVA");
        std::size_t program = 0;
        while (program < rig.ProgramCount() &&
               vesk::uilayer::ProgramDescriptor::DecodeName(rig.StoredName(program)).ProgramName != name) {
            ++program;
        }
        if (program == rig.ProgramCount()) {
            state.SkipWithError("no factory program of that name");
            return;
        }
        rig.LoadProgram(program);
        auto& processor = dynamic_cast<OrvaneAUProcessorTundrel&>(rig.GetProcessor());
        TundrelTG& tg = *processor.plugin().toneGenerator(0);
        const auto events = DensePassage(kDemoSampleRate, kFactoryPassageSeconds);
        const std::size_t block = InstrumentRig::kBlockFrames;
        const auto frames = static_cast<std::size_t>(kFactoryPassageSeconds * kDemoSampleRate);
        std::vector<float> left(block), right(block);
        float* outs[2] = {left.data(), right.data()};
        std::size_t next = 0;
        double busy = 0.0, voiceSum = 0.0, voiceFrames = 0.0;
        std::uint64_t hash = 0xCBF29CE484222325ull;
        for (std::size_t frame = 0; frame < frames; frame += block) {
            // Both ways every event lands at the start of the block, as the processor places them.
            for (; next < events.size() && events[next].frame < frame + block; ++next) {
                const DemoEvent& e = events[next];
                if (withEffects)
                    rig.Midi(e.status, e.data1, e.data2);
                else
                    tg.ProcessMidiMessage(e.status, e.data1, e.data2, 0);
            }
            const double before = orvane::bench::ThreadCpuSeconds();
            if (withEffects)
                rig.Render(left.data(), right.data(), block);
            else
                tg.ProcessReplacing(nullptr, outs, static_cast<std::uint32_t>(block));
            busy += orvane::bench::ThreadCpuSeconds() - before;
            const int voices = tg.ActiveVoiceCount();
            voiceSum += static_cast<double>(voices) * static_cast<double>(block);
            if (voices > 0)
                voiceFrames += static_cast<double>(block);
            for (std::size_t k = 0; k < block; ++k) {
                for (const float v : {left[k], right[k]}) {
                    std::uint32_t bits = 0;
                    std::memcpy(&bits, &v, sizeof bits);
                    hash = (hash ^ bits) * 0x100000001B3ull;
                }
            }
        }
        const double nsPerFrame = busy * 1e9 / static_cast<double>(frames);
        const double averageVoices = voiceFrames > 0.0 ? voiceSum / voiceFrames : 0.0;
        char hex[32];
        std::snprintf(hex, sizeof hex, " audio:%016llx", static_cast<unsigned long long>(hash));
        state.SetLabel(label + hex);
        state.counters["rate_factor"] = tg.GetOverSamplingRate();
        state.counters["ns_per_frame"] = nsPerFrame;
        state.counters["avg_voices"] = averageVoices;
        state.counters["ns_per_frame_voice"] = averageVoices > 0.0 ? nsPerFrame / averageVoices : 0.0;
    }
}
BENCHMARK(BM_VaFactoryProgram)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(std::size(kFactoryPrograms)) - 1, 1),
                   {0, 1}})
    ->ArgNames({"program", "effects"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
