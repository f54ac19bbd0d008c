// A small lilv host for the tests: loads the Orvane Pro bundle from the build tree, maps URIDs,
// instantiates the plug-in at a rate, connects its ports and runs it block by block with events forged
// onto the control port, collecting the audio and the patch:Set values it reports on the notify port.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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
        unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*>(h)->unmap(id); };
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

// The world with the bundle loaded (once per process).
struct World {
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    UridMap urids;

    World() {
        world = lilv_world_new();
        const std::string uri = "file://" + bundlePath().string() + "/";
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

class Plugin {
public:
    Plugin(double rate, std::uint32_t block) : rate_(rate), block_(block) {
        World& w = World::shared();
        instance_ = lilv_plugin_instantiate(w.plugin, rate, w.urids.features());
        if (instance_ == nullptr) {
            return;
        }
        control_.resize(kAtomBufferBytes / sizeof(std::uint64_t));
        notify_.resize(kAtomBufferBytes / sizeof(std::uint64_t));
        left_.resize(block);
        right_.resize(block);
        lilv_instance_connect_port(instance_, 0, control_.data());
        lilv_instance_connect_port(instance_, 1, notify_.data());
        lilv_instance_connect_port(instance_, 2, left_.data());
        lilv_instance_connect_port(instance_, 3, right_.data());
        lilv_instance_activate(instance_);
        lv2_atom_forge_init(&forge_, w.urids.mapFeature());
        midiEvent_ = map(LV2_MIDI__MidiEvent);
        patchSet_ = map(LV2_PATCH__Set);
        patchGet_ = map(LV2_PATCH__Get);
        patchProperty_ = map(LV2_PATCH__property);
        patchValue_ = map(LV2_PATCH__value);
        atomFloat_ = map(LV2_ATOM__Float);
        atomUrid_ = map(LV2_ATOM__URID);
        atomObject_ = map(LV2_ATOM__Object);
        beginBlock();
    }
    ~Plugin() {
        if (instance_ != nullptr) {
            lilv_instance_deactivate(instance_);
            lilv_instance_free(instance_);
        }
    }
    bool ok() const { return instance_ != nullptr; }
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
    void raw(std::uint32_t frame, LV2_URID type, const std::vector<std::uint8_t>& body, std::uint32_t claimedSize) {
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
        notify->atom.size = kAtomBufferBytes - sizeof(LV2_Atom);
        lilv_instance_run(instance_, frames);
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
        lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(control_.data()), kAtomBufferBytes);
        lv2_atom_forge_sequence_head(&forge_, &sequenceFrame_, 0);
    }

    std::vector<float> left, right;
    // Last value reported per parameter URID.
    std::map<LV2_URID, float> reported;
    std::size_t reports = 0;
    double rate() const { return rate_; }
    std::uint32_t block() const { return block_; }

private:
    void collect_() {
        const auto* notify = reinterpret_cast<const LV2_Atom_Sequence*>(notify_.data());
        LV2_ATOM_SEQUENCE_FOREACH(notify, ev) {
            if (ev->body.type != atomObject_) {
                continue;
            }
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
            if (object->body.otype != patchSet_) {
                continue;
            }
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(object, patchProperty_, &property, patchValue_, &value, 0);
            if (property != nullptr && value != nullptr && property->type == atomUrid_ && value->type == atomFloat_) {
                reported[reinterpret_cast<const LV2_Atom_URID*>(property)->body] =
                    reinterpret_cast<const LV2_Atom_Float*>(value)->body;
                ++reports;
            }
        }
    }

    double rate_;
    std::uint32_t block_;
    LilvInstance* instance_ = nullptr;
    std::vector<std::uint64_t> control_, notify_;
    std::vector<float> left_, right_;
    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame sequenceFrame_{};
    LV2_URID midiEvent_ = 0, patchSet_ = 0, patchGet_ = 0, patchProperty_ = 0, patchValue_ = 0, atomFloat_ = 0,
             atomUrid_ = 0, atomObject_ = 0;
};

} // namespace lv2test
