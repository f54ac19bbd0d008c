// The app's audio engine: one per process. It owns the render core, the sequencer and its host, the
// track list and the task mailbox, and is the meeting point of the audio output (it renders every
// block), the MIDI connection manager (external MIDI), the sequencer (messages for tracks, notes,
// program changes, tempo), the tracks (plug-in changes through its tasks) and the plug-ins (timed macro
// events). It also builds the app's fixed track set and keeps the channel strips' state steps
// consistent across instrument tracks.
//
// Threads: Render and the tasks run on the audio thread; the SequencerListener operations on the
// sequencer thread; OnExternalMidi and OnSourceRemoved on the MIDI thread; everything else on the main
// thread. Tracks and plug-ins change only inside tasks, between blocks.
#pragma once

#include "app/engine/AudioIO.h"
#include "app/engine/EnginePlugin.h"
#include "app/engine/EngineTasks.h"
#include "app/engine/PindleSequencer.h"
#include "app/engine/RenderCore.h"
#include "app/engine/SequencerHost.h"
#include "app/engine/SequencerListener.h"
#include "app/engine/Track.h"
#include "app/midi/MidiInputListener.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vesk::morv {
class IPhoneAudioIO;
}

namespace vesk::bramel {

class MessageQueue;

class Engine final : public vesk::morv::AudioIOListener,
                     public MidiInputListener,
                     public SequencerListener,
                     public PluginMacroDelegate {
public:
    // Makes a plug-in component by its registered name; null for an unknown name.
    using PluginMaker = std::function<std::unique_ptr<EnginePlugin>(const std::string& pluginName)>;
    using ControlChangeHandler =
        std::function<bool(const std::string& trackName, std::uint8_t controller, std::uint8_t value)>;

    struct Options {
        bool startSequencerThread = true; // tests drive the sequencer's passes themselves
        PindleSequencer::Clock clock;     // host time in nanoseconds; the host clock when empty
        PluginMaker makePlugin;           // the plug-in factory's components when empty
    };

    // Instrument plug-ins of one keyboard layer, in track order.
    static const std::vector<std::string>& InstrumentNames();
    // Channel-strip macro controls.
    static constexpr int kStripLevelControl = 0;
    static constexpr int kStripStateControl = 3;
    static constexpr int kStripStateSteps = 4;

    // The process-wide engine, created on the first call (main thread, at start-up).
    static Engine& GetInstance();

    Engine();
    explicit Engine(Options options);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ---- Audio output (audio thread unless stated) ----
    void Render(std::uint64_t hostTime, const std::vector<float*>& inputs, const std::vector<float*>& outputs,
                std::uint32_t frames) override;
    bool RenderUnlessSilent(std::uint64_t hostTime, const std::vector<float*>& inputs,
                            const std::vector<float*>& outputs, std::uint32_t frames) override;
    void OnAudioIOEvent(int code) override;
    // Main thread, before audio starts: the output whose buffer size and latency event 2 reads.
    void SetAudioOutput(vesk::morv::IPhoneAudioIO* output) {
        audioOutput_.store(output, std::memory_order_release);
    }
    vesk::morv::IPhoneAudioIO* GetAudioOutput() const { return audioOutput_.load(std::memory_order_acquire); }

    // ---- External MIDI (MIDI thread) ----
    void OnExternalMidi(std::uint32_t sourceUniqueId, std::uint64_t hostTime,
                        const std::vector<std::uint8_t>& bytes) override;
    void OnSourceRemoved(std::uint32_t sourceUniqueId) override;
    void SendKeyboardMidi(const std::string& trackName, std::uint64_t hostTime,
                          const std::vector<std::uint8_t>& bytes);

    // ---- Plug-in macro events (any thread) ----
    void PostMacroEvent(EnginePlugin& plugin, const MacroEvent& event, bool flag) override;

    // ---- Sequencer reports (sequencer thread) ----
    void OnMidiChannelChanged() override;
    void SetTempo(float beatsPerMinute) override;
    void BroadcastInternal3(std::uint64_t hostTime) override;
    void BroadcastInternal4(std::uint64_t hostTime) override;
    void RestoreMacrosAndBroadcastInternal2(std::uint64_t hostTime);
    void ReceiveMidi(const std::string& trackName, const RingMidiMessage& message) override;
    void ReceiveLongMidi(const std::string& trackName, const std::uint8_t* bytes, int size,
                         std::uint64_t time, bool outputClock) override;
    bool HandleControlChange(const std::string& trackName, std::uint8_t controller,
                             std::uint8_t value) override;
    void OnNoteEvent(const std::string& trackName, int note, int velocity) override;
    void OnProgramChange(const std::string& trackName, int program) override;
    void OnPlayingStateChanged() override;
    void OnOutputQuiet() {}
    void OnAudioStarted();

    // ---- Main thread ----
    void SetEventQueue(MessageQueue* queue);
    void SetControlChangeHandler(ControlChangeHandler handler);
    void SetSampleRate(float hz);
    float GetSampleRate() const { return sampleRate_; }
    void SetMasterTune(float hz);
    void SetTranspose(int semitones);
    int GetTranspose() const { return transpose_.load(std::memory_order_relaxed); }
    void SetVelocityCurve(std::unique_ptr<VelocityCurveBase> curve);
    void SetProgramVolume(float db);
    float GetProgramVolume();
    void SetProgramBoost(bool on);
    float GetLevelMeterRange();
    void SetMonoMix(bool mono);

    bool IsSmoothSoundTransitionWorking() const;
    void SetSmoothSoundTransitionAvailable(bool available);
    void SetSmoothSoundTransitionEnabled(bool enabled);
    void ApplySmoothSoundTransitionMode();
    void RenderScratchPass();

    // Track look-ups; the main thread holds the track-list lock while it reads (TrackListReader).
    Track* GetMasterTrack();
    Track* FindTrackByName(const std::string& name);
    Track* FindBusTrackByName(const std::string& name);
    Track* FindAnyTrackByName(const std::string& name);
    // Holds the track list still while the main thread reads it: tasks wait for the next block.
    class TrackListReader {
    public:
        explicit TrackListReader(Engine& engine) : guard_(engine.tracksLock_), list_(engine.trackList_) {}
        const TrackList& operator*() const { return list_; }
        const TrackList* operator->() const { return &list_; }

    private:
        std::lock_guard<std::recursive_mutex> guard_;
        const TrackList& list_;
    };
    TrackListReader ReadTracks() { return TrackListReader(*this); }

    void MoveTrack(int from, int to);
    // Moves the plug-in at `from` to `to` in `track` (a listed track) between blocks, then announces
    // BramelEventPluginReordered; positions outside the list change nothing.
    void MovePlugin(Track& track, int from, int to);
    void RemoveTrackAt(int index);
    void SetPrimaryLayerTrack(const std::string& name);
    void SetSecondaryLayerTrack(const std::string& name);
    void ResumeTrackInstrument(const std::string& name);
    void SuspendTrackInstrument(const std::string& name);
    bool IsLayerEnabled(int layer);
    void SetLayerEnabled(int layer, bool enabled);
    void SetLayerOctave(int layer, int octave);
    void SetLayerKeyRange(int layer, std::uint32_t packedRange);
    void SetSplitMode(bool split);
    void AssignTrackToLayer(const std::string& name, int layer);

    // ---- Fixed track set and channel strips ----
    void OnInitializeApp();
    // Posts a new instrument track [component, channel strip]; its name, empty (nothing posted) when the
    // component is not an instrument.
    std::string AddInstrumentTrack(int trackType, std::unique_ptr<EnginePlugin> component);
    void SetTrackChannelStripValue(const std::string& name, float value);
    void SendTrackParameterEvent(const std::string& name, int index, float value);
    void PostSetPluginOnTrack(const std::string& trackName, std::unique_ptr<EnginePlugin> component,
                              int position);
    // Audio thread (tasks).
    void ApplyChannelStripStateToTrack(Track& track);
    void ReleaseChannelStripState(Track& track);
    void UpdateChannelStripStates(Track& track);

    // ---- Tasks ----
    bool PostTask(const EngineTask& task) { return tasks_->PostTask(task); }
    template <typename It> bool PostTasks(It first, It last) { return tasks_->PostTasks(first, last); }
    std::size_t MailServerNodeCount() const { return tasks_->MailServerNodeCount(); }
    // Main thread: deletes the plug-ins tasks removed. Plug-in pointers taken from the engine before
    // this call may be gone after it.
    void CollectRetired() { renderCore_.CollectRetired(); }

    RenderCore& GetRenderCore() { return renderCore_; }
    SequencerHost& GetSequencerHost() { return *sequencerHost_; }
    PindleSequencer& GetSequencer() { return *sequencer_; }
    TrackDelegator& GetTrackDelegator() { return *tasks_; }
    EnginePlugin* GetPlugin(int id) { return renderCore_.GetPlugin(id); }

    // The step of a channel-strip state value, and the value of a step.
    static int StripStepOf(float value);
    static float StripValueOf(int step);

private:
    // Render and RenderUnlessSilent: with `writeSilence` off a block of +0 is left unwritten (true).
    bool renderBlock_(std::uint64_t hostTime, const std::vector<float*>& inputs,
                      const std::vector<float*>& outputs, std::uint32_t frames, bool writeSilence);
    // Host time now on the engine's clock (the one its sequencer goes by).
    std::uint64_t now_() const { return clock_ ? clock_() : 0; }
    PindleSequencer::Clock clock_;
    class Tasks;
    std::unique_ptr<EnginePlugin> makePlugin_(const std::string& pluginName) const;
    void notifySmoothSoundTransition_();
    EnginePlugin* stripOf_(Track& track);
    int stripStep_(Track& track);
    void postStripStep_(EnginePlugin& strip, int step);
    void postStripEvent_(EnginePlugin& strip, int index, float value);

    bool scratchPassNeeded_ = false;
    float sampleRate_ = kEngineSampleRate;
    RenderCore renderCore_;
    PindleSequencer* sequencer_ = nullptr;
    std::unique_ptr<SequencerHost> sequencerHost_;
    TrackList trackList_;
    std::unique_ptr<EngineTasks> tasks_;
    MessageQueue* eventQueue_ = nullptr;
    PluginMaker makePlugin_fn_;
    std::mutex handlerLock_; // the control-change handler against its replacement (never the audio thread)
    ControlChangeHandler controlChangeHandler_;
    std::atomic<bool> sstAvailable_{false};
    std::atomic<bool> sstEnabled_{false};
    std::atomic<int> transpose_{0};
    std::recursive_mutex tracksLock_; // main-thread readers hold it; the audio thread only tries it
    std::atomic<vesk::morv::IPhoneAudioIO*> audioOutput_{nullptr};
};

} // namespace vesk::bramel
