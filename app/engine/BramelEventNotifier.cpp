/*
 * Turns numbered engine events into named notifications, using one table that gives each code its
 * notification name and the event fields to send along. The watcher thread stays away from the
 * rings and the notification centre: it compares the push signal's sequence number with the last
 * one it acted on and queues timerFired on the run loop, where popping, table look-up and posting
 * take place. On destruction the watcher is joined first and the weak token dropped second, so a
 * drain still queued finds no notifier.
 */
#include "app/engine/BramelEventNotifier.h"

#include "platform/dispatch/ThreadName.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vesk::bramel {

namespace foundation = orvane::platform::foundation;

namespace {

enum class Arguments {
    None,
    TrackKey,
    TrackKeyAndNote,
    ProgramNumber,
    TrackKeyAndPlugin,
    PluginId,
    PluginIdAndParameter,
    PluginIdAndProgram
};

struct CodeEntry {
    int code;
    const char* name;
    Arguments arguments;
};

// A new code needs a row here, or drain_ pops its event and nothing is posted. Two codes may share
// a name: kEventTrackAddedAlias posts BramelEventTrackAdded, so observers can't tell it from
// kEventTrackAdded.
constexpr CodeEntry kCodeTable[] = {
    {kEventTrackAdded, BramelEventTrackAdded, Arguments::TrackKey},
    {kEventTrackDeleted, BramelEventTrackDeleted, Arguments::TrackKey},
    {kEventTrackAddedAlias, BramelEventTrackAdded, Arguments::TrackKey},
    {kEventTrackReordered, BramelEventTrackReordered, Arguments::TrackKey},
    {kEventTrackNoteTriggered, BramelEventTrackNoteTriggered, Arguments::TrackKeyAndNote},
    {kEventTrackNoteTriggerStopped, BramelEventTrackNoteTriggerStopped, Arguments::None},
    {kEventTrackProgramChange, BramelEventTrackProgramChange, Arguments::ProgramNumber},
    {kEventPluginAdded, BramelEventPluginAdded, Arguments::TrackKeyAndPlugin},
    {kEventPluginDeleted, BramelEventPluginDeleted, Arguments::TrackKeyAndPlugin},
    {kEventPluginReordered, BramelEventPluginReordered, Arguments::None},
    {kEventPluginReplaced, BramelEventPluginReplaced, Arguments::TrackKeyAndPlugin},
    {kEventSeqPlayingStateChanged, BramelEventSeqPlayingStateChanged, Arguments::None},
    {kEventSeqTempoChanged, BramelEventSeqTempoChanged, Arguments::None},
    {kEventSeqMidiChannelChanged, BramelEventSeqMidiChannelChanged, Arguments::None},
    {kEventAudioClipped, BramelEventAudioClipped, Arguments::None},
    {kEventAudioStart, BramelEventAudioOrvaneStart, Arguments::None},
    {kEventSSTStateChanged, BramelEventSSTStateChanged, Arguments::None},
    {kEventPluginParameterUpdated, BramelEventPluginParameterUpdated, Arguments::PluginId},
    {kEventMacroParameterUpdated, BramelEventMacroParameterUpdated, Arguments::PluginIdAndParameter},
    {kEventMacroProgramChanged, BramelEventMacroProgramChanged, Arguments::PluginIdAndProgram},
    {kEventProjectDidLoaded, BramelEventProjectDidLoaded, Arguments::None},
};

const CodeEntry* findCode(int code) {
    for (const CodeEntry& entry : kCodeTable) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

// Values are stored as std::string for the track key and int for the rest, so an observer's
// std::any_cast must name exactly those types; a cast to const char* or unsigned fails.
std::map<std::string, std::any> userInfoOf(const EngineEvent& event, Arguments arguments) {
    const std::string trackKey(event.name());
    switch (arguments) {
    case Arguments::None:
        return {};
    case Arguments::TrackKey:
        return {{BramelEventInfoTrackKey, trackKey}};
    case Arguments::TrackKeyAndNote:
        return {{BramelEventInfoTrackKey, trackKey}, {BramelEventInfoNoteAndVelocity, int(event.second)}};
    case Arguments::ProgramNumber:
        return {{BramelEventInfoProgramNumber, int(event.first)}};
    case Arguments::TrackKeyAndPlugin:
        return {{BramelEventInfoTrackKey, trackKey}, {BramelEventInfoPluginID, int(event.second)}};
    // From here on the plug-in id goes under the key "PluginID", not the "BramelEventInfoPluginID"
    // used for added, deleted and replaced plug-ins.
    case Arguments::PluginId:
        return {{BramelEventInfoPluginIDShort, int(event.first)}};
    case Arguments::PluginIdAndParameter:
        return {{BramelEventInfoPluginIDShort, int(event.first)},
                {BramelEventInfoParameter, int(event.second)}};
    case Arguments::PluginIdAndProgram:
        return {{BramelEventInfoPluginIDShort, int(event.first)},
                {BramelEventInfoProgram, int(event.second)}};
    }
    return {};
}

} // namespace

BramelEventNotifier& BramelEventNotifier::sharedInstance() {
    // Made with new and not deleted, so static destruction at exit doesn't join the watcher
    // thread.
    static BramelEventNotifier* notifier =
        new BramelEventNotifier(foundation::NotificationCenter::defaultCenter(), foundation::RunLoop::main());
    return *notifier;
}

// Sleeps on the push signal; for each wake queues one drain on the loop, then rests for the drain
// interval (what is pushed meanwhile goes into the next drain).
struct BramelEventNotifier::Watcher {
    std::mutex mutex;
    std::condition_variable stopped;
    bool quit = false;
    std::atomic<bool> quitting{false};
    std::thread thread;

    Watcher(foundation::RunLoop& loop, std::weak_ptr<BramelEventNotifier*> notifier) {
        // Started in the body, when the mutex and flags that run uses are already built. The loop
        // is held by reference and must outlive this thread.
        thread = std::thread([this, &loop, notifier = std::move(notifier)] { run(loop, notifier); });
    }
    ~Watcher() {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        // Set before the Notify below: a watcher asleep in Wait is woken by the moved sequence and
        // then finds the flag set at the loop head.
        quitting.store(true, std::memory_order_seq_cst);
        stopped.notify_all();
        // Other notifiers' watchers take this as one more (empty) drain.
        EventsPushedSignal().Notify();
        thread.join();
    }

    void run(foundation::RunLoop& loop, const std::weak_ptr<BramelEventNotifier*>& notifier) {
        orvane::platform::dispatch::ThreadName::setCurrent("orvane.events");
        const auto interval = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(double(kEventDrainIntervalSeconds)));
        auto& signal = EventsPushedSignal();
        std::uint32_t drained = signal.Sequence();
        // The first drain takes what was pushed before the notifier was made.
        bool pending = true;
        while (!quitting.load(std::memory_order_seq_cst)) {
            const std::uint32_t seen = signal.Sequence();
            if (!pending && seen == drained) {
                signal.Wait(seen, -1);
                continue;
            }
            pending = false;
            // Noted before the drain is queued, so a push that comes later gives a different
            // sequence and leads to another drain instead of being slept through.
            drained = seen;
            // lock() keeps alive only the pointer's holder, not the notifier, so the notifier has
            // to be destroyed on the thread that runs the loop.
            loop.perform([notifier] {
                if (const auto self = notifier.lock())
                    (*self)->timerFired();
            });
            std::unique_lock lock(mutex);
            stopped.wait_for(lock, interval, [this] { return quit; });
        }
    }
};

BramelEventNotifier::BramelEventNotifier(foundation::NotificationCenter& center, foundation::RunLoop& loop)
    : center_(center), alive_(std::make_shared<BramelEventNotifier*>(this)),
      watcher_(std::make_unique<Watcher>(loop, alive_)) {}

BramelEventNotifier::~BramelEventNotifier() {
    watcher_.reset();
    alive_.reset();
}

int BramelEventNotifier::timerFired() {
    // A statement of its own because the operands of + have no fixed order, and the engine ring
    // must be emptied first.
    const int engineEvents = drain_(EngineEventRing());
    return engineEvents + drain_(PluginEventRing());
}

// Counts events whose code has no table entry too, since the result of parseEventsFromAudio isn't
// looked at.
int BramelEventNotifier::drain_(EngineEventQueue& ring) {
    int taken = 0;
    while (ring.pop(buffer_)) {
        parseEventsFromAudio(buffer_);
        ++taken;
    }
    return taken;
}

bool BramelEventNotifier::parseEventsFromAudio(const EngineEvent& event) {
    const CodeEntry* entry = findCode(event.code);
    if (entry == nullptr)
        return false;
    center_.post(entry->name, nullptr, userInfoOf(event, entry->arguments));
    return true;
}

} // namespace vesk::bramel
