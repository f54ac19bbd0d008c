// The sequencer's own thread applies layer changes and routes MIDI through the layers while other threads
// change the layers, send MIDI and read track state. Under ThreadSanitizer this must run without a data
// race or a lock taken in two orders, and every message sent must come through.
#include "app/engine/PindleSequencer.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using namespace vesk::bramel;

namespace {

class CountingListener : public SequencerListener {
public:
    std::atomic<int> received{0};
    void OnMidiChannelChanged() override {}
    void SetTempo(float) override {}
    void BroadcastInternal3(std::uint64_t) override {}
    void BroadcastInternal4(std::uint64_t) override {}
    void OnPlayingStateChanged() override {}
    void ReceiveMidi(const std::string&, const RingMidiMessage&) override { received.fetch_add(1); }
    bool HandleControlChange(const std::string&, std::uint8_t, std::uint8_t) override { return false; }
    void OnNoteEvent(const std::string&, int, int) override {}
    void OnProgramChange(const std::string&, int) override {}
};

constexpr auto kWaitLimit = std::chrono::seconds(60);

} // namespace

TEST(SequencerLayersConcurrency, LayerChangesAndRoutingRunTogether) {
    CountingListener listener;
    PindleSequencer seq(&listener);
    for (const char* name : {"A", "B", "C"})
        seq.RegisterTrack(name);
    seq.AssignTrackToLayer("A", 0);
    seq.AssignTrackToLayer("B", 0);
    seq.AssignTrackToLayer("C", 1);
    seq.SetLayer1Target("C");
    seq.SetLayerEnabled(0, true);
    seq.SetLayerEnabled(1, true);

    constexpr int kRounds = 400;
    std::atomic<bool> layersDone{false};
    std::thread layers([&] {
        for (int i = 0; i < kRounds; ++i) {
            seq.SetLayer0Target(i % 2 == 0 ? "A" : "B"); // applied by the next pass
            seq.SetLayerOctave(1, i % 3 - 1);
            seq.SetSplitMode(i % 5 == 0);
            if (i % 8 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        seq.SetLayerOctave(0, 2);
        layersDone = true;
    });
    std::atomic<int> sent{0};
    std::thread midi([&] {
        for (int i = 0; i < kRounds; ++i) {
            seq.ReceiveExternalMidi(1, 0, {0xB0, 1, std::uint8_t(i & 0x7F)}); // every track of both layers
            seq.SendKeyboardMidi("C", 0, {0xB0, 2, std::uint8_t(i & 0x7F)});
            sent += 4;
            if (i % 8 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread reader([&] {
        while (!layersDone.load()) {
            (void)seq.ViewTrack("A");
            (void)seq.GetTrackVelocity("C");
            (void)seq.IsLayerEnabled(0);
        }
    });
    layers.join();
    midi.join();
    reader.join();

    // Every controller message reaches its tracks (controller messages pass key ranges and octaves), and
    // the last octave lands on the last target.
    EXPECT_TRUE(
        orvane::testing::waitFor(kWaitLimit, [&] { return listener.received.load() >= sent.load(); }));
    EXPECT_TRUE(orvane::testing::waitFor(kWaitLimit, [&] { return seq.ViewTrack("B").octave == 2; }));
    seq.StopThread();
}
