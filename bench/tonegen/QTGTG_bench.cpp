// Cost of the sample-based tone generator.
// BM_SustainedVoices: sustained voices (16, 40, 80 lanes, both timbres sounding, memory-resident zones:
// in-memory sines, or the generated factory package through the generator's own sample storage) in blocks
// of 64, 512 and 2048 frames. Counters: ns per voice-sample, real-time factor (audio time / render time),
// worst block time in microseconds, and the number of heap allocations made while rendering after warm-up
// (a counting operator new; expected 0).
// BM_FactoryVoices: the tone generator alone (no effects) of each sample-based instrument's first factory
// program on the dense two-handed passage (60 s, pedal, blocks of 256 at 44.1 kHz), with a voice budget
// of 10, 20, 40 and 80 lanes (the budget caps the sounding lanes by stealing, so the runs show how the
// cost grows with the voice count). Counters: ns per frame and ns per frame per sounding lane (thread
// CPU time; lanes counted after every block, releasing ones included), the average of sounding lanes and
// of groups of four lanes with one sounding, and a hash of the generator's audio in the label (the same hash:
// the same audio; the streamed acoustic piano's depends on the streaming thread's timing).
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/param/CParameter.h"
#include "core/pcm/storage/BramelPCMStorage.h"
#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "extension/audiounit/OrvaneAUProcessorQTG.h"
#include "platform/audio/DenormalGuard.h"
#include "tests/support/SampleHash.h"
#include "tests/tonegen/qtg/QTGTestSource.h"
#include "tonegen/qtg/QTGStorageSampleSource.h"
#include "tonegen/qtg/QTGTG.h"
#include "tonegen/qtg/vst/QTGVst.h"
#include "tools/demo/DemoPhrase.h"
#include "tools/demo/InstrumentRig.h"

namespace {
std::atomic<long> g_allocations{0};
}

// The counting operator new hands out malloc memory, so the matching deletes give it back with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using namespace vesk::bramel::plugin::QTG;

void setInt(QTGTG& tg, int t, int i, int v, int steps, int first) {
    tg.SetTimbreParameter(t, i, CParameter::RegulateFromInt(v, steps, first), 0);
}

// The multisound of the factory package 0 with this name, -1 when the package is missing.
int findMultiSound(QTGTG& tg, const char* name) {
    auto& source = dynamic_cast<QTGStorageSampleSource&>(tg.Source());
    const auto& list = source.Storage().MultiSounds(0);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (std::strncmp(list[i].name, name, 8) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Sine multisounds from the in-memory test source, or (storage) the generated factory package's
// memory-resident organ and clavinet through the tone generator's own sample storage.
std::unique_ptr<QTGTG> makeGenerator(bool storage) {
    std::unique_ptr<QTGTG> tg;
    int waves[2] = {0, 1};
    int steps = 5;
    if (storage) {
        tg = std::make_unique<QTGTG>();
        tg->Resume();
        waves[0] = findMultiSound(*tg, "OrgJazz");
        waves[1] = findMultiSound(*tg, "Clav");
        steps = tg->GetNumMultisounds(0) + 1;
        if (waves[0] < 0 || waves[1] < 0) {
            return nullptr;
        }
    } else {
        auto source = std::make_unique<qtgtest::TestSampleSource>();
        source->multisoundCounts[0] = 4;
        for (int m = 0; m < 4; ++m) {
            source->library[{0, m}] = qtgtest::sineMultiSound({24, 36, 48, 60, 72, 84, 96}, 1.0 + 0.01 * m);
        }
        tg = std::make_unique<QTGTG>(std::move(source));
    }
    for (int t = 0; t < kTimbreCount; ++t) {
        for (int k = 0; k < kLayerCount; ++k) {
            tg->SetTimbreParameter(t, TimbreParam::Ms1WaveSelect + 3 * k,
                                   CParameter::RegulateFromInt(waves[t], steps, -1), 0);
            tg->SetTimbreParameter(t, TimbreParam::Ms1Level + 3 * k, 1.0f, 0);
        }
        tg->SetTimbreParameter(t, TimbreParam::FilterCutoff, 0.7f, 0);
        tg->SetTimbreParameter(t, TimbreParam::FilterResonance, 0.3f, 0);
        tg->SetTimbreParameter(t, TimbreParam::AmpEgSustain, 1.0f, 0);
        tg->SetTimbreParameter(t, TimbreParam::FilterEgSustain, 0.5f, 0);
        tg->SetTimbreParameter(t, TimbreParam::FilterEgDecay, 0.5f, 0);
        tg->SetTimbreParameter(t, TimbreParam::OutputVolume, 0.5f, 0);
        tg->SetTimbreParameter(t, TimbreParam::MgDepth, 0.1f, 0);
        tg->SetTimbreParameter(t, TimbreParam::MgFrequency, 0.3f, 0);
        setInt(*tg, t, TimbreParam::HoldKeyZone, -1, 129, -1);
    }
    setInt(*tg, 0, TimbreParam::KeyAssignMode, kAssignPoly, 2, 0);
    return tg;
}

void BM_SustainedVoices(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    auto tg = makeGenerator(state.range(2) != 0);
    if (tg == nullptr) {
        state.SkipWithError("factory package 0 not found");
        return;
    }
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    // Both timbres sound: one note takes two lanes.
    for (int n = 0; n < voices / 2; ++n) {
        tg->MidiEvents(0x90, 30 + (n * 7) % 70, 100, 0);
    }
    for (int i = 0; i < 44100 / block + 1; ++i) { // warm-up: loads, attacks, reader queue
        tg->Process(left.data(), right.data(), block);
        if (state.range(2) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const long allocationsBefore = g_allocations.load();
    double worstUs = 0.0;
    long blocks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tg->Process(left.data(), right.data(), block);
        const auto stop = std::chrono::steady_clock::now();
        worstUs = std::max(worstUs, std::chrono::duration<double, std::micro>(stop - start).count());
        benchmark::DoNotOptimize(left.data());
        ++blocks;
    }
    const double frames = static_cast<double>(blocks) * block;
    state.counters["allocs"] = static_cast<double>(g_allocations.load() - allocationsBefore);
    state.counters["worst_block_us"] = worstUs;
    state.counters["ns_per_voice_sample"] =
        benchmark::Counter(frames * voices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter(frames / 44100.0, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}

BENCHMARK(BM_SustainedVoices)
    ->ArgsProduct({{16, 40, 80}, {64, 512, 2048}, {0, 1}})
    ->ArgNames({"voices", "block", "storage"})
    ->Unit(benchmark::kMicrosecond);

// ---- factory programs on the dense passage -------------------------------------------------------

constexpr const char* kFactoryFolders[] = {"BramelAPiano", "BramelEPiano", "BramelClav", "BramelOrgan",
                                           "BramelSample"};
constexpr double kPassageSeconds = 60.0;

// Restores the shared voice budget when a run ends.
struct VoiceBudget {
    explicit VoiceBudget(int lanes) : saved(vesk::bramel::plugin::OrvaneSharedVoiceCounter::GetMaxVoice()) {
        vesk::bramel::plugin::OrvaneSharedVoiceCounter::SetMaxVoice(lanes);
    }
    ~VoiceBudget() { vesk::bramel::plugin::OrvaneSharedVoiceCounter::SetMaxVoice(saved); }
    std::int32_t saved;
};

void BM_FactoryVoices(benchmark::State& state) {
    using namespace orvane::tools::demo;
    const std::string folder = kFactoryFolders[state.range(0)];
    const int budget = static_cast<int>(state.range(1));
    state.SetLabel(folder);
    if (!InstrumentRig::CanRender(folder)) {
        state.SkipWithError("this build cannot render the instrument");
        return;
    }
    const VoiceBudget voiceBudget(budget);
    constexpr std::size_t kBlock = InstrumentRig::kBlockFrames;
    const double rate = static_cast<double>(kDemoSampleRate);
    for (auto _ : state) {
        InstrumentRig rig(orvane::bench::BundleDir(), folder);
        rig.LoadProgram(0);
        // Render silence through the instrument until every tone generator but the one that plays has
        // closed its render gate, so the timed renders below cost only the playing one.
        std::vector<float> left(kBlock), right(kBlock);
        rig.SetPaced(false);
        const auto gateFrames = static_cast<std::size_t>((kSilenceSeconds + 1.0) * rate);
        for (std::size_t frame = 0; frame < gateFrames; frame += kBlock) {
            rig.Render(left.data(), right.data(), kBlock);
        }
        const auto* processor = dynamic_cast<const OrvaneAUProcessorQTG*>(&rig.GetProcessor());
        if (processor == nullptr) {
            state.SkipWithError("not a sample-based instrument");
            return;
        }
        const QTGVst& vst = processor->vst();
        const bool paced = folder == "BramelAPiano"; // streams its hard layer, as the rig paces it
        const std::vector<DemoEvent> events = DensePassage(rate, kPassageSeconds);
        const auto passageFrames = static_cast<std::size_t>(kPassageSeconds * rate);
        std::size_t next = 0, blocks = 0;
        double busy = 0.0, laneSum = 0.0, groupSum = 0.0, laneBlocks = 0.0;
        orvane::testing::SampleHash hash;
        const orvane::platform::audio::DenormalGuard denormals;
        for (std::size_t frame = 0; frame < passageFrames; frame += kBlock) {
            for (; next < events.size() && events[next].frame < frame + kBlock; ++next) {
                rig.Midi(events[next].status, events[next].data1, events[next].data2);
            }
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            const double before = orvane::bench::ThreadCpuSeconds();
            for (std::size_t i = 0; i < vst.TGCount(); ++i) {
                vst.TG(i)->Process(left.data(), right.data(), static_cast<int>(kBlock));
            }
            busy += orvane::bench::ThreadCpuSeconds() - before;
            int lanes = 0, groups = 0;
            for (std::size_t i = 0; i < vst.TGCount(); ++i) {
                const QTGTG& tg = *vst.TG(i);
                lanes += tg.SoundingLaneCount();
                for (int g = 0; g * kLanesPerGroup < tg.ActiveLaneCount(); ++g) {
                    groups += tg.Group(g).mask != 0 ? 1 : 0;
                }
            }
            if (lanes > 0) {
                laneSum += lanes;
                groupSum += groups;
                laneBlocks += 1.0;
            }
            for (std::size_t k = 0; k < kBlock; ++k) {
                hash.Add(left[k]);
                hash.Add(right[k]);
            }
            if (paced && ++blocks % InstrumentRig::kBlocksPerPause == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(InstrumentRig::kPauseMicroseconds));
            }
        }
        const double nsPerFrame = busy * 1e9 / static_cast<double>(passageFrames);
        const double lanes = laneBlocks > 0.0 ? laneSum / laneBlocks : 0.0;
        state.SetLabel(folder + " audio:" + orvane::testing::SampleHash::Literal(hash.Value()));
        state.counters["ns_per_frame"] = nsPerFrame;
        state.counters["avg_voices"] = lanes;
        state.counters["avg_groups"] = laneBlocks > 0.0 ? groupSum / laneBlocks : 0.0;
        state.counters["ns_per_frame_voice"] = lanes > 0.0 ? nsPerFrame / lanes : 0.0;
    }
}

BENCHMARK(BM_FactoryVoices)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {10, 20, 40, 80}})
    ->ArgNames({"instrument", "budget"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
