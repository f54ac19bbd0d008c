/*
 * Turns numbered tasks with boxed arguments into changes of the render core, the track list and
 * the sequencer host. Calls such as MoveTrack post their arguments; DrainMailbox hands the tasks
 * to RunTask, which unboxes them by kind and calls a worker such as moveTrack_ or SetPluginAt.
 * Placing a plug-in has a fixed order: register it with the core, put its id on the track, wire
 * it, rebuild the routing, tell the host, queue the event. Delegator calls with post false skip
 * the mailbox and run the same workers on the calling thread.
 */
#include "app/engine/EngineTasks.h"

#include "app/engine/EngineEventQueue.h"
#include "app/engine/SequencerHost.h"

#include <algorithm>
#include <mutex>

namespace vesk::bramel {

namespace boxed = vesk::nubix::core::boxed;

// Tasks are copied by cloning their boxes, which a bare unique_ptr would not allow, so the
// component sits behind a shared_ptr. take() empties that common box: the first taker gets the
// component, a later one gets null.
PluginParcel PluginParcel::Of(std::unique_ptr<EnginePlugin> component) {
    return PluginParcel{std::make_shared<std::unique_ptr<EnginePlugin>>(std::move(component))};
}

EngineTasks::EngineTasks(RenderCore& core, TrackList& tracks)
    : core_(core), tracks_(tracks),
      mailbox_(std::make_shared<vesk::nubix::core::impl::MailServer<EngineTask>>(kMailServerInitialNodes)) {}

EngineTasks::~EngineTasks() = default;

int EngineTasks::DrainMailbox() {
    return mailbox_.Drain([this](const EngineTask& task) { RunTask(task); });
}

// Without a sequencer host a newly placed plug-in is given 120.
float EngineTasks::tempo_() const {
    return sequencerHost_ != nullptr ? sequencerHost_->GetTempo() : 120.0f;
}

// Compares addresses without reading through track, so a task may ask about a track removed since
// it was posted. The null test must come first: masterTrack can be empty, and null would then
// match it in the last line.
bool EngineTasks::isListed_(const Track* track) const {
    if (track == nullptr)
        return false;
    for (const auto* list : {&tracks_.instrumentTracks, &tracks_.busTracks}) {
        for (const auto& listed : *list) {
            if (listed.get() == track)
                return true;
        }
    }
    return tracks_.masterTrack.get() == track;
}

// The argument layout differs by kind: resume and suspend read the name from the second box,
// removal by name from the first. A poster has to fill the boxes the way the case here reads them.
void EngineTasks::RunTask(const EngineTask& task) {
    const boxed::holder_base* a1 = task.argument1.get();
    const boxed::holder_base* a2 = task.argument2.get();
    const boxed::holder_base* a3 = task.argument3.get();
    // An optional track argument counts only while the track is still listed.
    auto optionalTrack = [&](const boxed::holder_base* argument) -> Track* {
        const auto* track = boxed::find<Track*>(argument);
        return track != nullptr && isListed_(*track) ? *track : nullptr;
    };
    // Taking empties the parcel even if the case then finds no track; the component is then
    // destroyed as the local pointer leaves the case.
    auto optionalComponent = [&](const boxed::holder_base* argument) -> std::unique_ptr<EnginePlugin> {
        const auto* parcel = boxed::find<PluginParcel>(argument);
        return parcel != nullptr ? parcel->take() : nullptr;
    };

    switch (task.kind) {
    case kTaskCreateTrack: {
        const int type = int(boxed::get<Track::Type>(a1));
        const std::string& name = boxed::get<std::string>(a2);
        CreateTrack(type, name);
        // CreateTrack returns nothing, so the new track is looked up by type and name. An unknown
        // type created nothing and gives null, which leaves the component in its parcel.
        Track* track = type == Track::kInstrument ? tracks_.FindTrackByName(name)
                       : type == Track::kMaster   ? tracks_.masterTrack.get()
                       : type == Track::kBus      ? tracks_.FindBusTrackByName(name)
                                                  : nullptr;
        const auto* parcel = boxed::find<PluginParcel>(a3);
        if (parcel != nullptr && parcel->get() != nullptr && track != nullptr) {
            SetPluginAt(*track, parcel->take(), 0);
            if (type == Track::kInstrument && sequencerHost_ != nullptr)
                sequencerHost_->RegisterTrack(*track);
        }
        break;
    }
    case kTaskRemoveTrackAt: {
        const int index = boxed::get<int>(a1);
        // Checked when the task runs, because tasks ahead of it may have changed the list since it
        // was posted.
        if (index >= 0 && std::size_t(index) < tracks_.instrumentTracks.size()) {
            removeTrack_(*tracks_.instrumentTracks[std::size_t(index)]);
        }
        break;
    }
    case kTaskDuplicateTrack:
        duplicateTrack_(boxed::get<int>(a1), boxed::get<int>(a2));
        break;
    case kTaskRemoveTrackByName:
        if (Track* track = tracks_.FindAnyTrackByName(boxed::get<std::string>(a1)))
            removeTrack_(*track);
        break;
    case kTaskSetLayer1Target:
        if (sequencerHost_ != nullptr)
            sequencerHost_->SetLayer1Target(boxed::get<std::string>(a2));
        break;
    case kTaskResumeInstrument:
    case kTaskSuspendInstrument: {
        const std::string& name = boxed::get<std::string>(a2);
        if (tracks_.instrumentTracks.empty())
            break;
        Track* track = tracks_.FindAnyTrackByName(name);
        if (track == nullptr || track->GetPluginCount() == 0)
            break;
        if (EnginePlugin* plugin = core_.GetPlugin(track->GetPluginIdAt(0))) {
            if (task.kind == kTaskResumeInstrument) {
                plugin->resume();
            } else {
                plugin->suspend();
            }
        }
        break;
    }
    case kTaskInsertPlugin: {
        const int position = boxed::get<int>(a3);
        Track* track = optionalTrack(a1);
        std::unique_ptr<EnginePlugin> component = optionalComponent(a2);
        if (track != nullptr && component != nullptr)
            SetPluginAt(*track, std::move(component), position);
        break;
    }
    case kTaskRemovePlugin: {
        const int position = boxed::get<int>(a2);
        if (Track* track = optionalTrack(a1))
            RemovePluginAt(*track, position, true);
        break;
    }
    case kTaskReplacePlugin: {
        const int position = boxed::get<int>(a3);
        Track* track = optionalTrack(a1);
        std::unique_ptr<EnginePlugin> component = optionalComponent(a2);
        if (track != nullptr && component != nullptr)
            ReplacePluginAt(*track, std::move(component), position);
        break;
    }
    case kTaskSetPluginOnTrack: {
        const std::string& name = boxed::get<std::string>(a1);
        const int position = boxed::get<int>(a3);
        Track* track = tracks_.FindAnyTrackByName(name);
        std::unique_ptr<EnginePlugin> component = optionalComponent(a2);
        if (track != nullptr && component != nullptr)
            SetPluginAt(*track, std::move(component), position);
        break;
    }
    case kTaskSetMasterTune:
        core_.Broadcast(2, boxed::get<float>(a2));
        break;
    case kTaskMoveInstrumentTrack:
        moveTrack_(boxed::get<int>(a1), boxed::get<int>(a2));
        break;
    case kTaskMovePlugin:
        if (Track* track = optionalTrack(a1))
            movePlugin_(*track, boxed::get<int>(a2), boxed::get<int>(a3));
        break;
    default:
        break; // 2, 8, 9, 12 and kinds above 15 do nothing
    }
}

void EngineTasks::CreateTrack(int type, const std::string& name) {
    std::unique_ptr<Track> track;
    switch (type) {
    case Track::kInstrument:
        track = std::make_unique<MidiTrack>(name, this);
        break;
    case Track::kBus:
        track = std::make_unique<BusTrack>(name, this);
        break;
    case Track::kMaster:
        track = std::make_unique<MasterTrack>(name, this);
        break;
    default:
        return;
    }
    Track* created = track.get();
    // Has to be worked out before AddTrack, which can fill masterTrack. A master created while one
    // exists gives false and queues no event; the first master and the other types give true.
    const bool keptMaster = type != Track::kMaster || tracks_.masterTrack == nullptr;
    tracks_.AddTrack(std::move(track));
    if (type == Track::kInstrument) {
        if (sequencerHost_ != nullptr)
            sequencerHost_->RegisterTrack(*created);
        core_.AddTrackRing(*created);
        ApplyChannelStripStateToTrack(*created);
    }
    if (keptMaster)
        QueueTrackEvent(kTrackEventAdded, "", 0);
}

// position must be where the id was really placed, because the plug-in's id is read back from the
// track. Before this step a HostedPlugin has no queue or delegate and drops its notices.
void EngineTasks::wirePlugin_(Track& track, EnginePlugin& component, int position) {
    const int id = track.GetPluginIdAt(position);
    component.eventQueue = eventQueue_;
    component.delegate = macroDelegate_;
    component.pluginId = id;
    component.trackName = track.GetName();
}

// An id of -1 means the track has no instrument. The id leaves the render order before it is
// unregistered, so the order does not name a plug-in the core has given up.
void EngineTasks::releaseInstrument_(Track& track) {
    const int previous = track.GetInstrumentPluginId();
    if (previous == -1)
        return;
    core_.RemoveFromRenderOrder(previous);
    core_.UnregisterPlugin(previous);
    track.RemovePluginId(previous);
}

void EngineTasks::SetPluginAt(Track& track, std::unique_ptr<EnginePlugin> component, int position) {
    if (component == nullptr)
        return;
    const int kind = component->kind();
    // A new instrument takes the old one's place at the head of the track.
    if (kind == kPluginInstrument)
        releaseInstrument_(track);
    // The kind and this plain pointer are taken before the move, since component is null once the
    // core owns the plug-in.
    EnginePlugin* plugin = component.get();
    const int id = core_.RegisterPlugin(std::move(component));
    // The requested position is not binding: PlacePluginId returns the one used, and the wiring
    // below relies on that value.
    const int placed = track.PlacePluginId(id, kind, position);
    if (placed < 0) {
        // A kind no track takes: nothing is placed, so nothing stays registered.
        core_.RemoveFromRenderOrder(id);
        core_.UnregisterPlugin(id);
        return;
    }
    OnPluginAdded(track, *plugin, placed);
    plugin->setTempo(tempo_());
    if (kind != kPluginInstrument)
        ApplyChannelStripStateToTrack(track);
}

// Places the component as an instrument without asking its kind, after releasing the track's
// current one. Screens and host are told of a replacement, not an addition.
void EngineTasks::ReplacePluginAt(Track& track, std::unique_ptr<EnginePlugin> component, int position) {
    if (component == nullptr)
        return;
    releaseInstrument_(track);
    EnginePlugin* plugin = component.get();
    const int id = core_.RegisterPlugin(std::move(component));
    const int placed = track.PlacePluginId(id, kPluginInstrument, position);
    OnPluginReplaced(track, *plugin, placed);
    plugin->setTempo(tempo_());
}

void EngineTasks::RemovePluginAt(Track& track, int position, bool withEvent) {
    {
        // The lock makes the range check, the id lookup and the removal one step, so two removals
        // cannot act on the same id. It is released before the routing is rebuilt and the others
        // are told.
        std::lock_guard guard(lock_);
        if (position < 0 || position >= track.GetPluginCount())
            return; // outside the track: nothing changes
        const int id = track.GetPluginIdAt(position);
        core_.RemoveFromRenderOrder(id);
        core_.UnregisterPlugin(id);
        track.RemovePluginId(id);
    }
    core_.RebuildRouting(tracks_);
    if (sequencerHost_ != nullptr)
        sequencerHost_->OnPluginEvent(track, 0x20, -1);
    if (withEvent)
        QueueTrackEvent(kTrackEventPluginRemoved, "", -1);
}

void EngineTasks::OnPluginAdded(Track& track, EnginePlugin& component, int position) {
    wirePlugin_(track, component, position);
    onTrackPluginsChanged_(track, track.GetPluginIdAt(position), kTrackEventPluginAdded);
}

void EngineTasks::OnPluginReplaced(Track& track, EnginePlugin& component, int position) {
    wirePlugin_(track, component, position);
    onTrackPluginsChanged_(track, track.GetPluginIdAt(position), kTrackEventPluginReplaced);
}

// The routing is rebuilt before host and screens hear of the change. The host gets 0x10 for an
// addition and 0x40 for a replacement; RemovePluginAt sends 0x20 itself, with -1 instead of an id.
void EngineTasks::onTrackPluginsChanged_(Track& track, int id, int change) {
    core_.RebuildRouting(tracks_);
    if (sequencerHost_ != nullptr) {
        sequencerHost_->OnPluginEvent(track, change == kTrackEventPluginAdded ? 0x10 : 0x40, id);
    }
    QueueTrackEvent(change, track.GetName(), id);
}

// Kinds 0 and 3 both come out as kEventTrackAdded. value is passed on just for plug-in added,
// removed and replaced; an unknown kind is dropped.
void EngineTasks::QueueTrackEvent(int kind, const std::string& trackName, int value) {
    switch (kind) {
    case kTrackEventAdded:
        PushEngineEvent(EngineEvent::WithName(kEventTrackAdded, trackName, 0));
        break;
    case kTrackEventRemoved:
        PushEngineEvent(EngineEvent::WithName(kEventTrackDeleted, trackName, 0));
        break;
    case kTrackEventReordered:
        PushEngineEvent(EngineEvent::WithName(kEventTrackReordered, trackName, 0));
        break;
    case kTrackEventAddedAlias:
        PushEngineEvent(EngineEvent::WithName(kEventTrackAdded, trackName, 0));
        break;
    case kTrackEventPluginAdded:
        PushEngineEvent(EngineEvent::WithName(kEventPluginAdded, trackName, value));
        break;
    case kTrackEventPluginRemoved:
        PushEngineEvent(EngineEvent::WithName(kEventPluginDeleted, trackName, value));
        break;
    case kTrackEventPluginsReordered:
        PushEngineEvent(EngineEvent::WithInts(kEventPluginReordered, 0, 0));
        break;
    case kTrackEventPluginReplaced:
        PushEngineEvent(EngineEvent::WithName(kEventPluginReplaced, trackName, value));
        break;
    case kTrackEventProjectLoaded:
        PushEngineEvent(EngineEvent::WithInts(kEventProjectDidLoaded, 0, 0));
        break;
    default:
        break;
    }
}

// Strip state, plug-ins, host and ring are released while the track is still alive and listed,
// since those calls take the track itself.
void EngineTasks::removeTrack_(Track& track) {
    ReleaseChannelStripState(track);
    track.RemoveAllPlugins(false);
    if (sequencerHost_ != nullptr)
        sequencerHost_->UnregisterTrack(track);
    if (track.GetType() == Track::kInstrument)
        core_.RemoveTrackRing(track);
    std::unique_ptr<Track> removed = tracks_.Remove(&track);
    // The track is destroyed here, so the reference must not be used below. The routing is then
    // rebuilt from a list without it.
    removed.reset();
    core_.RebuildRouting(tracks_);
    QueueTrackEvent(kTrackEventRemoved, "", 0);
}

void EngineTasks::duplicateTrack_(int index, int position) {
    auto& list = tracks_.instrumentTracks;
    if (index < 0 || std::size_t(index) >= list.size())
        return;
    Track& source = *list[std::size_t(index)];
    if (source.GetType() != Track::kInstrument)
        return;
    auto created = std::make_unique<MidiTrack>(MakeTrackName(), this);
    Track& track = *created;
    // A negative position appends and one past the end is clamped: with three tracks, -1 and 7
    // both give 3, while 1 puts the copy before the second track.
    const std::size_t at = position < 0 ? list.size() : std::min(std::size_t(position), list.size());
    const std::vector<int> sourceIds = source.GetPluginIds();
    // Inserting shifts the list's pointers but not the Track objects they own, so source and track
    // stay valid.
    list.insert(list.begin() + std::ptrdiff_t(at), std::move(created));
    if (sequencerHost_ != nullptr)
        sequencerHost_->RegisterTrack(track);
    core_.AddTrackRing(track);
    QueueTrackEvent(kTrackEventAdded, "", 0);
    for (int id : sourceIds) {
        if (std::unique_ptr<EnginePlugin> clone = core_.ClonePlugin(id))
            track.SetInstrumentPlugin(std::move(clone), false);
    }
    ApplyChannelStripStateToTrack(track);
}

void EngineTasks::MoveTrack(int from, int to) {
    PostTask(EngineTask(kTaskMoveInstrumentTrack, boxed::box(from), boxed::box(to)));
}

// The track travels as a plain pointer that the task does not own; RunTask checks that it is still
// listed before using it.
void EngineTasks::MovePlugin(Track& track, int from, int to) {
    PostTask(EngineTask(kTaskMovePlugin, boxed::box(&track), boxed::box(from), boxed::box(to)));
}

// Both positions must lie inside the track, 0 to 2 for three plug-ins; otherwise nothing moves and
// no event is queued.
void EngineTasks::movePlugin_(Track& track, int from, int to) {
    const int count = track.GetPluginCount();
    if (from < 0 || from >= count || to < 0 || to >= count)
        return;
    track.MovePlugin(from, to);
    QueueTrackEvent(kTrackEventPluginsReordered, track.GetName(), 0);
}

void EngineTasks::moveTrack_(int from, int to) {
    auto& list = tracks_.instrumentTracks;
    const int count = int(list.size());
    if (from < 0 || from >= count || to < 0 || to >= count)
        return;
    // to is the final index, applied after the gap has closed: moving 0 to 2 in A B C D leaves B C
    // D, then gives B C A D. The largest to, 3 here, equals the shortened list's size and is still
    // a valid place to insert.
    std::unique_ptr<Track> moving = std::move(list[std::size_t(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(moving));
    core_.RebuildRouting(tracks_);
    QueueTrackEvent(kTrackEventReordered, "", 0);
}

// ---- TrackDelegator ---------------------------------------------------------------------------------

EnginePlugin* EngineTasks::GetPluginAt(Track& track, int position) {
    const int id = track.GetPluginIdAt(position);
    return id < 0 ? nullptr : core_.GetPlugin(id);
}

EnginePlugin* EngineTasks::GetPluginById(int id) {
    return core_.GetPlugin(id);
}

// A posted insert gives the caller no word of the outcome: if the track is gone when the task
// runs, the component is destroyed. With post false the change is done before the call returns.
void EngineTasks::InsertPlugin(Track& track, std::unique_ptr<EnginePlugin> component, int position,
                               bool post) {
    if (post) {
        PostTask(EngineTask(kTaskInsertPlugin, boxed::box(&track),
                            boxed::box(PluginParcel::Of(std::move(component))), boxed::box(position)));
    } else {
        SetPluginAt(track, std::move(component), position);
    }
}

void EngineTasks::ReplacePlugin(Track& track, std::unique_ptr<EnginePlugin> component, int position,
                                bool post) {
    if (post) {
        PostTask(EngineTask(kTaskReplacePlugin, boxed::box(&track),
                            boxed::box(PluginParcel::Of(std::move(component))), boxed::box(position)));
    } else {
        ReplacePluginAt(track, std::move(component), position);
    }
}

// A posted removal queues the plug-in deleted event, because RunTask passes true; the immediate
// one does not. RunTask does not read the third box.
void EngineTasks::RemovePlugin(Track& track, int position, bool post) {
    if (post) {
        PostTask(EngineTask(kTaskRemovePlugin, boxed::box(&track), boxed::box(position), boxed::box(0)));
    } else {
        RemovePluginAt(track, position, false);
    }
}

void EngineTasks::PluginsReordered(Track& track) {
    (void)track;
}

} // namespace vesk::bramel
