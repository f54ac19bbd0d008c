// The engine under load from every side at once: the audio thread renders while the main thread posts
// track tasks and channel-strip events, the MIDI thread sends notes into the sequencer, and the
// sequencer's own thread delivers them to the layer's track. Every accepted task runs once, in order,
// and every note sent reaches the instrument. ORVANE_STRESS_SECONDS sets the length (default 2 s).
#include "app/engine/Engine.h"
#include "tests/app/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace vesk::bramel;
using namespace vesk::bramel::testing;
namespace boxed = vesk::nubix::core::boxed;

namespace {

double engineStressSeconds() {
    const char* text = std::getenv("ORVANE_STRESS_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 2.0;
}

} // namespace

TEST(EngineStress, TasksEventsAndNotesFromEveryThreadWhileRendering) {
    TakeEngineEvents();
    Engine::Options options = TestEngineOptions();
    options.startSequencerThread = true;
    Engine engine(options);
    engine.OnInitializeApp();
    AudioThread audio(engine);
    ASSERT_TRUE(WaitFor([&] { return engine.ReadTracks()->instrumentTracks.size() == 12; }));
    std::string target, levelTrack;
    NullPlugin* instrument = nullptr;
    {
        auto tracks = engine.ReadTracks();
        target = tracks->instrumentTracks[0]->GetName();
        levelTrack = tracks->instrumentTracks[7]->GetName();
        instrument = static_cast<NullPlugin*>(tracks->instrumentTracks[0]->GetPluginAt(0));
    }
    engine.AssignTrackToLayer(target, 0);
    engine.SetSecondaryLayerTrack(target);
    engine.SetLayerEnabled(0, true);
    engine.GetSequencerHost().SetMidiChannel(0);
    TakeEngineEvents();

    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(engineStressSeconds());
    std::atomic<bool> stop{false};
    std::atomic<long> notesSent{0};

    // The MIDI thread: note on / note off pairs, never more than a few in flight, as a player would.
    std::thread midi([&] {
        int key = 36;
        while (!stop.load()) {
            if (notesSent.load() - instrument->notesSeen.load() > 16) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            engine.OnExternalMidi(1, Now(), {0x90, std::uint8_t(key), 100});
            engine.OnExternalMidi(1, Now(), {0x80, std::uint8_t(key), 0});
            notesSent.fetch_add(2);
            key = key == 96 ? 36 : key + 1;
        }
    });

    // The main thread: create and remove tracks by name in pairs (a remove before its create would leave
    // a track behind), strip levels, and the screens' event reading.
    long created = 0, added = 0, deleted = 0, pairs = 0;
    auto takeEvents = [&] {
        for (const EngineEvent& event : TakeEngineEvents()) {
            added += event.code == kEventTrackAdded;
            deleted += event.code == kEventTrackDeleted;
        }
    };
    while (std::chrono::steady_clock::now() < end) {
        takeEvents();
        if (created - deleted < 8) {
            const std::string name = "stress-" + std::to_string(pairs++);
            std::vector<EngineTask> tasks;
            tasks.emplace_back(kTaskCreateTrack, boxed::box(Track::kInstrument), boxed::box(name));
            tasks.emplace_back(kTaskRemoveTrackByName, boxed::box(name));
            if (!engine.PostTasks(tasks.begin(), tasks.end())) {
                ADD_FAILURE() << "the mailbox refused tasks";
                break;
            }
            ++created;
        }
        engine.SendTrackParameterEvent(levelTrack, 0, float(pairs % 100) / 100.0f);
        engine.CollectRetired();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    stop.store(true);
    midi.join();

    EXPECT_TRUE(WaitFor([&] {
        takeEvents();
        return deleted == created;
    })) << deleted
        << " of " << created;
    EXPECT_EQ(added, created);
    EXPECT_TRUE(WaitFor([&] { return instrument->notesSeen.load() == notesSent.load(); }))
        << instrument->notesSeen.load() << " of " << notesSent.load() << " notes arrived";
    EXPECT_GT(notesSent.load(), 0);
    EXPECT_GT(created, 0);
    EXPECT_EQ(engine.ReadTracks()->instrumentTracks.size(), 12u);
    engine.GetSequencer().StopThread();
}

// The developer track screen's moves while the audio thread renders: each runs between blocks (the
// render core reads the track's plug-in list as it renders), in order, and is announced once; the
// screens read the list meanwhile under the track-list lock.
TEST(EngineStress, PluginMovesRunBetweenBlocksWhileTheAudioThreadRenders) {
    TakeEngineEvents();
    Engine engine(TestEngineOptions());
    engine.OnInitializeApp();
    AudioThread audio(engine);
    ASSERT_TRUE(WaitFor([&] { return engine.ReadTracks()->instrumentTracks.size() == 12; }));
    Track* track = nullptr;
    {
        auto tracks = engine.ReadTracks();
        track = tracks->instrumentTracks[0].get();
    }
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<NullPlugin> effect = MakeEffect();
        effect->name = "Effect" + std::to_string(i);
        track->SetInstrumentPlugin(std::move(effect), true);
    }
    ASSERT_TRUE(WaitFor([&] {
        auto tracks = engine.ReadTracks();
        return track->GetPluginCount() == 4;
    }));
    std::vector<int> expected;
    {
        auto tracks = engine.ReadTracks();
        expected = track->GetPluginIds();
    }
    TakeEngineEvents();

    // Rows 1 to 3 (the instrument stays first), as the screen's move buttons make them.
    const std::pair<int, int> moves[] = {{1, 3}, {3, 2}, {2, 1}, {1, 2}, {3, 1}, {2, 3}};
    long posted = 0, announced = 0;
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration<double>(std::min(engineStressSeconds(), 1.0));
    while (std::chrono::steady_clock::now() < end) {
        const auto [from, to] = moves[posted % 6];
        engine.MovePlugin(*track, from, to);
        const int id = expected[std::size_t(from)];
        expected.erase(expected.begin() + from);
        expected.insert(expected.begin() + to, id);
        ++posted;
        {
            auto tracks = engine.ReadTracks();
            EXPECT_EQ(track->GetPluginCount(), 4);
            EXPECT_NE(track->GetPluginAt(3), nullptr);
        }
        for (const EngineEvent& event : TakeEngineEvents())
            announced += event.code == kEventPluginReordered;
        // A few moves in flight at most: the engine's event queue is bounded, and a slow audio thread (a
        // sanitizer's) would otherwise see more moves queued than announcements fit.
        ASSERT_TRUE(WaitFor([&] {
            for (const EngineEvent& event : TakeEngineEvents())
                announced += event.code == kEventPluginReordered;
            return posted - announced <= 8;
        })) << announced
            << " of " << posted;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    EXPECT_TRUE(WaitFor([&] {
        for (const EngineEvent& event : TakeEngineEvents())
            announced += event.code == kEventPluginReordered;
        return announced == posted;
    })) << announced
        << " of " << posted;
    auto tracks = engine.ReadTracks();
    EXPECT_EQ(track->GetPluginIds(), expected);
    EXPECT_GT(posted, 0);
}
