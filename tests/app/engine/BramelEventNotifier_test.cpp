/*
 * Pushes events into an engine ring and a plug-in ring through free functions, then checks which
 * notifications come out, in what order and with what values. The rings are not owned by the
 * notifier, so events can outlive a test and the fixture has to empty them first. Some tests drain
 * by calling timerFired() directly. Others turn the run loop and wait for a drain that a push has
 * set off.
 */
#include "app/engine/BramelEventNotifier.h"
#include "app/engine/EngineEventQueue.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vesk::bramel;
namespace foundation = orvane::platform::foundation;

namespace {

// A notifier posting to a centre that delivers at once, recording every notification in order.
class NotifierTest : public ::testing::Test {
protected:
    // The centre runs each delivery inside the post itself, so the recorded list is complete as
    // soon as timerFired() returns.
    NotifierTest() : center([](std::function<void()> delivery) { delivery(); }), notifier(center, loop) {
        center.addObserver("", [this](const foundation::Notification& n) { posted.push_back(n); });
        notifier.timerFired(); // start from empty rings
        // The drain above may have posted events left by an earlier test; they would shift every
        // index the tests use.
        posted.clear();
    }

    // A key that is missing or holds another type gives -99999, which cannot be mistaken for the
    // -1 that one test expects as a real plug-in ID. An index past the end throws.
    int intValue(std::size_t index, const char* key) const {
        const int* value = posted.at(index).value<int>(key);
        return value == nullptr ? -99999 : *value;
    }
    std::string textValue(std::size_t index, const char* key) const {
        const std::string* value = posted.at(index).value<std::string>(key);
        return value == nullptr ? "<none>" : *value;
    }

    // The notifier is built from the centre and the loop, so both stay declared before it: they
    // are constructed first and destroyed last.
    foundation::NotificationCenter center;
    foundation::RunLoop loop;
    BramelEventNotifier notifier;
    std::vector<foundation::Notification> posted;
};

TEST_F(NotifierTest, AFullRingKeepsOneHundredTwentySevenEvents) {
    int accepted = 0;
    // Nothing turns the loop between these pushes, so no drain frees a place. A refused push adds
    // 0 to the sum.
    for (int i = 0; i < 128; ++i)
        accepted += PushEngineEvent(EngineEvent::WithName(kEventTrackNoteTriggered, "t", i));
    EXPECT_EQ(accepted, 127);
    EXPECT_EQ(notifier.timerFired(), 127);
    ASSERT_EQ(posted.size(), 127u);
    EXPECT_EQ(intValue(0, BramelEventInfoNoteAndVelocity), 0);
    EXPECT_EQ(intValue(126, BramelEventInfoNoteAndVelocity), 126); // the 128th is the one lost
}

TEST_F(NotifierTest, CodesMapToTheirNotificationsAndKeys) {
    PushEngineEvent(EngineEvent::WithName(kEventTrackAddedAlias, "track-3", 0));
    PushEngineEvent(EngineEvent::WithName(kEventTrackNoteTriggered, "track-5", 60 * 256 + 100));
    PushEngineEvent(EngineEvent::WithInts(8, 1, 2)); // unknown: consumed, posts nothing
    PushEngineEvent(EngineEvent::WithInts(kEventTrackProgramChange, 42, 0));
    PushEngineEvent(EngineEvent::WithName(kEventPluginDeleted, "", -1));
    PushEngineEvent(EngineEvent::WithInts(kEventAudioStart, 0, 0));
    PushPluginEvent(EngineEvent::WithInts(kEventMacroProgramChanged, 7, 12));
    PushPluginEvent(EngineEvent::WithInts(kEventPluginParameterUpdated, 7, 0));
    PushPluginEvent(EngineEvent::WithInts(kEventMacroParameterUpdated, 3, 4));
    // The return value counts events taken, not posted: six from the engine ring and three from
    // the plug-in ring, while the unknown code leaves only eight notifications.
    EXPECT_EQ(notifier.timerFired(), 9);
    ASSERT_EQ(posted.size(), 8u);

    EXPECT_EQ(posted[0].name, BramelEventTrackAdded);
    EXPECT_EQ(textValue(0, BramelEventInfoTrackKey), "track-3");
    EXPECT_EQ(posted[1].name, BramelEventTrackNoteTriggered);
    // 60 * 256 + 100 = 15460; the packed number is passed on whole, not split into note and
    // velocity.
    EXPECT_EQ(intValue(1, BramelEventInfoNoteAndVelocity), 15460);
    EXPECT_EQ(posted[2].name, BramelEventTrackProgramChange);
    EXPECT_EQ(intValue(2, BramelEventInfoProgramNumber), 42);
    EXPECT_EQ(posted[3].name, BramelEventPluginDeleted);
    EXPECT_EQ(textValue(3, BramelEventInfoTrackKey), "");
    EXPECT_EQ(intValue(3, BramelEventInfoPluginID), -1);
    EXPECT_EQ(posted[4].name, BramelEventAudioOrvaneStart);
    EXPECT_TRUE(posted[4].userInfo.empty());
    EXPECT_EQ(posted[5].name, BramelEventMacroProgramChanged);
    EXPECT_EQ(intValue(5, "PluginID"), 7);
    EXPECT_EQ(intValue(5, "Program"), 12);
    EXPECT_EQ(posted[6].name, BramelEventPluginParameterUpdated);
    // The event's second integer is not passed on for this code, so the plug-in's ID stands alone.
    EXPECT_EQ(posted[6].userInfo.size(), 1u);
    EXPECT_EQ(posted[7].name, BramelEventMacroParameterUpdated);
    EXPECT_EQ(intValue(7, "Parameter"), 4);
    for (const auto& n : posted)
        EXPECT_EQ(n.object, nullptr);
}

// Pushes alternate between the rings, yet both engine events come out first. Order is kept within
// a ring, not across the two.
TEST_F(NotifierTest, EngineRingDrainsBeforeThePluginRing) {
    PushPluginEvent(EngineEvent::WithInts(kEventPluginParameterUpdated, 1, 0));
    PushEngineEvent(EngineEvent::WithInts(kEventSeqTempoChanged, 0, 0));
    PushPluginEvent(EngineEvent::WithInts(kEventPluginParameterUpdated, 2, 0));
    PushEngineEvent(EngineEvent::WithInts(kEventSeqPlayingStateChanged, 0, 0));
    notifier.timerFired();
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].name, BramelEventSeqTempoChanged);
    EXPECT_EQ(posted[1].name, BramelEventSeqPlayingStateChanged);
    EXPECT_EQ(intValue(2, "PluginID"), 1);
    EXPECT_EQ(intValue(3, "PluginID"), 2);
}

TEST_F(NotifierTest, LongTrackNamesAreCutOnACharacter) {
    std::string name(70, 'a');
    // The name is 62 letters, the two-byte character at bytes 62 and 63, then six more letters.
    // Keeping 63 bytes would leave the character's first byte alone at the end, so the cut moves
    // back to 62.
    name.replace(62, 2, "\xC3\xA9"); // a two-byte character across the 63-byte limit
    const EngineEvent event = EngineEvent::WithName(kEventTrackAdded, name, 0);
    EXPECT_EQ(event.name(), std::string(62, 'a'));
}

TEST_F(NotifierTest, TheTimerDrainsOnItsRunLoop) {
    PushEngineEvent(EngineEvent::WithInts(kEventSSTStateChanged, 0, 0));
    const bool delivered = loop.runUntil(std::chrono::seconds(5), [&] { return !posted.empty(); });
    ASSERT_TRUE(delivered);
    EXPECT_EQ(posted[0].name, BramelEventSSTStateChanged);
}

TEST_F(NotifierTest, EveryPushWakesADrainWhateverThreadPushes) {
    // The audio thread pushes while the main thread sleeps in its loop: each event, one at a time, is
    // posted without anything else turning the loop.
    const int kinds[] = {kEventSeqTempoChanged, kEventSeqPlayingStateChanged, kEventAudioClipped};
    // The list is not cleared between events, so this running total is what each wait has to
    // reach.
    std::size_t expected = 0;
    for (int round = 0; round < 3; ++round) {
        for (int code : kinds) {
            std::thread pusher([code, round] {
                // Rounds 0 and 2 use the engine ring and round 1 the plug-in ring, so the same
                // codes must post from either.
                if (round % 2 == 0) {
                    PushEngineEvent(EngineEvent::WithInts(code, round, 0));
                } else {
                    PushPluginEvent(EngineEvent::WithInts(code, round, 0));
                }
            });
            pusher.join();
            ++expected;
            // Waiting for at least the total lets a surplus notification end the wait too; the
            // exact comparison after the loops then catches it.
            ASSERT_TRUE(loop.runUntil(std::chrono::seconds(10), [&] { return posted.size() >= expected; }))
                << "event " << expected << " (round " << round << ") was not drained";
        }
    }
    ASSERT_EQ(posted.size(), expected);
    EXPECT_EQ(posted.back().name, BramelEventAudioClipped);
}

TEST_F(NotifierTest, ADrainLeftInTheLoopAfterItsNotifierWentDoesNothing) {
    auto other = std::make_unique<BramelEventNotifier>(center, loop);
    PushEngineEvent(EngineEvent::WithInts(kEventSeqTempoChanged, 0, 0));
    // Both notifiers queue a drain; the other goes before its drain runs, this one's drain takes the
    // event.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    other.reset();
    ASSERT_TRUE(loop.runUntil(std::chrono::seconds(10), [&] { return !posted.empty(); }));
    // Runs whatever is still queued, including a drain belonging to the destroyed notifier, which
    // must neither touch it nor post the event a second time.
    loop.runPending();
    EXPECT_EQ(posted.size(), 1u);
}

} // namespace
