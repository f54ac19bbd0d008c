// Each instrument's first factory program (and the synthesizer's pads and leads), with its factory effects,
// on a dense two-handed passage with pedal (60 s, from the demo tools) rendered offline in blocks of 256
// frames at 44.1 kHz. Counters (costs in CPU time of the render thread): ns per frame, ns per frame per
// active voice (for the sample-based instruments the lanes that sound, releasing ones included; for the
// synthesizer the shared voice counter; averaged over the blocks that have one), the real-time factor, the
// idle cost (ns per frame of the whole render once every note and effect tail has ended), the worst block
// in wall-clock microseconds and in the render thread's CPU time (with the second of the passage it
// starts at) and the 99.9th percentile of the blocks' CPU times.
// The streaming thread's CPU time per audio second, in percent of one core: over the offline passage, and,
// for the instruments that have a streaming thread, with the render paced at real time: with nothing
// playing (and its wake-ups per second) and over the first kRealtimeSeconds of a dense passage.
// The label ends with a hash of the passage's audio: builds that render the same audio show the same hash
// (the streamed acoustic piano's depends on the streaming thread's timing).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core/pcm/storage/PCMStorage.h"
#include "core/pcm/stream/VirtualPCMEngine.h"
#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "core/program/ProgramDescriptor.h"
#include "extension/audiounit/OrvaneAUProcessorQTG.h"
#include "tonegen/qtg/QTGTG.h"
#include "tonegen/qtg/vst/QTGVst.h"
#include "tonegen/va/TundrelToneConstants.h"
#include "tools/demo/DemoPhrase.h"
#include "tools/demo/InstrumentRig.h"

namespace {

using namespace orvane::tools::demo;
using vesk::bramel::plugin::OrvaneSharedVoiceCounter;

using vesk::bramel::PCM::VirtualPCM::VirtualPCMEngine;

struct Case {
    const char* folder;
    const char* program; // nullptr: the first factory program
};
// Each instrument's first factory program, then the synthesizer's pads and leads.
constexpr Case kCases[] = {{"BramelAPiano", nullptr}, {"BramelEPiano", nullptr}, {"BramelClav", nullptr},
                           {"BramelOrgan", nullptr},  {"BramelSample", nullptr}, {"BramelVA", nullptr},
                           {"BramelVA", "Warm Pad"},  {"BramelVA", "Glass Pad"}, {"BramelVA", "Saw Lead"},
                           {"BramelVA", "Square Lead"}};
constexpr double kPassageSeconds = 60.0;
// Long enough for the pads' reverbs to end before the idle cost is measured.
constexpr double kTailSeconds = 60.0;
constexpr double kIdleSeconds = 10.0;
// The spans rendered at real time (wall clock) for the streaming thread's figures.
constexpr double kRealtimeIdleSeconds = 5.0;
constexpr double kRealtimeSeconds = 15.0;
constexpr double kPercentile = 0.999;

// CPU time of this thread: steadier than the wall clock on a machine that other work shares (and blind
// to the pauses the rig makes for the streaming thread).
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Voices that sound in the rig: the sample-based tone generators' sounding lanes, else the shared counter.
double SoundingVoices(InstrumentRig& rig, const OrvaneSharedVoiceCounter& counter, double unitsPerVoice) {
    if (const auto* qtg = dynamic_cast<const OrvaneAUProcessorQTG*>(&rig.GetProcessor())) {
        int lanes = 0;
        for (std::size_t i = 0; i < qtg->vst().TGCount(); ++i)
            lanes += qtg->vst().TG(i)->SoundingLaneCount();
        return static_cast<double>(lanes);
    }
    return static_cast<double>(counter.GetVoiceCount()) / unitsPerVoice;
}

// The process's streaming engine; null when no sample-based tone generator made one.
VirtualPCMEngine* StreamingEngine() { return vesk::bramel::PCM::PCMStorage::pVirtualPCMEngine; }

double StreamingCpuSeconds() {
    VirtualPCMEngine* engine = StreamingEngine();
    return engine != nullptr ? 1e-9 * static_cast<double>(engine->Queue().ThreadCpuNanoseconds()) : 0.0;
}

// Plays `events` (frames from 0) for `seconds` with each block handed over no earlier than its time in a
// real-time stream that starts now; a block that comes late is rendered at once (the schedule is kept).
void RenderAtRealTime(InstrumentRig& rig, const std::vector<DemoEvent>& events, double seconds, double rate) {
    const std::size_t block = InstrumentRig::kBlockFrames;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> left(block), right(block);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const double startNs = 1e9 * static_cast<double>(start.tv_sec) + static_cast<double>(start.tv_nsec);
    std::size_t next = 0;
    for (std::size_t frame = 0; frame < frames; frame += block) {
        for (; next < events.size() && events[next].frame < frame + block; ++next) {
            rig.Midi(events[next].status, events[next].data1, events[next].data2);
        }
        rig.Render(left.data(), right.data(), block);
        const double due = startNs + 1e9 * static_cast<double>(frame + block) / rate;
        const timespec wake{static_cast<time_t>(due / 1e9), static_cast<long>(std::fmod(due, 1e9))};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) != 0) {
        }
    }
}

std::filesystem::path bundleDir() {
    const char* dir = std::getenv("ORVANE_BUNDLE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(ORVANE_DEFAULT_BUNDLE_DIR);
}

void Instrument(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    const std::string folder = c.folder;
    std::string label = folder + (c.program != nullptr ? std::string("/") + c.program : std::string());
    std::replace(label.begin(), label.end(), ' ', '_');
    state.SetLabel(label);
    if (!InstrumentRig::CanRender(folder)) {
        state.SkipWithError("this build cannot render the instrument");
        return;
    }
    const bool synthesizer = folder == "BramelVA";
    const double unitsPerVoice = synthesizer ? vesk::bramel::plugin::va::tg::kVoiceUnits : 1.0;
    const auto rate = static_cast<double>(kDemoSampleRate);
    const std::size_t block = InstrumentRig::kBlockFrames;
    for (auto _ : state) {
        InstrumentRig rig(bundleDir(), folder);
        std::size_t program = 0;
        while (c.program != nullptr && program < rig.ProgramCount() &&
               vesk::uilayer::ProgramDescriptor::DecodeName(rig.StoredName(program)).ProgramName != c.program) {
            ++program;
        }
        if (program == rig.ProgramCount()) {
            state.SkipWithError("no factory program of that name");
            return;
        }
        rig.LoadProgram(program);
        const std::vector<DemoEvent> events = DensePassage(rate, kPassageSeconds);
        std::vector<float> left(block), right(block);
        const auto counter = OrvaneSharedVoiceCounter::GetInstance();

        const auto passageFrames = static_cast<std::size_t>(kPassageSeconds * rate);
        std::size_t next = 0;
        double busy = 0.0, worst = 0.0, voiceBlocks = 0.0, voiceSum = 0.0;
        std::vector<double> blockCpu;
        blockCpu.reserve(passageFrames / block + 1);
        const double streamingBefore = StreamingCpuSeconds();
        std::uint64_t hash = 0xCBF29CE484222325ull; // of the passage's samples, to compare builds' audio
        for (std::size_t frame = 0; frame < passageFrames; frame += block) {
            for (; next < events.size() && events[next].frame < frame + block; ++next) {
                rig.Midi(events[next].status, events[next].data1, events[next].data2);
            }
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            const double before = rig.RenderSeconds();
            const double cpuBefore = ThreadCpuSeconds();
            rig.Render(left.data(), right.data(), block);
            blockCpu.push_back(ThreadCpuSeconds() - cpuBefore);
            busy += blockCpu.back();
            worst = std::max(worst, rig.RenderSeconds() - before);
            const double voices = SoundingVoices(rig, *counter, unitsPerVoice);
            if (voices > 0.0) {
                voiceSum += voices;
                voiceBlocks += 1.0;
            }
            for (std::size_t k = 0; k < block; ++k) {
                for (const float v : {left[k], right[k]}) {
                    std::uint32_t bits = 0;
                    std::memcpy(&bits, &v, sizeof bits);
                    hash = (hash ^ bits) * 0x100000001B3ull;
                }
            }
        }
        const double streamingOffline = StreamingCpuSeconds() - streamingBefore;
        // Let every note and effect tail end, then measure the silent render (nothing streams: no pauses).
        rig.SetPaced(false);
        for (std::size_t frame = 0; frame < static_cast<std::size_t>(kTailSeconds * rate); frame += block) {
            rig.Render(left.data(), right.data(), block);
        }
        state.counters["voices_after_tail"] = SoundingVoices(rig, *counter, unitsPerVoice);
        const double idleStart = ThreadCpuSeconds();
        const auto idleFrames = static_cast<std::size_t>(kIdleSeconds * rate);
        for (std::size_t frame = 0; frame < idleFrames; frame += block) {
            rig.Render(left.data(), right.data(), block);
        }
        const double idle = ThreadCpuSeconds() - idleStart;

        // The streaming thread at real time: instruments loaded and nothing playing, then a dense passage.
        double streamingIdle = 0.0, streamingRealtime = 0.0, idleWakeups = 0.0;
        if (StreamingEngine() != nullptr) {
            const auto wakeupsBefore = StreamingEngine()->Queue().GetStatistics().wakeups;
            const double idleBefore = StreamingCpuSeconds();
            RenderAtRealTime(rig, {}, kRealtimeIdleSeconds, rate);
            streamingIdle = StreamingCpuSeconds() - idleBefore;
            idleWakeups = static_cast<double>(StreamingEngine()->Queue().GetStatistics().wakeups - wakeupsBefore);
            const double denseBefore = StreamingCpuSeconds();
            RenderAtRealTime(rig, DensePassage(rate, kRealtimeSeconds), kRealtimeSeconds, rate);
            streamingRealtime = StreamingCpuSeconds() - denseBefore;
        }

        const double nsPerFrame = busy * 1e9 / static_cast<double>(passageFrames);
        const double averageVoices = voiceBlocks > 0.0 ? voiceSum / voiceBlocks : 0.0;
        char hex[32];
        std::snprintf(hex, sizeof hex, " audio:%016llx", static_cast<unsigned long long>(hash));
        state.SetLabel(label + hex);
        state.counters["ns_per_frame"] = nsPerFrame;
        state.counters["avg_voices"] = averageVoices;
        state.counters["ns_per_frame_voice"] = averageVoices > 0.0 ? nsPerFrame / averageVoices : 0.0;
        state.counters["worst_block_us"] = worst * 1e6;
        const auto worstCpu = std::max_element(blockCpu.begin(), blockCpu.end());
        state.counters["worst_cpu_block_us"] = *worstCpu * 1e6;
        state.counters["worst_cpu_block_at_s"] =
            static_cast<double>((worstCpu - blockCpu.begin()) * block) / rate;
        const auto rank = static_cast<std::ptrdiff_t>(kPercentile * static_cast<double>(blockCpu.size() - 1));
        std::nth_element(blockCpu.begin(), blockCpu.begin() + rank, blockCpu.end());
        state.counters["p999_cpu_block_us"] = blockCpu[static_cast<std::size_t>(rank)] * 1e6;
        state.counters["stream_offline_pct"] = 100.0 * streamingOffline / kPassageSeconds;
        state.counters["stream_idle_pct"] = 100.0 * streamingIdle / kRealtimeIdleSeconds;
        state.counters["stream_idle_wakeups_s"] = idleWakeups / kRealtimeIdleSeconds;
        state.counters["stream_rt_pct"] = 100.0 * streamingRealtime / kRealtimeSeconds;
        state.counters["realtime_factor"] = kPassageSeconds / busy;
        state.counters["idle_ns_per_frame"] = idle * 1e9 / static_cast<double>(idleFrames);
    }
}

BENCHMARK(Instrument)->DenseRange(0, static_cast<int>(std::size(kCases)) - 1)->ArgName("instrument")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
