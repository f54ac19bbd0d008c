// Engine tasks and the track and plug-in changes they make. Other threads post tasks into the mailbox;
// the audio thread drains it at the start of each block and runs every task in posting order, so the
// render core and the track list change only between blocks. Also the engine's track delegator
// (immediate or posted plug-in changes) and the queueing of track and plug-in events for the screens.
#pragma once

#include "app/engine/EngineTask.h"
#include "app/engine/RenderCore.h"
#include "app/engine/TaskMailbox.h"
#include "app/engine/Track.h"

#include <memory>
#include <string>

namespace vesk::bramel {

class MessageQueue;
class SequencerHost;

// A plug-in component travelling in a task. Copies of the task share it; whoever places it takes it,
// and one never placed is deleted with the last copy.
struct PluginParcel {
    std::shared_ptr<std::unique_ptr<EnginePlugin>> box;

    static PluginParcel Of(std::unique_ptr<EnginePlugin> component);
    EnginePlugin* get() const { return box && *box ? box->get() : nullptr; }
    std::unique_ptr<EnginePlugin> take() const { return box ? std::move(*box) : nullptr; }
};

// Task kinds.
enum EngineTaskKind : int {
    kTaskCreateTrack = 0,
    kTaskRemoveTrackAt = 1,
    kTaskDuplicateTrack = 3,
    kTaskRemoveTrackByName = 4,
    kTaskSetLayer1Target = 5,
    kTaskResumeInstrument = 6,
    kTaskSuspendInstrument = 7,
    kTaskInsertPlugin = 10,
    kTaskRemovePlugin = 11,
    kTaskReplacePlugin = 13,
    kTaskSetPluginOnTrack = 14,
    kTaskSetMasterTune = 15,
    // The engine's own: moves an instrument track between blocks (never posted by other parts).
    kTaskMoveInstrumentTrack = -1,
    // The engine's own: moves a plug-in within a track between blocks.
    kTaskMovePlugin = -2,
};

// Track event kinds of QueueTrackEvent.
enum TrackEventKind : int {
    kTrackEventAdded = 0,
    kTrackEventRemoved = 1,
    kTrackEventReordered = 2,
    kTrackEventAddedAlias = 3,
    kTrackEventPluginAdded = 10,
    kTrackEventPluginRemoved = 11,
    kTrackEventPluginsReordered = 12,
    kTrackEventPluginReplaced = 13,
    kTrackEventProjectLoaded = 100,
};

class EngineTasks : public TrackDelegator {
public:
    EngineTasks(RenderCore& core, TrackList& tracks);
    ~EngineTasks() override;

    void SetSequencerHost(SequencerHost* host) { sequencerHost_ = host; }
    void SetEventQueue(MessageQueue* queue) { eventQueue_ = queue; }
    void SetMacroDelegate(PluginMacroDelegate* delegate) { macroDelegate_ = delegate; }

    // Any thread. False only when the node pool cannot grow.
    bool PostTask(const EngineTask& task) { return mailbox_.Post(task); }
    template <typename It> bool PostTasks(It first, It last) { return mailbox_.Post(first, last); }
    // Audio thread, first step of every block: runs every posted task. The number run.
    int DrainMailbox();
    // Audio thread: whether DrainMailbox has anything to run.
    bool MailboxPending() const { return mailbox_.Pending(); }
    void RunTask(const EngineTask& task);
    std::size_t MailServerNodeCount() const { return mailbox_.server()->NodeCount(); }

    // Main thread: moves the instrument track at `from` to `to` between blocks, then queues its event.
    void MoveTrack(int from, int to);
    // Any thread: moves the plug-in at `from` to `to` in the track's list between blocks (the render
    // core reads the lists while it renders), then queues the reordered event.
    void MovePlugin(Track& track, int from, int to);

    // Audio thread (inside tasks).
    void CreateTrack(int type, const std::string& name);
    void SetPluginAt(Track& track, std::unique_ptr<EnginePlugin> component, int position);
    void ReplacePluginAt(Track& track, std::unique_ptr<EnginePlugin> component, int position);
    void RemovePluginAt(Track& track, int position, bool withEvent);
    void OnPluginAdded(Track& track, EnginePlugin& component, int position);
    void OnPluginReplaced(Track& track, EnginePlugin& component, int position);
    static void QueueTrackEvent(int kind, const std::string& trackName, int value);

    // TrackDelegator
    EnginePlugin* GetPluginAt(Track& track, int position) override;
    EnginePlugin* GetPluginById(int id) override;
    void InsertPlugin(Track& track, std::unique_ptr<EnginePlugin> component, int position,
                      bool post) override;
    void ReplacePlugin(Track& track, std::unique_ptr<EnginePlugin> component, int position,
                       bool post) override;
    void RemovePlugin(Track& track, int position, bool post) override;
    void PluginsReordered(Track& track) override;

protected:
    // Channel-strip state bookkeeping of the fixed track set; nothing by default.
    virtual void ApplyChannelStripStateToTrack(Track& track) { (void)track; }
    virtual void ReleaseChannelStripState(Track& track) { (void)track; }

    RenderCore& core_;
    TrackList& tracks_;

private:
    void onTrackPluginsChanged_(Track& track, int id, int change);
    void wirePlugin_(Track& track, EnginePlugin& component, int position);
    void releaseInstrument_(Track& track);
    void removeTrack_(Track& track);
    void duplicateTrack_(int index, int position);
    void moveTrack_(int from, int to);
    void movePlugin_(Track& track, int from, int to);
    bool isListed_(const Track* track) const;
    float tempo_() const;

    TaskMailbox<EngineTask> mailbox_;
    SequencerHost* sequencerHost_ = nullptr;
    MessageQueue* eventQueue_ = nullptr;
    PluginMacroDelegate* macroDelegate_ = nullptr;
    PriorityInheritanceMutex lock_; // taken only by the immediate removal of a plug-in
};

} // namespace vesk::bramel
