/*
 * Renders the tracks' plug-in chains block by block into a stereo output. Plug-ins live in slots
 * found by id; the routing pass flattens the tracks into one render order and points each slot's
 * inputs straight at the output buffers of the slots feeding it. In a block, due messages move
 * from the track rings into slot lists, the slots run in order, and the last slot's sound goes
 * through output stage, fader and soft clipper. Registry and ring edits take their locks, while
 * the render path here takes neither itself. It relies on atomics for the epoch, suspend handshake
 * and clocks, and skips work while slots are known to rest.
 */
#include "app/engine/RenderCore.h"

#include "app/engine/EngineEventQueue.h"
#include "app/engine/Track.h"
#include "app/hosting/RenderInputs.h"
#include "effects/framework/OrvaneMultiEffect.h"
#include "platform/audio/DenormalGuard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vesk::bramel {
namespace {

// Long messages a slot takes in one block, and the mark of the slot's own messages with room for them.
constexpr int kSlotLongMessages = 4;
constexpr std::int32_t kLongMessageMark = 0x4C4F4E47;

// Ids come from one process-wide counter and are never reused.
std::atomic<int> gNextPluginId{0};

// Up to the knee u is 0 and the curve is a straight line times the gain; beyond it the cube of the
// excess is taken off, so the slope falls smoothly. The sign makes both halves mirror each other.
// Zero stays zero, which lets Render leave the clipper out for silence.
float softClip(float x) {
    const float t = std::clamp(x, -1.0f, 1.0f);
    const float u = std::max(std::fabs(t) - kSoftClipKnee, 0.0f);
    const float sign = t < 0.0f ? -1.0f : 1.0f;
    return std::clamp((t - sign * u * u * u) * kSoftClipGain, -1.0f, 1.0f);
}

} // namespace

// Recursive, so a thread that holds the mutex may lock it again. Priority inheritance lifts a
// low-priority holder to the priority of the thread waiting for it, so that a third thread of
// middling priority cannot keep the waiter blocked.
PriorityInheritanceMutex::PriorityInheritanceMutex() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&mutex_, &attributes);
    // The mutex keeps its settings once initialised; the attributes object is no longer needed.
    pthread_mutexattr_destroy(&attributes);
}
PriorityInheritanceMutex::~PriorityInheritanceMutex() {
    pthread_mutex_destroy(&mutex_);
}
void PriorityInheritanceMutex::lock() {
    pthread_mutex_lock(&mutex_);
}
// The mutex is recursive: it becomes free for other threads only after as many unlocks as locks.
void PriorityInheritanceMutex::unlock() {
    pthread_mutex_unlock(&mutex_);
}
// False when another thread holds it; the thread that already holds it gets true and owes one more
// unlock.
bool PriorityInheritanceMutex::try_lock() {
    return pthread_mutex_trylock(&mutex_) == 0;
}

// Allocates the buffers and lists up front so that rendering can reuse them. Negative channel
// counts become 0, and a plug-in reporting more than kMaxPluginOutputs outputs gets just that many
// buffers.
PluginSlot::PluginSlot(std::unique_ptr<EnginePlugin> plugin, int inputChannels, int outputChannels)
    : component(std::move(plugin)), inputCount(std::max(inputChannels, 0)),
      outputCount(std::clamp(outputChannels, 0, kMaxPluginOutputs)),
      parameterChanges(std::make_unique<vesk::morv::ParameterChangeRing>(kSlotParameterRingCapacity)) {
    // One zeroed block holds all channels end to end: channel 1 starts kSlotBufferFrames floats
    // after channel 0. The output pointers, and the inputs of slots wired to this one, point into
    // it, so it must not be reallocated while they are in use.
    outputStorage = std::make_unique<float[]>(std::size_t(outputCount) * kSlotBufferFrames);
    for (int c = 0; c < outputCount; ++c)
        outputs.push_back(outputStorage.get() + std::size_t(c) * kSlotBufferFrames);
    midiList.reserve(kSlotMidiListCapacity);
    longMessages.reserve(kSlotLongMessages);
    // A System Exclusive message of the greatest length, F0 at its start and F7 at its end, serves
    // as the pattern that gives each spare message its room. collectTrackMidi_ later overwrites
    // bytes and size.
    std::vector<std::uint8_t> room(std::size_t(TrackMidiRing::kMaxLongBytes), 0);
    room.front() = 0xF0;
    room.back() = 0xF7;
    for (int i = 0; i < kSlotLongMessages; ++i) {
        longMessages.emplace_back(room.data(), TrackMidiRing::kMaxLongBytes, 0);
        longMessages.back().reserved = kLongMessageMark;
    }
}

// Has to run before midiList is cleared, or the borrowed room would go with the list and later
// long messages would find no spare. The size check keeps the push within the reserved capacity,
// so nothing is allocated here.
void PluginSlot::ReturnLongMessages() noexcept {
    for (vesk::morv::MidiMessage& message : midiList) {
        // Only the slot's own (marked) messages have the room; moving hands their bytes back.
        if (message.reserved == kLongMessageMark && message.data != message.inlineData &&
            message.data != nullptr && longMessages.size() < std::size_t(kSlotLongMessages)) {
            longMessages.push_back(std::move(message));
        }
    }
}

RenderCore::RenderCore(float sampleRate)
    : sampleRate_(sampleRate), velocityCurve_(new VelocityCurveBase), outputStage_(sampleRate),
      outputFader_(*this) {
    registry_.max_load_factor(1.0f);
    renderOrder_.reserve(256);
    // This capacity is a working limit: tracksAtRest_ stops remembering switched-off plug-ins once
    // it is reached instead of letting the list grow.
    switchedOff_.reserve(64);
}

// Retired slots hang on a raw linked list and the current curve is a raw pointer in an atomic, so
// both need freeing by hand. Registered slots and retired curves go with their containers.
RenderCore::~RenderCore() {
    CollectRetired();
    delete velocityCurve_.exchange(nullptr);
}

// ---- Registry ------------------------------------------------------------------------------------

int RenderCore::RegisterPlugin(std::unique_ptr<EnginePlugin> component) {
    // Without a plug-in no id is used up, and -1 is an id that no lookup finds.
    if (component == nullptr)
        return -1;
    std::lock_guard guard(registryLock_);
    // Taken now because component is empty once the slot owns the plug-in.
    EnginePlugin* plugin = component.get();
    auto slot = std::make_unique<PluginSlot>(std::move(component), plugin->numInputs(), plugin->numOutputs());
    const int id = gNextPluginId.fetch_add(1);
    registry_.emplace(id, std::move(slot));
    plugin->registryId = id;
    plugin->resume();
    const float rate = GetSampleRate();
    plugin->sampleRate = rate;
    plugin->setSampleRate(rate);
    // Appended at the end with no inputs wired; its place in a chain and its sources come from
    // RebuildRouting.
    renderOrder_.push_back(id);
    // Counts as a render input, so tracksAtRest_ drops what it remembered and looks at the slots
    // again.
    vesk::morv::NoteRenderInput();
    return id;
}

// Only stops the plug-in from being run: it stays registered, and RebuildRouting lists it again if
// a track still names it.
void RenderCore::RemoveFromRenderOrder(int id) {
    std::lock_guard guard(registryLock_);
    auto it = std::find(renderOrder_.begin(), renderOrder_.end(), id);
    if (it != renderOrder_.end())
        renderOrder_.erase(it);
    vesk::morv::NoteRenderInput();
}

void RenderCore::UnregisterPlugin(int id) {
    std::unique_ptr<PluginSlot> slot;
    {
        // The lock covers just the lookup and the move out of the registry; the plug-in is
        // suspended after it is released. An id still standing in renderOrder_ does no harm, since
        // slot_ then gives null and the render loops pass over it.
        std::lock_guard guard(registryLock_);
        auto it = registry_.find(id);
        if (it == registry_.end())
            return;
        slot = std::move(it->second);
        registry_.erase(it);
    }
    vesk::morv::NoteRenderInput();
    slot->component->suspend();
    // Other slots may still list this one's buffers as inputs until the next routing rebuild.
    PluginSlot* retired = slot.release();
    // Pushes onto a lock-free list that CollectRetired empties. When another push gets in between,
    // the exchange fails and puts the new head into `head`, so retiredNext has to be set again on
    // each round. The release makes that link visible to the acquiring exchange in CollectRetired.
    PluginSlot* head = retiredSlots_.load(std::memory_order_relaxed);
    do {
        retired->retiredNext = head;
    } while (!retiredSlots_.compare_exchange_weak(head, retired, std::memory_order_release,
                                                  std::memory_order_relaxed));
}

// The lock protects the lookup only. The pointer stays owned by the slot, so the caller must not
// use it after the plug-in was unregistered and its slot collected.
EnginePlugin* RenderCore::GetPlugin(int id) {
    std::lock_guard guard(registryLock_);
    PluginSlot* slot = slot_(id);
    return slot == nullptr ? nullptr : slot->component.get();
}

// The copy belongs to the caller and has no slot or place in the render order until it is passed
// to RegisterPlugin. Null for an unknown id.
std::unique_ptr<EnginePlugin> RenderCore::ClonePlugin(int id) {
    EnginePlugin* plugin = GetPlugin(id);
    return plugin == nullptr ? nullptr : plugin->clone();
}

// Takes no lock: the editing methods call it with registryLock_ held. Ids start at 0, so the -1
// used for a track without plug-ins gives null like any unknown id.
PluginSlot* RenderCore::slot_(int id) {
    auto it = registry_.find(id);
    return it == registry_.end() ? nullptr : it->second.get();
}

// Like slot_, this does not lock; the caller has to keep the registry unchanged while it looks up
// and uses the slot.
const PluginSlot* RenderCore::GetSlot(int id) const {
    auto it = registry_.find(id);
    return it == registry_.end() ? nullptr : it->second.get();
}

// Takes the whole list with one exchange, so a slot retired meanwhile starts a new list and waits
// for the next call.
void RenderCore::CollectRetired() {
    PluginSlot* slot = retiredSlots_.exchange(nullptr, std::memory_order_acquire);
    while (slot != nullptr) {
        // Read before the delete, as the link lies inside the slot.
        PluginSlot* next = slot->retiredNext;
        delete slot;
        slot = next;
    }
    // A curve retired while a block was running stays until that block has ended.
    const std::uint64_t epoch = renderEpoch_.load(std::memory_order_seq_cst);
    // Render raises the epoch at its start and end, so an odd value means a block is running. A
    // curve retired at epoch 7 is kept while the epoch is still 7 and freed from 8 on; one retired
    // at 6 can go at once, because a block that starts later loads the new curve.
    std::erase_if(retiredCurves_,
                  [&](const auto& entry) { return entry.second % 2 == 0 || entry.second != epoch; });
}

// Null brings back the base curve, so collectTrackMidi_ can use the pointer without a check.
void RenderCore::SetVelocityCurve(std::unique_ptr<VelocityCurveBase> curve) {
    if (curve == nullptr)
        curve = std::make_unique<VelocityCurveBase>();
    // Handed the curve already in use, the new owner must let go of it, or it would be deleted
    // while still installed.
    if (curve.get() == velocityCurve_.load()) {
        curve.release();
        return;
    }
    std::unique_ptr<VelocityCurveBase> old(
        velocityCurve_.exchange(curve.release(), std::memory_order_seq_cst));
    // The epoch is read after the swap on purpose. Read before it, the mark could be an even 6, a
    // block could then start and load the old curve, and the curve would be freed while that block
    // uses it.
    retiredCurves_.emplace_back(std::move(old), renderEpoch_.load(std::memory_order_seq_cst));
    CollectRetired();
}

// ---- Track rings -----------------------------------------------------------------------------------

void RenderCore::AddTrackRing(const Track& track) {
    // Adding a name that is already there keeps the existing ring with whatever is queued in it.
    std::lock_guard guard(ringsLock_);
    trackRings_.try_emplace(track.GetName(), std::make_unique<TrackMidiRing>());
}

// Messages still queued go with the ring. The track must still have the name it was added under,
// since the name is the key.
void RenderCore::RemoveTrackRing(const Track& track) {
    std::lock_guard guard(ringsLock_);
    trackRings_.erase(track.GetName());
}

// The lock ends with the lookup, so the caller must make sure the ring is not removed while it
// uses the pointer. The push methods below hold the lock through the push instead.
TrackMidiRing* RenderCore::FindTrackRing(const std::string& name) {
    std::lock_guard guard(ringsLock_);
    auto it = trackRings_.find(name);
    return it == trackRings_.end() ? nullptr : it->second.get();
}

// False either because no ring has this name or because the ring did not take the message.
bool RenderCore::PushToTrackRing(const std::string& name, const RingMidiMessage& message) {
    std::lock_guard guard(ringsLock_);
    auto it = trackRings_.find(name);
    return it != trackRings_.end() && it->second->Push(message);
}

bool RenderCore::PushBytesToTrackRing(const std::string& name, const std::uint8_t* bytes, int size,
                                      std::uint64_t time, bool outputClock) {
    std::lock_guard guard(ringsLock_);
    auto it = trackRings_.find(name);
    return it != trackRings_.end() && it->second->PushBytes(bytes, size, time, outputClock);
}

// A ring that does not take the message is not reported; the others still get it.
void RenderCore::PushToAllTrackRings(const RingMidiMessage& message) {
    std::lock_guard guard(ringsLock_);
    for (auto& [name, ring] : trackRings_)
        ring->Push(message);
}

// ---- Routing and broadcast -------------------------------------------------------------------------

void RenderCore::wireChain_(const Track& track) {
    // Wires each plug-in to the outputs of the one before it: with ids 4, 7, 9, slot 9 reads from
    // 7 and slot 7 from 4. The walk order does not matter for the result; testing before
    // decrementing keeps the unsigned index from wrapping at 0.
    const std::vector<int>& ids = track.GetPluginIds();
    for (std::size_t i = ids.size(); i-- > 0;) {
        PluginSlot* slot = slot_(ids[i]);
        if (slot == nullptr)
            continue;
        if (i == 0) {
            // The head of a chain: an instrument takes no inputs; a mixer's are set by the caller.
            if (slot->component->kind() != kPluginMixer) {
                slot->inputs.clear();
                slot->inputSources.clear();
            }
            continue;
        }
        PluginSlot* previous = slot_(ids[i - 1]);
        slot->inputs.clear();
        slot->inputSources.clear();
        // With no slot for the previous id the inputs stay empty; the wiring does not reach back
        // to an earlier plug-in.
        if (previous != nullptr) {
            // These are pointers into the previous slot's storage, not copies of sound.
            // inputSources runs parallel to inputs, one entry per channel, so that inputsSilent_
            // can ask the source instead of reading samples.
            slot->inputs.assign(previous->outputs.begin(), previous->outputs.end());
            slot->inputSources.assign(previous->outputs.size(), previous);
        }
    }
}

void RenderCore::RebuildRouting(const TrackList& tracks) {
    std::lock_guard guard(registryLock_);
    const std::size_t instrumentCount = tracks.instrumentTracks.size();
    // One entry per track, instruments first and buses after them, holding the id of the track's
    // last plug-in. With 3 instruments, bus 0 is entry 3. An entry stays -1 until its track is
    // reached, or for good when the track has no plug-ins.
    trackOutputs_.assign(instrumentCount + tracks.busTracks.size(), -1);

    // The order is instruments, buses, master, so sound is made before the mixers that gather it
    // run. The master's last plug-in ends up last, which is where the pass takes its stereo result
    // from.
    renderOrder_.clear();
    auto appendIds = [&](const Track& track) {
        for (int id : track.GetPluginIds())
            renderOrder_.push_back(id);
    };
    for (const auto& track : tracks.instrumentTracks)
        appendIds(*track);
    for (const auto& track : tracks.busTracks)
        appendIds(*track);
    if (tracks.masterTrack)
        appendIds(*tracks.masterTrack);

    auto lastId = [](const Track& track) {
        return track.GetPluginIds().empty() ? -1 : track.GetPluginIds().back();
    };
    for (std::size_t i = 0; i < instrumentCount; ++i) {
        const Track& track = *tracks.instrumentTracks[i];
        trackOutputs_[i] = lastId(track);
        wireChain_(track);
    }
    // Null for an empty track or one whose first plug-in is no mixer; such a track gets no
    // gathered inputs.
    auto headMixer = [&](const Track& track) -> PluginSlot* {
        if (track.GetPluginIds().empty())
            return nullptr;
        PluginSlot* slot = slot_(track.GetPluginIds().front());
        return slot != nullptr && slot->component->kind() == kPluginMixer ? slot : nullptr;
    };
    for (std::size_t i = 0; i < tracks.busTracks.size(); ++i) {
        const Track& track = *tracks.busTracks[i];
        trackOutputs_[instrumentCount + i] = lastId(track);
        if (PluginSlot* mixer = headMixer(track)) {
            mixer->inputCount = int(2 * instrumentCount);
            mixer->inputs.clear();
            mixer->inputSources.clear();
            // The send pairs (outputs 2 and 3) of every earlier entry whose plug-in has four outputs.
            for (std::size_t e = 0; e + 1 < trackOutputs_.size(); ++e) {
                PluginSlot* source = slot_(trackOutputs_[e]);
                if (source == nullptr || source->outputCount != 4)
                    continue;
                mixer->inputs.push_back(source->outputs[2]);
                mixer->inputs.push_back(source->outputs[3]);
                mixer->inputSources.insert(mixer->inputSources.end(), 2, source);
            }
        }
        // wireChain_ leaves a mixer at the head of the chain alone, so the inputs gathered above
        // survive this call.
        wireChain_(track);
    }
    if (tracks.masterTrack) {
        const Track& track = *tracks.masterTrack;
        if (PluginSlot* mixer = headMixer(track)) {
            // An upper bound: 3 instruments and 1 bus give 8, but a track without plug-ins adds no
            // pair, leaving 6 wired. runPlugin_ passes on the smaller of the two numbers.
            mixer->inputCount = int(2 * trackOutputs_.size());
            mixer->inputs.clear();
            mixer->inputSources.clear();
            for (int id : trackOutputs_) {
                PluginSlot* source = slot_(id);
                if (source == nullptr || source->outputCount < 2)
                    continue;
                mixer->inputs.push_back(source->outputs[0]);
                mixer->inputs.push_back(source->outputs[1]);
                mixer->inputSources.insert(mixer->inputSources.end(), 2, source);
            }
        }
        wireChain_(track);
    }
    vesk::morv::NoteRenderInput();
}

// Code 0 is the sample rate, 1 the tempo, 2 the master tuning; other codes are ignored. It reaches
// the plug-ins in the render order, not ones that are merely registered.
void RenderCore::Broadcast(int code, float value) {
    if (code < 0 || code > 2)
        return;
    std::lock_guard guard(registryLock_);
    // Kept as well as passed on, because the clock conversions use it and RegisterPlugin hands it
    // to later plug-ins.
    if (code == 0)
        sampleRate_.store(value, std::memory_order_relaxed);
    for (int id : renderOrder_) {
        PluginSlot* slot = slot_(id);
        if (slot == nullptr)
            continue;
        EnginePlugin& plugin = *slot->component;
        // Makes the next pass run the plug-in even when it is idle, so the new setting is not held
        // up by the idle skip.
        slot->wake.store(true, std::memory_order_relaxed);
        switch (code) {
        case 0:
            plugin.sampleRate = value;
            plugin.setSampleRate(value);
            break;
        case 1:
            plugin.setTempo(value);
            break;
        case 2:
            plugin.setMasterTune(value);
            break;
        }
    }
    vesk::morv::NoteRenderInput();
}

void RenderCore::SetBufferFrames(int frames) {
    if (frames != bufferFrames_.load(std::memory_order_relaxed))
        bufferFrames_.store(frames, std::memory_order_relaxed);
}

// ---- Rendering -------------------------------------------------------------------------------------

int RenderCore::SamplePosition(std::uint64_t time, std::uint64_t blockHostTime) const {
    // The host clock counts nanoseconds (timebase 1/1).
    const double offsetNs =
        double(std::int64_t(time - blockHostTime)) + double(outputLatencyNs_.load(std::memory_order_relaxed));
    // At 48000 Hz an offset of 2,010,000 ns gives 96.48, so frame 96. The signed difference turns
    // negative for a time before the block, and the clamp puts such late events on frame 0.
    const float position = GetSampleRate() * 1e-9f * std::max(0.0f, float(offsetNs));
    // Converting a float beyond the int range is undefined, so far-off times are capped first; the
    // callers then see them as not yet due.
    return position >= 2147483647.0f ? 2147483647 : int(position);
}

// Time measured in rendered frames, not by the host clock: 48000 frames at 48000 Hz are 1e9 ns. A
// rate of 0 or less falls back to kEngineSampleRate, which also avoids dividing by zero.
std::uint64_t RenderCore::OutputClockNanoseconds() const {
    const double rate = GetSampleRate() > 0.0f ? double(GetSampleRate()) : double(kEngineSampleRate);
    return std::uint64_t(double(renderedFrames_.load(std::memory_order_acquire)) * 1e9 / rate);
}

// Turns the time into an absolute frame and subtracts the block's first frame. At 48000 Hz a time
// of 1,000,010,000 ns is frame 48000, which is position 100 in a block starting at frame 47900.
// Times already past give 0.
int RenderCore::OutputClockPosition(std::uint64_t time, std::uint64_t blockFrame) const {
    const double rate = GetSampleRate() > 0.0f ? double(GetSampleRate()) : double(kEngineSampleRate);
    const double position = std::floor(double(time) * rate * 1e-9) - double(blockFrame);
    return position <= 0.0 ? 0 : position >= 2147483647.0 ? 2147483647 : int(position);
}

// A message's time is on one of two clocks, and the flag says which: rendered frames, or host time
// with the output latency added. Comparing the raw times of both kinds would be meaningless.
int RenderCore::messagePosition_(const RingMidiMessage& message, std::uint64_t blockHostTime,
                                 std::uint64_t blockFrame) const {
    return message.outputClock ? OutputClockPosition(message.time, blockFrame)
                               : SamplePosition(message.time, blockHostTime);
}

// Moves what is due in this block from each ring to the first plug-in of its track, turning times
// into frame positions. What does not fit stays queued in the ring. A ring whose track or first
// plug-in is not found keeps its messages too.
void RenderCore::collectTrackMidi_(std::uint64_t blockHostTime, int frames, const TrackList& tracks) {
    using Lane = TrackMidiRing::Lane;
    // Loaded once for the pass and after Render has raised the epoch, which keeps SetVelocityCurve
    // from freeing it before the block ends.
    VelocityCurveBase* curve = velocityCurve_.load(std::memory_order_seq_cst);
    const std::uint64_t blockFrame = renderedFrames_.load(std::memory_order_relaxed);
    for (auto& [name, ring] : trackRings_) {
        const Track* track = tracks.FindTrackByName(name);
        if (track == nullptr)
            continue;
        PluginSlot* slot = slot_(track->GetPluginIdAt(0));
        if (slot == nullptr)
            continue;
        // The two lanes merged by position: live input is due as it comes, whatever the song has queued.
        for (;;) {
            const RingMidiMessage* live = ring->Front(Lane::kLive);
            const RingMidiMessage* song = ring->Front(Lane::kSong);
            const int livePosition =
                live != nullptr ? messagePosition_(*live, blockHostTime, blockFrame) : frames;
            const int songPosition =
                song != nullptr ? messagePosition_(*song, blockHostTime, blockFrame) : frames;
            // An empty lane counts as position `frames`, meaning not due. At equal positions live
            // input goes first: song 10 and live 10 takes live, song 10 and live 40 takes the
            // song. With both empty the choice is a null live message, which ends the loop.
            const Lane lane = songPosition < livePosition ? Lane::kSong : Lane::kLive;
            const RingMidiMessage* message = lane == Lane::kSong ? song : live;
            const int position = std::min(livePosition, songPosition);
            // Not due yet, or the list is full: the rest waits for a later block.
            if (message == nullptr || position >= frames || slot->midiList.size() >= kSlotMidiListCapacity)
                break;
            if (message->isLong()) {
                // No message with room left this block: it waits for the next.
                if (slot->longMessages.empty())
                    break;
                vesk::morv::MidiMessage borrowed = std::move(slot->longMessages.back());
                slot->longMessages.pop_back();
                // The message and its bytes are reached through the ring, so they are copied
                // before Pop. The size must not exceed kMaxLongBytes, the room the borrowed
                // message was built with.
                const std::uint8_t* bytes = ring->BytesOf(*message);
                std::copy(bytes, bytes + message->size, borrowed.data);
                borrowed.size = message->size;
                borrowed.timeStamp = std::uint64_t(position);
                borrowed.extraValue = 0;
                ring->Pop(lane);
                slot->midiList.push_back(std::move(borrowed));
                continue;
            }
            // A copy, because the pointer from Front must not be used after Pop.
            RingMidiMessage taken = *message;
            ring->Pop(lane);
            if (taken.isNoteOnOrOff()) {
                // Velocity goes to the curve as 0 to 1 and back to seven bits: 64 becomes about
                // 0.504 and, if the curve leaves it alone, 64 again. The clamp guards against a
                // curve that leaves the range. Note-offs pass through it too.
                float velocity = float(taken.bytes[2]) / 127.0f;
                curve->Apply(&velocity, 1);
                taken.bytes[2] = std::uint8_t(std::clamp(std::lround(velocity * 127.0f), 0L, 127L));
            }
            // From here on the time is a frame index within the block, no longer a clock time.
            taken.time = std::uint64_t(position);
            slot->midiList.push_back(taken.ToMidiMessage());
        }
    }
}

// zeroFrames says how many leading frames of all outputs are known to be zero. At 512 a request
// for 256 costs nothing, while one for 1024 clears the buffers and raises it. Code that writes the
// outputs must reset it to 0 first.
void RenderCore::zeroOutputs_(PluginSlot& slot, int frames) {
    if (slot.zeroFrames >= frames)
        return;
    for (int c = 0; c < slot.outputCount; ++c)
        std::memset(slot.outputs[c], 0, sizeof(float) * std::size_t(frames));
    slot.zeroFrames = frames;
}

bool RenderCore::inputsSilent_(const PluginSlot& slot, int count, int frames) {
    for (int c = 0; c < count; ++c) {
        const PluginSlot* source =
            std::size_t(c) < slot.inputSources.size() ? slot.inputSources[std::size_t(c)] : nullptr;
        // The source already vouches for enough zero frames, so this channel's samples need not be
        // read.
        if (source != nullptr && source->zeroFrames >= frames)
            continue;
        if (!channelsSilent_(&slot.inputs[std::size_t(c)], 1, frames))
            return false;
    }
    return true;
}

// Looks at channels in pairs. With an odd count the last one is paired with itself: 3 channels are
// tested as 0 with 1 and 2 with 2. No channels count as silent.
bool RenderCore::channelsSilent_(const float* const* channels, int count, int frames) {
    using vesk::bramel::effect::OrvaneMultiEffect;
    for (int c = 0; c < count; c += 2) {
        if (!OrvaneMultiEffect::BlockSilent(channels[c], channels[std::min(c + 1, count - 1)],
                                            unsigned(frames)))
            return false;
    }
    return true;
}

// One notice ring is shared by all slots, and the plug-in is known only from when the ring is
// emptied, so this has to follow each plug-in's turn. Without an event queue the notices are still
// popped, and dropped.
void RenderCore::reportMacroNotices_(EnginePlugin& plugin) {
    vesk::morv::ParameterChangeEntry entry;
    while (macroNotices_.pop(entry)) {
        if (plugin.eventQueue != nullptr) {
            plugin.eventQueue->PushPluginEvent(
                EngineEvent::WithInts(kEventMacroParameterUpdated, plugin.pluginId, entry.index));
        }
    }
}

// Runs one slot for one block: first its due control events, then its own MIDI, then processing,
// idle silence or pass-through. `sent` gathers every reason to run it despite silent inputs. The
// wake flag is read before it is exchanged, sparing the costlier atomic write in the usual case
// where it is not set.
void RenderCore::runPlugin_(PluginSlot& slot, std::uint64_t blockHostTime, int frames) {
    EnginePlugin& plugin = *slot.component;
    // A single record is refilled for each slot, so its pointers hold only until the next slot's
    // turn.
    vesk::morv::ProcessDataStructure& record = processRecord_;
    record.inputs = slot.inputs.empty() ? nullptr : slot.inputs.data();
    record.outputs = slot.outputs.data();
    // Never more inputs than are wired.
    record.inputCount = std::min<int>(slot.inputCount, int(slot.inputs.size()));
    record.outputCount = slot.outputCount;
    record.frames = std::uint32_t(frames);
    record.parameterRing = slot.parameterChanges.get();
    record.secondRing = &macroNotices_;
    record.midiMessages = &slot.midiList;

    // Anything sent to the plug-in this block runs it, idle or not.
    bool sent =
        (slot.wake.load(std::memory_order_relaxed) && slot.wake.exchange(false, std::memory_order_relaxed)) ||
        !slot.midiList.empty();
    // Stops at the first event that is not due, which keeps the events in order: later ones wait
    // behind it even if their own time has come.
    while (const PluginControlEvent* event = plugin.frontControlEvent()) {
        const int position = SamplePosition(event->hostTime, blockHostTime);
        if (position >= frames)
            break;
        sent = true;
        // Applied before it is popped: a screen that sees the event taken reads the value it set.
        const PluginControlEvent taken = *event;
        switch (taken.kind) {
        case PluginControlEvent::kSetMacro:
            plugin.setMacroValue(taken.index, position, record, taken.value);
            break;
        case PluginControlEvent::kParameter:
            // Goes into the ring the plug-in reads while processing, without a frame position,
            // unlike the macro changes.
            slot.parameterChanges->push(taken.index, taken.value);
            break;
        case PluginControlEvent::kSetMacroTemporarily:
            plugin.setMacroValueTemporarily(taken.index, position, record, taken.value);
            break;
        case PluginControlEvent::kRestoreMacros:
            plugin.restoreMacroValues(position, record);
            break;
        // An unknown kind is still popped below, so it cannot block the events behind it.
        default:
            break;
        }
        plugin.popControlEvent();
    }

    while (const vesk::morv::MidiMessage* message = plugin.frontMidi()) {
        const int position = SamplePosition(message->timeStamp, blockHostTime);
        if (position >= frames)
            break;
        // A program change (status C0, any channel) is carried out here and not put on the render
        // list. The bank comes from the message's second byte and the program from extraValue;
        // both are read before popMidi, while the message is still valid.
        if (message->size >= 2 && message->data != nullptr && (message->data[0] & 0xF0) == 0xC0) {
            const int bank = message->data[1];
            const int program = message->extraValue;
            sent = true;
            plugin.popMidi();
            plugin.prepareProgramChange();
            plugin.loadProgram(bank, program, position, record);
            if (plugin.eventQueue != nullptr) {
                plugin.eventQueue->PushPluginEvent(
                    EngineEvent::WithInts(kEventMacroProgramChanged, plugin.pluginId, program));
            }
            continue;
        }
        if (slot.midiList.size() >= kSlotMidiListCapacity)
            break; // the rest waits for the next block
        vesk::morv::MidiMessage taken(0, 0, 0, 0);
        if (message->size <= vesk::morv::MidiMessage::kInlineCapacity && message->data != nullptr) {
            taken.size = message->size;
            std::memcpy(taken.inlineData, message->data, std::size_t(message->size));
            taken.extraValue = message->extraValue;
        } else {
            plugin.popMidi(); // longer messages do not reach the render list (they would allocate)
            continue;
        }
        taken.timeStamp = std::uint64_t(position);
        plugin.popMidi();
        slot.midiList.push_back(taken);
        sent = true;
    }

    if (plugin.isActiveNow()) {
        // First block after being switched on: the plug-in is resumed before it processes, and
        // `sent` makes sure it runs now.
        if (!plugin.resumed) {
            plugin.resumed = true;
            plugin.resume();
            sent = true;
        }
        // Asked only now, because the control events above may have put changes into the ring.
        sent = sent || !slot.parameterChanges->empty();
        // An effect whose inputs and outputs have stayed silent longer than any tail it holds is not run
        // while its inputs stay silent: its outputs are silence.
        const bool inputsSilent = record.inputCount > 0 && !sent &&
                                  vesk::bramel::effect::OrvaneMultiEffect::IdleSkipEnabled() &&
                                  inputsSilent_(slot, record.inputCount, frames);
        // Needs both an idle mark from earlier blocks and silent inputs now. Anything sent makes
        // inputsSilent false, so the plug-in runs and its quiet count starts again.
        if (inputsSilent && slot.idle) {
            zeroOutputs_(slot, frames);
            return;
        }
        // Reset before processing, as the outputs are about to be written and may no longer be
        // zero.
        slot.zeroFrames = 0;
        plugin.process(record);
        reportMacroNotices_(plugin);
        if (inputsSilent && channelsSilent_(slot.outputs.data(), slot.outputCount, frames)) {
            // Adds up silent blocks, capped at kIdleFrames so the count cannot overflow. One block
            // with sound or with something sent sets it back to 0. Slots without wired inputs do
            // not get here, so they do not become idle this way.
            slot.quietFrames = std::min(slot.quietFrames + std::uint32_t(frames), kIdleFrames);
            slot.idle = slot.quietFrames >= kIdleFrames;
        } else {
            slot.quietFrames = 0;
            slot.idle = false;
        }
        return;
    }
    slot.quietFrames = 0;
    slot.idle = false;
    if (plugin.resumed) {
        plugin.resumed = false;
        plugin.suspend();
    }
    // A switched-off plug-in passes its inputs through: with 2 inputs and 4 outputs, channels 0
    // and 1 are copied and 2 and 3 cleared. With nothing to pass on it gives silence.
    const int passed = std::min({record.inputCount, slot.outputCount});
    if (passed == 0) {
        zeroOutputs_(slot, frames);
    } else {
        slot.zeroFrames = 0;
        for (int c = 0; c < passed; ++c)
            std::memcpy(slot.outputs[c], slot.inputs[c], sizeof(float) * std::size_t(frames));
        for (int c = passed; c < slot.outputCount; ++c)
            std::memset(slot.outputs[c], 0, sizeof(float) * std::size_t(frames));
    }
    // Notices of this plug-in's control events are reported as its own, not left to the next plug-in.
    reportMacroNotices_(plugin);
}

// True when a full pass would give silence and leave the slots unchanged. It checks in rising
// order of cost: the rings, then the remembered result, then every slot. A wrong true would leave
// queued events unheard, so each doubtful case returns false.
bool RenderCore::tracksAtRest_() {
    if (!restShortcut_.load(std::memory_order_relaxed) ||
        !vesk::bramel::effect::OrvaneMultiEffect::IdleSkipEnabled()) {
        return false;
    }
    // Rings found empty stay empty until something is pushed: they are looked at again only then.
    const std::uint64_t pushes = TrackMidiRing::PushCount();
    // The push count was read before the rings are looked at. A push during the search therefore
    // makes the counts differ next time, and the rings are searched again.
    if (!trackRingsEmpty_ || pushes != trackRingsEmptyAt_) {
        trackRingsEmpty_ = false;
        for (auto& [name, ring] : trackRings_) {
            if (ring->Front() != nullptr)
                return false;
        }
        trackRingsEmpty_ = true;
        trackRingsEmptyAt_ = pushes;
    }
    // Every slot was found at rest, no full pass has run since and nothing has reached a plug-in: the
    // slots are as they were. An instrument at rest leaves it only through an input (every call that
    // changes it from another thread counts as one), so only the switches are asked again.
    const std::uint64_t inputs = vesk::morv::RenderInputCount();
    if (slotsRest_ && inputs == slotsRestAt_) {
        // A switch flipped since shows as isActiveNow differing from resumed, and the full pass
        // must then resume or suspend the plug-in. The stored pointers hold because registering or
        // unregistering counts as an input and discards the list.
        for (EnginePlugin* plugin : switchedOff_) {
            if (plugin->isActiveNow() != plugin->resumed)
                return false;
        }
        return true;
    }
    slotsRest_ = false;
    switchedOff_.clear();
    // The list never grows on this thread: with more switched-off plug-ins than it holds, the rest is
    // not remembered.
    bool remembered = true;
    for (int id : renderOrder_) {
        PluginSlot* slot = slot_(id);
        if (slot == nullptr)
            continue;
        EnginePlugin& plugin = *slot->component;
        if (slot->wake.load(std::memory_order_relaxed) || !slot->parameterChanges->empty())
            return false;
        const bool active = plugin.isActiveNow();
        if (active != plugin.resumed)
            return false; // the pass resumes or suspends it
        if (plugin.frontControlEvent() != nullptr || plugin.frontMidi() != nullptr)
            return false;
        // A switched-off plug-in passes its inputs on (silence here, as every slot before it rests) or
        // writes silence.
        if (!active) {
            if (switchedOff_.size() < switchedOff_.capacity()) {
                switchedOff_.push_back(&plugin);
            } else {
                remembered = false;
            }
            continue;
        }
        // An effect rests once its idle skip has stopped it (its inputs are silence here); a plug-in
        // without wired inputs when it says so.
        const bool wired = std::min<int>(slot->inputCount, int(slot->inputs.size())) > 0;
        if (wired ? !slot->idle : !plugin.atRest())
            return false;
    }
    // When not all switched-off plug-ins fitted the list, this block still rests, but the next one
    // walks the slots again. The stored count is the one read before the walk, so an input
    // arriving during it is noticed.
    slotsRest_ = remembered;
    slotsRestAt_ = inputs;
    return true;
}

// Gives the tracks' sound alone, without output stage, fader or clipper. It does not split the
// block as Render does, so `frames` must not exceed kSlotBufferFrames. Both output channels are
// written in either case.
void RenderCore::RenderTracks(std::uint64_t blockHostTime, const float* const* inputs, float* const* outputs,
                              int frames, const TrackList& tracks) {
    (void)inputs;
    if (renderTracksUnlessResting_(blockHostTime, outputs, frames, tracks)) {
        // What the full pass would give: every slot's output is silence, and no slot changes.
        std::memset(outputs[0], 0, sizeof(float) * std::size_t(frames));
        std::memset(outputs[1], 0, sizeof(float) * std::size_t(frames));
    }
}

// True means the tracks rest and `outputs` was not touched; the caller must supply the silence.
// False means both channels were written.
bool RenderCore::renderTracksUnlessResting_(std::uint64_t blockHostTime, float* const* outputs, int frames,
                                            const TrackList& tracks) {
    if (tracksAtRest_()) {
        // A plain load and store is enough while one thread renders; this is the counter's only
        // writer here.
        restedPasses_.store(restedPasses_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return true;
    }
    // The full pass changes the slots: what the last rest check found no longer holds.
    slotsRest_ = false;
    collectTrackMidi_(blockHostTime, frames, tracks);
    for (int id : renderOrder_) {
        if (PluginSlot* slot = slot_(id))
            runPlugin_(*slot, blockHostTime, frames);
    }
    // Positions in the list belong to this block, so what a plug-in did not read is dropped, not
    // carried over.
    for (int id : renderOrder_) {
        if (PluginSlot* slot = slot_(id)) {
            slot->ReturnLongMessages();
            slot->midiList.clear();
        }
    }
    // The last slot in the order supplies the mix, and fewer than two plug-ins in the order give
    // silence. A single output fills the left channel and leaves the right one zero.
    PluginSlot* last = renderOrder_.size() >= 2 ? slot_(renderOrder_.back()) : nullptr;
    for (int c = 0; c < 2; ++c) {
        if (last != nullptr && c < last->outputCount) {
            std::memcpy(outputs[c], last->outputs[c], sizeof(float) * std::size_t(frames));
        } else {
            std::memset(outputs[c], 0, sizeof(float) * std::size_t(frames));
        }
    }
    return false;
}

// Returns true only when the whole block is silence and was left unwritten, which needs
// writeSilence off; the caller must then treat the outputs as zeros whatever they hold. Otherwise
// every frame has been written.
bool RenderCore::Render(std::uint64_t blockHostTime, const float* const* inputs, float* const* outputs,
                        int frames, const TrackList& tracks, bool writeSilence) {
    (void)inputs; // the tracks take none
    // Active until Render returns. Decaying tails run into denormal numbers, which can be very
    // slow to compute with.
    orvane::platform::audio::DenormalGuard denormals;
    // The block's leading frames left unwritten as +0 (every part's while writeSilence is off and the
    // parts come out +0).
    int unwritten = 0;
    // The epoch is odd from here to the second increment at the end; CollectRetired uses that to
    // keep a curve alive that this block may have loaded.
    renderEpoch_.fetch_add(1, std::memory_order_seq_cst);
    const double nanosecondsPerFrame =
        1e9 / double(GetSampleRate() > 0.0f ? GetSampleRate() : kEngineSampleRate);
    // Blocks longer than the slot buffers are rendered in parts.
    for (int done = 0; done < frames;) {
        const int part = std::min(frames - done, kSlotBufferFrames);
        float* partOutputs[2] = {outputs[0] + done, outputs[1] + done};
        // Each part gets its own start time, so events due later in a long block land in the right
        // part and frame.
        const std::uint64_t partTime = blockHostTime + std::uint64_t(double(done) * nanosecondsPerFrame);

        const std::uint8_t request = suspendTracksRequest.load(std::memory_order_acquire);
        const std::uint8_t ack = suspendTracksAck.load(std::memory_order_acquire);
        // Whether the tracks gave +0 throughout (the part is then not written yet).
        const bool silence = request != 0 || renderTracksUnlessResting_(partTime, partOutputs, part, tracks);
        // Stored only after this part's track pass has ended or been skipped, so whoever asked for
        // suspension and sees it acknowledged knows this thread has left the tracks. Clearing the
        // request is acknowledged in the same way.
        if (request != ack)
            suspendTracksAck.store(request, std::memory_order_release);

        // +0 through a settled stage and fader and the clipper stays +0.
        const bool settled = silence && outputStage_.AtRest() && outputFader_.AtRest();
        // unwritten == done holds only while all parts so far were held back. If part one (say 512
        // frames) was silent and part two is not, those 512 frames are cleared below, unwritten
        // returns to 0, and the remaining parts are written directly.
        if (settled && !writeSilence && unwritten == done) {
            unwritten += part;
        } else {
            // Silence held back for earlier parts is written once a part is.
            for (int c = 0; c < 2; ++c)
                std::memset(outputs[c], 0, sizeof(float) * std::size_t(unwritten));
            unwritten = 0;
            if (silence) {
                std::memset(partOutputs[0], 0, sizeof(float) * std::size_t(part));
                std::memset(partOutputs[1], 0, sizeof(float) * std::size_t(part));
            }
        }
        // An unsettled stage or fader is run on silence too, so that its ramp or tail goes on to
        // its end.
        if (!settled) {
            outputStage_.Process(partOutputs, 2, part);
            outputFader_.Process(partOutputs[0], partOutputs[1], part);
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < part; ++i)
                    partOutputs[c][i] = softClip(partOutputs[c][i]);
            }
        }
        // Advanced after each part, so the next part sees its own first frame as the block frame,
        // and also while the tracks are suspended, so the output clock keeps going. The release
        // pairs with the acquire in OutputClockNanoseconds.
        renderedFrames_.store(renderedFrames_.load(std::memory_order_relaxed) + std::uint64_t(part),
                              std::memory_order_release);
        done += part;
    }
    renderEpoch_.fetch_add(1, std::memory_order_seq_cst);
    // A block of 0 frames gives false.
    return frames > 0 && unwritten == frames;
}

// ---- Output fader ----------------------------------------------------------------------------------

void OutputFader::Process(float* left, float* right, int frames) {
    // Switching the output or mono setting has no effect until request_ is raised; both targets
    // are then read together.
    if (request_.load(std::memory_order_acquire) != 0) {
        targetGain_ = outputOn_.load(std::memory_order_acquire) != 0 ? 1.0f : 0.0f;
        targetMix_ = mono_.load(std::memory_order_acquire) != 0 ? kMonoMix : 0.0f;
        if (immediate_.exchange(0, std::memory_order_acq_rel) != 0) {
            currentGain_ = targetGain_;
            currentMix_ = targetMix_;
            gainStep_ = mixStep_ = 0.0f;
            remaining_ = 0;
            done_.store(1, std::memory_order_release);
        } else {
            // A request during a ramp starts a new one of full length from the gain and mix
            // reached so far, so the level does not jump.
            remaining_ = kFaderRampSamples;
            gainStep_ = (targetGain_ - currentGain_) / float(kFaderRampSamples);
            mixStep_ = (targetMix_ - currentMix_) / float(kFaderRampSamples);
        }
        request_.store(0, std::memory_order_release);
    }
    for (int i = 0; i < frames; ++i) {
        currentGain_ += gainStep_;
        currentMix_ += mixStep_;
        // Both samples are read first, because left[i] is overwritten before the right channel is
        // worked out.
        const float l = left[i];
        const float r = right[i];
        // At mix 0 each channel keeps its own sound; a mix of 0.5 would give both the average of
        // the two. Values between blend the channels gradually.
        left[i] = currentGain_ * (l * (1.0f - currentMix_) + r * currentMix_);
        right[i] = currentGain_ * (l * currentMix_ + r * (1.0f - currentMix_));
        if (remaining_ > 0 && --remaining_ == 0) {
            // Sets the exact targets, as adding the step many times gathers rounding errors and
            // might stop just short of full gain or silence.
            currentGain_ = targetGain_;
            currentMix_ = targetMix_;
            gainStep_ = mixStep_ = 0.0f;
            done_.store(1, std::memory_order_release);
        }
    }
}

} // namespace vesk::bramel
