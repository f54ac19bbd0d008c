// A small lilv host for the tests: loads the Orvane Pro bundle from the build tree, maps URIDs,
// instantiates the plug-in at a rate, connects its ports and runs it block by block with events forged
// onto the control port, collecting the audio and the patch:Set values it reports on the notify port. It
// gives the plug-in a worker (a thread of its own, answers delivered after each run, as jalv does) and
// notes the scheduling of the thread that asks for work, which is the run thread.
#pragma once

#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lv2test {

inline constexpr const char* kPluginUri = "urn:orvane:pro";
inline constexpr std::size_t kAtomBufferBytes = 1 << 16;
inline constexpr std::uint64_t kPauseFrames = 512;

inline std::filesystem::path bundlePath() {
    return std::filesystem::path(ORVANE_LV2_BUNDLE_DIR);
}

// URIDs shared by the host and the plug-in (the host owns the table).
class UridMap {
public:
    UridMap() {
        map_.handle = this;
        map_.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->map(uri); };
        unmap_.handle = this;
        unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID id) {
            return static_cast<UridMap*>(h)->unmap(id);
        };
        mapFeature_ = {LV2_URID__map, &map_};
        unmapFeature_ = {LV2_URID__unmap, &unmap_};
        features_ = {&mapFeature_, &unmapFeature_, nullptr};
    }
    LV2_URID map(const char* uri) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = ids_.find(uri);
        if (it != ids_.end()) {
            return it->second;
        }
        uris_.push_back(std::make_unique<std::string>(uri));
        return ids_[uri] = static_cast<LV2_URID>(uris_.size());
    }
    const char* unmap(LV2_URID id) {
        std::lock_guard<std::mutex> lock(mutex_);
        return id >= 1 && id <= uris_.size() ? uris_[id - 1]->c_str() : nullptr;
    }
    LV2_URID_Map* mapFeature() { return &map_; }
    const LV2_Feature* const* features() const { return features_.data(); }

private:
    std::mutex mutex_;
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::unique_ptr<std::string>> uris_;
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
    LV2_Feature mapFeature_{};
    LV2_Feature unmapFeature_{};
    std::vector<const LV2_Feature*> features_;
};

// A world with one bundle loaded (the build tree's once per process).
struct World {
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    UridMap urids;

    explicit World(const std::filesystem::path& bundleFolder = bundlePath()) {
        world = lilv_world_new();
        const std::string uri = "file://" + bundleFolder.string() + "/";
        LilvNode* bundle = lilv_new_uri(world, uri.c_str());
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* pluginUri = lilv_new_uri(world, kPluginUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
        lilv_node_free(pluginUri);
    }
    ~World() { lilv_world_free(world); }

    static World& shared() {
        static World w;
        return w;
    }
};

// The scheduling of a thread: policy and priority.
struct Scheduling {
    int policy = -1;
    int priority = -1;
    static Scheduling current() {
        Scheduling s;
        sched_param param{};
        if (pthread_getschedparam(pthread_self(), &s.policy, &param) == 0) {
            s.priority = param.sched_priority;
        }
        return s;
    }
    bool operator==(const Scheduling& o) const { return policy == o.policy && priority == o.priority; }
};

struct PluginOptions {
    World* world = nullptr; // the build tree's bundle when null
    std::size_t notifyBytes = kAtomBufferBytes;
    // The host renders offline (its free-wheeling port is set).
    bool freeWheeling = false;
    // The host's log, offered to the plug-in when set.
    const LV2_Feature* log = nullptr;
    // Bytes of the control port's buffer.
    std::size_t controlBytes = kAtomBufferBytes;
    // Bytes the control port's sequence lies past an 8-byte boundary (Ardour 7's lie 4 bytes past one).
    std::size_t controlOffset = 0;
    // The host offers its worker (without one the plug-in runs its own service thread, and a run calls
    // nothing of the host's).
    bool worker = true;
    // While free-wheeling, the host does the work at once on the thread that asks for it (inside the
    // run), as Ardour does during an export; the answers still come after the run.
    bool workInFreeWheelingRun = false;
};

class Plugin {
public:
    Plugin(double rate, std::uint32_t block, PluginOptions options = {})
        : world_(options.world != nullptr ? *options.world : World::shared()), rate_(rate), block_(block),
          notifyBytes_(options.notifyBytes), controlBytes_(options.controlBytes),
          controlOffset_(options.controlOffset), freeWheel_(options.freeWheeling ? 1.0f : 0.0f),
          workInFreeWheelingRun_(options.workInFreeWheelingRun) {
        World& w = world_;
        schedule_.handle = this;
        schedule_.schedule_work = [](LV2_Worker_Schedule_Handle h, std::uint32_t size, const void* data) {
            return static_cast<Plugin*>(h)->schedule(size, data);
        };
        scheduleFeature_ = {LV2_WORKER__schedule, &schedule_};
        for (const LV2_Feature* const* f = w.urids.features(); *f != nullptr; ++f) {
            features_.push_back(*f);
        }
        if (options.worker) {
            features_.push_back(&scheduleFeature_);
        }
        if (options.log != nullptr) {
            features_.push_back(options.log);
        }
        features_.push_back(nullptr);
        instance_ = lilv_plugin_instantiate(w.plugin, rate, features_.data());
        if (instance_ == nullptr) {
            return;
        }
        pinModule_(w);
        worker_ = static_cast<const LV2_Worker_Interface*>(
            lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));
        workerThread_ = std::thread([this] { workLoop(); });
        control_.resize((controlBytes_ + controlOffset_) / sizeof(std::uint64_t) + 1);
        notify_.resize(kAtomBufferBytes / sizeof(std::uint64_t));
        left_.resize(block);
        right_.resize(block);
        lilv_instance_connect_port(instance_, 0, controlBuffer_());
        lilv_instance_connect_port(instance_, 1, notify_.data());
        lilv_instance_connect_port(instance_, 2, left_.data());
        lilv_instance_connect_port(instance_, 3, right_.data());
        lilv_instance_connect_port(instance_, 4, &freeWheel_);
        lilv_instance_activate(instance_);
        lv2_atom_forge_init(&forge_, w.urids.mapFeature());
        midiEvent_ = w.urids.map(LV2_MIDI__MidiEvent);
        patchSet_ = w.urids.map(LV2_PATCH__Set);
        patchGet_ = w.urids.map(LV2_PATCH__Get);
        patchProperty_ = w.urids.map(LV2_PATCH__property);
        patchValue_ = w.urids.map(LV2_PATCH__value);
        atomFloat_ = w.urids.map(LV2_ATOM__Float);
        atomUrid_ = w.urids.map(LV2_ATOM__URID);
        atomObject_ = w.urids.map(LV2_ATOM__Object);
        beginBlock();
    }
    ~Plugin() {
        if (workerThread_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(workMutex_);
                stopWorker_ = true;
            }
            workWake_.notify_all();
            workerThread_.join();
        }
        if (instance_ != nullptr) {
            lilv_instance_deactivate(instance_);
            lilv_instance_free(instance_);
        }
    }
    bool ok() const { return instance_ != nullptr; }
    // The host's free-wheeling port, read by the next run.
    void setFreeWheeling(bool on) { freeWheel_ = on ? 1.0f : 0.0f; }
    World& world() { return world_; }
    LilvInstance* instance() { return instance_; }
    static LV2_URID map(const std::string& uri) { return World::shared().urids.map(uri.c_str()); }

    // Events for the next block: call between beginBlock() (done after each run) and run().
    void midi(std::uint32_t frame, std::initializer_list<std::uint8_t> bytes) {
        lv2_atom_forge_frame_time(&forge_, frame);
        lv2_atom_forge_atom(&forge_, static_cast<std::uint32_t>(bytes.size()), midiEvent_);
        lv2_atom_forge_write(&forge_, bytes.begin(), static_cast<std::uint32_t>(bytes.size()));
    }
    void setParameter(std::uint32_t frame, LV2_URID property, float value) {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time(&forge_, frame);
        lv2_atom_forge_object(&forge_, &object, 0, patchSet_);
        lv2_atom_forge_key(&forge_, patchProperty_);
        lv2_atom_forge_urid(&forge_, property);
        lv2_atom_forge_key(&forge_, patchValue_);
        lv2_atom_forge_float(&forge_, value);
        lv2_atom_forge_pop(&forge_, &object);
    }
    void getParameters(std::uint32_t frame) {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time(&forge_, frame);
        lv2_atom_forge_object(&forge_, &object, 0, patchGet_);
        lv2_atom_forge_pop(&forge_, &object);
    }
    // Raw bytes as one event of any type (for malformed atoms).
    void raw(std::uint32_t frame, LV2_URID type, const std::vector<std::uint8_t>& body,
             std::uint32_t claimedSize) {
        lv2_atom_forge_frame_time(&forge_, frame);
        lv2_atom_forge_atom(&forge_, claimedSize, type);
        if (!body.empty()) {
            lv2_atom_forge_write(&forge_, body.data(), static_cast<std::uint32_t>(body.size()));
        }
    }
    LV2_Atom_Forge& forge() { return forge_; }

    // Runs `frames` (at most the block size) and appends the audio; reported values are collected.
    void run(std::uint32_t frames) {
        lv2_atom_forge_pop(&forge_, &sequenceFrame_);
        auto* notify = reinterpret_cast<LV2_Atom_Sequence*>(notify_.data());
        notify->atom.type = 0;
        notify->atom.size = static_cast<std::uint32_t>(notifyBytes_ - sizeof(LV2_Atom));
        if (beforeRun)
            beforeRun();
        // What lies past the frames asked for must come back untouched: a host's buffer may end there.
        std::fill(left_.begin() + frames, left_.end(), kUntouched);
        std::fill(right_.begin() + frames, right_.end(), kUntouched);
        lilv_instance_run(instance_, frames);
        for (std::size_t i = frames; i < left_.size(); ++i) {
            if (left_[i] != kUntouched || right_[i] != kUntouched) {
                ++framesWrittenPastTheRun;
            }
        }
        if (afterRun)
            afterRun();
        deliverResponses();
        left.insert(left.end(), left_.begin(), left_.begin() + frames);
        right.insert(right.end(), right_.begin(), right_.begin() + frames);
        collect_();
        beginBlock();
    }
    // Runs `seconds` in blocks, optionally pausing after every 512 frames (lets the loader threads work).
    void runFor(double seconds, std::chrono::microseconds pause = std::chrono::microseconds(0)) {
        auto frames = static_cast<std::uint64_t>(seconds * rate_);
        std::uint64_t sincePause = 0;
        while (frames > 0) {
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, block_));
            run(n);
            frames -= n;
            sincePause += n;
            if (pause.count() > 0 && sincePause >= kPauseFrames) {
                std::this_thread::sleep_for(pause);
                sincePause = 0;
            }
        }
    }
    void beginBlock() {
        lv2_atom_forge_set_buffer(&forge_, controlBuffer_(), controlBytes_);
        lv2_atom_forge_sequence_head(&forge_, &sequenceFrame_, 0);
    }

    // The scheduling of the threads that asked for work (the run thread, during run()).
    std::vector<Scheduling> schedulingAtWork() {
        std::lock_guard<std::mutex> lock(workMutex_);
        return scheduling_;
    }
    std::size_t workDone() const { return workDone_.load(); }
    // Work requests the plug-in has made (those not yet done are workAsked() - workDone()).
    std::size_t workAsked() const { return workAsked_.load(); }

    std::vector<float> left, right;
    // Frames of the output buffers written past the frames a run was asked for (none may be).
    std::size_t framesWrittenPastTheRun = 0;
    static constexpr float kUntouched = -12345.0f;
    // Called on the run thread just before and just after the plug-in's run, around nothing else.
    std::function<void()> beforeRun, afterRun;
    // Every event the plug-in sends on its notify port, as it is.
    std::function<void(const LV2_Atom&)> onEvent;
    // Every other object the plug-in sends on its notify port.
    std::function<void(const LV2_Atom_Object&)> onObject;
    // Last value reported per parameter URID.
    std::map<LV2_URID, float> reported;
    std::size_t reports = 0;
    double rate() const { return rate_; }
    std::uint32_t block() const { return block_; }

private:
    // Keeps the plug-in's module loaded for the life of the process, as a host that never unloads its
    // plug-ins does: what the module's own globals hold stays reachable for the leak check at exit,
    // which otherwise runs after the module has been unloaded and counts that memory as lost.
    static void pinModule_(World& w) {
        static bool pinned = false;
        if (pinned)
            return;
        const LilvNode* library = lilv_plugin_get_library_uri(w.plugin);
        char* path = library != nullptr ? lilv_file_uri_parse(lilv_node_as_uri(library), nullptr) : nullptr;
        if (path != nullptr) {
            pinned = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
            lilv_free(path);
        }
    }
    std::uint8_t* controlBuffer_() {
        return reinterpret_cast<std::uint8_t*>(control_.data()) + controlOffset_;
    }
    void collect_() {
        const auto* notify = reinterpret_cast<const LV2_Atom_Sequence*>(notify_.data());
        LV2_ATOM_SEQUENCE_FOREACH(notify, ev) {
            if (onEvent)
                onEvent(ev->body);
            if (ev->body.type != atomObject_) {
                continue;
            }
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
            if (object->body.otype != patchSet_) {
                if (onObject)
                    onObject(*object);
                continue;
            }
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(object, patchProperty_, &property, patchValue_, &value, 0);
            if (property != nullptr && value != nullptr && property->type == atomUrid_ &&
                value->type == atomFloat_) {
                reported[reinterpret_cast<const LV2_Atom_URID*>(property)->body] =
                    reinterpret_cast<const LV2_Atom_Float*>(value)->body;
                ++reports;
            }
        }
    }

    static LV2_Worker_Status respond_(LV2_Worker_Respond_Handle h, std::uint32_t size, const void* data) {
        auto* self = static_cast<Plugin*>(h);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::lock_guard<std::mutex> responseLock(self->workMutex_);
        self->responses_.emplace_back(bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }
    LV2_Worker_Status schedule(std::uint32_t size, const void* data) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        if (workInFreeWheelingRun_ && freeWheel_ > 0.5f && worker_ != nullptr && worker_->work != nullptr) {
            {
                std::lock_guard<std::mutex> lock(workMutex_);
                scheduling_.push_back(Scheduling::current());
                ++workAsked_;
            }
            const LV2_Worker_Status status =
                worker_->work(lilv_instance_get_handle(instance_), &Plugin::respond_, this, size, data);
            ++workDone_;
            return status;
        }
        {
            std::lock_guard<std::mutex> lock(workMutex_);
            requests_.emplace_back(bytes, bytes + size);
            scheduling_.push_back(Scheduling::current());
            ++workAsked_;
        }
        workWake_.notify_all();
        return LV2_WORKER_SUCCESS;
    }
    void workLoop() {
        std::unique_lock<std::mutex> lock(workMutex_);
        for (;;) {
            workWake_.wait(lock, [&] { return stopWorker_ || !requests_.empty(); });
            if (stopWorker_) {
                return;
            }
            std::vector<std::uint8_t> request = std::move(requests_.front());
            requests_.pop_front();
            lock.unlock();
            if (worker_ != nullptr && worker_->work != nullptr) {
                worker_->work(lilv_instance_get_handle(instance_), &Plugin::respond_, this,
                              static_cast<std::uint32_t>(request.size()), request.data());
            }
            ++workDone_;
            lock.lock();
        }
    }
    void deliverResponses() {
        std::deque<std::vector<std::uint8_t>> responses;
        {
            std::lock_guard<std::mutex> lock(workMutex_);
            responses.swap(responses_);
        }
        for (const auto& response : responses) {
            if (worker_ != nullptr && worker_->work_response != nullptr) {
                worker_->work_response(lilv_instance_get_handle(instance_),
                                       static_cast<std::uint32_t>(response.size()), response.data());
            }
        }
        if (!responses.empty() && worker_ != nullptr && worker_->end_run != nullptr) {
            worker_->end_run(lilv_instance_get_handle(instance_));
        }
    }

    World& world_;
    double rate_;
    std::uint32_t block_;
    std::size_t notifyBytes_;
    std::size_t controlBytes_;
    std::size_t controlOffset_;
    float freeWheel_;
    bool workInFreeWheelingRun_;
    LV2_Worker_Schedule schedule_{};
    LV2_Feature scheduleFeature_{};
    std::vector<const LV2_Feature*> features_;
    const LV2_Worker_Interface* worker_ = nullptr;
    std::mutex workMutex_;
    std::condition_variable workWake_;
    std::deque<std::vector<std::uint8_t>> requests_, responses_;
    std::vector<Scheduling> scheduling_;
    std::atomic<std::size_t> workDone_{0};
    std::atomic<std::size_t> workAsked_{0};
    bool stopWorker_ = false;
    std::thread workerThread_;
    LilvInstance* instance_ = nullptr;
    std::vector<std::uint64_t> control_, notify_;
    std::vector<float> left_, right_;
    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame sequenceFrame_{};
    LV2_URID midiEvent_ = 0, patchSet_ = 0, patchGet_ = 0, patchProperty_ = 0, patchValue_ = 0,
             atomFloat_ = 0, atomUrid_ = 0, atomObject_ = 0;
};

// Loads a preset as a host does: its state from the world, restored into the instance.
inline bool applyPreset(Plugin& p, int number) {
    World& w = p.world();
    LilvNode* node = lilv_new_uri(w.world, ("urn:orvane:pro#preset-" + std::to_string(number)).c_str());
    lilv_world_load_resource(w.world, node);
    LilvState* state = lilv_state_new_from_world(w.world, w.urids.mapFeature(), node);
    lilv_node_free(node);
    if (state == nullptr) {
        return false;
    }
    lilv_state_restore(state, p.instance(), nullptr, nullptr, 0, w.urids.features());
    lilv_state_free(state);
    return true;
}

// One stored value of a state: its bytes and type.
struct StoredValue {
    std::string bytes;
    LV2_URID type = 0;
};
using StoredState = std::map<LV2_URID, StoredValue>;

// Restores `state` into the instance through its state interface, as a host restoring a session does
// (false when the instance offers no state interface).
inline bool restoreInto(Plugin& p, const StoredState& state) {
    const auto* iface = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(p.instance(), LV2_STATE__interface));
    if (iface == nullptr) {
        return false;
    }
    const auto retrieve = [](LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                             std::uint32_t* flags) -> const void* {
        const auto& stored = *static_cast<const StoredState*>(h);
        const auto it = stored.find(key);
        if (it == stored.end()) {
            return nullptr;
        }
        *size = it->second.bytes.size();
        *type = it->second.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return it->second.bytes.data();
    };
    return iface->restore(lilv_instance_get_handle(p.instance()), retrieve, const_cast<StoredState*>(&state),
                          0, nullptr) == LV2_STATE_SUCCESS;
}

} // namespace lv2test
