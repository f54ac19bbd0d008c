// Each instrument's first factory program (and the synthesizer's pads and leads), with its factory effects,
// on a dense two-handed passage with pedal (60 s, from the demo tools) rendered offline in blocks of 256
// frames at 44.1 kHz. Counters (costs in CPU time of the render thread): ns per frame, ns per frame per
// active voice (for the sample-based instruments the lanes that sound, releasing ones included; for the
// synthesizer the shared voice counter; averaged over the blocks that have one), the real-time factor, the
// idle cost (ns per frame of the whole render once every note and effect tail has ended), the worst block
// in wall-clock microseconds and in the render thread's CPU time (with the second of the passage it
// starts at), the 99.9th percentile of the blocks' CPU times, and the worst of the blocks' least CPU times
// over kPassageRuns renders (the block's own cost; a single run's worst block on a shared machine mostly
// measures the other work that ran on the core).
// The streaming thread's CPU time per audio second, in percent of one core: over the offline passage, and,
// for the instruments that have a streaming thread, with the render paced at real time: with nothing
// playing (and its wake-ups per second) and over a dense passage of kRealtimeSeconds on a fresh rig (with
// the pages it read and the reads the render had to wait for or answered with silence). The longest block
// in wall clock of that passage and the number of blocks longer than 1 ms, with the render thread as it
// is and again at the app's audio-thread priority where permitted (rt_audio_priority); for the first, the
// number of blocks during which the streaming thread ran (pinned to one core: the blocks it preempted).
// Silence after a load (SilenceAfterLoad): each instrument's first program loaded on a fresh rig, then
// kAfterLoadSeconds of silence timed second by second: the first second and the dearest one after it.
// The label ends with a hash of the passage's audio: builds that render the same audio show the same hash
// (the streamed acoustic piano's depends on the streaming thread's timing).
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "core/pcm/storage/PCMStorage.h"
#include "core/pcm/stream/VirtualPCMEngine.h"
#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "core/program/ProgramDescriptor.h"
#include "extension/audiounit/OrvaneAUProcessorQTG.h"
#include "platform/dispatch/DispatchConstants.h"
#include "platform/dispatch/ThreadPriority.h"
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
constexpr Case kCases[] = {{"BramelAPiano", nullptr},  {"BramelEPiano", nullptr}, {"BramelClav", nullptr},
                           {"BramelOrgan", nullptr},   {"BramelSample", nullptr}, {"BramelVA", nullptr},
                           {"BramelVA", "Warm Pad"},   {"BramelVA", "Glass Pad"}, {"BramelVA", "Saw Lead"},
                           {"BramelVA", "Square Lead"}};
constexpr double kPassageSeconds = 60.0;
// Long enough for the pads' reverbs to end before the idle cost is measured.
constexpr double kTailSeconds = 60.0;
constexpr double kIdleSeconds = 10.0;
// The spans rendered at real time (wall clock) for the streaming thread's figures.
constexpr double kRealtimeIdleSeconds = 5.0;
constexpr double kRealtimeSeconds = 10.0;
constexpr double kPercentile = 0.999;
// Offline renders of the passage, each on a fresh rig, for each block's least CPU time.
constexpr int kPassageRuns = 3;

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
VirtualPCMEngine* StreamingEngine() {
    return vesk::bramel::PCM::PCMStorage::pVirtualPCMEngine;
}

double StreamingCpuSeconds() {
    VirtualPCMEngine* engine = StreamingEngine();
    return engine != nullptr ? 1e-9 * static_cast<double>(engine->Queue().ThreadCpuNanoseconds()) : 0.0;
}

struct RealtimeBlocks {
    double worst = 0.0;     // the longest block in wall-clock seconds
    std::size_t late = 0;   // blocks that took longer than kLateBlockSeconds
    std::size_t shared = 0; // blocks during which the streaming thread ran (on one core: preempted them)
};
constexpr double kLateBlockSeconds = 1e-3;

// Plays `events` (frames from 0) for `seconds` with each block handed over no earlier than its time in a
// real-time stream that starts now; a block that comes late is rendered at once (the schedule is kept).
RealtimeBlocks RenderAtRealTime(InstrumentRig& rig, const std::vector<DemoEvent>& events, double seconds,
                                double rate) {
    const std::size_t block = InstrumentRig::kBlockFrames;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> left(block), right(block);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const double startNs = 1e9 * static_cast<double>(start.tv_sec) + static_cast<double>(start.tv_nsec);
    std::size_t next = 0;
    RealtimeBlocks blocks;
    for (std::size_t frame = 0; frame < frames; frame += block) {
        for (; next < events.size() && events[next].frame < frame + block; ++next) {
            rig.Midi(events[next].status, events[next].data1, events[next].data2);
        }
        const double before = rig.RenderSeconds();
        const double streamingBefore = StreamingCpuSeconds();
        rig.Render(left.data(), right.data(), block);
        const double took = rig.RenderSeconds() - before;
        blocks.shared += StreamingCpuSeconds() > streamingBefore ? 1 : 0;
        blocks.worst = std::max(blocks.worst, took);
        blocks.late += took > kLateBlockSeconds ? 1 : 0;
        const double due = startNs + 1e9 * static_cast<double>(frame + block) / rate;
        const timespec wake{static_cast<time_t>(due / 1e9), static_cast<long>(std::fmod(due, 1e9))};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
    }
    return blocks;
}

// The calling thread at the app's audio-thread priority (real time, just above the streaming thread) where
// the system permits it, as it was again afterwards.
class AudioThreadPriority {
public:
    AudioThreadPriority() {
        pthread_getschedparam(pthread_self(), &policy_, &param_);
        granted_ = orvane::platform::dispatch::ThreadPriority::requestRealtime(
            orvane::platform::dispatch::kAudioThreadRealtimePriority);
    }
    ~AudioThreadPriority() { pthread_setschedparam(pthread_self(), policy_, &param_); }
    AudioThreadPriority(const AudioThreadPriority&) = delete;
    AudioThreadPriority& operator=(const AudioThreadPriority&) = delete;
    bool Granted() const { return granted_; }

private:
    int policy_ = SCHED_OTHER;
    sched_param param_{};
    bool granted_ = false;
};

// One offline render of the passage: each block's render-thread CPU time and what the counters need.
struct PassageRun {
    std::vector<double> blockCpu; // seconds
    double worstWall = 0.0;       // seconds
    double voiceSum = 0.0, voiceBlocks = 0.0;
    double streamingCpu = 0.0;                  // seconds of the streaming thread
    double streamingPages = 0.0;                // page reads it was asked for
    std::uint64_t hash = 0xCBF29CE484222325ull; // of the passage's samples, to compare builds' audio
};

// A rig for the case with its program loaded; null when no factory program has the case's name.
std::unique_ptr<InstrumentRig> OpenRig(const Case& c) {
    auto rig = std::make_unique<InstrumentRig>(orvane::bench::BundleDir(), c.folder);
    std::size_t program = 0;
    while (c.program != nullptr && program < rig->ProgramCount() &&
           vesk::uilayer::ProgramDescriptor::DecodeName(rig->StoredName(program)).ProgramName != c.program) {
        ++program;
    }
    if (program == rig->ProgramCount()) {
        return nullptr;
    }
    rig->LoadProgram(program);
    return rig;
}

PassageRun RenderPassage(InstrumentRig& rig, const std::vector<DemoEvent>& events, double unitsPerVoice) {
    const std::size_t block = InstrumentRig::kBlockFrames;
    const auto passageFrames = static_cast<std::size_t>(kPassageSeconds * kDemoSampleRate);
    const auto counter = OrvaneSharedVoiceCounter::GetInstance();
    std::vector<float> left(block), right(block);
    PassageRun run;
    run.blockCpu.reserve(passageFrames / block + 1);
    const double streamingBefore = StreamingCpuSeconds();
    const std::uint64_t pagesBefore =
        StreamingEngine() != nullptr ? StreamingEngine()->GetStatistics().pageRequests : 0;
    std::size_t next = 0;
    for (std::size_t frame = 0; frame < passageFrames; frame += block) {
        for (; next < events.size() && events[next].frame < frame + block; ++next) {
            rig.Midi(events[next].status, events[next].data1, events[next].data2);
        }
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        const double before = rig.RenderSeconds();
        const double cpuBefore = orvane::bench::ThreadCpuSeconds();
        rig.Render(left.data(), right.data(), block);
        run.blockCpu.push_back(orvane::bench::ThreadCpuSeconds() - cpuBefore);
        run.worstWall = std::max(run.worstWall, rig.RenderSeconds() - before);
        const double voices = SoundingVoices(rig, *counter, unitsPerVoice);
        if (voices > 0.0) {
            run.voiceSum += voices;
            run.voiceBlocks += 1.0;
        }
        for (std::size_t k = 0; k < block; ++k) {
            for (const float v : {left[k], right[k]}) {
                std::uint32_t bits = 0;
                std::memcpy(&bits, &v, sizeof bits);
                run.hash = (run.hash ^ bits) * 0x100000001B3ull;
            }
        }
    }
    run.streamingCpu = StreamingCpuSeconds() - streamingBefore;
    if (StreamingEngine() != nullptr) {
        run.streamingPages =
            static_cast<double>(StreamingEngine()->GetStatistics().pageRequests - pagesBefore);
    }
    return run;
}

// What a dense passage rendered at real time on a fresh rig cost the streaming thread.
struct RealtimePass {
    double streamingCpu = 0.0; // seconds
    double pages = 0.0;        // page reads it was asked for
    double misses = 0.0;       // reads the render waited for or answered with silence
    RealtimeBlocks blocks;
    bool audioPriority = false; // the render thread ran at the audio thread's priority
};

RealtimePass RenderDenseAtRealTime(const Case& c, bool audioPriority) {
    RealtimePass pass;
    const std::unique_ptr<InstrumentRig> rig = OpenRig(c);
    VirtualPCMEngine* engine = StreamingEngine();
    if (rig == nullptr || engine == nullptr) {
        return pass;
    }
    rig->SetPaced(false);
    const VirtualPCMEngine::Statistics before = engine->GetStatistics();
    const double cpuBefore = StreamingCpuSeconds();
    {
        std::optional<AudioThreadPriority> priority;
        if (audioPriority) {
            pass.audioPriority = priority.emplace().Granted();
        }
        const auto rate = static_cast<double>(kDemoSampleRate);
        pass.blocks = RenderAtRealTime(*rig, DensePassage(rate, kRealtimeSeconds), kRealtimeSeconds, rate);
    }
    pass.streamingCpu = StreamingCpuSeconds() - cpuBefore;
    const VirtualPCMEngine::Statistics& after = engine->GetStatistics();
    pass.pages = static_cast<double>(after.pageRequests - before.pageRequests);
    pass.misses =
        static_cast<double>(after.urgentLoads - before.urgentLoads + after.silentReads - before.silentReads);
    return pass;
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
    const std::vector<DemoEvent> events = DensePassage(rate, kPassageSeconds);
    for (auto _ : state) {
        std::unique_ptr<InstrumentRig> rig = OpenRig(c);
        if (rig == nullptr) {
            state.SkipWithError("no factory program of that name");
            return;
        }
        const PassageRun run = RenderPassage(*rig, events, unitsPerVoice);
        const auto counter = OrvaneSharedVoiceCounter::GetInstance();
        std::vector<float> left(block), right(block);

        // Let every note and effect tail end, then measure the silent render (nothing streams: no pauses).
        rig->SetPaced(false);
        for (std::size_t frame = 0; frame < static_cast<std::size_t>(kTailSeconds * rate); frame += block) {
            rig->Render(left.data(), right.data(), block);
        }
        state.counters["voices_after_tail"] = SoundingVoices(*rig, *counter, unitsPerVoice);
        const double idleStart = orvane::bench::ThreadCpuSeconds();
        const auto idleFrames = static_cast<std::size_t>(kIdleSeconds * rate);
        for (std::size_t frame = 0; frame < idleFrames; frame += block) {
            rig->Render(left.data(), right.data(), block);
        }
        const double idle = orvane::bench::ThreadCpuSeconds() - idleStart;

        // The streaming thread at real time with the instrument loaded and nothing playing.
        double streamingIdle = 0.0, idleWakeups = 0.0;
        const bool streams = StreamingEngine() != nullptr;
        if (VirtualPCMEngine* engine = StreamingEngine()) {
            const auto wakeupsBefore = engine->Queue().GetStatistics().wakeups;
            const double idleBefore = StreamingCpuSeconds();
            RenderAtRealTime(*rig, {}, kRealtimeIdleSeconds, rate);
            streamingIdle = StreamingCpuSeconds() - idleBefore;
            idleWakeups = static_cast<double>(engine->Queue().GetStatistics().wakeups - wakeupsBefore);
        }
        rig.reset();

        // A dense passage at real time on fresh rigs, whose page pools hold only the waves' first pages: with
        // the render thread as it is, and at the app's audio-thread priority.
        RealtimePass normal, audio;
        if (streams) {
            normal = RenderDenseAtRealTime(c, false);
            audio = RenderDenseAtRealTime(c, true);
        }

        // The same passage on fresh rigs: a block's least CPU time over the runs is its own cost, without
        // what other work on the machine added to single runs.
        std::vector<double> leastCpu = run.blockCpu;
        for (int again = 1; again < kPassageRuns; ++again) {
            const std::unique_ptr<InstrumentRig> fresh = OpenRig(c);
            const PassageRun other = RenderPassage(*fresh, events, unitsPerVoice);
            for (std::size_t b = 0; b < leastCpu.size() && b < other.blockCpu.size(); ++b) {
                leastCpu[b] = std::min(leastCpu[b], other.blockCpu[b]);
            }
        }

        const double busy = std::accumulate(run.blockCpu.begin(), run.blockCpu.end(), 0.0);
        const double nsPerFrame = busy * 1e9 / (kPassageSeconds * rate);
        const double averageVoices = run.voiceBlocks > 0.0 ? run.voiceSum / run.voiceBlocks : 0.0;
        char hex[32];
        std::snprintf(hex, sizeof hex, " audio:%016llx", static_cast<unsigned long long>(run.hash));
        state.SetLabel(label + hex);
        state.counters["ns_per_frame"] = nsPerFrame;
        state.counters["avg_voices"] = averageVoices;
        state.counters["ns_per_frame_voice"] = averageVoices > 0.0 ? nsPerFrame / averageVoices : 0.0;
        state.counters["realtime_factor"] = kPassageSeconds / busy;
        state.counters["idle_ns_per_frame"] = idle * 1e9 / static_cast<double>(idleFrames);
        state.counters["worst_block_us"] = run.worstWall * 1e6;
        const auto blockStart = [&](const std::vector<double>& cpu, std::vector<double>::const_iterator at) {
            return static_cast<double>(static_cast<std::size_t>(at - cpu.begin()) * block) / rate;
        };
        const auto worstCpu = std::max_element(run.blockCpu.cbegin(), run.blockCpu.cend());
        state.counters["worst_cpu_block_us"] = *worstCpu * 1e6;
        state.counters["worst_cpu_block_at_s"] = blockStart(run.blockCpu, worstCpu);
        const auto worstLeast = std::max_element(leastCpu.cbegin(), leastCpu.cend());
        state.counters["worst_least_cpu_block_us"] = *worstLeast * 1e6;
        state.counters["worst_least_cpu_block_at_s"] = blockStart(leastCpu, worstLeast);
        std::vector<double> sorted = run.blockCpu;
        const auto rank = static_cast<std::ptrdiff_t>(kPercentile * static_cast<double>(sorted.size() - 1));
        std::nth_element(sorted.begin(), sorted.begin() + rank, sorted.end());
        state.counters["p999_cpu_block_us"] = sorted[static_cast<std::size_t>(rank)] * 1e6;
        state.counters["stream_offline_pct"] = 100.0 * run.streamingCpu / kPassageSeconds;
        state.counters["stream_offline_pages"] = run.streamingPages;
        state.counters["stream_idle_pct"] = 100.0 * streamingIdle / kRealtimeIdleSeconds;
        state.counters["stream_idle_wakeups_s"] = idleWakeups / kRealtimeIdleSeconds;
        state.counters["stream_rt_pct"] = 100.0 * normal.streamingCpu / kRealtimeSeconds;
        state.counters["stream_rt_pages"] = normal.pages;
        state.counters["stream_rt_misses"] = normal.misses + audio.misses;
        state.counters["rt_worst_block_us"] = normal.blocks.worst * 1e6;
        state.counters["rt_blocks_over_1ms"] = static_cast<double>(normal.blocks.late);
        state.counters["rt_blocks_streaming_ran"] = static_cast<double>(normal.blocks.shared);
        state.counters["rt_audio_worst_block_us"] = audio.blocks.worst * 1e6;
        state.counters["rt_audio_blocks_over_1ms"] = static_cast<double>(audio.blocks.late);
        state.counters["rt_audio_priority"] = audio.audioPriority ? 1.0 : 0.0;
    }
}

constexpr std::size_t kAfterLoadSeconds = 10;

void SilenceAfterLoad(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    state.SetLabel(c.folder);
    if (!InstrumentRig::CanRender(c.folder)) {
        state.SkipWithError("this build cannot render the instrument");
        return;
    }
    const std::size_t block = InstrumentRig::kBlockFrames;
    const auto framesPerSecond = static_cast<std::size_t>(kDemoSampleRate);
    std::vector<float> left(block), right(block);
    std::vector<double> perSecond(kAfterLoadSeconds, 0.0);
    for (auto _ : state) {
        const std::unique_ptr<InstrumentRig> rig = OpenRig(c);
        rig->SetPaced(false);
        for (std::size_t second = 0; second < kAfterLoadSeconds; ++second) {
            const double start = orvane::bench::ThreadCpuSeconds();
            for (std::size_t frame = 0; frame < framesPerSecond; frame += block) {
                rig->Render(left.data(), right.data(), block);
            }
            perSecond[second] =
                (orvane::bench::ThreadCpuSeconds() - start) * 1e9 / static_cast<double>(framesPerSecond);
        }
    }
    state.counters["first_s_ns_per_frame"] = perSecond[0];
    state.counters["after_1s_max_ns_per_frame"] = *std::max_element(perSecond.begin() + 1, perSecond.end());
    state.counters["last_s_ns_per_frame"] = perSecond.back();
}

// The first program of each instrument.
BENCHMARK(SilenceAfterLoad)
    ->DenseRange(0, 5)
    ->ArgName("instrument")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(Instrument)
    ->DenseRange(0, static_cast<int>(std::size(kCases)) - 1)
    ->ArgName("instrument")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
