// The main-thread drain of the engine-to-screen event rings: it takes the engine ring's events, then the
// plug-in ring's, and posts one notification per event through a notification centre (the default one
// in the app), in ring order. Events pushed during a drain are taken by the same drain. A watcher thread
// sleeps until an event is pushed, then queues a drain on the run loop; drains follow each other at
// most every 1/30 s, so a burst is taken in one, and nothing wakes while no event comes.
#pragma once

#include "app/engine/EngineEventQueue.h"

#include <memory>

namespace orvane::platform::foundation {
class NotificationCenter;
class RunLoop;
} // namespace orvane::platform::foundation

namespace vesk::bramel {

// Notification names and user-info keys (their texts equal their names).
inline constexpr const char* BramelEventTrackAdded = "BramelEventTrackAdded";
inline constexpr const char* BramelEventTrackDeleted = "BramelEventTrackDeleted";
inline constexpr const char* BramelEventTrackReordered = "BramelEventTrackReordered";
inline constexpr const char* BramelEventTrackNoteTriggered = "BramelEventTrackNoteTriggered";
inline constexpr const char* BramelEventTrackNoteTriggerStopped = "BramelEventTrackNoteTriggerStopped";
inline constexpr const char* BramelEventTrackProgramChange = "BramelEventTrackProgramChange";
inline constexpr const char* BramelEventPluginAdded = "BramelEventPluginAdded";
inline constexpr const char* BramelEventPluginDeleted = "BramelEventPluginDeleted";
inline constexpr const char* BramelEventPluginReordered = "BramelEventPluginReordered";
inline constexpr const char* BramelEventPluginReplaced = "BramelEventPluginReplaced";
inline constexpr const char* BramelEventSeqPlayingStateChanged = "BramelEventSeqPlayingStateChanged";
inline constexpr const char* BramelEventSeqTempoChanged = "BramelEventSeqTempoChanged";
inline constexpr const char* BramelEventSeqMidiChannelChanged = "BramelEventSeqMidiChannelChanged";
inline constexpr const char* BramelEventAudioClipped = "BramelEventAudioClipped";
inline constexpr const char* BramelEventAudioOrvaneStart = "BramelEventAudioOrvaneStart";
inline constexpr const char* BramelEventSSTStateChanged = "BramelEventSSTStateChanged";
inline constexpr const char* BramelEventPluginParameterUpdated = "BramelEventPluginParameterUpdated";
inline constexpr const char* BramelEventMacroParameterUpdated = "BramelEventMacroParameterUpdated";
inline constexpr const char* BramelEventMacroProgramChanged = "BramelEventMacroProgramChanged";
inline constexpr const char* BramelEventProjectDidLoaded = "BramelEventProjectDidLoaded";

inline constexpr const char* BramelEventInfoTrackKey = "BramelEventInfoTrackKey";
inline constexpr const char* BramelEventInfoNoteAndVelocity = "BramelEventInfoNoteAndVelocity";
inline constexpr const char* BramelEventInfoProgramNumber = "BramelEventInfoProgramNumber";
inline constexpr const char* BramelEventInfoPluginID = "BramelEventInfoPluginID";
inline constexpr const char* BramelEventInfoPluginIDShort = "PluginID";
inline constexpr const char* BramelEventInfoParameter = "Parameter";
inline constexpr const char* BramelEventInfoProgram = "Program";

class BramelEventNotifier {
public:
    // The process's notifier over the default centre and the main run loop, created on first use.
    static BramelEventNotifier& sharedInstance();

    // A notifier posting to `center`, its drains run on `loop`.
    BramelEventNotifier(orvane::platform::foundation::NotificationCenter& center,
                        orvane::platform::foundation::RunLoop& loop);
    ~BramelEventNotifier();
    BramelEventNotifier(const BramelEventNotifier&) = delete;
    BramelEventNotifier& operator=(const BramelEventNotifier&) = delete;

    MessageQueue* getEventQueue() { return &notificator_; }

    // One drain of both rings (what the queued drain does). The number of events taken.
    int timerFired();
    // Posts the notification of one event; false for a code without one.
    bool parseEventsFromAudio(const EngineEvent& event);

private:
    int drain_(EngineEventQueue& ring);

    struct Watcher;

    orvane::platform::foundation::NotificationCenter& center_;
    // Queued drains hold it weakly: one left in the loop after the notifier went does nothing.
    std::shared_ptr<BramelEventNotifier*> alive_;
    std::unique_ptr<Watcher> watcher_;
    MessageQueue notificator_;
    EngineEvent buffer_;
};

} // namespace vesk::bramel
