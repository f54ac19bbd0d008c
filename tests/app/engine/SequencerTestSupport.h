// A listener that records what the sequencer sends, and a sequencer driven by a test clock.
#pragma once

#include "app/engine/PindleSequencer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vesk::bramel::testing {

// One message as the listener got it. `bytes` is a copy, so it stays valid after the call, and
// `time` is the time the message itself carries, which can differ from `handledAt`. Without a
// clock `handledAt` is 0.
struct Sent {
    std::string track;
    std::vector<std::uint8_t> bytes;
    std::uint64_t time;
    std::uint64_t handledAt; // the test clock when it was sent
};

// Keeps what the sequencer sends in plain vectors and counters without a lock, so the sequencer
// has to run on the test's own thread. Short and long messages go into the same `sent`, which
// preserves their order relative to one another.
class RecordingListener : public SequencerListener {
public:
    std::vector<Sent> sent;
    std::vector<float> tempos;
    std::vector<std::string> programChanges;
    std::vector<std::string> ccAsked;
    std::vector<std::tuple<std::string, int, int>> notes;
    int playingChanges = 0, channelChanges = 0;
    // Left empty, it makes the answer false; `ccAsked` records the track either way.
    std::function<bool(const std::string&, int, int)> consume; // answers HandleControlChange
    const std::uint64_t* clock = nullptr;

    void OnMidiChannelChanged() override { ++channelChanges; }
    void SetTempo(float bpm) override { tempos.push_back(bpm); }
    void BroadcastInternal3(std::uint64_t) override {}
    void BroadcastInternal4(std::uint64_t) override {}
    void OnPlayingStateChanged() override { ++playingChanges; }
    void ReceiveMidi(const std::string& track, const RingMidiMessage& message) override {
        sent.push_back({track, std::vector<std::uint8_t>(message.bytes, message.bytes + message.size),
                        message.time, clock != nullptr ? *clock : 0});
    }
    void ReceiveLongMidi(const std::string& track, const std::uint8_t* bytes, int size, std::uint64_t time,
                         bool) override {
        sent.push_back(
            {track, std::vector<std::uint8_t>(bytes, bytes + size), time, clock != nullptr ? *clock : 0});
    }
    bool HandleControlChange(const std::string& track, std::uint8_t cc, std::uint8_t value) override {
        ccAsked.push_back(track);
        return consume ? consume(track, cc, value) : false;
    }
    void OnNoteEvent(const std::string& track, int note, int velocity) override {
        notes.emplace_back(track, note, velocity);
    }
    void OnProgramChange(const std::string& track, int program) override {
        programChanges.push_back(track + ":" + std::to_string(program));
    }

    std::vector<Sent> sentTo(const std::string& track) const {
        std::vector<Sent> out;
        for (const Sent& s : sent) {
            if (s.track == track)
                out.push_back(s);
        }
        return out;
    }
};

// Works through pointers because the sequencer takes over the estimator when it is built. From
// then on a test steers the tempo and reads the tick count through the variables pointed to, which
// must outlive this object.
class FakeEstimator : public ClockTempoSource {
public:
    double* tempo;
    int* ticks;
    FakeEstimator(double* t, int* n) : tempo(t), ticks(n) {}
    void Tick(std::uint64_t) override { ++*ticks; }
    double Tempo() const override { return *tempo; }
};

// A sequencer without its thread; `pass()` runs one 8 ms pass ending at the clock's new time.
class SequencerFixture : public ::testing::Test {
protected:
    SequencerFixture()
        : seq(
              &listener, [this] { return now; },
              std::make_unique<FakeEstimator>(&estimatorTempo, &estimatorTicks), false) {
        listener.clock = &now;
    }
    void pass() {
        // The pass runs before `now` moves, so what it sends gets the start of the pass as
        // `handledAt`, not its end.
        seq.Advance(now, PindleSequencer::kPassNanoseconds);
        now += PindleSequencer::kPassNanoseconds;
    }
    void runFor(std::uint64_t nanoseconds) {
        const std::uint64_t end = now + nanoseconds;
        // Only whole passes run: 20 ms takes three passes of 8 ms and leaves the clock 24 ms
        // further on.
        while (now < end)
            pass();
    }
    std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
        std::vector<std::uint8_t> out;
        for (int v : values)
            out.push_back(std::uint8_t(v));
        return out;
    }

    // These stay above `seq`, which is built with references to them. Members are built in this
    // order and destroyed in reverse, so they exist for as long as the sequencer does.
    std::uint64_t now = 1'000'000'000;
    double estimatorTempo = 120.0;
    int estimatorTicks = 0;
    RecordingListener listener;
    PindleSequencer seq;
};

} // namespace vesk::bramel::testing
