// The sequencer's own thread over 60 s of real time: on-screen keyboard events scheduled ahead at
// random times (3 to 23 ms apart) leave the sequencer within one 8 ms pass of their time. Counters:
// lateness (host time at delivery minus the event's time) p50, p99 and largest in milliseconds, and
// the number of events later than one pass.
#include <benchmark/benchmark.h>

#include "app/engine/PindleSequencer.h"
#include "platform/dispatch/HostClock.h"

#include <algorithm>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace vesk::bramel;
using orvane::platform::dispatch::HostClock;

class LatenessListener : public SequencerListener {
public:
    std::vector<double> latenessMs;
    void OnMidiChannelChanged() override {}
    void SetTempo(float) override {}
    void BroadcastInternal3(std::uint64_t) override {}
    void BroadcastInternal4(std::uint64_t) override {}
    void OnPlayingStateChanged() override {}
    void ReceiveMidi(const std::string&, const RingMidiMessage& message) override {
        const std::uint64_t now = HostClock::nowNanoseconds();
        latenessMs.push_back(now >= message.time ? double(now - message.time) * 1e-6 : -double(message.time - now) * 1e-6);
    }
    bool HandleControlChange(const std::string&, std::uint8_t, std::uint8_t) override { return false; }
    void OnNoteEvent(const std::string&, int, int) override {}
    void OnProgramChange(const std::string&, int) override {}
};

void BM_SequencerThreadJitter(benchmark::State& state) {
    for (auto _ : state) {
        LatenessListener listener;
        listener.latenessMs.reserve(20000);
        PindleSequencer seq(&listener);
        seq.RegisterTrack("A");
        seq.AssignTrackToLayer("A", 0);
        seq.SetLayer0Target("A");
        seq.SetLayerEnabled(0, true);
        std::mt19937_64 random(11);
        const std::uint64_t start = HostClock::nowNanoseconds() + 50'000'000;
        const std::uint64_t end = start + 60'000'000'000ull;
        int scheduled = 0;
        for (std::uint64_t t = start; t < end; t += 3'000'000 + random() % 20'000'000, ++scheduled) {
            seq.SendKeyboardMidi("A", t, {0xB0, 1, std::uint8_t(scheduled & 0x7F)});
        }
        std::this_thread::sleep_for(std::chrono::nanoseconds(end - HostClock::nowNanoseconds() + 100'000'000));
        seq.StopThread();
        std::vector<double> late = listener.latenessMs;
        std::sort(late.begin(), late.end());
        state.counters["events"] = double(scheduled);
        state.counters["delivered"] = double(late.size());
        if (late.empty()) continue;
        state.counters["p50_ms"] = late[late.size() / 2];
        state.counters["p99_ms"] = late[late.size() * 99 / 100];
        state.counters["max_ms"] = late.back();
        state.counters["over_one_pass"] = double(std::count_if(late.begin(), late.end(), [](double ms) { return ms > 8.0; }));
    }
}
BENCHMARK(BM_SequencerThreadJitter)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
