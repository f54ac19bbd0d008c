// Standard MIDI Files of our own played through the sequencer and the render core into a recording
// instrument: every note and pedal event must land at its sample, within one tick.
#include "EngineTestPlugins.h"
#include "SequencerTestSupport.h"
#include "app/engine/EngineTasks.h"
#include "app/engine/PindleSequencer.h"
#include "app/engine/StandardMidiFile.h"
#include "tools/midigen/DemoSongs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vesk::bramel;
using namespace vesk::bramel::testing;
namespace boxed = vesk::nubix::core::boxed;

namespace {

constexpr double kSampleRate = 44100.0;
constexpr int kBlock = 256;
constexpr std::uint64_t kLatencyNs = 20'000'000;
constexpr double kTickSamples = kSampleRate / kMidiFileTicksPerSecond;

// The engine's MIDI input as far as these tests need it: messages go into the track's ring.
class RingListener : public RecordingListener {
public:
    RenderCore* core = nullptr;
    void ReceiveMidi(const std::string& track, const RingMidiMessage& message) override {
        RecordingListener::ReceiveMidi(track, message);
        EXPECT_TRUE(core->PushToTrackRing(track, message)) << "ring full";
    }
};

struct Heard {
    long sample;
    std::uint8_t bytes[3];
    bool used = false;
};

// What the MIDI-file player hands the sequencer: every track's notes, and its damper-pedal changes.
void loadSong(PindleSequencer& seq, const std::string& track, const MidiFileReadResult& file) {
    std::vector<SongNote> notes;
    std::vector<SongEvent> pedal;
    for (const MidiFileTrack& t : file.tracks) {
        for (const MidiFileNote& n : t.notes)
            notes.push_back({n.start, n.length, std::int8_t(n.note), std::int8_t(n.velocity)});
        for (const MidiFileControl& c : t.controls) {
            if (c.controller == 64)
                pedal.push_back({c.tick, {std::uint8_t(0xB0 | c.channel), 64, c.value}});
        }
    }
    seq.ClearSong();
    ASSERT_TRUE(seq.LoadSongNotes(track, notes));
    seq.LoadSongControllers(track, pedal);
}

// A render core with one instrument track, "piano" (a recording instrument and its strip), and the
// engine's MIDI input into its ring.
struct PianoRig {
    PianoRig() {
        tasks.PostTask(EngineTask(kTaskCreateTrack, boxed::box(Track::kInstrument),
                                  boxed::box(std::string("piano")),
                                  boxed::box(PluginParcel::Of(MakeInstrument()))));
        tasks.PostTask(EngineTask(kTaskSetPluginOnTrack, boxed::box(std::string("piano")),
                                  boxed::box(PluginParcel::Of(MakeStrip())), boxed::box(1)));
        tasks.DrainMailbox();
        instrument = static_cast<NullPlugin*>(core.GetPlugin(tracks.instrumentTracks[0]->GetPluginIdAt(0)));
        listener.core = &core;
    }
    RenderCore core{float(kSampleRate)};
    TrackList tracks;
    EngineTasks tasks{core, tracks};
    NullPlugin* instrument = nullptr;
    RingListener listener;
};

// How many of the song's events were heard within a tick of their sample (each heard event counts
// once); a failure names every one missed. The song's time 0 is at sample `origin`.
int matchHeard(const orvane::tools::midigen::DemoSong& song, std::vector<Heard>& heard, double origin) {
    int matched = 0;
    for (const auto& expected : song.expected) {
        const std::uint8_t kind = expected.status & 0xF0;
        const bool on = kind == 0x90 && expected.data2 > 0;
        const double sample = origin + expected.seconds * kSampleRate;
        auto same = [&](const Heard& h) {
            if (h.used || std::fabs(double(h.sample) - sample) > kTickSamples)
                return false;
            if (kind == 0xB0)
                return h.bytes[0] == 0xB0 && h.bytes[1] == expected.data1 && h.bytes[2] == expected.data2;
            if (h.bytes[1] != expected.data1)
                return false;
            return on ? h.bytes[0] == 0x90 && h.bytes[2] == expected.data2
                      : (h.bytes[0] == 0x90 && h.bytes[2] == 0);
        };
        auto it = std::find_if(heard.begin(), heard.end(), same);
        if (it == heard.end()) {
            ADD_FAILURE() << song.fileName << ": no event " << std::hex << int(expected.status) << " "
                          << std::dec << int(expected.data1) << " near sample " << sample;
            continue;
        }
        it->used = true;
        ++matched;
    }
    return matched;
}

class MidiFilePlayback : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(MidiFilePlayback, EveryEventSoundsAtItsSample) {
    const orvane::tools::midigen::DemoSong song = GetParam() == 0 ? orvane::tools::midigen::MakeFormat0Song()
                                                                  : orvane::tools::midigen::MakeFormat1Song();
    const MidiFileReadResult file = ParseStandardMidiFile(song.bytes.data(), song.bytes.size());
    ASSERT_TRUE(file.ok()) << file.error;

    PianoRig rig;
    rig.core.SetOutputLatencyNs(kLatencyNs);
    RenderCore& core = rig.core;
    TrackList& tracks = rig.tracks;
    NullPlugin* instrument = rig.instrument;
    std::uint64_t now = 5'000'000'000;
    PindleSequencer seq(
        &rig.listener, [&] { return now; }, nullptr, false);
    seq.RegisterTrack("piano");
    loadSong(seq, "piano", file);
    // The settings' default tempo is 128 BPM: a song keeps the file's own time whatever the tempo.
    seq.SetTempo(now, 128.0f);
    seq.Advance(now, PindleSequencer::kPassNanoseconds);
    now += PindleSequencer::kPassNanoseconds;
    ASSERT_FLOAT_EQ(seq.GetEffectiveTempo(), 128.0f);
    const std::uint64_t start = now;
    seq.StartSong(start);

    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    std::vector<Heard> heard;
    const double lastSeconds = song.expected.back().seconds + 1.0;
    for (long block = 0; block * kBlock < long(lastSeconds * kSampleRate); ++block) {
        const auto blockTime = start + std::uint64_t(double(block * kBlock) * 1e9 / kSampleRate);
        while (now < blockTime) {
            seq.Advance(now, PindleSequencer::kPassNanoseconds);
            now += PindleSequencer::kPassNanoseconds;
        }
        const int before = instrument->receivedCount;
        core.Render(blockTime, nullptr, outputs, kBlock, tracks);
        for (int i = before; i < instrument->receivedCount; ++i) {
            const auto& r = instrument->received[std::size_t(i)];
            Heard h{block * kBlock + long(r.position), {r.bytes[0], r.bytes[1], r.bytes[2]}};
            heard.push_back(h);
        }
    }

    const int matched = matchHeard(song, heard, kLatencyNs * 1e-9 * kSampleRate);
    EXPECT_EQ(matched, int(song.expected.size()));
    EXPECT_FALSE(seq.IsSongPlaying());
}

INSTANTIATE_TEST_SUITE_P(Formats, MidiFilePlayback, ::testing::Values(0, 1));

// A song played by the output's own clock keeps its time to the sample when the device renders
// slower than the host clock and in bursts (a loaded machine's JACK server): the blocks' host times
// say nothing about where the song is.
TEST(MidiFilePlaybackOutputClock, EveryEventSoundsAtItsFrameWhenTheDeviceDrifts) {
    const orvane::tools::midigen::DemoSong song = orvane::tools::midigen::MakeFormat1Song();
    const MidiFileReadResult file = ParseStandardMidiFile(song.bytes.data(), song.bytes.size());
    ASSERT_TRUE(file.ok()) << file.error;

    PianoRig rig;
    RenderCore& core = rig.core;
    TrackList& tracks = rig.tracks;
    NullPlugin* instrument = rig.instrument;
    std::uint64_t now = 5'000'000'000;
    PindleSequencer seq(
        &rig.listener, [&] { return now; }, nullptr, false);
    seq.RegisterTrack("piano");
    loadSong(seq, "piano", file);
    constexpr std::uint64_t kDelayNs = 60'000'000;
    seq.SetSongClock([&core] { return core.OutputClockNanoseconds(); });
    seq.SetSongDelay(kDelayNs);

    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    std::vector<Heard> heard;
    long frames = 0;
    auto render = [&] {
        const int before = instrument->receivedCount;
        core.Render(now, nullptr, outputs, kBlock, tracks); // the host time runs on regardless
        for (int i = before; i < instrument->receivedCount; ++i) {
            const auto& r = instrument->received[std::size_t(i)];
            heard.push_back({frames + long(r.position), {r.bytes[0], r.bytes[1], r.bytes[2]}});
        }
        frames += kBlock;
    };
    for (int i = 0; i < 5; ++i)
        render();
    seq.StartSong(now);
    const long startFrame = frames; // the pass below starts the song where the output is
    std::mt19937 random(11);
    const double lastSeconds = song.expected.back().seconds + 1.0;
    while (frames < startFrame + long((lastSeconds + 0.2) * kSampleRate)) {
        seq.Advance(now, PindleSequencer::kPassNanoseconds);
        now += PindleSequencer::kPassNanoseconds;
        // 0 to 3 blocks a pass: on average 0.87 of the host clock's pace, in bursts.
        for (int b = int(random() % 5) - 1; b > 0; --b)
            render();
    }
    ASSERT_FALSE(heard.empty());

    const int matched = matchHeard(song, heard, double(startFrame) + kDelayNs * 1e-9 * kSampleRate);
    EXPECT_EQ(matched, int(song.expected.size()));
}

TEST_F(SequencerFixture, ScheduledEventsLeaveWithinOnePassOverAMinute) {
    seq.RegisterTrack("A");
    seq.AssignTrackToLayer("A", 0);
    seq.SetLayer0Target("A");
    seq.SetLayerEnabled(0, true);
    pass();
    listener.sent.clear();
    std::mt19937_64 random(7);
    const std::uint64_t start = now;
    const std::uint64_t minute = 60'000'000'000ull;
    int scheduled = 0;
    for (std::uint64_t t = start; t < start + minute; t += 3'000'000 + random() % 20'000'000) {
        seq.SendKeyboardMidi("A", t, {0xB0, 1, std::uint8_t(scheduled++ & 0x7F)});
    }
    runFor(minute + 20'000'000);
    ASSERT_EQ(int(listener.sent.size()), scheduled);
    std::uint64_t worst = 0;
    for (const Sent& s : listener.sent) {
        const std::uint64_t windowEnd = s.handledAt + PindleSequencer::kPassNanoseconds;
        ASSERT_LE(s.time, windowEnd);
        worst = std::max(worst, windowEnd - s.time);
    }
    EXPECT_LE(worst, PindleSequencer::kPassNanoseconds);
    std::printf("%d events, latest %.3f ms after its time\n", scheduled, double(worst) * 1e-6);
}

namespace {

// Frames from a live note's arrival to the frame it reached the instrument, with a dense song playing live
// (the output's clock, its messages queued ahead) or none. The sequencer's passes run every 8 ms of
// host time and the blocks follow; the note comes in between two passes.
long liveNoteDelayFrames(bool songPlaying) {
    PianoRig rig;
    RenderCore& core = rig.core;
    std::uint64_t now = 5'000'000'000;
    PindleSequencer seq(
        &rig.listener, [&] { return now; }, nullptr, false);
    seq.RegisterTrack("piano");
    seq.AssignTrackToLayer("piano", 0);
    seq.SetLayer0Target("piano");
    seq.SetLayerEnabled(0, true);
    // A note every 20 ms for ten seconds, each 10 ms long.
    std::vector<SongNote> notes;
    for (int i = 0; i < 500; ++i)
        notes.push_back({i * 96 / 5, 10, std::int8_t(48 + i % 12), 90});
    EXPECT_TRUE(seq.LoadSongNotes("piano", notes));
    seq.SetSongClock([&core] { return core.OutputClockNanoseconds(); });
    seq.SetSongDelay(60'000'000);

    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    const std::uint64_t origin = now;
    long frames = 0;
    long heardAt = -1;
    auto pass = [&] {
        now += PindleSequencer::kPassNanoseconds;
        seq.Advance(now - PindleSequencer::kPassNanoseconds, PindleSequencer::kPassNanoseconds);
        // The blocks that start by now.
        while (double(frames) * 1e9 / kSampleRate <= double(now - origin)) {
            const int before = rig.instrument->receivedCount;
            core.Render(origin + std::uint64_t(double(frames) * 1e9 / kSampleRate), nullptr, outputs, kBlock,
                        rig.tracks);
            for (int i = before; i < rig.instrument->receivedCount; ++i) {
                const auto& r = rig.instrument->received[std::size_t(i)];
                if (r.bytes[0] == 0x90 && r.bytes[1] == 84 && r.bytes[2] > 0 && heardAt < 0)
                    heardAt = frames + long(r.position);
            }
            frames += kBlock;
        }
    };
    for (int i = 0; i < 10; ++i)
        pass();
    if (songPlaying)
        seq.StartSong(now);
    for (int i = 0; i < 250; ++i)
        pass(); // two seconds into the song
    EXPECT_EQ(seq.IsSongPlaying(), songPlaying);
    const std::uint64_t sent = now + 3'000'000;
    const long sentFrame = long(double(sent - origin) * kSampleRate * 1e-9);
    seq.ReceiveExternalMidi(1, sent, {0x90, 84, 100}); // 3 ms after the last pass
    for (int i = 0; i < 40 && heardAt < 0; ++i)
        pass();
    EXPECT_GE(heardAt, 0) << "the live note reached the instrument";
    return heardAt - sentFrame;
}

} // namespace

// A live note played over a song reaches the instrument as soon as it would with no song: it does not
// wait behind the song's messages, which are queued well ahead of their time.
TEST(MidiFilePlaybackLiveInput, ALiveNoteOverASongIsNotDelayed) {
    const long alone = liveNoteDelayFrames(false);
    const long overSong = liveNoteDelayFrames(true);
    std::printf("live note: %ld frames from its arrival alone, %ld over a song\n", alone, overSong);
    EXPECT_LE(alone, kBlock + long(PindleSequencer::kPassNanoseconds * 1e-9 * kSampleRate));
    EXPECT_LE(std::labs(overSong - alone), long(kBlock)) << "within one block of the delay with no song";
}
