// The instrument audio unit's whole render at a 48 kHz host rate (and at 44.1 kHz) (events, rate converter,
// program layer, output stage) against the instrument's processor alone at the engine's 44.1 kHz, playing the
// same held chord of the same factory program. Counters: ns per output frame of each, real-time factor, and
// the unit's overhead in percent over the processor for one second of audio. The unit at rest: each
// instrument's first program loaded at a host rate, then silence, timed second by second: the first second
// after the load and the dearest of the seconds after it.
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/program/BramelInstrumentType.h"
#include "tools/demo/InstrumentRig.h"
#include "tools/prorender/OfflineHost.h"

namespace {

namespace au = orvane::platform::audiounit;
using orvane::tools::demo::InstrumentRig;
using orvane::tools::prorender::HostOptions;
using orvane::tools::prorender::OfflineHost;

constexpr std::uint32_t kBlock = 512;
constexpr double kEngineRate = 44100.0;
constexpr std::uint8_t kChord[] = {48, 55, 60, 64, 67};
// Seconds of silence timed after a program load.
constexpr std::size_t kRestSeconds = 10;

// The instrument's first program in the unit's master list: its preset number and its number in the
// instrument's factory bank.
struct FirstProgram {
    std::int64_t preset = -1;
    std::int32_t bankNumber = 0;
};

FirstProgram firstProgram(OrvaneAudioUnit& unit, BramelInstrumentType type) {
    OrvaneAUv3ProgramLayer* layer = unit.programLayer();
    for (const auto& preset : unit.factoryPresets()) {
        const auto d = layer->GetProgramDescriptor(layer->GetMasterProgramFilter(),
                                                   static_cast<std::int32_t>(preset.number));
        if (d.Macro.Instrument == type) {
            return {preset.number, d.Macro.Index.number};
        }
    }
    return {};
}

// ns per frame of the processor alone, per instrument, for the overhead counter.
std::map<int, double>& processorNs() {
    static std::map<int, double> figures;
    return figures;
}

void ProcessorAlone(benchmark::State& state) {
    const auto type = static_cast<BramelInstrumentType>(state.range(0));
    InstrumentRig rig(orvane::bench::BundleDir(), kBramelInstrumentFolders[type]);
    std::int32_t program = 0;
    {
        OfflineHost host(HostOptions{});
        program = firstProgram(host.unit(), type).bankNumber;
    }
    rig.SetPaced(false);
    rig.LoadProgram(static_cast<std::size_t>(program));
    for (std::uint8_t note : kChord) {
        rig.Midi(0x90, note, 100);
    }
    std::vector<float> left(kBlock), right(kBlock);
    std::size_t frames = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const double begin = orvane::bench::ThreadCpuSeconds();
        rig.Render(left.data(), right.data(), kBlock);
        seconds += orvane::bench::ThreadCpuSeconds() - begin;
        benchmark::DoNotOptimize(left.data());
        frames += kBlock;
    }
    const double ns = seconds * 1e9 / static_cast<double>(frames);
    processorNs()[type] = ns;
    state.counters["ns_per_frame"] = ns;
    state.counters["realtime_factor"] = 1e9 / (ns * kEngineRate);
}

// One render call of kBlock frames; the time stamp moves on.
void Render(OrvaneAudioUnit& unit, au::AudioTimeStamp& stamp, std::vector<float>& left,
            std::vector<float>& right, const au::RenderEvent* events) {
    au::AudioBufferList list;
    list.numberBuffers = 2;
    list.buffers[0].data = left.data();
    list.buffers[1].data = right.data();
    unit.render(stamp, kBlock, 0, &list, events);
    benchmark::DoNotOptimize(left.data());
    stamp.sampleTime += kBlock;
}

HostOptions OptionsAt(double hostRate) {
    HostOptions options;
    options.sampleRate = hostRate;
    options.blockFrames = kBlock;
    return options;
}

void WholeUnit(benchmark::State& state) {
    const auto type = static_cast<BramelInstrumentType>(state.range(0));
    // The rig names the generated content as the container, where the instruments find their samples.
    const InstrumentRig content(orvane::bench::BundleDir(), kBramelInstrumentFolders[type]);
    const double hostRate = static_cast<double>(state.range(1));
    OfflineHost host(OptionsAt(hostRate));
    OrvaneAudioUnit& unit = host.unit();
    std::string error;
    if (!host.selectPresetNumber(firstProgram(unit, type).preset, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<au::RenderEvent> chord;
    for (std::uint8_t note : kChord) {
        au::RenderEvent e;
        e.eventType = au::RenderEventType::MIDI;
        e.length = 3;
        e.data[0] = 0x90;
        e.data[1] = note;
        e.data[2] = 100;
        chord.push_back(e);
    }
    for (std::size_t i = 0; i + 1 < chord.size(); ++i) {
        chord[i].next = &chord[i + 1];
    }
    std::vector<float> left(kBlock), right(kBlock);
    au::AudioTimeStamp stamp;
    bool first = true;
    double seconds = 0.0;
    std::size_t frames = 0;
    for (auto _ : state) {
        const double begin = orvane::bench::ThreadCpuSeconds();
        Render(unit, stamp, left, right, first ? chord.data() : nullptr);
        seconds += orvane::bench::ThreadCpuSeconds() - begin;
        first = false;
        frames += kBlock;
    }
    const double ns = seconds * 1e9 / static_cast<double>(frames);
    state.counters["ns_per_frame"] = ns;
    state.counters["realtime_factor"] = 1e9 / (ns * hostRate);
    if (const auto it = processorNs().find(type); it != processorNs().end()) {
        // Cost of one second of output: the unit renders hostRate frames, the processor 44,100.
        state.counters["overhead_percent"] = 100.0 * (ns * hostRate / (it->second * kEngineRate) - 1.0);
    }
}

void UnitAtRest(benchmark::State& state) {
    const auto type = static_cast<BramelInstrumentType>(state.range(0));
    const InstrumentRig content(orvane::bench::BundleDir(), kBramelInstrumentFolders[type]);
    const double hostRate = static_cast<double>(state.range(1));
    state.SetLabel(kBramelInstrumentFolders[type]);
    std::vector<float> left(kBlock), right(kBlock);
    std::vector<double> perSecond(kRestSeconds, 0.0);
    for (auto _ : state) {
        OfflineHost host(OptionsAt(hostRate));
        OrvaneAudioUnit& unit = host.unit();
        std::string error;
        if (!host.selectPresetNumber(firstProgram(unit, type).preset, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        au::AudioTimeStamp stamp;
        const auto framesPerSecond = static_cast<std::size_t>(hostRate);
        for (std::size_t second = 0; second < kRestSeconds; ++second) {
            // Timed a second at a time: the thread's CPU clock is a system call, dear next to a silent block.
            const double begin = orvane::bench::ThreadCpuSeconds();
            for (std::size_t frame = 0; frame < framesPerSecond; frame += kBlock) {
                Render(unit, stamp, left, right, nullptr);
            }
            perSecond[second] =
                (orvane::bench::ThreadCpuSeconds() - begin) * 1e9 / static_cast<double>(framesPerSecond);
        }
    }
    state.counters["first_s_ns_per_frame"] = perSecond[0];
    state.counters["after_1s_max_ns_per_frame"] = *std::max_element(perSecond.begin() + 1, perSecond.end());
    state.counters["last_s_ns_per_frame"] = perSecond.back();
}

BENCHMARK(ProcessorAlone)
    ->Arg(BramelInstrumentAPiano)
    ->Arg(BramelInstrumentVA)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
// At 48 kHz (converter included) and, for comparison, at 44.1 kHz (the converter passes through).
BENCHMARK(WholeUnit)
    ->Args({BramelInstrumentAPiano, 48000})
    ->Args({BramelInstrumentVA, 48000})
    ->Args({BramelInstrumentAPiano, 44100})
    ->Args({BramelInstrumentVA, 44100})
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
// Every instrument at rest, at 44.1 and 48 kHz.
BENCHMARK(UnitAtRest)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kBramelInstrumentCount - 1, 1), {44100, 48000}})
    ->ArgNames({"instrument", "rate"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
