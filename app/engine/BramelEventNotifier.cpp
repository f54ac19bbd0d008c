#include "app/engine/BramelEventNotifier.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopTimer.h"

#include <any>
#include <chrono>
#include <map>
#include <string>

namespace vesk::bramel {

namespace foundation = orvane::platform::foundation;

namespace {

enum class Arguments { None, TrackKey, TrackKeyAndNote, ProgramNumber, TrackKeyAndPlugin, PluginId,
                       PluginIdAndParameter, PluginIdAndProgram };

struct CodeEntry {
    int code;
    const char* name;
    Arguments arguments;
};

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
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

std::map<std::string, std::any> userInfoOf(const EngineEvent& event, Arguments arguments) {
    const std::string trackKey(event.name());
    switch (arguments) {
    case Arguments::None: return {};
    case Arguments::TrackKey: return {{BramelEventInfoTrackKey, trackKey}};
    case Arguments::TrackKeyAndNote:
        return {{BramelEventInfoTrackKey, trackKey}, {BramelEventInfoNoteAndVelocity, int(event.second)}};
    case Arguments::ProgramNumber: return {{BramelEventInfoProgramNumber, int(event.first)}};
    case Arguments::TrackKeyAndPlugin:
        return {{BramelEventInfoTrackKey, trackKey}, {BramelEventInfoPluginID, int(event.second)}};
    case Arguments::PluginId: return {{BramelEventInfoPluginIDShort, int(event.first)}};
    case Arguments::PluginIdAndParameter:
        return {{BramelEventInfoPluginIDShort, int(event.first)}, {BramelEventInfoParameter, int(event.second)}};
    case Arguments::PluginIdAndProgram:
        return {{BramelEventInfoPluginIDShort, int(event.first)}, {BramelEventInfoProgram, int(event.second)}};
    }
    return {};
}

} // namespace

BramelEventNotifier& BramelEventNotifier::sharedInstance() {
    static BramelEventNotifier* notifier =
        new BramelEventNotifier(foundation::NotificationCenter::defaultCenter(), foundation::RunLoop::main());
    return *notifier;
}

BramelEventNotifier::BramelEventNotifier(foundation::NotificationCenter& center, foundation::RunLoop& loop)
    : center_(center) {
    const auto interval = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(double(kEventDrainIntervalSeconds)));
    eventTimer_ = foundation::RunLoopTimer::schedule(loop, interval, true,
                                                     [this](foundation::RunLoopTimer&) { timerFired(); });
}

BramelEventNotifier::~BramelEventNotifier() {
    if (eventTimer_) eventTimer_->invalidate();
}

int BramelEventNotifier::timerFired() {
    const int engineEvents = drain_(EngineEventRing());
    return engineEvents + drain_(PluginEventRing());
}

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
    if (entry == nullptr) return false;
    center_.post(entry->name, nullptr, userInfoOf(event, entry->arguments));
    return true;
}

} // namespace vesk::bramel
