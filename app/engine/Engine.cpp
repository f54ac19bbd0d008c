/*
 * Ties the sequencer, the track tasks and the render core together and carries each kind of change
 * to the audio thread by its own path. Many changes to tracks and plug-ins are posted as tasks,
 * which renderBlock_ drains at the start of a block; MIDI goes into per-track rings and macro
 * values into per-plug-in rings, both dropping what doesn't fit; news for the screens leaves
 * through PushEngineEvent. tracksLock_ keeps the main thread's look-ups and the drain apart. A
 * program change calls ApplySmoothSoundTransitionMode first and RenderScratchPass after it, since
 * the second acts on what the first decided.
 */
#include "app/engine/Engine.h"

#include "app/engine/EngineEventQueue.h"
#include "app/engine/HostedPlugin.h"
#include "app/engine/IPhoneAudioIO.h"
#include "app/engine/Seq.h"
#include "app/engine/SettingRanges.h"
#include "app/hosting/RenderInputs.h"
#include "core/param/CParameter.h"
#include "platform/dispatch/HostClock.h"

#include <algorithm>
#include <array>

namespace vesk::bramel {

namespace boxed = vesk::nubix::core::boxed;

namespace {

std::uint64_t hostNow() {
    return orvane::platform::dispatch::HostClock::nowNanoseconds();
}

constexpr int kScratchFrames = 64;

// The state step a channel strip is at.
int stateStepOf(const EnginePlugin& strip) {
    return Engine::StripStepOf(strip.macroValue(Engine::kStripStateControl));
}

} // namespace

// The engine's tasks, with the channel-strip state bookkeeping of the fixed track set.
class Engine::Tasks final : public EngineTasks {
public:
    Tasks(Engine& engine, RenderCore& core, TrackList& tracks) : EngineTasks(core, tracks), engine_(engine) {}

protected:
    void ApplyChannelStripStateToTrack(Track& track) override {
        engine_.ApplyChannelStripStateToTrack(track);
    }
    void ReleaseChannelStripState(Track& track) override { engine_.ReleaseChannelStripState(track); }

private:
    Engine& engine_;
};

// The order matters: OnInitializeApp makes its instrument tracks in it, twice over, so six names
// give twelve tracks when each plug-in can be made.
const std::vector<std::string>& Engine::InstrumentNames() {
    static const std::vector<std::string> names = {"BramelAPiano", "BramelEPiano", "BramelClav",
                                                   "BramelOrgan",  "BramelSample", "BramelVA"};
    return names;
}

Engine& Engine::GetInstance() {
    static Engine* engine = new Engine(); // kept for the whole run
    return *engine;
}

Engine::Engine() : Engine(Options{}) {}

// An empty options.clock reaches the sequencer as it is, while clock_ falls back to hostNow.
// clock_ copies the function, because the body moves the original into the sequencer.
Engine::Engine(Options options)
    : clock_(options.clock ? options.clock : PindleSequencer::Clock(hostNow)), renderCore_(kEngineSampleRate),
      makePlugin_fn_(std::move(options.makePlugin)) {
    auto sequencer = std::make_unique<PindleSequencer>(this, std::move(options.clock), nullptr, false);
    sequencer_ = sequencer.get();
    sequencerHost_ = std::make_unique<Seq<PindleSequencer>>(std::move(sequencer), int(kEngineSampleRate));
    tasks_ = std::make_unique<Tasks>(*this, renderCore_, trackList_);
    tasks_->SetSequencerHost(sequencerHost_.get());
    tasks_->SetMacroDelegate(this);
    // Last, because the thread reports to this engine and could otherwise run before tasks_ and
    // the host are set up.
    if (options.startSequencerThread)
        sequencer_->StartThread();
}

Engine::~Engine() {
    // The sequencer's thread reports to this engine: it ends first.
    sequencer_->StopThread();
    // Tasks refers to the render core, the track list and the sequencer host, so it goes before
    // the tracks and the host do.
    tasks_.reset();
    trackList_.instrumentTracks.clear();
    trackList_.busTracks.clear();
    trackList_.masterTrack.reset();
    sequencerHost_.reset();
}

// A factory given in the options replaces HostedPlugin::Create entirely, even when it returns
// null.
std::unique_ptr<EnginePlugin> Engine::makePlugin_(const std::string& pluginName) const {
    return makePlugin_fn_ ? makePlugin_fn_(pluginName) : HostedPlugin::Create(pluginName);
}

// ---- Audio output -----------------------------------------------------------------------------------

void Engine::Render(std::uint64_t hostTime, const std::vector<float*>& inputs,
                    const std::vector<float*>& outputs, std::uint32_t frames) {
    renderBlock_(hostTime, inputs, outputs, frames, true);
}

bool Engine::RenderUnlessSilent(std::uint64_t hostTime, const std::vector<float*>& inputs,
                                const std::vector<float*>& outputs, std::uint32_t frames) {
    return renderBlock_(hostTime, inputs, outputs, frames, false);
}

// The mailbox is drained before rendering, so a task's change takes effect in this very block.
// try_lock keeps the audio thread from waiting: when the main thread holds tracksLock_, the tasks
// stay queued.
bool Engine::renderBlock_(std::uint64_t hostTime, const std::vector<float*>& inputs,
                          const std::vector<float*>& outputs, std::uint32_t frames, bool writeSilence) {
    // Tasks wait while the tracks are stopped for a program change (the loading thread may be rendering
    // them) and while the main thread reads the track list; they run at a later block. With none waiting
    // the lock is not taken.
    if (renderCore_.suspendTracksRequest.load(std::memory_order_acquire) == 0 && tasks_->MailboxPending() &&
        tracksLock_.try_lock()) {
        // Tasks change tracks and plug-ins: the render core's rest check looks at them again.
        if (tasks_->DrainMailbox() > 0)
            vesk::morv::NoteRenderInput();
        tracksLock_.unlock();
    }
    // Comes after the drain, so tasks still run when the caller has no stereo output.
    if (outputs.size() < 2)
        return false;
    return renderCore_.Render(hostTime, inputs.size() >= 2 ? inputs.data() : nullptr, outputs.data(),
                              int(frames), trackList_, writeSilence);
}

void Engine::OnAudioIOEvent(int code) {
    switch (code) {
    case vesk::morv::kAudioIOEventLatencyChanged:
        if (vesk::morv::IPhoneAudioIO* output = audioOutput_.load(std::memory_order_acquire)) {
            renderCore_.SetBufferFrames(int(output->GetBufferSize()));
            // A negative latency becomes 0 here; cast unclamped, -1 would turn into
            // 18446744073709551615 ns.
            renderCore_.SetOutputLatencyNs(std::uint64_t(std::max<std::int64_t>(0, output->getLatency())));
        }
        break;
    case vesk::morv::kAudioIOEventStarted:
        renderCore_.ForEachPlugin([](EnginePlugin& plugin) { plugin.resume(); });
        OnAudioStarted();
        break;
    case vesk::morv::kAudioIOEventStopped:
        renderCore_.ForEachPlugin([](EnginePlugin& plugin) { plugin.suspend(); });
        break;
    case vesk::morv::kAudioIOEventRenderGap:
        OnOutputQuiet();
        break;
    default:
        break;
    }
}

void Engine::OnAudioStarted() {
    PushEngineEvent(EngineEvent::WithInts(kEventAudioStart, 0, 0));
}

// ---- MIDI -------------------------------------------------------------------------------------------

void Engine::OnExternalMidi(std::uint32_t sourceUniqueId, std::uint64_t hostTime,
                            const std::vector<std::uint8_t>& bytes) {
    // The id's bits are kept by the cast, so 0xFFFFFFFF becomes -1; OnSourceRemoved casts the same
    // way and thus names the same source.
    sequencerHost_->ReceiveExternalMidi(std::int32_t(sourceUniqueId), hostTime, bytes);
}

void Engine::OnSourceRemoved(std::uint32_t sourceUniqueId) {
    sequencerHost_->RemoveSource(std::int32_t(sourceUniqueId));
}

void Engine::SendKeyboardMidi(const std::string& trackName, std::uint64_t hostTime,
                              const std::vector<std::uint8_t>& bytes) {
    sequencerHost_->SendKeyboardMidi(trackName, hostTime, bytes);
}

// The plug-in is looked up again by id, and an event for one the render core doesn't know is
// dropped. flag chooses between the temporary and the plain kind of set.
void Engine::PostMacroEvent(EnginePlugin& plugin, const MacroEvent& event, bool flag) {
    EnginePlugin* target = renderCore_.GetPlugin(plugin.pluginId);
    if (target == nullptr)
        return;
    PluginControlEvent control;
    control.kind = flag ? PluginControlEvent::kSetMacroTemporarily : PluginControlEvent::kSetMacro;
    control.index = event.parameterIndex;
    control.value = event.value;
    control.hostTime = event.hostTime;
    target->pushControlEvent(control); // a full ring drops the event
}

void Engine::OnMidiChannelChanged() {
    PushEngineEvent(EngineEvent::WithInts(kEventSeqMidiChannelChanged, 0, 0));
}

// The broadcast's id 1 goes with the tempo, as 0 does with the rate in SetSampleRate. The event
// holds no value, so screens must read the tempo themselves.
void Engine::SetTempo(float beatsPerMinute) {
    renderCore_.Broadcast(1, beatsPerMinute);
    PushEngineEvent(EngineEvent::WithInts(kEventSeqTempoChanged, 0, 0));
}

// 0xF4 is a status byte that MIDI leaves undefined, so this can't be taken for a note or a
// controller; the next byte, 2, 3 or 4, tells the internal messages apart.
void Engine::BroadcastInternal3(std::uint64_t hostTime) {
    renderCore_.PushToAllTrackRings(RingMidiMessage::Make(0xF4, 3, 0, hostTime));
}

void Engine::BroadcastInternal4(std::uint64_t hostTime) {
    renderCore_.PushToAllTrackRings(RingMidiMessage::Make(0xF4, 4, 0, hostTime));
}

void Engine::RestoreMacrosAndBroadcastInternal2(std::uint64_t hostTime) {
    PluginControlEvent restore;
    restore.kind = PluginControlEvent::kRestoreMacros;
    restore.hostTime = hostTime;
    renderCore_.ForEachPlugin([&](EnginePlugin& plugin) { plugin.pushControlEvent(restore); });
    renderCore_.PushToAllTrackRings(RingMidiMessage::Make(0xF4, 2, 0, hostTime));
}

void Engine::ReceiveMidi(const std::string& trackName, const RingMidiMessage& message) {
    RingMidiMessage sent = message;
    // Only notes shift, and the copy is needed as message is const. At a transpose of +5, note 60
    // goes out as 65 and note 125, which would be 130, as 127.
    if (message.isNoteOnOrOff()) {
        const int note = int(message.bytes[1]) + transpose_.load(std::memory_order_relaxed);
        sent.bytes[1] = std::uint8_t(std::clamp(note, 0, 127));
    }
    renderCore_.PushToTrackRing(trackName, sent); // no ring of that name, or a full ring: dropped
}

void Engine::ReceiveLongMidi(const std::string& trackName, const std::uint8_t* bytes, int size,
                             std::uint64_t time, bool outputClock) {
    renderCore_.PushBytesToTrackRing(trackName, bytes, size, time,
                                     outputClock); // as above: dropped when full
}

// The handler runs with handlerLock_ held, so SetControlChangeHandler waits for a call in
// progress, and a handler must not call it. With no handler set the answer is false.
bool Engine::HandleControlChange(const std::string& trackName, std::uint8_t controller, std::uint8_t value) {
    std::lock_guard guard(handlerLock_);
    return controlChangeHandler_ ? controlChangeHandler_(trackName, controller, value) : false;
}

// Note and velocity share one integer: note 60 at velocity 100 gives 60 * 256 + 100 = 15460, and
// dividing by 256 gives 60 with remainder 100.
void Engine::OnNoteEvent(const std::string& trackName, int note, int velocity) {
    PushEngineEvent(EngineEvent::WithName(kEventTrackNoteTriggered, trackName, note * 256 + velocity));
}

// The event holds the program alone, in first, where the notifier reads it; the track's name isn't
// sent.
void Engine::OnProgramChange(const std::string& trackName, int program) {
    (void)trackName;
    PushEngineEvent(EngineEvent::WithInts(kEventTrackProgramChange, program, 0));
}

void Engine::OnPlayingStateChanged() {
    PushEngineEvent(EngineEvent::WithInts(kEventSeqPlayingStateChanged, 0, 0));
}

// ---- Settings (main thread) ---------------------------------------------------------------------------

void Engine::SetEventQueue(MessageQueue* queue) {
    eventQueue_ = queue;
    tasks_->SetEventQueue(queue);
}

void Engine::SetControlChangeHandler(ControlChangeHandler handler) {
    std::lock_guard guard(handlerLock_);
    controlChangeHandler_ = std::move(handler);
}

void Engine::SetSampleRate(float hz) {
    sampleRate_ = hz;
    renderCore_.Broadcast(0, hz);
    sequencerHost_->SetSampleRate(int(hz));
}

void Engine::SetMasterTune(float hz) {
    PostTask(EngineTask(kTaskSetMasterTune, boxed::box(0), boxed::box(ClampMasterTuneHz(hz))));
}

void Engine::SetTranspose(int semitones) {
    // Notes end before the new shift is stored. Otherwise key 60, struck at +2 as note 62, would
    // be released at +5 as note 65 and 62 would sound on.
    sequencerHost_->AllNotesOff(hostNow());
    PushEngineEvent(EngineEvent::WithInts(kEventTrackNoteTriggerStopped, 0, 0));
    transpose_.store(ClampTranspose(semitones), std::memory_order_relaxed);
}

void Engine::SetVelocityCurve(std::unique_ptr<VelocityCurveBase> curve) {
    renderCore_.SetVelocityCurve(std::move(curve));
}

void Engine::SetProgramVolume(float db) {
    OutputStage& stage = renderCore_.GetOutputStage();
    if (stage.GetProgramVolume() == db)
        return;
    stage.SetProgramVolume(db);
    stage.UpdateTarget();
}

float Engine::GetProgramVolume() {
    return renderCore_.GetOutputStage().GetProgramVolume();
}

void Engine::SetProgramBoost(bool on) {
    OutputStage& stage = renderCore_.GetOutputStage();
    if (stage.IsBoosted() == on)
        return;
    stage.SetBoost(on);
    stage.UpdateTarget();
}

float Engine::GetLevelMeterRange() {
    return renderCore_.GetOutputStage().IsBoosted() ? 9.0f : 3.0f;
}

void Engine::SetMonoMix(bool mono) {
    renderCore_.GetOutputFader().SetMono(mono);
}

// ---- Smooth sound transition ----------------------------------------------------------------------------

bool Engine::IsSmoothSoundTransitionWorking() const {
    return sstAvailable_.load(std::memory_order_acquire) && sstEnabled_.load(std::memory_order_acquire);
}

// Notifies on each change of this flag, even when the combined state stays put: available turning
// true while enabled is false still sends an event.
void Engine::SetSmoothSoundTransitionAvailable(bool available) {
    if (sstAvailable_.exchange(available, std::memory_order_acq_rel) != available)
        notifySmoothSoundTransition_();
}

void Engine::SetSmoothSoundTransitionEnabled(bool enabled) {
    if (sstEnabled_.exchange(enabled, std::memory_order_acq_rel) != enabled)
        notifySmoothSoundTransition_();
}

void Engine::notifySmoothSoundTransition_() {
    PushEngineEvent(EngineEvent::WithInts(kEventSSTStateChanged, 0, 0));
    const bool working = IsSmoothSoundTransitionWorking();
    TrackListReader tracks(*this);
    for (const auto& track : tracks->instrumentTracks) {
        // A track made by AddInstrumentTrack is empty until its next task brings the instrument,
        // so position 0 can't be assumed.
        if (track->GetPluginCount() == 0)
            continue;
        if (EnginePlugin* instrument = renderCore_.GetPlugin(track->GetPluginIdAt(0))) {
            instrument->setSmoothSoundTransition(working);
        }
    }
}

void Engine::ApplySmoothSoundTransitionMode() {
    // Decided once and kept, so that the fader's preparation here and the pass in
    // RenderScratchPass agree even if a setting changes in between.
    scratchPassNeeded_ = !IsSmoothSoundTransitionWorking();
    renderCore_.GetOutputFader().PrepareProgramChange(scratchPassNeeded_);
}

void Engine::RenderScratchPass() {
    if (scratchPassNeeded_) {
        // The tracks are stopped (the audio thread renders silence and runs no tasks), so the loading
        // thread may render them once: the new program settles before the output fades in again.
        std::vector<float> buffers(4 * kScratchFrames, 0.0f);
        // The 256 zeros are split into four runs of 64: input left and right at 0 and 64, output
        // left and right at 128 and 192. What is rendered is thrown away.
        const float* inputs[2] = {buffers.data(), buffers.data() + kScratchFrames};
        float* outputs[2] = {buffers.data() + 2 * kScratchFrames, buffers.data() + 3 * kScratchFrames};
        // Without the audio thread's acknowledgement it may still be rendering the tracks, so the
        // pass is left out.
        if (renderCore_.suspendTracksAck.load(std::memory_order_acquire) != 0) {
            renderCore_.RenderTracks(hostNow(), inputs, outputs, kScratchFrames, trackList_);
        }
    }
    renderCore_.GetOutputFader().FinishProgramChange();
}

// ---- Tracks (main thread) ---------------------------------------------------------------------------------

Track* Engine::GetMasterTrack() {
    std::lock_guard guard(tracksLock_);
    return trackList_.masterTrack.get();
}

// The lock covers the look-up, not the use of the result: a removal task drained later can end the
// track, so don't keep the pointer.
Track* Engine::FindTrackByName(const std::string& name) {
    std::lock_guard guard(tracksLock_);
    return trackList_.FindTrackByName(name);
}

Track* Engine::FindBusTrackByName(const std::string& name) {
    std::lock_guard guard(tracksLock_);
    return trackList_.FindBusTrackByName(name);
}

Track* Engine::FindAnyTrackByName(const std::string& name) {
    std::lock_guard guard(tracksLock_);
    return trackList_.FindAnyTrackByName(name);
}

void Engine::MoveTrack(int from, int to) {
    tasks_->MoveTrack(from, to);
}

void Engine::MovePlugin(Track& track, int from, int to) {
    tasks_->MovePlugin(track, from, to);
}

void Engine::RemoveTrackAt(int index) {
    PostTask(EngineTask(kTaskRemoveTrackAt, boxed::box(index), boxed::box(0), boxed::box(0)));
}

// The primary layer is number 1 and goes through a task; the secondary is number 0 and is set on
// the sequencer host directly.
void Engine::SetPrimaryLayerTrack(const std::string& name) {
    PostTask(
        EngineTask(kTaskSetLayer1Target, boxed::box(Track::kInstrument), boxed::box(name), boxed::box(0)));
}

void Engine::SetSecondaryLayerTrack(const std::string& name) {
    sequencerHost_->SetLayer0Target(name);
}

void Engine::ResumeTrackInstrument(const std::string& name) {
    PostTask(
        EngineTask(kTaskResumeInstrument, boxed::box(Track::kInstrument), boxed::box(name), boxed::box(0)));
}

void Engine::SuspendTrackInstrument(const std::string& name) {
    PostTask(
        EngineTask(kTaskSuspendInstrument, boxed::box(Track::kInstrument), boxed::box(name), boxed::box(0)));
}

bool Engine::IsLayerEnabled(int layer) {
    return sequencerHost_->IsLayerEnabled(layer);
}
void Engine::SetLayerEnabled(int layer, bool enabled) {
    sequencerHost_->SetLayerEnabled(layer, enabled);
}
void Engine::SetLayerOctave(int layer, int octave) {
    sequencerHost_->SetLayerOctave(layer, octave);
}
void Engine::SetLayerKeyRange(int layer, std::uint32_t packedRange) {
    // Only the low 16 bits count: 0x00012448 is passed on as 0x2448.
    sequencerHost_->SetLayerKeyRange(layer, std::uint16_t(packedRange & 0xFFFFu));
}
void Engine::SetSplitMode(bool split) {
    sequencerHost_->SetSplitMode(split);
}
void Engine::AssignTrackToLayer(const std::string& name, int layer) {
    sequencerHost_->AssignTrackToLayer(name, layer);
}

// ---- Fixed track set --------------------------------------------------------------------------------------

void Engine::PostSetPluginOnTrack(const std::string& trackName, std::unique_ptr<EnginePlugin> component,
                                  int position) {
    // The track goes by name because it may not exist yet: its creating task can still be waiting
    // ahead of this one. The parcel takes over the plug-in.
    PostTask(EngineTask(kTaskSetPluginOnTrack, boxed::box(trackName),
                        boxed::box(PluginParcel::Of(std::move(component))), boxed::box(position)));
}

// Plug-ins are built on the calling thread and only handed over by tasks. The create task must be
// posted before those that fill positions 1 and 2, as they refer to the track by name. Both chains
// end up as mixer, effect, strip.
void Engine::OnInitializeApp() {
    struct Chain {
        Track::Type type;
        const char* effect;
    };
    for (const Chain chain : {Chain{Track::kMaster, "MasterLimiter"}, Chain{Track::kBus, "HallReverb"}}) {
        std::unique_ptr<EnginePlugin> mixer = makePlugin_("GenericMixer");
        std::unique_ptr<EnginePlugin> effect = makePlugin_(chain.effect);
        std::unique_ptr<EnginePlugin> strip = makePlugin_("ChannelStrip");
        const std::string name = MakeTrackName();
        PostTask(EngineTask(kTaskCreateTrack, boxed::box(chain.type), boxed::box(name),
                            boxed::box(PluginParcel::Of(std::move(mixer)))));
        PostSetPluginOnTrack(name, std::move(effect), 1);
        PostSetPluginOnTrack(name, std::move(strip), 2);
    }
    for (int layer = 0; layer < 2; ++layer) {
        std::vector<std::unique_ptr<EnginePlugin>> instruments;
        for (const std::string& instrument : InstrumentNames())
            instruments.push_back(makePlugin_(instrument));
        for (auto& instrument : instruments) {
            if (instrument != nullptr)
                AddInstrumentTrack(Track::kInstrument, std::move(instrument));
        }
    }
}

// Gives an empty name for null or for a plug-in that isn't an instrument, and posts nothing.
// Otherwise the name comes back at once, but FindTrackByName may not know it until the audio
// thread has run the tasks.
std::string Engine::AddInstrumentTrack(int trackType, std::unique_ptr<EnginePlugin> component) {
    if (component == nullptr || component->kind() != kPluginInstrument)
        return {};
    const std::string name = MakeTrackName();
    std::unique_ptr<EnginePlugin> strip = makePlugin_("ChannelStrip");
    // Created empty: the instrument goes to position 0 and the strip to 1, after it, where
    // stripOf_ looks for the last effect.
    PostTask(EngineTask(kTaskCreateTrack, boxed::box(Track::Type(trackType)), boxed::box(name),
                        boxed::box(PluginParcel::Of(nullptr))));
    PostSetPluginOnTrack(name, std::move(component), 0);
    PostSetPluginOnTrack(name, std::move(strip), 1);
    return name;
}

void Engine::SetTrackChannelStripValue(const std::string& name, float value) {
    SendTrackParameterEvent(name, kStripLevelControl, value);
}

void Engine::SendTrackParameterEvent(const std::string& name, int index, float value) {
    if (index == kStripStateControl)
        return; // the state control is kept by the engine alone
    TrackListReader tracks(*this);
    Track* track = tracks->FindTrackByName(name);
    if (track == nullptr)
        return;
    if (EnginePlugin* strip = stripOf_(*track))
        postStripEvent_(*strip, index, value);
}

// ---- Channel-strip state (audio thread, inside tasks) ---------------------------------------------------

int Engine::StripStepOf(float value) {
    return CParameter::QuantizeToInt(value, kStripStateSteps, 0);
}
float Engine::StripValueOf(int step) {
    return CParameter::RegulateFromInt(step, kStripStateSteps, 0);
}

// The strip is taken to be the last effect on the track, so an effect placed after it would be
// addressed in its stead. A negative id, for no such effect, gives null.
EnginePlugin* Engine::stripOf_(Track& track) {
    const int id = track.GetLastEffectPluginId();
    return id < 0 ? nullptr : renderCore_.GetPlugin(id);
}

int Engine::stripStep_(Track& track) {
    EnginePlugin* strip = stripOf_(track);
    return strip == nullptr ? -1 : stateStepOf(*strip);
}

void Engine::postStripEvent_(EnginePlugin& strip, int index, float value) {
    // Stamped on the engine's own clock: an offline render's clock is not the host's.
    PostMacroEvent(strip, MacroEvent{index, value, 0, now_()}, !strip.isAutomationBlacklisted(index));
}

void Engine::postStripStep_(EnginePlugin& strip, int step) {
    postStripEvent_(strip, kStripStateControl, StripValueOf(step));
}

void Engine::ApplyChannelStripStateToTrack(Track& track) {
    if (track.GetType() != Track::kInstrument)
        return;
    EnginePlugin* strip = stripOf_(track);
    if (strip == nullptr)
        return;
    // While some instrument track is at step 1, a track at step 0 is moved to 3; other steps stay
    // as they are. The scan includes the track itself, but one at step 1 then fails the test for 0
    // below.
    const bool exclusive =
        std::any_of(trackList_.instrumentTracks.begin(), trackList_.instrumentTracks.end(),
                    [&](const std::unique_ptr<Track>& other) { return stripStep_(*other) == 1; });
    if (exclusive && stateStepOf(*strip) == 0)
        postStripStep_(*strip, 3);
}

// Only a track at step 1 holds others at 3, so leaving at another step changes nothing.
void Engine::ReleaseChannelStripState(Track& track) {
    if (track.GetType() == Track::kInstrument && stripStep_(track) == 1)
        UpdateChannelStripStates(track);
}

// Takes the track out of step 1. If another track B is at 1 too, this one goes to 3 and the rest
// stay. If it was the last at 1, it goes to 0 and frees the others: B at 3 becomes 0, while C at 0
// is left alone.
void Engine::UpdateChannelStripStates(Track& track) {
    EnginePlugin* removed = stripOf_(track);
    if (removed == nullptr)
        return;
    // The track may still be in the list at step 1, and without the test against removed it would
    // count itself as another holder.
    for (const auto& other : trackList_.instrumentTracks) {
        EnginePlugin* strip = stripOf_(*other);
        if (strip != nullptr && strip != removed && stateStepOf(*strip) == 1) {
            postStripStep_(*removed, 3);
            return;
        }
    }
    postStripStep_(*removed, 0);
    for (const auto& other : trackList_.instrumentTracks) {
        EnginePlugin* strip = stripOf_(*other);
        if (strip != nullptr && stateStepOf(*strip) == 3)
            postStripStep_(*strip, 0);
    }
}

} // namespace vesk::bramel
