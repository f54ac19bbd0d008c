/*
 * Exercises the whole engine through its public calls, from building the tracks to MIDI, volume,
 * channel-strip steps and sequencer delivery. Most tests stay on one thread and take the audio
 * callback's place by rendering a block themselves, so posted work waits for that call and can be
 * checked before and after it. The fixture's helpers look tracks up through ReadTracks and cast
 * their plug-ins to the test type, which holds because the engine is given the test plug-in maker.
 * One test runs a real audio thread, for the handshake that stops the tracks. Events sit in a ring
 * outside the engine, so tests take them to start from none.
 */
#include "app/engine/Engine.h"
#include "tests/app/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vesk::bramel;
using namespace vesk::bramel::testing;
namespace boxed = vesk::nubix::core::boxed;

namespace {

class EngineTest : public ::testing::Test {
protected:
    // The engine is built before this body runs, so events from its construction are cleared too.
    EngineTest() : engine(TestEngineOptions()) { TakeEngineEvents(); }
    ~EngineTest() override {
        TakeEngineEvents();
        engine.CollectRetired();
    }

    // OnInitializeApp and one block; the events are taken.
    void initialize() {
        // Initializing only posts the work; the tracks exist once a block has been rendered.
        engine.OnInitializeApp();
        block.render(engine);
        TakeEngineEvents();
    }
    // The list's read access ends with this statement, while the reference lives on. That suits
    // tests which render on their own thread, where no track can go between the lookup and its
    // use. An index out of range throws.
    Track& instrumentTrack(std::size_t i) { return *engine.ReadTracks()->instrumentTracks.at(i); }
    NullPlugin* at(Track& track, int position) {
        return static_cast<NullPlugin*>(track.GetPluginAt(position));
    }
    // Relies on the strip being the last plug-in, as it is in the tracks the engine builds.
    NullPlugin* strip(Track& track) { return at(track, track.GetPluginCount() - 1); }
    // Reads the value the test plug-in last stored, so a step change is seen only after the block
    // that delivers it.
    int step(Track& track) {
        return Engine::StripStepOf(strip(track)->macroValue(Engine::kStripStateControl));
    }
    // Puts a strip at a step directly, as a screen's macro edit would, and renders it in.
    void setStep(Track& track, int s) {
        // Goes straight to the strip's control queue because SendTrackParameterEvent does not pass
        // the state control on, as a test below checks. It touches this one strip and leaves the
        // other tracks' steps alone.
        PluginControlEvent event;
        event.kind = PluginControlEvent::kSetMacro;
        event.index = Engine::kStripStateControl;
        event.value = Engine::StripValueOf(s);
        strip(track)->pushControlEvent(event);
        block.render(engine);
    }
    std::size_t instrumentCount() { return engine.ReadTracks()->instrumentTracks.size(); }

    Engine engine;
    Block block;
};

TEST_F(EngineTest, TasksRunInPostingOrderAtTheNextBlockAndIgnoredKindsDoNothing) {
    for (int i = 0; i < 70; ++i) {
        engine.PostTask(EngineTask(kTaskCreateTrack, boxed::box(Track::kInstrument),
                                   boxed::box("t" + std::to_string(i))));
    }
    // These stand behind the 70 create tasks in the same mailbox.
    for (int kind : {2, 8, 9, 12, 16, 40})
        engine.PostTask(EngineTask(kind, boxed::box(0), boxed::box(0), boxed::box(0)));
    EXPECT_EQ(instrumentCount(), 0u) << "nothing changes before the block";
    // No node comes back before the drain, so 70 creates and 6 ignored tasks hold at least 76.
    EXPECT_GE(engine.MailServerNodeCount(), 76u);
    block.render(engine);
    ASSERT_EQ(instrumentCount(), 70u);
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(instrumentTrack(std::size_t(i)).GetName(), "t" + std::to_string(i));
    EXPECT_EQ(TakeEngineEvents().size(), 70u) << "only the track events, nothing from the ignored kinds";
}

TEST_F(EngineTest, InitializeBuildsTheFixedTrackSetInLayerAndTypeOrder) {
    engine.OnInitializeApp();
    // Still null, since the posted work waits for a block.
    EXPECT_EQ(engine.GetMasterTrack(), nullptr);
    block.render(engine);
    const std::vector<EngineEvent> events = TakeEngineEvents();
    // One master, one bus and twelve instrument tracks make 14 track events. Three plug-ins each
    // on the master and the bus and two on each instrument track make 30 more, 44 in all.
    ASSERT_EQ(events.size(), 44u);
    EXPECT_EQ(
        std::count_if(events.begin(), events.end(),
                      [](const EngineEvent& e) { return e.code == kEventTrackAdded && e.name().empty(); }),
        14);
    EXPECT_EQ(std::count_if(
                  events.begin(), events.end(),
                  [](const EngineEvent& e) { return e.code == kEventPluginAdded && e.name().size() == 36; }),
              30);

    auto names = [&](Track& track) {
        std::vector<std::string> out;
        for (int p = 0; p < track.GetPluginCount(); ++p)
            out.push_back(track.GetPluginAt(p)->name);
        return out;
    };
    auto tracks = engine.ReadTracks();
    ASSERT_NE(tracks->masterTrack, nullptr);
    EXPECT_EQ(names(*tracks->masterTrack),
              (std::vector<std::string>{"GenericMixer", "MasterLimiter", "ChannelStrip"}));
    ASSERT_EQ(tracks->busTracks.size(), 1u);
    EXPECT_EQ(names(*tracks->busTracks[0]),
              (std::vector<std::string>{"GenericMixer", "HallReverb", "ChannelStrip"}));
    ASSERT_EQ(tracks->instrumentTracks.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        // Twelve tracks are two runs over six names, so tracks 0 and 6 hold the same instrument.
        EXPECT_EQ(names(*tracks->instrumentTracks[i]),
                  (std::vector<std::string>{Engine::InstrumentNames()[i % 6], "ChannelStrip"}))
            << i;
        EXPECT_NE(engine.GetRenderCore().FindTrackRing(tracks->instrumentTracks[i]->GetName()), nullptr);
    }
    EXPECT_EQ(engine.GetRenderCore().GetTrackRingCount(), 12u) << "only instrument tracks take MIDI";
}

TEST_F(EngineTest, ReceiveMidiTransposesNotesWithinRangeAndDropsUnknownTracks) {
    initialize();
    const std::string name = instrumentTrack(0).GetName();
    // No block is rendered below, so a message stays in the ring until the test pops it.
    TrackMidiRing& ring = *engine.GetRenderCore().FindTrackRing(name);
    struct Case {
        int transpose;
        RingMidiMessage in;
        std::vector<std::uint8_t> expected;
    };
    // The sum is held to 0..127: 120 + 12 = 132 becomes 127, and 10 - 24 = -14 becomes 0. Note off
    // moves like note on, 60 + 12 = 72, and the channel is kept. Control change and key pressure
    // pass through unaltered, although their second byte has the same form as a key.
    const Case cases[] = {
        {12, RingMidiMessage::Make(0x90, 120, 100, 0), {0x90, 127, 100}},
        {12, RingMidiMessage::Make(0x83, 60, 0, 0), {0x83, 72, 0}},
        {-24, RingMidiMessage::Make(0x91, 10, 90, 0), {0x91, 0, 90}},
        {-24, RingMidiMessage::Make(0xB0, 10, 90, 0), {0xB0, 10, 90}},
        {5, RingMidiMessage::Make(0xA0, 60, 30, 0), {0xA0, 60, 30}},
    };
    for (const Case& c : cases) {
        engine.SetTranspose(c.transpose);
        engine.ReceiveMidi(name, c.in);
        ASSERT_NE(ring.Front(), nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(ring.Front()->bytes, ring.Front()->bytes + ring.Front()->size),
                  c.expected);
        ring.Pop();
    }
    // The transpose of 5 from the last case still applies, so a program number wrongly taken for a
    // key would come out as 10. The size is cut to 2 by hand to check that the length survives as
    // well.
    RingMidiMessage twoBytes = RingMidiMessage::Make(0xC0, 5, 0, 0);
    twoBytes.size = 2;
    engine.ReceiveMidi(name, twoBytes);
    ASSERT_NE(ring.Front(), nullptr);
    EXPECT_EQ(ring.Front()->size, 2);
    EXPECT_EQ(ring.Front()->bytes[1], 5);
    ring.Pop();

    const std::vector<EngineEvent> events = TakeEngineEvents();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const EngineEvent& e) { return e.code == kEventTrackNoteTriggerStopped; }),
              5);

    // A bus or master track has no ring; neither has an unknown name.
    for (const std::string& other : {engine.ReadTracks()->busTracks[0]->GetName(),
                                     engine.GetMasterTrack()->GetName(), std::string("nobody")}) {
        engine.ReceiveMidi(other, RingMidiMessage::Make(0x90, 60, 100, 0));
    }
    // The pops above left the rings empty, so a message found here would have strayed from one of
    // the names without a ring.
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_TRUE(engine.GetRenderCore().FindTrackRing(instrumentTrack(i).GetName())->Empty());
}

TEST_F(EngineTest, ControlChangesGoToTheHandlerOnlyOnceOneIsRegistered) {
    EXPECT_FALSE(engine.HandleControlChange("t", 64, 127));
    std::vector<int> seen;
    // The handler's answer is handed back to the caller: controller 1 is seen by it and still
    // reported as not handled.
    engine.SetControlChangeHandler([&](const std::string&, std::uint8_t controller, std::uint8_t) {
        seen.push_back(controller);
        return controller == 64;
    });
    EXPECT_TRUE(engine.HandleControlChange("t", 64, 127));
    EXPECT_FALSE(engine.HandleControlChange("t", 1, 10));
    EXPECT_EQ(seen, (std::vector<int>{64, 1}));
}

TEST_F(EngineTest, OutputStopAndStartReachEveryPluginAndStartIsReportedOnce) {
    initialize();
    engine.OnAudioIOEvent(vesk::morv::kAudioIOEventStopped);
    int plugins = 0;
    // Thirty is the plug-in count of the fixed track set, so the stop reached the strips, the
    // mixers and the effects as well as the instruments.
    engine.GetRenderCore().ForEachPlugin([&](EnginePlugin& p) {
        ++plugins;
        EXPECT_EQ(static_cast<NullPlugin&>(p).suspendCalls, 1);
    });
    EXPECT_EQ(plugins, 30);
    // Stopping queues no event; only the start is reported.
    EXPECT_TRUE(TakeEngineEvents().empty());
    engine.OnAudioIOEvent(vesk::morv::kAudioIOEventStarted);
    // Two resumes: one from being placed, one from this start.
    engine.GetRenderCore().ForEachPlugin(
        [&](EnginePlugin& p) { EXPECT_EQ(static_cast<NullPlugin&>(p).resumeCalls, 2); });
    const std::vector<EngineEvent> events = TakeEngineEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, kEventAudioStart);
    // Codes other than stopped and started queue nothing.
    for (int code : {5, 0, 9})
        engine.OnAudioIOEvent(code);
    EXPECT_TRUE(TakeEngineEvents().empty());
}

TEST_F(EngineTest, SmoothTransitionIsReportedAndToldToInstrumentsOnlyOnChange) {
    initialize();
    // The setting starts off, so this is no change.
    engine.SetSmoothSoundTransitionEnabled(false);
    EXPECT_TRUE(TakeEngineEvents().empty());
    EXPECT_EQ(at(instrumentTrack(0), 0)->smoothTransition, -1) << "nothing changed, nobody told";

    // Working needs both enabled and available. With only the first set an event is queued, but
    // the instruments are told 0, the working state, not the setting that was just made.
    engine.SetSmoothSoundTransitionEnabled(true);
    EXPECT_EQ(TakeEngineEvents().size(), 1u);
    EXPECT_FALSE(engine.IsSmoothSoundTransitionWorking());
    EXPECT_EQ(at(instrumentTrack(0), 0)->smoothTransition, 0);
    engine.SetSmoothSoundTransitionAvailable(true);
    EXPECT_TRUE(engine.IsSmoothSoundTransitionWorking());
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(at(instrumentTrack(i), 0)->smoothTransition, 1) << i;
    EXPECT_EQ(strip(instrumentTrack(0))->smoothTransition, -1) << "only the instrument of each track";
    // No change again, so nothing is queued. The single event counted below is the one from the
    // first call, which had not been taken yet.
    engine.SetSmoothSoundTransitionAvailable(true);
    EXPECT_TRUE(TakeEngineEvents().size() == 1u);
}

TEST_F(EngineTest, VolumeBoostAndMeterRange) {
    // The boost adds 6 dB to the range, from 3 to 9.
    EXPECT_FLOAT_EQ(engine.GetLevelMeterRange(), 3.0f);
    engine.SetProgramBoost(true);
    EXPECT_FLOAT_EQ(engine.GetLevelMeterRange(), 9.0f);
    EXPECT_FLOAT_EQ(engine.GetRenderCore().GetOutputStage().GetBoostDb(), 6.0f);
    engine.SetProgramVolume(-6.0f);
    EXPECT_FLOAT_EQ(engine.GetProgramVolume(), -6.0f);
    // No block is rendered in this test: the target gain changes with the call itself and combines
    // volume and boost.
    EXPECT_FLOAT_EQ(engine.GetRenderCore().GetOutputStage().GetTargetGain(),
                    OutputStage::TargetGainFor(-6.0f, 6.0f));
    // Turning the boost off takes out its 6 dB and keeps the volume at -6.
    engine.SetProgramBoost(false);
    EXPECT_FLOAT_EQ(engine.GetLevelMeterRange(), 3.0f);
    EXPECT_FLOAT_EQ(engine.GetRenderCore().GetOutputStage().GetTargetGain(),
                    OutputStage::TargetGainFor(-6.0f, 0.0f));
}

// The output stage holds the program volume at the pane's +6 dB top, so no volume (from a damaged set
// list) gives an infinite target; NaN and -200 dB or lower are silence.
TEST_F(EngineTest, ProgramVolumesPastTheTopKeepTheGainFinite) {
    // Top volume plus boost is the largest target the test accepts; the loud values below must
    // land exactly on it.
    const float top = OutputStage::TargetGainFor(6.0f, 6.0f);
    ASSERT_TRUE(std::isfinite(top));
    for (const float db :
         {7.0f, 3.96e28f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max()}) {
        engine.SetProgramBoost(true);
        engine.SetProgramVolume(db);
        EXPECT_FLOAT_EQ(engine.GetRenderCore().GetOutputStage().GetTargetGain(), top) << db;
    }
    for (const float db :
         {-200.0f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        // The boost is still on here and does not lift silence: the gain has to be exactly 0.
        engine.SetProgramVolume(db);
        EXPECT_EQ(engine.GetRenderCore().GetOutputStage().GetTargetGain(), 0.0f) << db;
    }
    EXPECT_FLOAT_EQ(OutputStage::TargetGainFor(6.0f, 0.0f), OutputStage::TargetGainFor(1e30f, 0.0f));
    // The limit starts at 6 and not earlier: 5.9 still gives a smaller gain.
    EXPECT_LT(OutputStage::TargetGainFor(5.9f, 0.0f), OutputStage::TargetGainFor(6.0f, 0.0f));
}

TEST_F(EngineTest, AddInstrumentTrackTakesOnlyInstruments) {
    initialize();
    // Refusal shows as an empty name, and no task is left behind for the next block.
    EXPECT_EQ(engine.AddInstrumentTrack(Track::kInstrument, MakeEffect()), "");
    EXPECT_EQ(engine.AddInstrumentTrack(Track::kInstrument, MakeMixer()), "");
    block.render(engine);
    EXPECT_EQ(instrumentCount(), 12u);
    EXPECT_TRUE(TakeEngineEvents().empty());
    const std::string name = engine.AddInstrumentTrack(Track::kInstrument, MakeInstrument());
    EXPECT_EQ(name.size(), 36u);
    EXPECT_EQ(engine.FindTrackByName(name), nullptr) << "the track appears at the next block";
    block.render(engine);
    ASSERT_NE(engine.FindTrackByName(name), nullptr);
    // One plug-in was passed in, but the track holds two: the engine puts a strip behind the
    // instrument.
    EXPECT_EQ(engine.FindTrackByName(name)->GetPluginCount(), 2);
    // Index 12 is the first place after the fixed twelve.
    EXPECT_EQ(instrumentTrack(12).GetName(), name);
}

TEST_F(EngineTest, TrackParameterEventsReachOnlyInstrumentStripsAndNeverTheStateControl) {
    initialize();
    Track& track = instrumentTrack(3);
    // This call sets macro 0 of the strip, which is why the value is read back there.
    engine.SetTrackChannelStripValue(track.GetName(), 0.5f);
    // Has no effect: the step is still 0 after the block.
    engine.SendTrackParameterEvent(track.GetName(), Engine::kStripStateControl, 1.0f);
    engine.SendTrackParameterEvent(engine.ReadTracks()->busTracks[0]->GetName(), 0, 0.25f);
    engine.SendTrackParameterEvent("nobody", 0, 0.25f);
    block.render(engine);
    EXPECT_FLOAT_EQ(strip(track)->macroValue(0), 0.5f);
    EXPECT_EQ(step(track), 0);
    Track& bus = *engine.ReadTracks()->busTracks[0];
    EXPECT_FLOAT_EQ(strip(bus)->macroValue(0), 0.0f);
}

TEST_F(EngineTest, ChannelStripStateStepsFollowTracksComingAndGoing) {
    initialize();
    // One track excludes the others: a new track's strip is marked excluded once the strip is placed.
    setStep(instrumentTrack(2), 1);
    // Two blocks follow: the first runs the track tasks, and the second is left for strip changes
    // that those tasks set off.
    const std::string added = engine.AddInstrumentTrack(Track::kInstrument, MakeInstrument());
    block.render(engine);
    block.render(engine);
    EXPECT_EQ(step(*engine.FindTrackByName(added)), 3);
    // Two more tracks marked excluded by hand; removing the excluding track clears every mark.
    setStep(instrumentTrack(5), 3);
    setStep(instrumentTrack(7), 3);
    // Thirteen tracks become twelve, and the one taken out was the only track at step 1, so the
    // marks at step 3 have no cause left.
    engine.RemoveTrackAt(2);
    block.render(engine);
    block.render(engine);
    ASSERT_EQ(instrumentCount(), 12u);
    for (std::size_t i = 0; i < instrumentCount(); ++i)
        EXPECT_EQ(step(instrumentTrack(i)), 0) << i;

    // With two excluding tracks, removing one leaves the others as they are.
    setStep(instrumentTrack(0), 1);
    setStep(instrumentTrack(1), 1);
    setStep(instrumentTrack(4), 3);
    // The tracks behind move up by one: former 1 is now 0 and keeps step 1, former 4 is now 3 and
    // keeps step 3, and former 6 is now 5 and was not touched. Since one track is still at step 1,
    // the marks have to stay.
    engine.RemoveTrackAt(0);
    block.render(engine);
    block.render(engine);
    EXPECT_EQ(step(instrumentTrack(0)), 1);
    EXPECT_EQ(step(instrumentTrack(3)), 3);
    EXPECT_EQ(step(instrumentTrack(5)), 0);
}

TEST_F(EngineTest, WithTheTransitionOffTheScratchPassRendersWhileTasksWait) {
    initialize();
    // A long limit keeps a slowly scheduled audio thread from ending the handshake early, which
    // would change what is being tested.
    engine.GetRenderCore().GetOutputFader().SetHandshakeTimeout(60000);
    NullPlugin* instrument = at(instrumentTrack(0), 0);
    std::string posted;
    {
        // The inner scope joins this thread at its end, so the second audio thread below is the
        // only one rendering the engine.
        AudioThread audio(engine);
        ASSERT_TRUE(audio.WaitBlocks(2));
        engine.ApplySmoothSoundTransitionMode(); // off: the tracks stop
        // Read after the tracks have stopped, as the counter is a plain int which the audio thread
        // would otherwise be writing.
        const int before = instrument->processCalls;
        posted = engine.AddInstrumentTrack(Track::kInstrument, MakeInstrument());
        ASSERT_TRUE(audio.WaitBlocks(5));
        EXPECT_EQ(instrument->processCalls, before) << "the audio thread renders no track";
        EXPECT_EQ(engine.FindTrackByName(posted), nullptr) << "tasks wait while the tracks are stopped";
        // Counted per thread, so blocks still rendered by the audio thread can't add to it. Thirty
        // means the fixed set, each plug-in once; the posted track is not part of this pass.
        const int here = NullPlugin::processCallsOnThisThread;
        engine.RenderScratchPass();
        EXPECT_EQ(NullPlugin::processCallsOnThisThread - here, 30)
            << "one pass over every plug-in on this thread";
        // The scratch pass lets the waiting task go ahead. Polling is needed as the track may
        // appear a little later.
        EXPECT_TRUE(WaitFor([&] { return engine.FindTrackByName(posted) != nullptr; }));
    }
    // With the transition working nothing renders off the audio thread.
    engine.SetSmoothSoundTransitionAvailable(true);
    engine.SetSmoothSoundTransitionEnabled(true);
    AudioThread audio(engine);
    ASSERT_TRUE(audio.WaitBlocks(2));
    // With both flags set the mode leaves the output on, and the scratch pass below returns
    // without processing a plug-in on this thread.
    engine.ApplySmoothSoundTransitionMode();
    ASSERT_TRUE(audio.WaitBlocks(2));
    EXPECT_TRUE(engine.GetRenderCore().GetOutputFader().IsOutputOn());
    const int here = NullPlugin::processCallsOnThisThread;
    engine.RenderScratchPass();
    EXPECT_EQ(NullPlugin::processCallsOnThisThread, here) << "nothing renders off the audio thread";
}

TEST_F(EngineTest, ALateSequencerPassDeliversItsWholeBurst) {
    initialize();
    const std::string target = instrumentTrack(0).GetName();
    engine.AssignTrackToLayer(target, 0);
    engine.SetSecondaryLayerTrack(target);
    engine.SetLayerEnabled(0, true);
    engine.GetSequencerHost().SetMidiChannel(0);
    const std::uint64_t start = Now();
    // The test options start no sequencer thread, so the test makes the passes itself and chooses
    // their times. This first one covers 8 ms from start.
    engine.GetSequencer().Advance(start, 8'000'000);
    // A pass that comes late: everything played meanwhile (a fast run with the pedal, 200 messages).
    for (int i = 0; i < 100; ++i) {
        // Keys run from 40 to 79 and then begin again. All 200 messages share one time stamp, so
        // they fall due together.
        engine.OnExternalMidi(1, start, {0x90, std::uint8_t(40 + i % 40), 90});
        engine.OnExternalMidi(1, start, {0x80, std::uint8_t(40 + i % 40), 0});
    }
    // Begins where the first window ended, which makes the whole burst late by then.
    engine.GetSequencer().Advance(start + 8'000'000, 8'000'000);
    // Several blocks, so the check doesn't depend on the whole burst reaching the instrument in
    // the first.
    for (int b = 0; b < 4; ++b)
        block.render(engine);
    // 100 note ons and 100 note offs: one message dropped on the way would show. The counter is
    // not bounded by the plug-in's record arrays.
    EXPECT_EQ(at(instrumentTrack(0), 0)->notesSeen.load(), 200);
}

} // namespace
