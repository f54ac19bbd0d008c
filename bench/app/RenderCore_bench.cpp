// Render core cost over 60 s of audio in 256-frame blocks (the 5.8 ms budget at 44.1 kHz):
// - the fixed 14-track set of null plug-ins (the core's own overhead);
// - the same set with a real electric piano on one track holding 32 or 80 voices (retriggered every 2 s).
// Counters: p50, p99 and largest block time in microseconds (wall clock, and the render thread's own CPU
// time, which a loaded machine's preemption does not inflate), the largest block as a share of the
// budget, and the real-time factor (audio time / render time).
#include <benchmark/benchmark.h>

#include "app/engine/EngineTasks.h"
#include "app/engine/RenderCore.h"
#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "tests/app/engine/EngineTestPlugins.h"
#include "tools/demo/InstrumentRig.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace vesk::bramel;
using namespace vesk::bramel::testing;
namespace boxed = vesk::nubix::core::boxed;

// Builds a render core with fourteen tracks, drives it block by block without waiting for real
// time, and turns the block times into counters. Rig posts its tracks and plug-ins as tasks and
// drains them once. run() then calls a hook for each block, drains the mailbox and renders, noting
// wall and thread CPU time. The null benchmark's hook does nothing, while the voices benchmark's
// hook pushes notes to the first instrument track, where RigPlugin sits. report() comes last,
// because it sorts the times in place.
constexpr int kBlockFrames = 256;
constexpr double kAudioSeconds = 60.0;
// 256 frames at 44.1 kHz last about 5805 microseconds.
constexpr double kBudgetMicroseconds = 1e6 * kBlockFrames / 44100.0;

// A real instrument behind the engine's plug-in interface: the demo's instrument rig.
class RigPlugin : public EnginePlugin {
public:
    // The program is loaded in the constructor, so this work falls outside the timed blocks.
    RigPlugin(const std::filesystem::path& bundle, const char* folder) : rig_(bundle, folder) {
        rig_.LoadProgram(0);
    }
    int numOutputs() const override { return 2; }
    int numInputs() const override { return 0; }
    void process(vesk::morv::ProcessDataStructure& record) override {
        // All messages go in before the block is rendered, and only their three data bytes are
        // read, so a note can't start partway through a block.
        for (const auto& message : *record.midiMessages)
            rig_.Midi(message.data[0], message.data[1], message.data[2]);
        rig_.Render(record.outputs[0], record.outputs[1], record.frames);
    }
    void prepareProgramChange() override {}
    void setSmoothSoundTransition(bool) override {}
    int kind() const override { return kPluginInstrument; }
    void setTempo(float) override {}
    void setSampleRate(float) override {}
    void setMasterTune(float) override {}
    void resume() override {}
    void suspend() override {}
    // No control events or MIDI are queued here: pushes are refused and the front calls return
    // null. Notes arrive through the process record instead.
    bool pushControlEvent(const PluginControlEvent&) override { return false; }
    const PluginControlEvent* frontControlEvent() const override { return nullptr; }
    void popControlEvent() override {}
    const vesk::morv::MidiMessage* frontMidi() const override { return nullptr; }
    void popMidi() override {}
    void setMacroValue(int, int, vesk::morv::ProcessDataStructure&, float) override {}
    void setMacroValueTemporarily(int, int, vesk::morv::ProcessDataStructure&, float) override {}
    void restoreMacroValues(int, vesk::morv::ProcessDataStructure&) override {}
    void loadProgram(int, int, int, vesk::morv::ProcessDataStructure&) override {}
    // Returns null, so a caller gets no copy of this plug-in.
    std::unique_ptr<EnginePlugin> clone() const override { return nullptr; }

private:
    orvane::tools::demo::InstrumentRig rig_;
};

// The environment variable wins over the built-in folder whenever it is set, even to an empty
// string.
std::filesystem::path bundleDir() {
    const char* env = std::getenv("ORVANE_BUNDLE_DIR");
    return env != nullptr ? env : ORVANE_DEFAULT_BUNDLE_DIR;
}

struct Rig {
    // tasks is built from core and tracks, so both must be declared before it. Destruction runs
    // the other way, and tasks goes first.
    RenderCore core{44100.0f};
    TrackList tracks;
    EngineTasks tasks{core, tracks};
    std::vector<std::string> instrumentNames;

    // Takes ownership of the head plug-in and moves it into the task's parcel; the caller's
    // pointer is null afterwards.
    void add(int type, const std::string& name, std::unique_ptr<EnginePlugin> head) {
        tasks.PostTask(EngineTask(kTaskCreateTrack, boxed::box(Track::Type(type)), boxed::box(name),
                                  boxed::box(PluginParcel::Of(std::move(head)))));
    }
    // Finds the track by name, so the name must be one already passed to add(). The head is given
    // to add(), and positions here start at 1.
    void place(const std::string& name, std::unique_ptr<EnginePlugin> plugin, int position) {
        tasks.PostTask(EngineTask(kTaskSetPluginOnTrack, boxed::box(name),
                                  boxed::box(PluginParcel::Of(std::move(plugin))), boxed::box(position)));
    }
    // Master [mixer, limiter (inactive), strip], bus [mixer, reverb (inactive), strip], 12 instrument
    // tracks [instrument, strip]; `first` replaces the first instrument when given.
    explicit Rig(std::unique_ptr<EnginePlugin> first = nullptr) {
        const std::string master = MakeTrackName(), bus = MakeTrackName();
        add(Track::kMaster, master, MakeMixer());
        auto limiter = MakeEffect();
        // Set before the move, since limiter no longer points at the plug-in once place() has
        // taken it.
        limiter->active = false;
        place(master, std::move(limiter), 1);
        place(master, MakeStrip(), 2);
        add(Track::kBus, bus, MakeMixer());
        auto reverb = MakeEffect();
        reverb->active = false;
        place(bus, std::move(reverb), 1);
        place(bus, MakeStrip(), 2);
        for (int i = 0; i < 12; ++i) {
            const std::string name = MakeTrackName();
            // first is moved from only at i == 0; later rounds stop at the index test and build a
            // null instrument. With the master and the bus, the twelve make fourteen tracks.
            add(Track::kInstrument, name, i == 0 && first ? std::move(first) : MakeInstrument(0.01f));
            place(name, MakeStrip(), 1);
            // Kept in creation order, so index 0 names the track that holds the replacement
            // instrument.
            instrumentNames.push_back(name);
        }
        // Drains the set-up tasks now, so that they don't land in the first timed block.
        tasks.DrainMailbox();
    }
};

double threadCpuMicroseconds() {
    timespec now{};
    // Counts CPU time of the calling thread only, so work done on other threads doesn't show in
    // the cpu figures.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) * 1e-3;
}

struct BlockTimes {
    std::vector<double> wall, cpu; // microseconds per block
};

// Needs at least one block time. Wall and CPU times are sorted apart, so afterwards equal indexes
// no longer mean the same block. With 10335 blocks the p99 index is 10231, which leaves 103
// entries above it.
void report(benchmark::State& state, BlockTimes& times, double totalSeconds) {
    std::vector<double>& micros = times.wall;
    std::sort(micros.begin(), micros.end());
    std::sort(times.cpu.begin(), times.cpu.end());
    state.counters["cpu_p50_us"] = times.cpu[times.cpu.size() / 2];
    state.counters["cpu_p99_us"] = times.cpu[times.cpu.size() * 99 / 100];
    state.counters["cpu_max_us"] = times.cpu.back();
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
    state.counters["max_of_budget_pct"] = 100.0 * micros.back() / kBudgetMicroseconds;
    state.counters["p50_of_budget_pct"] = 100.0 * micros[micros.size() / 2] / kBudgetMicroseconds;
    // If the blocks took 1.5 s in total, the factor is 60 / 1.5 = 40.
    state.counters["realtime_factor"] = kAudioSeconds / totalSeconds;
}

// Renders 60 s; `beforeBlock(block)` may push MIDI. Returns per-block times in microseconds.
template <typename Fn> BlockTimes run(Rig& rig, Fn beforeBlock, double& totalSeconds) {
    // The cast drops the fraction: 10335.9 becomes 10335 whole blocks.
    const int blocks = int(kAudioSeconds * 44100.0 / kBlockFrames);
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    float* outputs[2] = {left.data(), right.data()};
    BlockTimes times;
    // Room for every block up front, so that push_back never reallocates during the run.
    times.wall.reserve(std::size_t(blocks));
    times.cpu.reserve(std::size_t(blocks));
    totalSeconds = 0.0;
    for (int b = 0; b < blocks; ++b) {
        // Runs before the clocks are read, so the cost of pushing notes is not counted.
        beforeBlock(b);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMicroseconds();
        // Draining is timed together with the render.
        rig.tasks.DrainMailbox();
        rig.core.Render(0, nullptr, outputs, kBlockFrames, rig.tracks);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        times.cpu.push_back(threadCpuMicroseconds() - cpuStart);
        totalSeconds += seconds;
        times.wall.push_back(seconds * 1e6);
        benchmark::DoNotOptimize(left[0]);
    }
    return times;
}

void BM_NullTrackSet(benchmark::State& state) {
    for (auto _ : state) {
        Rig rig;
        double total = 0.0;
        BlockTimes times = run(
            rig, [](int) {}, total);
        report(state, times, total);
    }
}
// One iteration is already the whole 60 s, and each further one would overwrite the counters.
BENCHMARK(BM_NullTrackSet)->Iterations(1)->Unit(benchmark::kSecond);

void BM_RealInstrumentVoices(benchmark::State& state) {
    const int voices = int(state.range(0));
    // Sets the limit 16 above the notes struck, 48 or 96, before the instrument is built.
    vesk::bramel::plugin::OrvaneSharedVoiceCounter::SetMaxVoice(voices + 16);
    for (auto _ : state) {
        Rig rig(std::make_unique<RigPlugin>(bundleDir(), "BramelEPiano"));
        const std::string& track = rig.instrumentNames[0];
        // 344 blocks, a little under two seconds.
        const int blocksPerStrike = int(2.0 * 44100.0 / kBlockFrames);
        // Kept outside the hook so that a strike can spread over blocks: 80 notes take six (five
        // of 15, then 5), 32 take three. Both end long before the next strike.
        int pending = 0, next = 0;
        double total = 0.0;
        BlockTimes times = run(
            rig,
            [&](int block) {
                if (block % blocksPerStrike == 0) {
                    pending = voices;
                    next = 0;
                }
                // At most 15 notes (30 messages) a block: the ring holds 31.
                for (int sent = 0; pending > 0 && sent < 15; ++sent, --pending, ++next) {
                    // Consecutive notes from 24 up: 80 voices end at 103, inside MIDI's limit of
                    // 127.
                    const auto note = std::uint8_t(24 + next);
                    // The note-off goes first, to release the same note from the previous strike
                    // before it sounds again. Swapped, it would release the new note at once.
                    rig.core.PushToTrackRing(track, RingMidiMessage::Make(0x80, note, 0, 0));
                    rig.core.PushToTrackRing(track, RingMidiMessage::Make(0x90, note, 100, 0));
                }
            },
            total);
        report(state, times, total);
        // The number of notes asked for, not a count of the voices sounding.
        state.counters["voices"] = voices;
    }
}
BENCHMARK(BM_RealInstrumentVoices)->Arg(32)->Arg(80)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
