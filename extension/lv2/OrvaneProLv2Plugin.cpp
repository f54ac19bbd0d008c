// Ports and run of the LV2 plug-in, and its descriptor.
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "core/container/OrvaneAppGroupContainer.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "core/pcm/PathResolver.h"
#include "core/pcm/SampleReaderQueue.h"
#include "core/pcm/stream/VirtualPCMEngine.h"
#include "core/selvan/SelvanPCMSample.h"
#include "core/selvan/SelvanPCMSampleCenter.h"
#include "extension/lv2/OrvaneProLv2.h"
#include "extension/lv2/OrvaneProLv2Instance.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/RunLoop.h"

namespace orvane::lv2 {

namespace au = orvane::platform::audiounit;

const void* StateExtension(); // OrvaneProLv2State.cpp
const void* WorkerExtension();

namespace {

namespace PCM = vesk::bramel::PCM;

// How often the service thread of a host without worker looks for due work.
constexpr std::chrono::milliseconds kServiceInterval{10};
// Longest an offline render waits for a program load.
constexpr std::chrono::seconds kLoadWait{30};
// The one message the run thread sends the worker.
constexpr std::uint32_t kServiceMessage = 1;
// Bytes one patch:Set of a float parameter takes in the notify sequence (event header, object header,
// two properties with a URID and a float, each padded to 8 bytes).
constexpr std::uint32_t kNoticeBytes = 16 + 8 + (8 + 16) + (8 + 16);

// The module's own bundle. The module's code and data are its own (nothing of the engine is exported),
// so two copies of the bundle loaded into one process are two modules, each with its own paths.
std::filesystem::path& moduleBundle() {
    static std::filesystem::path bundle;
    return bundle;
}

// The sample files the processors ask for: the bundle's resources first, then the container.
std::string resolveSampleFile(int index, const char* name) {
    if (name == nullptr) {
        return {};
    }
    const std::filesystem::path leaf = std::filesystem::path(name).filename();
    if (!leaf.empty() && leaf == std::filesystem::path(name)) {
        std::error_code ec;
        const std::filesystem::path bundled = moduleBundle() / kResourceFolder / leaf;
        if (std::filesystem::is_regular_file(bundled, ec)) {
            return bundled.string();
        }
    }
    return OrvanePCMFileManager::resolveSharedPCMFilePath(std::string(name), index).value_or(std::string());
}

std::string resolveTundrelFolder() {
    return OrvanePCMFileManager::expansionTundrelDirectory().value_or(std::string());
}

// The container of this module: the one the environment names (empty: the container finds it), else the
// content the bundle carries. Nothing is written into the environment: the host's other threads read it.
std::filesystem::path containerFor(const std::filesystem::path& bundle) {
    if (std::getenv(orvane::platform::foundation::kEnvAppGroupDir) != nullptr) {
        return {};
    }
    return bundle / kContentFolder;
}

// Once per module: its bundle, the sample lookup into it and its container.
void useBundle(const std::filesystem::path& bundle) {
    static std::once_flag once;
    std::call_once(once, [&] {
        moduleBundle() = bundle;
        PCM::PathResolver::InstallResolvers(&resolveSampleFile, &resolveTundrelFolder);
        const std::filesystem::path container = containerFor(bundle);
        if (!container.empty()) {
            if (OrvaneAppGroupContainer* shared = OrvaneAppGroupContainer::orvaneContainer()) {
                shared->setContainerRootUrl(container);
            }
        }
    });
}

// The atoms of a host's sequence and objects are walked with every header and body checked against the
// bytes the container holds, so a malformed message is skipped instead of read past its end.
// An event's 64-bit time is copied out rather than read in place: some hosts (Ardour 7) hand over a
// sequence that is only 4-byte aligned, and the atoms inside need no more than that.
template <typename Visit> void forEachEvent(const LV2_Atom_Sequence* sequence, Visit visit) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(&sequence->body);
    const auto* end = begin + sequence->atom.size;
    const std::uint8_t* at = begin + sizeof(LV2_Atom_Sequence_Body);
    while (at + sizeof(LV2_Atom_Event) <= end) {
        std::int64_t frames = 0;
        std::memcpy(&frames, at + offsetof(LV2_Atom_Event, time), sizeof frames);
        const auto* body = reinterpret_cast<const LV2_Atom*>(at + offsetof(LV2_Atom_Event, body));
        if (body->size > static_cast<std::size_t>(end - at) - sizeof(LV2_Atom_Event)) {
            return;
        }
        visit(frames, *body);
        at += lv2_atom_pad_size(static_cast<std::uint32_t>(sizeof(LV2_Atom_Event)) + body->size);
    }
}

// The value of property `key` of an object atom; null when absent or malformed.
const LV2_Atom* findProperty(const LV2_Atom* object, LV2_URID key) {
    if (object->size < sizeof(LV2_Atom_Object_Body)) {
        return nullptr;
    }
    const auto* begin = reinterpret_cast<const std::uint8_t*>(object + 1);
    const auto* end = begin + object->size;
    const std::uint8_t* at = begin + sizeof(LV2_Atom_Object_Body);
    while (at + sizeof(LV2_Atom_Property_Body) <= end) {
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*>(at);
        if (property->value.size > static_cast<std::size_t>(end - at) - sizeof(LV2_Atom_Property_Body)) {
            return nullptr;
        }
        if (property->key == key) {
            return &property->value;
        }
        at += lv2_atom_pad_size(static_cast<std::uint32_t>(sizeof(LV2_Atom_Property_Body)) +
                                property->value.size);
    }
    return nullptr;
}

} // namespace

Instance::Instance(double sampleRate, const std::filesystem::path& bundle, LV2_URID_Map* map,
                   LV2_Worker_Schedule* schedule, LV2_Log_Log* log)
    : schedule_(schedule), log_(log) {
    // A rate the unit cannot take is refused before anything is made, so nothing is left half built.
    if (!(sampleRate >= au::kMinSampleRate && sampleRate <= au::kMaxSampleRate)) {
        char why[160];
        std::snprintf(why, sizeof why, "the host's sample rate of %.10g Hz is outside %.10g..%.10g Hz",
                      sampleRate, au::kMinSampleRate, au::kMaxSampleRate);
        throw std::runtime_error(why);
    }
    auto m = [&](const char* uri) { return map->map(map->handle, uri); };
    logWarning_ = m(LV2_LOG__Warning);
    uris_ = Uris{
        m(LV2_ATOM__Blank),     m(LV2_ATOM__Object),    m(LV2_ATOM__Float),    m(LV2_ATOM__Double),
        m(LV2_ATOM__Int),       m(LV2_ATOM__Long),      m(LV2_ATOM__Chunk),    m(LV2_ATOM__Sequence),
        m(LV2_ATOM__URID),      m(LV2_MIDI__MidiEvent), m(LV2_PATCH__Set),     m(LV2_PATCH__Get),
        m(LV2_PATCH__property), m(LV2_PATCH__value),    m(LV2_TIME__Position), m(LV2_TIME__beatsPerMinute),
        m(LV2_TIME__speed),     m(kKernelDataUri),      m(kGlobalDataUri),     m(kFactoryPresetUri)};
    lv2_atom_forge_init(&forge_, map);
    link_ = std::make_unique<UiLink>(map, sampleRate);
    useBundle(bundle);
    unit_ = std::make_unique<OrvaneAudioUnit>(bundle / kResourceFolder, containerFor(bundle));
    // Nobody spins a run loop inside a plug-in: the worker (or the service thread) does that work.
    unit_->kernel().stopMainThreadTimer();
    if (!unit_->outputBusses().front()->setFormat(
            au::StreamFormat{sampleRate, OrvaneAudioUnit::kChannelCount})) {
        char why[160];
        std::snprintf(why, sizeof why, "the host's sample rate of %.10g Hz is outside %.10g..%.10g Hz",
                      sampleRate, au::kMinSampleRate, au::kMaxSampleRate);
        throw std::runtime_error(why);
    }
    unit_->setMusicalContextBlock([this](double* tempo, double*, std::int64_t*, double*) {
        const double bpm = tempo_.load(std::memory_order_relaxed);
        if (tempo == nullptr || bpm <= 0.0) {
            return false;
        }
        *tempo = bpm;
        return true;
    });
    std::string error;
    if (!unit_->allocateRenderResources(&error)) {
        throw std::runtime_error(error);
    }
    for (const auto& parameter : unit_->parameterTree()->allParameters()) {
        addresses_.push_back(parameter->address());
        parameterUrids_.push_back(m(ParameterUri(parameter->address()).c_str()));
        reported_.push_back(parameter->value());
    }
    pending_ = std::make_unique<bool[]>(addresses_.size());
    if (schedule_ == nullptr) {
        service_ = std::thread([this] { serviceLoop_(); });
    }
}

Instance::~Instance() {
    if (offline_) {
        vesk::bramel::PCM::VirtualPCM::VirtualPCMEngine::EndOfflineRendering();
    }
    if (service_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(serviceMutex_);
            stopService_ = true;
        }
        serviceWake_.notify_all();
        service_.join();
    }
    if (unit_) {
        unit_->deallocateRenderResources();
    }
}

void Instance::reportProblem(const std::string& line) {
    link_->setRestoreProblem(line);
    warn_(line);
}

void Instance::warn_(const std::string& line) const {
    if (log_ != nullptr && log_->printf != nullptr) {
        log_->printf(log_->handle, logWarning_, "Orvane Pro: %s\n", line.c_str());
    } else {
        std::fprintf(stderr, "Orvane Pro: %s\n", line.c_str());
    }
}

// Worker (or service) thread: the control events that runs had to drop since the last look, in one
// warning. The run thread only counts them.
void Instance::reportDroppedEvents_() {
    const std::uint64_t dropped = droppedEvents_.exchange(0, std::memory_order_acq_rel);
    if (dropped > 0) {
        warn_(std::to_string(dropped) + " control events were dropped: one run takes at most " +
              std::to_string(kMaxEvents));
    }
}

void Instance::connect(std::uint32_t port, void* data) {
    switch (port) {
    case kControlPort:
        control_ = static_cast<const LV2_Atom_Sequence*>(data);
        break;
    case kNotifyPort:
        notify_ = static_cast<LV2_Atom_Sequence*>(data);
        break;
    case kLeftPort:
        left_ = static_cast<float*>(data);
        break;
    case kRightPort:
        right_ = static_cast<float*>(data);
        break;
    case kFreeWheelPort:
        freeWheel_ = static_cast<const float*>(data);
        break;
    default:
        break;
    }
}

void Instance::activate() {
    reportAll_.store(true, std::memory_order_release);
}

bool Instance::parameterOf_(const LV2_Atom_Object* object, std::size_t& parameter, float& value) const {
    const LV2_Atom* property = findProperty(&object->atom, uris_.patchProperty);
    const LV2_Atom* atom = findProperty(&object->atom, uris_.patchValue);
    if (property == nullptr || atom == nullptr || property->type != uris_.atomUrid ||
        property->size < sizeof(LV2_URID)) {
        return false;
    }
    const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
    const auto it = std::find(parameterUrids_.begin(), parameterUrids_.end(), key);
    if (it == parameterUrids_.end()) {
        return false;
    }
    parameter = static_cast<std::size_t>(it - parameterUrids_.begin());
    if (atom->type == uris_.atomFloat && atom->size >= sizeof(float)) {
        value = reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
    } else if (atom->type == uris_.atomDouble && atom->size >= sizeof(double)) {
        double wide = 0.0; // copied out: the atom may be only 4-byte aligned
        std::memcpy(&wide, atom + 1, sizeof wide);
        value = static_cast<float>(wide);
    } else if (atom->type == uris_.atomInt && atom->size >= sizeof(std::int32_t)) {
        value = static_cast<float>(reinterpret_cast<const LV2_Atom_Int*>(atom)->body);
    } else {
        return false;
    }
    // The unit snaps values to the knob's steps; values outside 0..1 are held to it, others ignored.
    if (!std::isfinite(value)) {
        return false;
    }
    value = std::clamp(value, 0.0f, 1.0f);
    return true;
}

// Turns the control port's events into the unit's render events (times on the unit's sample clock).
void Instance::readControl_(std::uint32_t frames) {
    eventCount_ = 0;
    if (control_ == nullptr || control_->atom.size < sizeof(LV2_Atom_Sequence_Body)) {
        return;
    }
    std::uint64_t dropped = 0;
    forEachEvent(control_, [&](std::int64_t eventFrame, const LV2_Atom& body) {
        if (eventCount_ == kMaxEvents) {
            ++dropped;
            return;
        }
        const std::int64_t offset = std::clamp<std::int64_t>(eventFrame, 0, frames > 0 ? frames - 1 : 0);
        au::RenderEvent& out = events_[eventCount_];
        out = au::RenderEvent{};
        out.eventSampleTime = static_cast<std::int64_t>(position_) + offset;
        if (body.type == uris_.midiEvent) {
            if (body.size == 0 || body.size > sizeof out.data) {
                return;
            }
            out.eventType = au::RenderEventType::MIDI;
            out.length = static_cast<std::uint16_t>(body.size);
            std::memcpy(out.data, &body + 1, body.size);
            ++eventCount_;
            return;
        }
        if ((body.type != uris_.atomObject && body.type != uris_.atomBlank) ||
            body.size < sizeof(LV2_Atom_Object_Body)) {
            return;
        }
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&body);
        if (object->body.otype == uris_.patchSet) {
            std::size_t parameter = 0;
            float value = 0.0f;
            if (parameterOf_(object, parameter, value)) {
                out.eventType = au::RenderEventType::Parameter;
                out.parameterAddress = addresses_[parameter];
                out.value = value;
                ++eventCount_;
            }
        } else if (object->body.otype == uris_.patchGet) {
            reportAll_.store(true, std::memory_order_relaxed);
            link_->requestEverything();
        } else if (object->body.otype == uris_.timePosition) {
            const LV2_Atom* bpm = findProperty(&object->atom, uris_.timeBeatsPerMinute);
            if (bpm != nullptr && bpm->type == uris_.atomFloat && bpm->size >= sizeof(float)) {
                const float v = reinterpret_cast<const LV2_Atom_Float*>(bpm)->body;
                if (std::isfinite(v) && v > 0.0f) {
                    tempo_.store(v, std::memory_order_relaxed);
                }
            }
            const LV2_Atom* speed = findProperty(&object->atom, uris_.timeSpeed);
            if (speed != nullptr && speed->type == uris_.atomFloat && speed->size >= sizeof(float)) {
                const bool rolling = reinterpret_cast<const LV2_Atom_Float*>(speed)->body != 0.0f;
                transportStarted_ = transportStarted_ || (rolling && !rolling_);
                rolling_ = rolling;
            }
        } else {
            link_->take(object);
        }
    });
    if (dropped > 0) {
        droppedEvents_.fetch_add(dropped, std::memory_order_acq_rel); // said by the worker
    }
}

// The unit renders at most its maximum per call: longer runs go in pieces, each with its own events. A
// run of no frames still applies its events.
void Instance::renderPieces_(std::uint32_t frames) {
    if (frames == 0) {
        for (std::size_t i = 0; i < eventCount_; ++i) {
            events_[i].next = i + 1 < eventCount_ ? &events_[i + 1] : nullptr;
        }
        au::AudioBufferList list;
        list.numberBuffers = 2;
        list.buffers[0].data = left_;
        list.buffers[1].data = right_;
        au::AudioTimeStamp stamp;
        stamp.sampleTime = static_cast<double>(position_);
        unit_->render(stamp, 0, 0, &list, eventCount_ > 0 ? &events_[0] : nullptr);
        return;
    }
    const std::uint32_t most = unit_->maximumFramesToRender();
    std::size_t next = 0;
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min(frames - done, most);
        const std::int64_t end = static_cast<std::int64_t>(position_ + done + n);
        const std::size_t first = next;
        while (next < eventCount_ && events_[next].eventSampleTime < end) {
            events_[next].next = nullptr;
            if (next > first) {
                events_[next - 1].next = &events_[next];
            }
            ++next;
        }
        au::AudioBufferList list;
        list.numberBuffers = 2;
        list.buffers[0].data = left_ != nullptr ? left_ + done : nullptr;
        list.buffers[1].data = right_ != nullptr ? right_ + done : nullptr;
        au::AudioTimeStamp stamp;
        stamp.sampleTime = static_cast<double>(position_ + done);
        unit_->render(stamp, n, 0, &list, next > first ? &events_[first] : nullptr);
        done += n;
    }
}

// patch:Set for every parameter whose value differs from the one last reported, and for every parameter
// still pending from a report of all (after instantiation, a patch:Get, a restore or a program change).
// What does not fit into the host's buffer stays pending for the next run. The values are only read when
// the unit's change count moved, a report of all is asked for or the last run left some out.
void Instance::writeNotices_(std::uint64_t changes) {
    if (notify_ == nullptr) {
        return;
    }
    const std::uint32_t capacity = notify_->atom.size;
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(notify_), capacity);
    LV2_Atom_Forge_Frame sequence;
    if (lv2_atom_forge_sequence_head(&forge_, &sequence, 0) == 0) {
        return;
    }
    link_->copyOut(forge_);
    if (reportAll_.exchange(false, std::memory_order_acq_rel)) {
        std::fill(pending_.get(), pending_.get() + addresses_.size(), true);
        noticesLeft_ = true;
    }
    OrvaneAUv3Kernel& kernel = unit_->kernel();
    if (!noticesLeft_ && changes == seenChanges_) {
        lv2_atom_forge_pop(&forge_, &sequence);
        return;
    }
    seenChanges_ = changes;
    noticesLeft_ = false;
    for (std::size_t i = 0; i < addresses_.size(); ++i) {
        const float value = kernel.getAUParameter(addresses_[i]);
        if (!pending_[i] && value == reported_[i]) {
            continue;
        }
        LV2_Atom_Forge_Frame object;
        if (forge_.size - forge_.offset < kNoticeBytes || lv2_atom_forge_frame_time(&forge_, 0) == 0 ||
            lv2_atom_forge_object(&forge_, &object, 0, uris_.patchSet) == 0 ||
            lv2_atom_forge_key(&forge_, uris_.patchProperty) == 0 ||
            lv2_atom_forge_urid(&forge_, parameterUrids_[i]) == 0 ||
            lv2_atom_forge_key(&forge_, uris_.patchValue) == 0 || lv2_atom_forge_float(&forge_, value) == 0) {
            noticesLeft_ = true; // no room: this one and the rest go out at the next run
            break;
        }
        lv2_atom_forge_pop(&forge_, &object);
        reported_[i] = value;
        pending_[i] = false;
    }
    lv2_atom_forge_pop(&forge_, &sequence);
}

// Hands the unit's due main-thread work to the worker, one request at a time.
void Instance::scheduleWork_(std::uint32_t frames, std::uint64_t changes) {
    const bool linkDue = link_->due(frames, changes);
    const bool dropsToSay = droppedEvents_.load(std::memory_order_relaxed) > 0;
    if (schedule_ == nullptr || workScheduled_.load(std::memory_order_acquire) ||
        (!linkDue && !dropsToSay && !unit_->kernel().mainThreadWorkDue())) {
        return;
    }
    workScheduled_.store(true, std::memory_order_release);
    if (schedule_->schedule_work(schedule_->handle, sizeof kServiceMessage, &kServiceMessage) !=
        LV2_WORKER_SUCCESS) {
        workScheduled_.store(false, std::memory_order_release);
    }
}

// A program change is followed by a report of all values. The notices the work posts go to the module's
// main run loop, which only this work spins inside a plug-in: they are delivered here, not left queued.
void Instance::work() {
    const std::lock_guard<std::mutex> unitLock(unitMutex_);
    if (unit_->kernel().serviceMainThread()) {
        reportAll_.store(true, std::memory_order_release);
        link_->announceCurrent();
    }
    orvane::platform::foundation::RunLoop::main().runPending();
    link_->serve(*unit_);
    reportDroppedEvents_();
}

void Instance::serviceLoop_() {
    std::unique_lock<std::mutex> lock(serviceMutex_);
    while (!serviceWake_.wait_for(lock, kServiceInterval, [this] { return stopService_; })) {
        work();
    }
}

// The host's free-wheeling flag turns the instance's offline render on and off (counted, lock-free). Every
// offline run, the first one included, waits for a program load in progress and for the sample reads
// asked for so far, so the notes that follow sound from their start: a load or a read that a real-time run
// started just before the host turned free-wheeling on does not decide, by how fast it goes, whether the
// first offline block is silent and drops its notes.
void Instance::followFreeWheel_() {
    const bool wanted = freeWheel_ != nullptr && *freeWheel_ > 0.5f;
    if (wanted) {
        const OrvaneAUv3ProgramLayer* layer = unit_->programLayer();
        const auto deadline = std::chrono::steady_clock::now() + kLoadWait;
        while (layer != nullptr && layer->getProgramChangeState() == OrvaneAUv3ProgramLayer::Loading &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        vesk::bramel::PCM::SampleReaderQueue::Shared().WaitUntilIdle();
        vesk::selvan::SelvanPCMSample::waitForReaderQueue();
    }
    if (wanted == offline_) {
        return;
    }
    offline_ = wanted;
    clockOnTransport_ = false;
    if (wanted) {
        vesk::bramel::PCM::VirtualPCM::VirtualPCMEngine::BeginOfflineRendering();
    } else {
        vesk::bramel::PCM::VirtualPCM::VirtualPCMEngine::EndOfflineRendering();
    }
}

// An offline render (a bounce, an export) starts where the host's transport starts rolling, after however
// many frames the host ran in real time and in free-wheel before it. The unit converts to the host's rate
// in a cycle of host frames, so the render clock is started afresh at the first block the transport rolls
// in: the bounce then sounds the same every time, whatever came before it.
void Instance::putClockOnTransport_() {
    if (offline_ && transportStarted_ && !clockOnTransport_) {
        clockOnTransport_ = true;
        unit_->kernel().restartRenderClock();
    }
}

void Instance::run(std::uint32_t frames) {
    followFreeWheel_();
    transportStarted_ = false;
    readControl_(frames);
    putClockOnTransport_();
    renderPieces_(frames);
    const std::uint64_t changes = unit_->kernel().parameterChangeCount();
    writeNotices_(changes);
    scheduleWork_(frames, changes);
    position_ += frames;
}

namespace {

// The module's instances. The threads the engine starts on demand and keeps between uses (the sample
// readers, the decoded-sample collection) end with the last instance, so that none is left running in
// the module's code when the host unloads it; the next instance starts them again.
std::mutex& instancesMutex() {
    static std::mutex mutex;
    return mutex;
}
int liveInstances = 0;

void instanceMade() {
    const std::lock_guard<std::mutex> lock(instancesMutex());
    ++liveInstances;
}

void instanceGone() {
    const std::lock_guard<std::mutex> lock(instancesMutex());
    if (--liveInstances > 0) {
        return;
    }
    vesk::selvan::SelvanPCMSampleCenter::endWorkers();
    PCM::SampleReaderQueue::Shared().EndThread();
}

// Why no instance was made, as an error in the host's log (which needs the URID map for the message
// type), or on the standard error where the host has no log.
void sayNotStarted(LV2_Log_Log* log, LV2_URID_Map* map, const std::string& why) {
    if (log != nullptr && log->printf != nullptr && map != nullptr) {
        log->printf(log->handle, map->map(map->handle, LV2_LOG__Error), "Orvane Pro: could not start: %s\n",
                    why.c_str());
    } else {
        std::fprintf(stderr, "Orvane Pro: could not start: %s\n", why.c_str());
    }
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundlePath,
                       const LV2_Feature* const* features) {
    LV2_URID_Map* map = nullptr;
    LV2_Worker_Schedule* schedule = nullptr;
    LV2_Log_Log* log = nullptr;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) {
            map = static_cast<LV2_URID_Map*>(features[i]->data);
        } else if (std::strcmp(features[i]->URI, LV2_WORKER__schedule) == 0) {
            schedule = static_cast<LV2_Worker_Schedule*>(features[i]->data);
        } else if (std::strcmp(features[i]->URI, LV2_LOG__log) == 0) {
            log = static_cast<LV2_Log_Log*>(features[i]->data);
        }
    }
    if (map == nullptr) {
        sayNotStarted(log, nullptr, "the host gives no URID map (" LV2_URID__map ")");
        return nullptr;
    }
    if (bundlePath == nullptr) {
        sayNotStarted(log, map, "the host gives no bundle path");
        return nullptr;
    }
    instanceMade();
    try {
        return new Instance(rate, std::filesystem::path(bundlePath), map, schedule, log);
    } catch (const std::exception& e) {
        instanceGone();
        sayNotStarted(log, map, e.what());
    } catch (...) {
        instanceGone();
        sayNotStarted(log, map, "an unknown error");
    }
    return nullptr;
}

void connectPort(LV2_Handle h, std::uint32_t port, void* data) {
    static_cast<Instance*>(h)->connect(port, data);
}
void activate(LV2_Handle h) {
    static_cast<Instance*>(h)->activate();
}
void run(LV2_Handle h, std::uint32_t frames) {
    static_cast<Instance*>(h)->run(frames);
}
void deactivate(LV2_Handle) {}
void cleanup(LV2_Handle h) {
    delete static_cast<Instance*>(h);
    instanceGone();
}

const void* extensionData(const char* uri) {
    if (std::strcmp(uri, LV2_STATE__interface) == 0) {
        return StateExtension();
    }
    return std::strcmp(uri, LV2_WORKER__interface) == 0 ? WorkerExtension() : nullptr;
}

// The worker: the unit's main-thread work, and its answer back on the run thread.
LV2_Worker_Status work(LV2_Handle h, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                       std::uint32_t size, const void* data) {
    if (size != sizeof kServiceMessage || std::memcmp(data, &kServiceMessage, size) != 0) {
        return LV2_WORKER_ERR_UNKNOWN;
    }
    auto* instance = static_cast<Instance*>(h);
    instance->work();
    if (respond(handle, sizeof kServiceMessage, &kServiceMessage) != LV2_WORKER_SUCCESS) {
        instance->workDone();
    }
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status workResponse(LV2_Handle h, std::uint32_t, const void*) {
    static_cast<Instance*>(h)->workDone();
    return LV2_WORKER_SUCCESS;
}

const LV2_Worker_Interface kWorkerInterface = {work, workResponse, nullptr};

const LV2_Descriptor kDescriptor = {kPluginUri, instantiate, connectPort, activate,
                                    run,        deactivate,  cleanup,     extensionData};

} // namespace

const void* WorkerExtension() {
    return &kWorkerInterface;
}

} // namespace orvane::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &orvane::lv2::kDescriptor : nullptr;
}
