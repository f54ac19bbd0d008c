// The sequencer's own thread over 60 s of real time: on-screen keyboard events scheduled ahead at
// random times (3 to 23 ms apart) leave the sequencer within one 8 ms pass of their time. Counters:
// lateness (host time at delivery minus the event's time) p50, p99 and largest in milliseconds, and
// the number of events later than one pass.
//
// BM_PassGridWakeLatency is the machine's floor for that figure: a bare thread with the sequencer
// thread's priority (argument 60; 0 keeps normal priority) waits for the same 8 ms grid of absolute
// deadlines for 60 s. Counters: how late each wake-up came, p50, p99 and largest in milliseconds, and
// whether real-time priority was granted.
#include <benchmark/benchmark.h>

#include "app/engine/PindleSequencer.h"
#include "platform/dispatch/HostClock.h"
#include "platform/dispatch/ThreadPriority.h"

#include <algorithm>
#include <condition_variable>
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
        latenessMs.push_back(now >= message.time ? double(now - message.time) * 1e-6
                                                 : -double(message.time - now) * 1e-6);
    }
    bool HandleControlChange(const std::string&, std::uint8_t, std::uint8_t) override { return false; }
    void OnNoteEvent(const std::string&, int, int) override {}
    void OnProgramChange(const std::string&, int) override {}
};

void reportLateness(benchmark::State& state, std::vector<double> late) {
    if (late.empty())
        return;
    std::sort(late.begin(), late.end());
    state.counters["p50_ms"] = late[late.size() / 2];
    state.counters["p99_ms"] = late[late.size() * 99 / 100];
    state.counters["max_ms"] = late.back();
    state.counters["over_one_pass"] =
        double(std::count_if(late.begin(), late.end(), [](double ms) { return ms > 8.0; }));
}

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
        std::this_thread::sleep_for(
            std::chrono::nanoseconds(end - HostClock::nowNanoseconds() + 100'000'000));
        seq.StopThread();
        state.counters["events"] = double(scheduled);
        state.counters["delivered"] = double(listener.latenessMs.size());
        reportLateness(state, listener.latenessMs);
    }
}
BENCHMARK(BM_SequencerThreadJitter)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PassGridWakeLatency(benchmark::State& state) {
    const int priority = int(state.range(0));
    for (auto _ : state) {
        std::vector<double> latenessMs;
        latenessMs.reserve(8000);
        bool realtime = false;
        std::thread waiter([&] {
            if (priority > 0)
                realtime = orvane::platform::dispatch::ThreadPriority::requestRealtime(priority);
            std::mutex lock;
            std::condition_variable wake;
            const bool cancelled = false;
            const std::uint64_t origin = HostClock::nowNanoseconds();
            const std::uint64_t period = PindleSequencer::kPassNanoseconds;
            for (std::uint64_t slot = 1; slot * period <= 60'000'000'000ull; ++slot) {
                const std::uint64_t deadline = origin + slot * period;
                std::unique_lock guard(lock);
                wake.wait_until(guard, HostClock::toTimePoint(deadline), [&] { return cancelled; });
                const std::uint64_t now = HostClock::nowNanoseconds();
                latenessMs.push_back(now >= deadline ? double(now - deadline) * 1e-6 : 0.0);
            }
        });
        waiter.join();
        state.counters["wakeups"] = double(latenessMs.size());
        state.counters["realtime"] = realtime ? 1.0 : 0.0;
        reportLateness(state, latenessMs);
    }
}
BENCHMARK(BM_PassGridWakeLatency)->Arg(60)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
