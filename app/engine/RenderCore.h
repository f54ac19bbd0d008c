// The app engine's render core: the plug-in registry (ids never reused), the render order and track
// routing, the track MIDI rings and the velocity curve, the plug-in steps, and the output stage, fader
// and soft clipper. Render runs on the audio thread; registration, removal and routing run there too,
// inside engine tasks, so the registry and render order never change under a block. Plug-ins and curves
// taken out are deleted later, off the audio thread (CollectRetired).
#pragma once

#include "app/engine/EngineConstants.h"
#include "app/engine/EnginePlugin.h"
#include "app/engine/OutputFader.h"
#include "app/engine/OutputStage.h"
#include "app/engine/TrackMidiRing.h"
#include "app/engine/VelocityCurveBase.h"
#include "core/midi/MidiMessage.h"
#include "core/plugin/ParameterChangeRing.h"
#include "core/plugin/ProcessDataStructure.h"
#include "effects/framework/OrvaneMultiEffect.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vesk::bramel {

struct TrackList;
class Track;

// A recursive mutex with priority inheritance.
class PriorityInheritanceMutex {
public:
    PriorityInheritanceMutex();
    ~PriorityInheritanceMutex();
    PriorityInheritanceMutex(const PriorityInheritanceMutex&) = delete;
    PriorityInheritanceMutex& operator=(const PriorityInheritanceMutex&) = delete;
    void lock();
    void unlock();
    bool try_lock();

private:
    pthread_mutex_t mutex_;
};

struct PluginSlot {
    PluginSlot(std::unique_ptr<EnginePlugin> plugin, int inputChannels, int outputChannels);

    std::unique_ptr<EnginePlugin> component;
    std::unique_ptr<float[]> outputStorage; // outputCount buffers of kSlotBufferFrames samples
    std::vector<float*> outputs;
    std::vector<float*> inputs;                  // set by the routing rebuild
    std::vector<const PluginSlot*> inputSources; // the slot whose output each input is (routing rebuild)
    int inputCount = 0;
    int outputCount = 0;
    std::vector<vesk::morv::MidiMessage> midiList; // this block's messages, times are sample positions
    // Messages with room for the longest a track ring carries, made with the slot: a long message of a
    // block borrows one (its bytes copied in, no allocation) and gives it back after the block.
    std::vector<vesk::morv::MidiMessage> longMessages;
    // Audio thread: the long messages of midiList go back to longMessages (before it is cleared).
    void ReturnLongMessages() noexcept;
    std::unique_ptr<vesk::morv::ParameterChangeRing> parameterChanges;
    PluginSlot* retiredNext = nullptr;
    // Idle skip of an effect (a plug-in with inputs), audio thread: frames in a row in which its inputs
    // and outputs stayed silent with nothing sent to it, and whether it has stopped running (its outputs
    // are silence while its inputs stay silent and nothing is sent to it). `wake` (any thread) runs it again.
    std::uint32_t quietFrames = 0;
    bool idle = false;
    std::atomic<bool> wake{false};
    // Leading frames of every output known to hold +0 since the plug-in last wrote them (audio thread).
    int zeroFrames = 0;
};

class RenderCore {
public:
    explicit RenderCore(float sampleRate);
    ~RenderCore();
    RenderCore(const RenderCore&) = delete;
    RenderCore& operator=(const RenderCore&) = delete;

    // Registry. Registration and removal run on the audio thread (tasks) or while no block renders.
    int RegisterPlugin(std::unique_ptr<EnginePlugin> component);
    // Suspends the plug-in and takes it out of the registry; the slot is deleted by CollectRetired.
    // The caller has already taken the id out of the render order (RemoveFromRenderOrder).
    void UnregisterPlugin(int id);
    void RemoveFromRenderOrder(int id);
    EnginePlugin* GetPlugin(int id);
    std::unique_ptr<EnginePlugin> ClonePlugin(int id);
    // Main thread: deletes the plug-ins and curves the audio thread no longer uses.
    void CollectRetired();

    void RebuildRouting(const TrackList& tracks);
    // 0 sample rate, 1 tempo, 2 master tune, to every plug-in in render order.
    void Broadcast(int code, float value);
    void SetBufferFrames(int frames);
    int GetBufferFrames() const { return bufferFrames_.load(std::memory_order_relaxed); }
    void SetOutputLatencyNs(std::uint64_t ns) { outputLatencyNs_.store(ns, std::memory_order_relaxed); }
    float GetSampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }

    // Main thread: installs the curve (null installs the base curve); the old one is deleted once the
    // audio thread cannot be using it.
    void SetVelocityCurve(std::unique_ptr<VelocityCurveBase> curve);

    // Track rings. Add and remove run in tasks; pushes come from the sequencer and other threads.
    void AddTrackRing(const Track& track);
    void RemoveTrackRing(const Track& track);
    // Pushes into the ring of that name; false when there is none or it is full.
    bool PushToTrackRing(const std::string& name, const RingMidiMessage& message);
    // The same for a message of any length up to TrackMidiRing::kMaxLongBytes (System Exclusive).
    bool PushBytesToTrackRing(const std::string& name, const std::uint8_t* bytes, int size,
                              std::uint64_t time, bool outputClock = false);
    // Pushes a copy into every ring (a full ring drops its copy).
    void PushToAllTrackRings(const RingMidiMessage& message);
    // Calls fn(plugin) for every registered plug-in, in the registry's order.
    template <typename Fn> void ForEachPlugin(Fn&& fn) {
        std::lock_guard guard(registryLock_);
        for (auto& [id, slot] : registry_)
            fn(*slot->component);
    }

    // Audio thread: one block (the output stage, fader and clipper run even when tracks are suspended).
    // With `writeSilence` off, a block that comes out +0 throughout (tracks at rest or suspended, stage
    // and fader settled) is left unwritten and true returned; everything else about the block (frame
    // count, handshakes, rest checks) happens as when it is written. Otherwise it returns false.
    bool Render(std::uint64_t blockHostTime, const float* const* inputs, float* const* outputs, int frames,
                const TrackList& tracks, bool writeSilence = true);
    // The track part of Render; also the scratch pass, on its caller's thread while tracks are suspended.
    void RenderTracks(std::uint64_t blockHostTime, const float* const* inputs, float* const* outputs,
                      int frames, const TrackList& tracks);

    // Whether a block in which nothing sounds and nothing arrives is left out: every instrument at rest,
    // every effect stopped by its idle skip, no MIDI, event, parameter change or wake waiting. The track
    // pass then writes silence at once (as the full pass would); anything arriving runs the full pass
    // from that block on. On unless a test compares the two.
    void SetRestShortcut(bool on) { restShortcut_.store(on, std::memory_order_relaxed); }
    // Track passes (Render parts and scratch passes) left out so far because the engine was at rest.
    std::uint64_t RestedPasses() const { return restedPasses_.load(std::memory_order_relaxed); }

    // Sample position of a host time in the block at `blockHostTime`.
    int SamplePosition(std::uint64_t time, std::uint64_t blockHostTime) const;
    // The output's own clock: the frames Render has produced so far, in nanoseconds at the engine's rate.
    // Any thread; it advances only as blocks are rendered, whatever the host clock does.
    std::uint64_t OutputClockNanoseconds() const;
    // Sample position, in a block starting at output-clock frame `blockFrame`, of an output-clock time.
    int OutputClockPosition(std::uint64_t time, std::uint64_t blockFrame) const;

    OutputStage& GetOutputStage() { return outputStage_; }
    OutputFader& GetOutputFader() { return outputFader_; }
    const std::vector<int>& GetRenderOrder() const { return renderOrder_; }
    const std::vector<int>& GetTrackOutputs() const { return trackOutputs_; }
    const PluginSlot* GetSlot(int id) const;
    std::size_t GetTrackRingCount() const { return trackRings_.size(); }
    TrackMidiRing* FindTrackRing(const std::string& name);

    // Suspend handshake flags (the fader sets the request and waits for the acknowledgement).
    std::atomic<std::uint8_t> suspendTracksRequest{0};
    std::atomic<std::uint8_t> suspendTracksAck{0};

private:
    void collectTrackMidi_(std::uint64_t blockHostTime, int frames, const TrackList& tracks);
    // A ring message's sample in the block that starts at the host time and output frame given.
    int messagePosition_(const RingMidiMessage& message, std::uint64_t blockHostTime,
                         std::uint64_t blockFrame) const;
    // Whether the track pass would only write silence and change nothing (the rest shortcut).
    bool tracksAtRest_();
    // The track pass, left out (true returned, outputs unwritten) when the tracks rest.
    bool renderTracksUnlessResting_(std::uint64_t blockHostTime, float* const* outputs, int frames,
                                    const TrackList& tracks);
    void runPlugin_(PluginSlot& slot, std::uint64_t blockHostTime, int frames);
    void reportMacroNotices_(EnginePlugin& plugin);
    // Whether no sample of the channels is above the effects' silence threshold.
    static bool channelsSilent_(const float* const* channels, int count, int frames);
    // Whether the slot's first `count` inputs are silent; an input whose source slot's outputs are known
    // to hold +0 is not looked at.
    static bool inputsSilent_(const PluginSlot& slot, int count, int frames);
    // Sets the slot's outputs to +0 for `frames` (nothing to do when they already are).
    static void zeroOutputs_(PluginSlot& slot, int frames);
    // Frames of silence in and out before an effect stops running: the effect slots' wait, longer than
    // any delay line or reverb tail above the threshold.
    static constexpr std::uint32_t kIdleFrames = vesk::bramel::effect::OrvaneMultiEffect::kIdleFrames;
    void wireChain_(const Track& track);
    PluginSlot* slot_(int id);

    std::unordered_map<int, std::unique_ptr<PluginSlot>> registry_;
    std::unordered_map<std::string, std::unique_ptr<TrackMidiRing>> trackRings_;
    std::vector<int> renderOrder_;
    std::vector<int> trackOutputs_;
    vesk::morv::ParameterChangeRing macroNotices_{kMacroNoticeRingCapacity};
    std::atomic<int> bufferFrames_{kInitialBufferFrames};
    std::atomic<std::uint64_t> renderedFrames_{0}; // written by the audio thread only
    std::atomic<float> sampleRate_;
    std::atomic<std::uint64_t> outputLatencyNs_{0};
    std::atomic<bool> restShortcut_{true};
    std::atomic<std::uint64_t> restedPasses_{0}; // written by the rendering thread only
    // The rendering thread found every track ring empty when the rings' push count was this.
    bool trackRingsEmpty_ = false;
    std::uint64_t trackRingsEmptyAt_ = 0;
    // The rendering thread found every slot at rest when the count of plug-in inputs was this, and
    // no full pass has run since.
    bool slotsRest_ = false;
    std::uint64_t slotsRestAt_ = 0;
    // The plug-ins found switched off then: their switch is asked again, since it can turn without an input.
    std::vector<EnginePlugin*> switchedOff_;
    vesk::morv::ProcessDataStructure processRecord_;
    PriorityInheritanceMutex registryLock_; // registry and render order against other threads
    PriorityInheritanceMutex ringsLock_;    // the ring map against pushes from other threads
    std::atomic<VelocityCurveBase*> velocityCurve_;
    std::atomic<std::uint64_t> renderEpoch_{0}; // odd while the audio thread is inside a block
    std::vector<std::pair<std::unique_ptr<VelocityCurveBase>, std::uint64_t>> retiredCurves_;
    std::atomic<PluginSlot*> retiredSlots_{nullptr};
    OutputStage outputStage_;
    OutputFader outputFader_;
};

} // namespace vesk::bramel
