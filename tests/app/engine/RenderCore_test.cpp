/*
 * Checks the render core block by block, from posted engine tasks to output samples. Tasks only
 * wait in a mailbox; the fixture's render step drains it and then renders, so a new track or
 * plugin can be looked up only after a block. Tests feed MIDI and control events between blocks,
 * then compare the output buffers and what the test plugins recorded. Fader calls wait for
 * rendered blocks, so those tests make the calls on a second thread while the test thread plays
 * the audio thread. The event rings outlive a test and are emptied before each fixture test.
 */
#include "EngineTestPlugins.h"
#include "app/engine/EngineEventQueue.h"
#include "app/engine/EngineTasks.h"
#include "app/engine/RenderCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace vesk::bramel;
using namespace vesk::bramel::testing;
namespace boxed = vesk::nubix::core::boxed;

namespace {

// About 10^(-3.2/20), so a program volume of 0 dB still leaves the stage 3.2 dB below unity.
constexpr float kStartGain = 0.69183f; // 0 dB program volume
// Quiet signals leave the soft clipper multiplied by this slope, so the expected levels below
// include it as a factor.
constexpr float kClipSlope = kSoftClipGain;

// Both rings are reached through free functions and keep their contents between tests, so
// leftovers would be taken for new events.
void drainEventRings() {
    EngineEvent event;
    while (EngineEventRing().pop(event)) {
    }
    while (PluginEventRing().pop(event)) {
    }
}

// Popping removes the events, so a second call returns only what was raised since the first.
std::vector<EngineEvent> pluginEvents() {
    std::vector<EngineEvent> events;
    EngineEvent event;
    while (PluginEventRing().pop(event))
        events.push_back(event);
    return events;
}

// A render core with tracks built through engine tasks, and stereo output buffers.
class RenderCoreTest : public ::testing::Test {
protected:
    // The buffers hold 4096 frames, which is the longest block that render() may be asked for.
    RenderCoreTest() : core(44100.0f), tasks(core, tracks), left(4096), right(4096) {
        drainEventRings();
        // The tests render on their own thread; on a loaded machine it may wait long for the processor.
        core.GetOutputFader().SetHandshakeTimeout(20000);
    }
    ~RenderCoreTest() override { core.CollectRetired(); }

    // Only posts the task: the track appears at the next render(), and plugin() returns null for
    // its name until then.
    std::string addTrack(int type, std::unique_ptr<EnginePlugin> head) {
        const std::string name = MakeTrackName();
        tasks.PostTask(EngineTask(kTaskCreateTrack, boxed::box(Track::Type(type)), boxed::box(name),
                                  boxed::box(PluginParcel::Of(std::move(head)))));
        return name;
    }
    // Position 0 is the head given to addTrack, so further plugins start at 1. Like addTrack, this
    // takes effect at the next drain.
    void place(const std::string& name, std::unique_ptr<EnginePlugin> plugin, int position) {
        tasks.PostTask(EngineTask(kTaskSetPluginOnTrack, boxed::box(name),
                                  boxed::box(PluginParcel::Of(std::move(plugin))), boxed::box(position)));
    }
    // Renders one block; the output is left in `left` and `right`.
    void render(int frames, std::uint64_t hostTime = 1'000'000'000) {
        // Drained first, so that everything posted since the last block is already in place for
        // this one.
        tasks.DrainMailbox();
        float* outputs[2] = {left.data(), right.data()};
        core.Render(hostTime, nullptr, outputs, frames, tracks);
    }
    // Renders `total` frames in blocks, appending the output.
    void renderInto(std::vector<float>& l, std::vector<float>& r, int total, int block = 64) {
        // Whole blocks only: a total that is not a multiple of the block size is rounded up. Each
        // block gets the same default host time.
        for (int done = 0; done < total; done += block) {
            render(block);
            l.insert(l.end(), left.begin(), left.begin() + block);
            r.insert(r.end(), right.begin(), right.begin() + block);
        }
    }
    // The cast is unchecked and holds only because the tests place plugins derived from
    // NullPlugin. The pointer is not owned.
    NullPlugin* plugin(const std::string& trackName, int position) {
        Track* track = tracks.FindAnyTrackByName(trackName);
        return track == nullptr ? nullptr
                                : static_cast<NullPlugin*>(core.GetPlugin(track->GetPluginIdAt(position)));
    }

    // The order matters: tasks is constructed from core and tracks, so both must be declared
    // before it.
    RenderCore core;
    TrackList tracks;
    EngineTasks tasks;
    std::vector<float> left, right;
};

TEST(OutputStage, StartsSilentAndRampsToTheProgramVolume) {
    OutputStage stage(44100.0f);
    EXPECT_NEAR(stage.GetTargetGain(), kStartGain, 1e-4f);
    // With ones as input, the output samples are the gain curve itself.
    std::vector<float> ones(2000, 1.0f);
    float* channels[1] = {ones.data()};
    stage.Process(channels, 1, 2000);
    const auto reached =
        std::find_if(ones.begin(), ones.end(), [](float g) { return g >= kStartGain - 1e-4f; });
    const long samples = long(reached - ones.begin());
    // The gain grows by 20/44100, or 1/2205, a sample. 0.69183 * 2205 is about 1525.5, so the
    // target is reached near index 1525.
    EXPECT_NEAR(samples, 1525, 2);
    EXPECT_NEAR(ones[0], 20.0f / 44100.0f, 1e-7f);
    EXPECT_NEAR(ones.back(), kStartGain, 1e-4f);
}

TEST(OutputStage, VolumeBoostAndSilence) {
    // Boost adds 6 dB, a factor of about 1.995. At -200 dB and below the gain is exactly zero,
    // boosted or not, while -199 dB still gives 0.69183 * 10^(-199/20).
    struct Case {
        float volumeDb;
        bool boost;
        float gain;
    } cases[] = {{0.0f, false, 0.69183f},
                 {0.0f, true, 1.38038f},
                 {-200.0f, false, 0.0f},
                 {-250.0f, true, 0.0f},
                 {-199.0f, false, 0.69183f * 1.122e-10f}};
    for (const Case& c : cases) {
        OutputStage stage(44100.0f);
        stage.SetProgramVolume(c.volumeDb);
        stage.SetBoost(c.boost);
        stage.UpdateTarget();
        // The tolerance is relative, with a small absolute part for the cases whose gain is zero.
        // At -199 dB the gain is about 7.8e-11, still well above the 1e-12 allowed.
        EXPECT_NEAR(stage.GetTargetGain(), c.gain, c.gain * 1e-3f + 1e-12f) << c.volumeDb;
        if (c.volumeDb == -199.0f) {
            EXPECT_GT(stage.GetTargetGain(), 0.0f);
        }
    }
    // Ramps down too, by the same step.
    OutputStage stage(44100.0f);
    std::vector<float> ones(2000, 1.0f);
    float* channels[1] = {ones.data()};
    // 2000 samples outlast the 1525 of the start-up ramp, so the downward ramp begins from the
    // full start gain.
    stage.Process(channels, 1, 2000);
    stage.SetProgramVolume(-200.0f);
    stage.UpdateTarget();
    std::fill(ones.begin(), ones.end(), 1.0f);
    stage.Process(channels, 1, 2000);
    EXPECT_NEAR(ones[0], kStartGain - 20.0f / 44100.0f, 1e-4f);
    // Exactly zero: the last step stops at the target and does not run past it into negative gain.
    EXPECT_EQ(ones.back(), 0.0f);
}

TEST_F(RenderCoreTest, OutputIsZeroedWithFewerThanTwoPlugins) {
    // The first pass has no track at all, the second an instrument without a strip, whose 0.5 must
    // not be heard.
    for (int plugins = 0; plugins < 2; ++plugins) {
        if (plugins == 1)
            addTrack(Track::kInstrument, MakeInstrument(0.5f));
        // Filled with non-zero values, so that a block which leaves the buffers alone fails the
        // test.
        std::fill(left.begin(), left.end(), 0.75f);
        std::fill(right.begin(), right.end(), -0.75f);
        render(256);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(left[std::size_t(i)], 0.0f) << plugins;
            ASSERT_EQ(right[std::size_t(i)], 0.0f) << plugins;
        }
    }
}

TEST_F(RenderCoreTest, FixedSetRoutesInstrumentsThroughStripsBusAndMaster) {
    const std::string a = addTrack(Track::kInstrument, MakeInstrument(0.1f));
    place(a, MakeStrip(), 1);
    const std::string b = addTrack(Track::kInstrument, MakeInstrument(0.05f));
    place(b, MakeStrip(), 1);
    const std::string bus = addTrack(Track::kBus, MakeMixer());
    auto reverb = MakeEffect();
    reverb->active = false; // starts inactive: passes its input through
    place(bus, std::move(reverb), 1);
    place(bus, MakeStrip(), 2);
    const std::string master = addTrack(Track::kMaster, MakeMixer());
    place(master, MakeEffect(), 1);
    place(master, MakeStrip(), 2);
    render(64);

    // Two instruments with a strip each make four; the bus and the master add three each.
    EXPECT_EQ(core.GetRenderOrder().size(), 10u);
    ASSERT_EQ(core.GetTrackOutputs().size(), 3u);
    EXPECT_EQ(core.GetTrackOutputs()[0], tracks.instrumentTracks[0]->GetPluginIds().back());
    // Two instrument tracks with two channels each. The master mixer gets the bus as well, which
    // makes six.
    EXPECT_EQ(core.GetSlot(tracks.busTracks[0]->GetPluginIds()[0])->inputs.size(), 4u);
    EXPECT_EQ(core.GetSlot(tracks.masterTrack->GetPluginIds()[0])->inputs.size(), 6u);
    // The inactive effect is suspended once and never processed, yet its slot still counts in the
    // render order.
    EXPECT_EQ(plugin(bus, 1)->suspendCalls, 1);
    EXPECT_EQ(plugin(bus, 1)->processCalls, 0);

    std::vector<float> l, r;
    renderInto(l, r, 2048);
    // Both instruments reach the master twice: directly and through the bus.
    const float expected = 2 * (0.1f + 0.05f) * kStartGain * kClipSlope;
    EXPECT_NEAR(l.back(), expected, 1e-3f);
    EXPECT_NEAR(r.back(), expected, 1e-3f);
}

TEST_F(RenderCoreTest, TrackMidiIsTimedByHostTimeAndWaitsForItsBlock) {
    const std::string a = addTrack(Track::kInstrument, MakeInstrument());
    place(a, MakeStrip(), 1);
    render(64);
    const std::uint64_t block = 2'000'000'000;
    // Whole-number division gives 22675 ns, a little less than a real frame. The 1000 ns added to
    // the stamps below makes up for it: 10 * 22675 alone would fall just short of frame 10.
    const std::uint64_t nsPerFrame = 1'000'000'000 / 44100;
    // Frame 10 of this block, frame 100 (the next block), then a control change at frame 0.
    ASSERT_TRUE(
        core.PushToTrackRing(a, RingMidiMessage::Make(0x90, 60, 100, block + 10 * nsPerFrame + 1000)));
    ASSERT_TRUE(core.PushToTrackRing(a, RingMidiMessage::Make(0x80, 60, 0, block + 100 * nsPerFrame + 1000)));
    ASSERT_TRUE(core.PushToTrackRing(a, RingMidiMessage::Make(0xB0, 64, 127, block)));
    EXPECT_FALSE(core.PushToTrackRing("no such track", RingMidiMessage::Make(0x90, 60, 1, block)));
    NullPlugin* instrument = plugin(a, 0);

    // Covers frames 0 to 63. The note-off at frame 100 is not due yet, and it holds back the
    // control change queued after it although that one is due.
    render(64, block);
    ASSERT_EQ(instrument->receivedCount, 1);
    EXPECT_EQ(instrument->received[0].position, 10u);
    EXPECT_EQ(instrument->received[0].bytes[0], 0x90);

    render(64, block + 64 * nsPerFrame);
    ASSERT_EQ(instrument->receivedCount, 3);
    EXPECT_EQ(instrument->received[1].position, 36u); // 100 - 64
    // A stamp already in the past is placed at frame 0, so positions within a block can go down
    // while the ring's order is kept.
    EXPECT_EQ(instrument->received[2].position, 0u);  // the control change waited behind it
    EXPECT_EQ(instrument->received[2].bytes[2], 127);
}

// System Exclusive through a track ring: whole, in order with the short messages, on its sample; four
// a block at most (the rest wait for the next), the longest MIDI-CI announces and no longer, and the
// ring's store used round and round.
TEST_F(RenderCoreTest, SystemExclusiveReachesTheInstrumentWholeAndInOrder) {
    const std::string a = addTrack(Track::kInstrument, MakeInstrument());
    place(a, MakeStrip(), 1);
    render(64);
    NullPlugin* instrument = plugin(a, 0);
    const std::uint64_t block = 2'000'000'000;
    // Data bytes stay within seven bits between 0xF0 and 0xF7. The seed shifts the pattern, so
    // mixed-up messages would not compare equal.
    auto sysEx = [](int size, int seed) {
        std::vector<std::uint8_t> bytes(std::size_t(size), 0);
        for (int i = 1; i + 1 < size; ++i)
            bytes[std::size_t(i)] = std::uint8_t((i * 7 + seed) & 0x7F);
        bytes.front() = 0xF0;
        bytes.back() = 0xF7;
        return bytes;
    };
    const auto tooLong = sysEx(TrackMidiRing::kMaxLongBytes + 1, 0);
    EXPECT_FALSE(core.PushBytesToTrackRing(a, tooLong.data(), int(tooLong.size()), block));
    // Five bytes would fit, so the refusal comes from the track name and not from the length.
    EXPECT_FALSE(core.PushBytesToTrackRing("no such track", tooLong.data(), 5, block));

    std::vector<std::vector<std::uint8_t>> sent;
    for (int i = 0; i < 5; ++i) {
        // The first has the greatest length allowed, the others 155, 305, 455 and 605 bytes.
        sent.push_back(sysEx(i == 0 ? TrackMidiRing::kMaxLongBytes : 5 + 150 * i, i));
        ASSERT_TRUE(core.PushBytesToTrackRing(a, sent.back().data(), int(sent.back().size()), block));
    }
    ASSERT_TRUE(core.PushToTrackRing(a, RingMidiMessage::Make(0x90, 60, 100, block)));
    render(64, block);
    ASSERT_EQ(instrument->longCount, 4) << "four long messages a block";
    // Long messages are counted here too, so four means that no short message came through.
    EXPECT_EQ(instrument->receivedCount, 4) << "the note waits behind the fifth";
    // 64 frames last about 1.45 ms, so a step of 1.5 ms moves past the whole previous block.
    render(64, block + 1'500'000);
    ASSERT_EQ(instrument->longCount, 5);
    ASSERT_EQ(instrument->receivedCount, 6);
    EXPECT_EQ(instrument->received[5].bytes[0], 0x90);
    for (int i = 0; i < 5; ++i) {
        const auto& got = instrument->longMessages[i];
        ASSERT_EQ(got.size, int(sent[std::size_t(i)].size())) << i;
        EXPECT_TRUE(std::equal(got.bytes, got.bytes + got.size, sent[std::size_t(i)].begin())) << i;
        EXPECT_EQ(instrument->received[i].position, 0u);
    }

    // Many more than the store holds at once, a few a block: each arrives whole.
    const std::uint64_t later = block + 100'000'000;
    int pushed = 0;
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 4; ++i, ++pushed) {
            const auto bytes = sysEx(300 + 97 * ((round + i) % 7), pushed);
            // Each push must succeed, which holds only if the blocks rendered in between give
            // their space back to the ring.
            ASSERT_TRUE(core.PushBytesToTrackRing(a, bytes.data(), int(bytes.size()), later)) << pushed;
        }
        render(64, later + std::uint64_t(round) * 1'500'000);
    }
    ASSERT_EQ(instrument->longCount, 5 + pushed);
    for (int n = 0; n < pushed; ++n) {
        // Rebuilds the message from its number: four a round make n / 4 the round and n % 4 the
        // index within it. For n = 9 that is round 2, index 1, so 300 + 97 * 3 = 591 bytes.
        const auto bytes = sysEx(300 + 97 * ((n / 4 + n % 4) % 7), n);
        const auto& got = instrument->longMessages[5 + n];
        ASSERT_EQ(got.size, int(bytes.size())) << n;
        EXPECT_TRUE(std::equal(got.bytes, got.bytes + got.size, bytes.begin())) << n;
    }
}

// Does not limit its result; keeping velocities within 127 is left to the core, which the test
// checks.
class CoreDoublingCurve : public VelocityCurveBase {
public:
    void Apply(float* v, int count) override {
        for (int i = 0; i < count; ++i)
            v[i] = v[i] * 2.0f;
    }
};

TEST_F(RenderCoreTest, VelocityCurveShapesNotesOnly) {
    const std::string a = addTrack(Track::kInstrument, MakeInstrument());
    place(a, MakeStrip(), 1);
    render(64);
    NullPlugin* instrument = plugin(a, 0);
    // Sends one message stamped 0, which is long due at the default host time, and returns its
    // third byte as the instrument received it.
    auto play = [&](std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        const int before = instrument->receivedCount;
        core.PushToTrackRing(a, RingMidiMessage::Make(status, data1, data2, 0));
        render(64);
        EXPECT_EQ(instrument->receivedCount, before + 1);
        return instrument->received[std::size_t(before)].bytes[2];
    };
    EXPECT_EQ(play(0x90, 60, 100), 100); // the base curve keeps every velocity
    EXPECT_EQ(play(0x90, 60, 1), 1);
    core.SetVelocityCurve(std::make_unique<CoreDoublingCurve>());
    EXPECT_EQ(play(0x90, 60, 40), 80);
    // Note-offs are shaped as well: 100 doubles to 200 and is cut to 127.
    EXPECT_EQ(play(0x80, 60, 100), 127); // clamped
    // Must stay zero, because a note-on with velocity zero means note-off in MIDI.
    EXPECT_EQ(play(0x90, 60, 0), 0);
    EXPECT_EQ(play(0xB0, 7, 40), 40); // not a note: unchanged
    // A null curve brings back the unchanged velocities.
    core.SetVelocityCurve(nullptr);
    EXPECT_EQ(play(0x90, 60, 40), 40);
}

TEST_F(RenderCoreTest, ControlEventsAndProgramChangesReachThePlugin) {
    const std::string a = addTrack(Track::kInstrument, MakeInstrument());
    place(a, MakeStrip(), 1);
    render(64);
    drainEventRings();
    NullPlugin* instrument = plugin(a, 0);
    instrument->eventQueue = nullptr;
    // Static, because the instrument keeps the bare pointer and lives on in the fixture after this
    // function returns.
    static MessageQueue queue;
    instrument->eventQueue = &queue;
    const std::uint64_t block = 3'000'000'000;
    instrument->pushControlEvent({PluginControlEvent::kSetMacro, 4, 0.5f, block});
    instrument->pushControlEvent({PluginControlEvent::kParameter, 17, 0.25f, block});
    instrument->pushControlEvent({PluginControlEvent::kSetMacroTemporarily, 5, 0.75f, block});
    instrument->pushControlEvent({PluginControlEvent::kRestoreMacros, 0, 0.0f, block});
    instrument->pushControlEvent({9, 0, 0.0f, block}); // unknown kind: ignored
    instrument->pushControlEvent({PluginControlEvent::kParameter, 18, 1.0f, block + 1'000'000'000}); // later
    // The bank travels in the second argument and the program number in extraValue, as the checks
    // on loadedBank and loadedProgram show.
    vesk::morv::MidiMessage program(0xC0, 1, 0, block);
    program.size = 2;
    program.extraValue = 40;
    instrument->queueMidi(program);
    render(64, block);

    // Four of the six events: the unknown kind is dropped without blocking those behind it, and
    // the last is not due for another second.
    ASSERT_EQ(instrument->appliedCount, 4);
    // The recorded index also tells the kind: macro 4 is recorded as 1004, the temporary macro 5
    // as 2005 and the restore as 3000, while a parameter keeps its number.
    EXPECT_EQ(instrument->applied[0].index, 1004);
    EXPECT_EQ(instrument->applied[1].index, 17);
    EXPECT_EQ(instrument->applied[2].index, 2005);
    EXPECT_EQ(instrument->applied[3].index, 3000);
    EXPECT_EQ(instrument->prepareCalls, 1);
    EXPECT_EQ(instrument->loadedBank, 1);
    EXPECT_EQ(instrument->loadedProgram, 40);
    EXPECT_NE(instrument->frontControlEvent(), nullptr); // the later event waits
    const auto events = pluginEvents();
    // Only the program change and the lasting macro raise a notice, not the parameter, the
    // temporary macro or the restore. The program's notice comes first although the macro was
    // pushed earlier.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, kEventMacroProgramChanged);
    EXPECT_EQ(events[0].second, 40);
    EXPECT_EQ(events[1].code, kEventMacroParameterUpdated);
    EXPECT_EQ(events[1].first, instrument->pluginId);
    EXPECT_EQ(events[1].second, 4);
}

TEST_F(RenderCoreTest, MonoMixRampsOverFiveHundredTwelveSamples) {
    auto instrument = MakeInstrument(0.2f);
    // With a silent right side, anything heard there comes from the mono mix, which marks where
    // the ramp starts.
    instrument->rightFactor = 0.0f; // left only
    const std::string a = addTrack(Track::kInstrument, std::move(instrument));
    place(a, MakeStrip(), 1);
    std::vector<float> l, r;
    renderInto(l, r, 2048); // let the start-up ramp settle

    // Runs the call on a second thread while this one renders, since the call is answered by
    // rendered blocks. The 1024 frames after it leave room for the whole 512-sample ramp.
    auto handshake = [&](auto call) {
        std::atomic<bool> finished{false};
        std::atomic<bool> answered{false};
        std::thread main([&] {
            answered = call();
            finished = true;
        });
        l.clear();
        r.clear();
        while (!finished)
            renderInto(l, r, 64);
        main.join();
        renderInto(l, r, 1024);
        return answered.load();
    };
    ASSERT_TRUE(handshake([&] { return core.GetOutputFader().FinishProgramChange(); }));
    ASSERT_TRUE(handshake([&] { return core.GetOutputFader().SetMono(true); }));

    const float full = 0.2f * kStartGain * kClipSlope;
    const auto start = std::find_if(r.begin(), r.end(), [](float x) { return x > 0.0f; }) - r.begin();
    // Fails if the right channel never sounded, and keeps the reads up to start + 511 inside the
    // buffer.
    ASSERT_LT(std::size_t(start), r.size() - 600);
    // Halfway through the ramp the right channel has a quarter, at its end half of the left-only level.
    EXPECT_NEAR(r[std::size_t(start + 255)], full * 0.25f, 2e-3f);
    EXPECT_NEAR(r[std::size_t(start + 511)], full * 0.5f, 1e-4f);
    EXPECT_NEAR(l[std::size_t(start + 511)], full * 0.5f, 1e-4f);
    EXPECT_NEAR(l.back(), r.back(), 1e-6f);
}

TEST_F(RenderCoreTest, ProgramChangeFadesOutSuspendsTracksAndFadesIn) {
    const std::string a = addTrack(Track::kInstrument, MakeInstrument(0.2f));
    place(a, MakeStrip(), 1);
    std::vector<float> l, r;
    renderInto(l, r, 2048);
    // Steps the two threads through the test: 1 once the fade-out is answered, 2 when the silent
    // blocks have been checked, 3 after the fade-in call returns.
    std::atomic<int> stage{0};
    std::thread main([&] {
        core.GetOutputFader().PrepareProgramChange(true);
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        core.GetOutputFader().FinishProgramChange();
        stage = 3;
    });
    // Blocks must go on here, because PrepareProgramChange waits for them before the stage can
    // become 1.
    while (stage != 1)
        renderInto(l, r, 64);
    const int processedWhileSuspended = plugin(a, 0)->processCalls;
    // Drops the fade-out, so that the check for silence sees only blocks rendered while suspended.
    l.clear();
    renderInto(l, r, 640);
    EXPECT_EQ(plugin(a, 0)->processCalls, processedWhileSuspended); // tracks do not run
    EXPECT_EQ(*std::max_element(l.begin(), l.end()), 0.0f);
    stage = 2;
    l.clear();
    while (stage != 3)
        renderInto(l, r, 64);
    main.join();
    renderInto(l, r, 1024);
    EXPECT_NEAR(l.back(), 0.2f * kStartGain * kClipSlope, 1e-4f);
}

TEST_F(RenderCoreTest, HandshakesReturnWhenNoBlockIsRendered) {
    const std::string a = addTrack(Track::kInstrument, MakeInstrument(0.2f));
    place(a, MakeStrip(), 1);
    std::vector<float> l, r;
    renderInto(l, r, 2048);
    // No audio thread: each call gives up after its bound and reports it.
    core.GetOutputFader().SetHandshakeTimeout(250);
    EXPECT_FALSE(core.GetOutputFader().FinishProgramChange());
    EXPECT_FALSE(core.GetOutputFader().SetMono(true));
    // The next block applies the pending change at once.
    render(64);
    EXPECT_NEAR(left[0], right[0], 1e-6f);
    // The calls that timed out must not leave the output muted.
    EXPECT_GT(left[0], 0.0f);
}

TEST_F(RenderCoreTest, SoftClipperBoundsTheOutput) {
    // Ten times full scale drives the clipper to its limit, and the inverted right side tests the
    // negative limit too.
    auto loud = MakeInstrument(10.0f);
    loud->rightFactor = -1.0f;
    const std::string a = addTrack(Track::kInstrument, std::move(loud));
    place(a, MakeStrip(), 1);
    std::vector<float> l, r;
    renderInto(l, r, 4096);
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_LE(std::fabs(l[i]), 1.0f);
        ASSERT_LE(std::fabs(r[i]), 1.0f);
    }
    EXPECT_NEAR(l.back(), 1.0f, 1e-5f);
    EXPECT_NEAR(r.back(), -1.0f, 1e-5f);
    // Quiet at first: linear with the clipper's slope (the start-up ramp's first sample).
    EXPECT_NEAR(l[0], 10.0f * (20.0f / 44100.0f) * kClipSlope, 1e-5f);
}

} // namespace
