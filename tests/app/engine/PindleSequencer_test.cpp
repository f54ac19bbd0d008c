#include "SequencerTestSupport.h"
#include "app/engine/PindleSequencer.h"
#include "app/engine/Seq.h"
#include "platform/dispatch/HostClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

using namespace vesk::bramel;
using namespace vesk::bramel::testing;

namespace {

// Two layers: A and B in layer 0 (A the target), C in layer 1 (the target); both enabled.
class LayerTest : public SequencerFixture {
protected:
    LayerTest() {
        for (const char* name : {"A", "B", "C", "D"})
            seq.RegisterTrack(name);
        seq.AssignTrackToLayer("A", 0);
        seq.AssignTrackToLayer("B", 0);
        seq.AssignTrackToLayer("C", 1);
        seq.SetLayer0Target("A");
        seq.SetLayer1Target("C");
        seq.SetLayerEnabled(0, true);
        seq.SetLayerEnabled(1, true);
        pass();
        listener.sent.clear();
    }
    void external(std::initializer_list<int> message) {
        seq.ReceiveExternalMidi(1, now, bytes(message));
        pass();
    }
};

TEST_F(LayerTest, ChannelRulesDecideWhichLayerTakesAMessage) {
    struct Case {
        bool dual;
        int layer0Channel, layer1Channel, global, messageChannel;
        bool toLayer0, toLayer1;
    } cases[] = {
        {false, 17, 17, 0, 16, true, true}, // omni reaches both layers
        {false, 3, 4, 5, 5, true, true},    // layer channels are ignored without dual-layer mode
        {false, 17, 17, 5, 6, false, false},
        {true, 0, 4, 5, 9, true, false},  // 0: every channel
        {true, 2, 17, 5, 2, true, false}, // the Part's example
        {true, 2, 17, 5, 5, false, true},
        {true, 17, 17, 0, 11, true, true}, // 17 follows the global channel
    };
    for (const Case& c : cases) {
        seq.SetDualLayerMode(c.dual);
        seq.SetLayerMidiChannel(0, c.layer0Channel);
        seq.SetLayerMidiChannel(1, c.layer1Channel);
        seq.SetMidiChannel(c.global);
        pass();
        listener.sent.clear();
        external({0x90 | (c.messageChannel - 1), 60, 100});
        external({0x80 | (c.messageChannel - 1), 60, 0});
        const auto toA = listener.sentTo("A"), toC = listener.sentTo("C");
        EXPECT_EQ(toA.size(), c.toLayer0 ? 2u : 0u) << c.dual << " " << c.messageChannel;
        EXPECT_EQ(toC.size(), c.toLayer1 ? 2u : 0u) << c.dual << " " << c.messageChannel;
        if (!toA.empty()) {
            EXPECT_EQ(toA[0].bytes, bytes({0x90, 60, 100})); // every instrument hears channel 1
        }
    }
}

TEST_F(LayerTest, OctaveChangeSendsAllNotesOffBeforeItApplies) {
    seq.SetLayerOctave(0, 1);
    pass(); // a note at the same time would be handled before the new octave (events of one time go by kind)
    external({0x90, 60, 90});
    const auto toA = listener.sentTo("A");
    ASSERT_EQ(toA.size(), 2u);
    EXPECT_EQ(toA[0].bytes, bytes({0xB0, 123, 0}));
    EXPECT_EQ(toA[1].bytes, bytes({0x90, 72, 90}));
    EXPECT_TRUE(listener.sentTo("B").empty()); // B held the note but is not the target
    EXPECT_EQ(seq.ViewTrack("A").octave, 1);
    EXPECT_EQ(seq.ViewTrack("B").octave, 0);
    seq.SetLayerOctave(0, 1); // unchanged: nothing queued
    pass();
    EXPECT_EQ(listener.sentTo("A").size(), 2u);
}

// Octave shifts far past the keyboard (from a damaged set list) pin every note to its end, as a shift of
// eleven octaves does, without the note arithmetic overflowing.
TEST_F(LayerTest, OctavesPastTheKeyboardPinNotesToItsEnds) {
    struct Case {
        int octave;
        std::uint8_t note;
    };
    const Case cases[] = {{200000000, 127}, {std::numeric_limits<int>::max(), 127}, {11, 127},
                          {-200000000, 0},  {std::numeric_limits<int>::min(), 0},   {-11, 0},
                          {-2, 36}};
    for (const Case& c : cases) {
        listener.sent.clear();
        seq.SetLayerOctave(0, c.octave);
        pass();
        external({0x90, 60, 90});
        external({0x80, 60, 0});
        const auto toA = listener.sentTo("A");
        ASSERT_FALSE(toA.empty()) << c.octave;
        EXPECT_EQ(toA[toA.size() - 2].bytes, bytes({0x90, c.note, 90})) << c.octave;
        EXPECT_EQ(seq.ViewTrack("A").octave, std::clamp(c.octave, -11, 11)) << c.octave;
    }
}

TEST_F(LayerTest, HeldNotesKeepTheirRouteAfterATargetSwitch) {
    external({0x90, 64, 100});
    seq.SetLayer0Target("B");
    pass();
    external({0x80, 64, 0});
    const auto toA = listener.sentTo("A"), toB = listener.sentTo("B");
    ASSERT_EQ(toA.size(), 2u);
    EXPECT_EQ(toA[1].bytes, bytes({0x80, 64, 0}));
    ASSERT_EQ(toB.size(), 1u); // B had recorded the note as held too
    EXPECT_EQ(toB[0].bytes, bytes({0x80, 64, 0}));
    // A note off nobody holds goes nowhere.
    listener.sent.clear();
    external({0x80, 65, 0});
    external({0x90, 66, 0});
    EXPECT_TRUE(listener.sent.empty());
}

// System Exclusive from outside reaches every track of the layers that take channel 1, byte for byte
// whatever its length (its status byte is no channel message's, so nothing in it changes).
TEST_F(LayerTest, SystemExclusiveIsSentOnUnchanged) {
    std::vector<std::uint8_t> sysEx{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    for (int i = 0; i < 600; ++i)
        sysEx.insert(sysEx.end() - 1, std::uint8_t(i & 0x7F));
    seq.ReceiveExternalMidi(1, now, sysEx);
    pass();
    for (const char* track : {"A", "B", "C"}) {
        const std::vector<Sent> got = listener.sentTo(track);
        ASSERT_EQ(got.size(), 1u) << track;
        EXPECT_EQ(got[0].bytes, sysEx) << track;
    }
    EXPECT_TRUE(listener.sentTo("D").empty()); // in no layer
}

TEST_F(LayerTest, ProgramChangesAreReportedAndControlChangesReachTheWholeLayer) {
    external({0xC3, 17});
    EXPECT_EQ(listener.programChanges, (std::vector<std::string>{"A:17", "B:17", "C:17"}));
    EXPECT_TRUE(listener.sent.empty());

    external({0xB0, 64, 127});
    EXPECT_EQ(listener.sentTo("A").size(), 1u);
    EXPECT_EQ(listener.sentTo("B").size(), 1u);
    EXPECT_EQ(listener.sentTo("D").size(), 0u);                        // in no layer
    EXPECT_EQ(listener.ccAsked, (std::vector<std::string>{"A", "C"})); // only the targets are asked

    listener.consume = [](const std::string& track, int, int) { return track == "A"; };
    listener.sent.clear();
    external({0xB0, 1, 10});
    EXPECT_TRUE(listener.sentTo("A").empty());
    EXPECT_EQ(listener.sentTo("B").size(), 1u);
}

TEST_F(LayerTest, KeyRangeAppliesOnlyInSplitMode) {
    seq.SetLayerKeyRange(0, std::uint16_t(72 << 8 | 60));
    pass();
    EXPECT_EQ(seq.ViewTrack("A").keyLow, 0);
    EXPECT_EQ(seq.ViewTrack("A").keyHigh, 127);
    seq.SetSplitMode(true);
    pass();
    EXPECT_EQ(seq.ViewTrack("A").keyLow, 60);
    EXPECT_EQ(seq.ViewTrack("A").keyHigh, 72);
    listener.sent.clear();
    external({0x90, 59, 100});
    external({0x90, 60, 100});
    ASSERT_EQ(listener.sentTo("A").size(), 1u);
    EXPECT_EQ(listener.sentTo("A")[0].bytes[1], 60);
}

TEST_F(LayerTest, KeyboardInputSourceRemovalAndVelocityMeter) {
    seq.SendKeyboardMidi("A", now, bytes({0x90, 50, 80}));
    seq.SendKeyboardMidi("D", now, bytes({0x90, 50, 80})); // in no layer: nothing
    seq.SendKeyboardMidi("A", now, {});                    // empty: ignored
    pass();
    EXPECT_EQ(listener.sentTo("A").size(), 1u);
    EXPECT_TRUE(listener.sentTo("D").empty());
    EXPECT_EQ(seq.GetTrackVelocity("A"), 80);
    EXPECT_TRUE(listener.notes.empty()); // keyboard notes are not reported

    external({0x90, 61, 99});
    EXPECT_EQ(seq.GetTrackVelocity("A"), 99);
    ASSERT_EQ(listener.notes.size(), 3u); // A and B of layer 0, C of layer 1
    seq.RemoveSource(1);
    pass();
    const auto toA = listener.sentTo("A");
    EXPECT_EQ(toA.back().bytes, bytes({0x80, 61, 0}));
    EXPECT_EQ(seq.GetTrackVelocity("A"), 80); // the keyboard note still holds
    EXPECT_EQ(seq.GetTrackVelocity("nobody"), 0);
}

TEST_F(SequencerFixture, TempoSettingsRoundToHundredthsWithinLimits) {
    struct Case {
        float setting;
        float expected;
    } cases[] = {{19.99f, 20.0f},  {20.004f, 20.0f},         {1200.0f, 1000.0f},
                 {3e30f, 1000.0f}, {128.005f, 128.01f},      {0.0f, 128.01f},
                 {-5.0f, 128.01f}, {std::nanf(""), 128.01f}, {90.0f, 90.0f}};
    for (const Case& c : cases) {
        seq.SetTempo(now, c.setting);
        pass();
        EXPECT_FLOAT_EQ(seq.GetTempo(), c.expected) << c.setting;
        EXPECT_FLOAT_EQ(seq.GetEffectiveTempo(), c.expected);
        EXPECT_GT(seq.GetTickDuration(), 0.0);
    }
    EXPECT_NEAR(seq.GetTickDuration(), 6e10 / (480.0 * 90.0), 1.0);
}

TEST_F(SequencerFixture, SyncModesAndTheExternalClock) {
    seq.SetSyncMode(5);
    EXPECT_EQ(seq.GetSyncMode(), 0);
    seq.ReceiveExternalMidi(1, now, bytes({0xF8})); // internal: clock ignored
    pass();
    EXPECT_EQ(estimatorTicks, 0);

    seq.SetSyncMode(1); // external, no clock yet: settings are stored, not announced
    pass();
    seq.SetTempo(now, 90.0f);
    pass();
    EXPECT_FLOAT_EQ(seq.GetTempo(), 90.0f);
    EXPECT_TRUE(listener.tempos.empty());

    seq.SetSyncMode(2); // auto: the setting is announced, then the first clock takes over
    pass();
    ASSERT_EQ(listener.tempos.size(), 1u);
    EXPECT_FLOAT_EQ(listener.tempos[0], 90.0f);
    estimatorTempo = 100.0;
    seq.ReceiveExternalMidi(1, now, bytes({0xF8}));
    pass();
    EXPECT_EQ(estimatorTicks, 1);
    EXPECT_FLOAT_EQ(listener.tempos.back(), 100.0f);
    seq.SetTempo(now, 140.0f);
    pass();
    EXPECT_FLOAT_EQ(listener.tempos.back(), 100.0f);
    estimatorTempo = 0.0; // an estimate of 0 is ignored
    seq.ReceiveExternalMidi(1, now, bytes({0xF8}));
    pass();
    EXPECT_FLOAT_EQ(seq.GetEffectiveTempo(), 100.0f);
    seq.SetSyncMode(0);
    pass();
    EXPECT_FLOAT_EQ(listener.tempos.back(), 140.0f);
}

TEST_F(SequencerFixture, SongNoteTurnsOnAndOffAtItsTicks) {
    seq.RegisterTrack("A");
    ASSERT_TRUE(seq.LoadSongNotes("A", {{0, 480, 60, 100}}));
    EXPECT_EQ(seq.GetSongLength(), 480);
    const std::uint64_t start = now + 1000;
    seq.StartSong(start);
    runFor(700'000'000);
    const auto toA = listener.sentTo("A");
    ASSERT_GE(toA.size(), 2u);
    EXPECT_EQ(toA[0].bytes, bytes({0x90, 60, 100}));
    EXPECT_EQ(toA[0].time, start);
    EXPECT_EQ(toA[1].bytes, bytes({0x90, 60, 0}));
    EXPECT_NEAR(double(toA[1].time - start), 480 * 6e10 / (480.0 * 120.0), 2.0); // half a second
    EXPECT_FALSE(seq.IsSongPlaying());                                           // ended after tick 480
    EXPECT_EQ(listener.playingChanges, 2);
    EXPECT_EQ(toA.back().bytes, bytes({0xB0, 64, 0})); // stopping sends damper off
}

TEST_F(SequencerFixture, StoppingReleasesHeldNotesThenTheDamper) {
    seq.RegisterTrack("A");
    seq.RegisterTrack("B");
    seq.LoadSongNotes(
        "A", {{0, 4800, 60, 100}, {10, 5, 62, 90}, {20, 20, 62, 80}, {0, 0, 70, 100}, {0, 5, 71, 0}});
    seq.LoadSongControllers("A", {{5, {0xB0, 64, 127}}, {5, {0xB0, 64, 100}}, {6, {0xC0, 1}}});
    seq.StartSong(now);
    runFor(100'000'000);
    seq.StopSong(now);
    runFor(16'000'000);
    const auto toA = listener.sentTo("A");
    std::vector<std::vector<std::uint8_t>> messages;
    for (const Sent& s : toA)
        messages.push_back(s.bytes);
    const std::vector<std::vector<std::uint8_t>> expected = {
        bytes({0x90, 60, 100}), bytes({0xB0, 64, 100}), bytes({0x90, 62, 90}), bytes({0x90, 62, 0}),
        bytes({0x90, 62, 80}),  bytes({0x90, 62, 0}),   bytes({0x90, 60, 0}),  bytes({0xB0, 64, 0})};
    EXPECT_EQ(messages, expected);
    EXPECT_GT(toA[6].time, toA[0].time);
    EXPECT_EQ(listener.sentTo("B").back().bytes, bytes({0xB0, 64, 0}));
    EXPECT_FALSE(seq.IsSongPlaying());
}

TEST_F(SequencerFixture, SongNotesFollowTheLayerOctaveWhenAsked) {
    seq.RegisterTrack("A");
    seq.AssignTrackToLayer("A", 0);
    seq.SetLayer0Target("A");
    seq.SetLayerOctave(0, 1);
    pass();
    for (bool follows : {true, false}) {
        listener.sent.clear();
        seq.ClearSong();
        seq.SetSongFollowsLayers(follows);
        seq.LoadSongNotes("A", {{0, 10, 60, 100}});
        seq.StartSong(now);
        runFor(50'000'000);
        const auto toA = listener.sentTo("A");
        ASSERT_FALSE(toA.empty());
        EXPECT_EQ(toA[0].bytes[1], follows ? 72 : 60);
    }
}

TEST_F(SequencerFixture, SongEdgeCases) {
    seq.RegisterTrack("A");
    EXPECT_FALSE(seq.LoadSongNotes("nobody", {{0, 10, 60, 100}}));
    EXPECT_TRUE(seq.LoadSongControllers("A", {{0, {0xB0, 7, 100}}}));
    EXPECT_EQ(seq.GetSongLength(), 0); // control changes at tick 0 only: nothing to play
    seq.StartSong(now);
    pass();
    EXPECT_FALSE(seq.IsSongPlaying());
    seq.LoadSongNotes("A", {{0, 10, 60, 100}});
    seq.ClearSong();
    seq.StartSong(now);
    pass();
    EXPECT_FALSE(seq.IsSongPlaying());
    EXPECT_FALSE(seq.LoadSongNotes("A", {{0, -4, 60, 100}, {0, 4, 60, 0}, {-3, 4, 60, 1}}));

    // A control change the handler consumes is not sent.
    listener.consume = [](const std::string&, int cc, int) { return cc == 64; };
    seq.LoadSongNotes("A", {{0, 10, 60, 100}});
    seq.LoadSongControllers("A", {{1, {0xB0, 64, 127}}, {2, {0xB0, 11, 50}}});
    listener.sent.clear();
    seq.StartSong(now);
    runFor(40'000'000);
    bool sawPedal = false, sawExpression = false;
    for (const Sent& s : listener.sent) {
        sawPedal |= s.bytes == bytes({0xB0, 64, 127});
        sawExpression |= s.bytes == bytes({0xB0, 11, 50});
    }
    EXPECT_FALSE(sawPedal);
    EXPECT_TRUE(sawExpression);
}

TEST_F(SequencerFixture, TransportBytesFromOutsideNeverMoveTheSong) {
    seq.RegisterTrack("A");
    seq.LoadSongNotes("A", {{0, 100000, 60, 100}});
    for (int status : {0xFA, 0xFB})
        seq.ReceiveExternalMidi(1, now, bytes({status}));
    pass();
    EXPECT_FALSE(seq.IsSongPlaying());
    seq.StartSong(now);
    pass();
    seq.ReceiveExternalMidi(1, now, bytes({0xFC}));
    pass();
    EXPECT_TRUE(seq.IsSongPlaying());
}

TEST(Seq, StateChunkIsTwelveFixedBytes) {
    RecordingListener listener;
    Seq<PindleSequencer> host(std::make_unique<PindleSequencer>(
                                  &listener, [] { return std::uint64_t(1); }, nullptr, false),
                              44100);
    void* data = nullptr;
    std::uint32_t size = 0;
    host.GetStateChunk(&data, &size);
    ASSERT_EQ(size, 12u);
    const std::uint8_t expected[12] = {0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(data, expected, 12), 0);
    std::free(data);
}

TEST(PindleSequencerThread, NoPassRunsAfterStopThreadReturns) {
    RecordingListener listener;
    PindleSequencer seq(&listener);
    ASSERT_TRUE(seq.IsRunning());
    for (int i = 0; i < 500 && seq.PassCount() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(seq.PassCount(), 1u);
    seq.StopThread();
    EXPECT_FALSE(seq.IsRunning());
    const auto passes = seq.PassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(seq.PassCount(), passes);
    EXPECT_EQ(seq.StartThread(), 0);
    EXPECT_TRUE(seq.IsRunning());
    seq.StopThread();
}

TEST(PindleSequencerClock, FollowsAnOutsideClockThroughTheEstimator) {
    std::uint64_t now = 1'000'000'000;
    RecordingListener listener;
    PindleSequencer seq(
        &listener, [&] { return now; }, nullptr, false); // the app's estimator
    seq.SetSyncMode(PindleSequencer::kSyncAuto);
    // 24 clocks a quarter note at 100 BPM: 25 ms apart.
    for (int i = 0; i < 200; ++i) {
        seq.ReceiveExternalMidi(1, now, {0xF8});
        seq.Advance(now, 25'000'000);
        now += 25'000'000;
    }
    ASSERT_FALSE(listener.tempos.empty());
    EXPECT_NEAR(seq.GetEffectiveTempo(), 100.0f, 0.5f);
    EXPECT_NEAR(seq.GetTickDuration(), 6e10 / (480.0 * seq.GetEffectiveTempo()), 1.0);
    EXPECT_FLOAT_EQ(seq.GetTempo(), 120.0f); // the setting stays as it was
}

// Counts what reaches the instruments, from the pass thread.
class CountingListener : public RecordingListener {
public:
    std::atomic<int> received{0};
    void ReceiveMidi(const std::string&, const RingMidiMessage&) override { ++received; }
};

TEST(PindleSequencerThread, SleepsWithNothingToDoAndWakesForAnEvent) {
    CountingListener listener;
    PindleSequencer seq(&listener);
    seq.RegisterTrack("A");
    seq.AssignTrackToLayer("A", 0);
    seq.SetLayer0Target("A");
    seq.SetLayerEnabled(0, true);
    // The settings are taken by a pass or two; then nothing plays and nothing is queued, and the thread
    // goes to sleep (however long a busy machine keeps it from its turn).
    for (int i = 0; i < 5000 && !seq.IsIdle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(seq.IsIdle()) << "the thread never slept with nothing to do";
    const std::uint64_t passes = seq.PassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(seq.IsIdle());
    EXPECT_EQ(seq.PassCount(), passes) << "passes ran with nothing to do";
    // A key played now wakes it, and the note goes out.
    seq.ReceiveExternalMidi(1, orvane::platform::dispatch::HostClock::nowNanoseconds(), {0x90, 60, 100});
    for (int i = 0; i < 5000 && listener.received.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(listener.received.load(), 1);
    EXPECT_GT(seq.PassCount(), passes);
    seq.StopThread();
}

} // namespace
