/*
 * Drives the track task mailbox on a single thread: a test posts boxed tasks, drains the mailbox
 * itself, then looks at the track list, the render core and the queued events. The fixture's task
 * runner works on the fixture's own core and track list, so a change shows up only after a drain.
 * The event ring is reached through a free function and outlives a fixture, so it is emptied when
 * a test begins and ends, and again after the setup tracks are built. Events counted in a test are
 * therefore the ones its own tasks caused.
 */
#include "EngineTestPlugins.h"
#include "app/engine/EngineEventQueue.h"
#include "app/engine/EngineTasks.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vesk::bramel;
using namespace vesk::bramel::testing;
namespace boxed = vesk::nubix::core::boxed;

namespace {

// Pops until the ring is empty, so a call also clears it. Several tests call this for that effect
// alone and drop the result.
std::vector<EngineEvent> engineEvents() {
    std::vector<EngineEvent> events;
    EngineEvent event;
    while (EngineEventRing().pop(event))
        events.push_back(event);
    return events;
}

// The type comes as a plain int so that a test can also pass a number such as 7, which should
// create nothing. With a head plug-in the task carries a third argument, a parcel that takes the
// plug-in over; without one the task has two arguments.
EngineTask createTrack(int type, const std::string& name, std::unique_ptr<EnginePlugin> head = nullptr) {
    if (head == nullptr)
        return EngineTask(kTaskCreateTrack, boxed::box(Track::Type(type)), boxed::box(name));
    return EngineTask(kTaskCreateTrack, boxed::box(Track::Type(type)), boxed::box(name),
                      boxed::box(PluginParcel::Of(std::move(head))));
}

EngineTask setPlugin(const std::string& name, std::unique_ptr<EnginePlugin> plugin, int position) {
    return EngineTask(kTaskSetPluginOnTrack, boxed::box(name),
                      boxed::box(PluginParcel::Of(std::move(plugin))), boxed::box(position));
}

class EngineTasksTest : public ::testing::Test {
protected:
    // Clears what an earlier test in the same process may have left in the ring.
    EngineTasksTest() : core(44100.0f), tasks(core, tracks) { engineEvents(); }
    // Members are destroyed after this body, so CollectRetired still has the core, the tracks and
    // the task runner standing.
    ~EngineTasksTest() override {
        engineEvents();
        core.CollectRetired();
    }
    // An instrument track "name" holding [instrument, strip]; the events are taken.
    Track& instrumentTrack(const std::string& name) {
        // Both tasks go in before one drain. The strip's task finds its track by name, so it
        // depends on the create task running first.
        tasks.PostTask(createTrack(Track::kInstrument, name, MakeInstrument()));
        tasks.PostTask(setPlugin(name, MakeStrip(), 1));
        tasks.DrainMailbox();
        engineEvents();
        // The list holds tracks by pointer, so this reference stays good when more tracks are
        // added, and ends when the track is removed.
        return *tracks.FindTrackByName(name);
    }
    // The cast is unchecked: the position has to hold one of the test plug-ins.
    NullPlugin* at(Track& track, int position) {
        return static_cast<NullPlugin*>(track.GetPluginAt(position));
    }

    // Declaration order matters: the core and the track list must be built before the task runner
    // that is given both.
    RenderCore core;
    TrackList tracks;
    EngineTasks tasks;
};

TEST_F(EngineTasksTest, SeventyTasksRunInPostingOrderAndGrowThePool) {
    // The pool starts with 64 nodes, so 70 posts with no drain between them need six more.
    EXPECT_EQ(tasks.MailServerNodeCount(), 64u);
    for (int i = 0; i < 70; ++i)
        tasks.PostTask(createTrack(Track::kInstrument, "t" + std::to_string(i)));
    EXPECT_EQ(tasks.DrainMailbox(), 70);
    ASSERT_EQ(tracks.instrumentTracks.size(), 70u);
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(tracks.instrumentTracks[std::size_t(i)]->GetName(), "t" + std::to_string(i));
    EXPECT_EQ(tasks.MailServerNodeCount(), 70u);
    // The nodes came back: another 70 need no new ones.
    std::vector<EngineTask> batch;
    // Kind 2 changes nothing, yet the drain still counts it as a task. That makes it a plain
    // filler for checking that nodes are reused.
    for (int i = 0; i < 70; ++i)
        batch.push_back(EngineTask(2));
    tasks.PostTasks(batch.begin(), batch.end());
    EXPECT_EQ(tasks.DrainMailbox(), 70);
    EXPECT_EQ(tasks.MailServerNodeCount(), 70u);
    // The ring count equals the number of instrument tracks created; the fillers added none.
    EXPECT_EQ(core.GetTrackRingCount(), 70u);
}

// Posts one more task from inside the first channel-strip step it runs.
class PostingTasks : public EngineTasks {
public:
    using EngineTasks::EngineTasks;
    // Set before the nested post, so a second strip step in the same drain posts nothing and the
    // drained count stays at two.
    bool posted = false;

protected:
    // Replaces the base step altogether, so no strip state is applied in this test.
    void ApplyChannelStripStateToTrack(Track&) override {
        if (!posted) {
            posted = true;
            PostTask(EngineTask(kTaskSetMasterTune, boxed::box(0), boxed::box(442.0f), boxed::box(0)));
        }
    }
};

TEST_F(EngineTasksTest, ATaskPostedByARunningTaskRunsInTheSameDrain) {
    // Shares the fixture's core and tracks but is drained on its own; the fixture's runner stays
    // idle here.
    PostingTasks posting(core, tracks);
    posting.PostTask(createTrack(Track::kInstrument, "a", MakeInstrument()));
    // Two tasks: the create task, and the tune task posted while it ran. The 442 read below shows
    // that the second one ran after the instrument was in place, since a test plug-in's tune
    // starts at 0.
    EXPECT_EQ(posting.DrainMailbox(), 2);
    EXPECT_EQ(at(*tracks.FindTrackByName("a"), 0)->tune, 442.0f);
}

TEST_F(EngineTasksTest, CreatingTracksPlacesPluginsAndQueuesEvents) {
    tasks.PostTask(createTrack(Track::kMaster, "m", MakeMixer()));
    tasks.PostTask(setPlugin("m", MakeEffect(), 1));
    tasks.PostTask(createTrack(7, "nothing"));
    tasks.DrainMailbox();
    ASSERT_NE(tracks.masterTrack, nullptr);
    ASSERT_EQ(tracks.masterTrack->GetPluginCount(), 2);
    EXPECT_EQ(at(*tracks.masterTrack, 0)->kind(), kPluginMixer);
    const int mixerId = tracks.masterTrack->GetPluginIdAt(0);
    const auto events = engineEvents();
    // Creating the master queues two events, the track without a name and then its mixer. Placing
    // the effect queues the third, and the type 7 task queues none.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].code, kEventTrackAdded);
    EXPECT_EQ(events[0].name(), "");
    EXPECT_EQ(events[1].code, kEventPluginAdded);
    EXPECT_EQ(events[1].name(), "m");
    EXPECT_EQ(events[1].second, mixerId);
    EXPECT_EQ(events[2].second, tracks.masterTrack->GetPluginIdAt(1));
    // Placed plug-ins are wired to their track.
    NullPlugin* effect = at(*tracks.masterTrack, 1);
    EXPECT_EQ(effect->trackName, "m");
    EXPECT_EQ(effect->pluginId, tracks.masterTrack->GetPluginIdAt(1));
    // A test plug-in starts with tempo and rate at 0, so both values came from being placed; 44100
    // is the rate the fixture gives its core.
    EXPECT_EQ(effect->tempo, 120.0f);
    EXPECT_EQ(effect->rate, 44100.0f);
    EXPECT_EQ(effect->resumeCalls, 1);
}

TEST_F(EngineTasksTest, MasterTuneReachesEveryPlugin) {
    Track& a = instrumentTrack("a");
    Track& b = instrumentTrack("b");
    tasks.PostTask(EngineTask(kTaskSetMasterTune, boxed::box(0), boxed::box(440.0f), boxed::box(0)));
    tasks.DrainMailbox();
    for (Track* track : {&a, &b}) {
        for (int p = 0; p < 2; ++p)
            EXPECT_EQ(at(*track, p)->tune, 440.0f);
    }
}

TEST_F(EngineTasksTest, RemovingAPluginByTaskQueuesAnAnonymousEvent) {
    Track& a = instrumentTrack("a");
    // Read again after the removal to see the suspend count, so nothing may call CollectRetired in
    // between.
    NullPlugin* strip = at(a, 1);
    const int stripId = a.GetPluginIdAt(1);
    a.RemovePlugin(1, true); // posted: nothing happens before the next drain
    EXPECT_EQ(a.GetPluginCount(), 2);
    tasks.DrainMailbox();
    EXPECT_EQ(a.GetPluginCount(), 1);
    EXPECT_EQ(core.GetPlugin(stripId), nullptr);
    EXPECT_EQ(strip->suspendCalls, 1); // suspended before it was taken out
    const auto events = engineEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, kEventPluginDeleted);
    EXPECT_EQ(events[0].name(), "");
    // The event carries neither the track's name nor the plug-in's id, so a reader can't tell from
    // it what was removed.
    EXPECT_EQ(events[0].second, -1);
}

TEST_F(EngineTasksTest, ReplacingAnInstrumentKeepsItsPlace) {
    Track& a = instrumentTrack("a");
    const int oldId = a.GetPluginIdAt(0);
    a.SetInstrumentPlugin(MakeInstrument(), true);
    tasks.DrainMailbox();
    ASSERT_EQ(a.GetPluginCount(), 2);
    EXPECT_NE(a.GetPluginIdAt(0), oldId);
    EXPECT_GT(a.GetPluginIdAt(0), oldId); // ids are never reused
    EXPECT_EQ(core.GetPlugin(oldId), nullptr);
    const auto events = engineEvents();
    // A replacement is announced as one event carrying the new id, not as a deletion followed by
    // an addition.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, kEventPluginReplaced);
    EXPECT_EQ(events[0].name(), "a");
    EXPECT_EQ(events[0].second, a.GetPluginIdAt(0));
}

TEST_F(EngineTasksTest, TrackRemovalDuplicationAndMoves) {
    instrumentTrack("a");
    instrumentTrack("b");
    // Taken before the moves because the track changes its index and is then removed, while the
    // plug-in object stays the same.
    NullPlugin* aInstrument = at(*tracks.FindTrackByName("a"), 0);

    tasks.PostTask(EngineTask(kTaskDuplicateTrack, boxed::box(0), boxed::box(1)));
    tasks.DrainMailbox();
    ASSERT_EQ(tracks.instrumentTracks.size(), 3u);
    // The copy is looked for right after its source. It has plug-ins with ids of their own and a
    // MIDI ring under its own name.
    Track& copy = *tracks.instrumentTracks[1];
    EXPECT_EQ(copy.GetPluginCount(), 2);
    EXPECT_NE(copy.GetPluginIdAt(0), tracks.instrumentTracks[0]->GetPluginIdAt(0));
    EXPECT_EQ(at(copy, 1)->kind(), kPluginEffect);
    EXPECT_NE(core.FindTrackRing(copy.GetName()), nullptr);
    engineEvents();

    tasks.MoveTrack(0, 2); // a -> last, between blocks
    EXPECT_EQ(tracks.instrumentTracks[0]->GetName(), "a");
    tasks.DrainMailbox();
    EXPECT_EQ(tracks.instrumentTracks[2]->GetName(), "a");
    auto events = engineEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, kEventTrackReordered);

    tasks.PostTask(EngineTask(kTaskRemoveTrackAt, boxed::box(2), boxed::box(0), boxed::box(0)));
    tasks.DrainMailbox();
    EXPECT_EQ(tracks.FindTrackByName("a"), nullptr);
    EXPECT_EQ(core.FindTrackRing("a"), nullptr);
    EXPECT_EQ(aInstrument->suspendCalls, 1);
    // Two tracks remain with two plug-ins each, which gives four entries.
    EXPECT_EQ(core.GetRenderOrder().size(), 4u);
    events = engineEvents();
    // Only the last event is fixed here; the test leaves open what is queued before it.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code, kEventTrackDeleted);

    tasks.PostTask(EngineTask(kTaskRemoveTrackByName, boxed::box(std::string("b"))));
    tasks.DrainMailbox();
    EXPECT_EQ(tracks.instrumentTracks.size(), 1u);
}

TEST_F(EngineTasksTest, TasksThatFindNothingOrAreOutOfRangeChangeNothing) {
    tasks.PostTask(
        EngineTask(kTaskResumeInstrument, boxed::box(0), boxed::box(std::string("x")), boxed::box(0)));
    tasks.DrainMailbox();
    Track& a = instrumentTrack("a");
    const std::vector<int> ids = a.GetPluginIds();
    std::vector<EngineTask> posts;
    // Kinds that have no effect, given arguments so that the lack of them is not the reason.
    for (int kind : {2, 8, 9, 12, 16, 99})
        posts.push_back(EngineTask(kind, boxed::box(0), boxed::box(0), boxed::box(0)));
    posts.push_back(EngineTask(kTaskRemoveTrackAt, boxed::box(5), boxed::box(0), boxed::box(0)));
    posts.push_back(EngineTask(kTaskRemoveTrackAt, boxed::box(-1), boxed::box(0), boxed::box(0)));
    posts.push_back(EngineTask(kTaskDuplicateTrack, boxed::box(3), boxed::box(0)));
    // The track holds positions 0 and 1, so 9 and -1 lie on either side of the range.
    posts.push_back(EngineTask(kTaskRemovePlugin, boxed::box(&a), boxed::box(9), boxed::box(0)));
    posts.push_back(EngineTask(kTaskRemovePlugin, boxed::box(&a), boxed::box(-1), boxed::box(0)));
    posts.push_back(EngineTask(kTaskRemoveTrackByName, boxed::box(std::string("nobody"))));
    posts.push_back(EngineTask(kTaskSetPluginOnTrack, boxed::box(std::string("nobody")),
                               boxed::box(PluginParcel::Of(MakeEffect())), boxed::box(0)));
    // An int stands where the track pointer belongs, and the task is skipped. Compare the death
    // test below, where a wrongly typed index ends the program.
    posts.push_back(EngineTask(kTaskInsertPlugin, boxed::box(0), boxed::box(0), boxed::box(0))); // no track
    tasks.PostTasks(posts.begin(), posts.end());
    tasks.MoveTrack(0, 3);
    // MoveTrack posts one task of its own, hence the extra one: 14 posts and 1 move make 15. Tasks
    // without effect are counted too.
    EXPECT_EQ(tasks.DrainMailbox(), int(posts.size()) + 1);
    EXPECT_EQ(tracks.instrumentTracks.size(), 1u);
    EXPECT_EQ(a.GetPluginIds(), ids);
    EXPECT_TRUE(engineEvents().empty());
}

TEST_F(EngineTasksTest, ResumeAndSuspendReachTheInstrument) {
    Track& a = instrumentTrack("a");
    NullPlugin* instrument = at(a, 0);
    // Placing the instrument has already resumed it, so the check is made against this starting
    // count.
    const int resumed = instrument->resumeCalls;
    tasks.PostTask(
        EngineTask(kTaskSuspendInstrument, boxed::box(0), boxed::box(std::string("a")), boxed::box(0)));
    tasks.PostTask(
        EngineTask(kTaskResumeInstrument, boxed::box(0), boxed::box(std::string("a")), boxed::box(0)));
    tasks.DrainMailbox();
    EXPECT_EQ(instrument->suspendCalls, 1);
    EXPECT_EQ(instrument->resumeCalls, resumed + 1);
}

TEST(EngineTasksDeathTest, AMissingRequiredArgumentStopsTheProgram) {
    // In this style the child process runs the test program again up to the death statement
    // instead of going on from a bare fork, which is the sounder choice when other threads may
    // exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RenderCore core(44100.0f);
    TrackList tracks;
    EngineTasks tasks(core, tracks);
    // The box holds a string where an int index is needed. The drain sits inside EXPECT_DEATH, so
    // it runs in the child, and the child's error output has to contain the given word.
    tasks.PostTask(EngineTask(kTaskRemoveTrackAt, boxed::box(std::string("not an index"))));
    EXPECT_DEATH(tasks.DrainMailbox(), "typed_holder");
}

} // namespace
