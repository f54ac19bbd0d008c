// The plug-in's readers without a host: its saved state documents (the full and the global state, each
// read and written back the same, and restored into the running plug-in through its LV2 state
// interface), the learnt controller bindings file "UserCCAssign.json", and the messages of its LV2
// control port (forged events of every kind, and raw sequences whose sizes lie).
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "extension/audiounit/OrvaneAUv3StateDocuments.h"
#include "extension/lv2/OrvaneProLv2.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/targets/ByteStream.h"

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index);

namespace orvane::fuzz {

namespace {

namespace fs = std::filesystem;

void Require(bool condition) {
    if (!condition)
        std::abort();
}

// A host's URID map, as small as it gets.
struct UridMap {
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map feature{this, [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID {
                             auto& ids = static_cast<UridMap*>(handle)->ids;
                             const auto [it, added] = ids.emplace(uri, LV2_URID(ids.size() + 1));
                             return it->second;
                         }};
    LV2_URID operator()(const char* uri) { return feature.map(this, uri); }
};

// The bundle the plug-in reads its content from: ORVANE_FUZZ_LV2_BUNDLE, else the build tree's.
std::string BundlePath() {
    if (const char* bundle = std::getenv("ORVANE_FUZZ_LV2_BUNDLE"))
        return bundle;
    return (fs::path(ORVANE_DEFAULT_BUNDLE_DIR).parent_path().parent_path() / "orvane-pro.lv2").string();
}

// Frames the output buffers hold; a run asks for at most this many, as a host does.
constexpr std::uint32_t kFrames = 1024;
constexpr std::size_t kNotifyBytes = 64 * 1024;

// One plug-in instance for every input, with its ports connected, as a host keeps it.
struct Plugin {
    Plugin()
        : notify(kNotifyBytes / sizeof(std::uint64_t)), control(16 * 1024), left(kFrames), right(kFrames) {
        descriptor = lv2_descriptor(0);
        Require(descriptor != nullptr);
        const LV2_Feature mapFeature{LV2_URID__map, &map.feature};
        const LV2_Feature* features[] = {&mapFeature, nullptr};
        const std::string bundle = BundlePath();
        handle = descriptor->instantiate(descriptor, 48000.0, bundle.c_str(), features);
        Require(handle != nullptr);
        state = static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
        Require(state != nullptr);
        descriptor->connect_port(handle, orvane::lv2::kControlPort, control.data());
        descriptor->connect_port(handle, orvane::lv2::kNotifyPort, notify.data());
        descriptor->connect_port(handle, orvane::lv2::kLeftPort, left.data());
        descriptor->connect_port(handle, orvane::lv2::kRightPort, right.data());
        descriptor->activate(handle);
    }

    // One run with the control buffer as it stands; the output must be finite and the notices a
    // sequence that fits its buffer.
    void Run(std::uint32_t frames) {
        frames = std::min(frames, kFrames);
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(notify.data());
        sequence->atom.type = 0;
        sequence->atom.size = std::uint32_t(kNotifyBytes - sizeof(LV2_Atom));
        descriptor->run(handle, frames);
        RequireFinite(left.data(), frames);
        RequireFinite(right.data(), frames);
        Require(sequence->atom.size <= kNotifyBytes - sizeof(LV2_Atom));
        LV2_ATOM_SEQUENCE_FOREACH(sequence, event) {
            Require(reinterpret_cast<const std::uint8_t*>(event) + sizeof(LV2_Atom_Event) +
                        event->body.size <=
                    reinterpret_cast<const std::uint8_t*>(notify.data()) + kNotifyBytes);
        }
    }

    UridMap map;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;
    std::vector<std::uint64_t> notify;
    std::vector<std::uint64_t> control;
    std::vector<float> left, right;
};

Plugin& ThePlugin() {
    static Plugin* plugin = new Plugin();
    return *plugin;
}

// The values a state restore asks for, by key.
struct StoredState {
    std::map<LV2_URID, std::pair<LV2_URID, std::vector<std::uint8_t>>> values;
};

const void* Retrieve(LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                     std::uint32_t* flags) {
    const auto& values = static_cast<StoredState*>(handle)->values;
    const auto it = values.find(key);
    if (it == values.end())
        return nullptr;
    *size = it->second.second.size();
    *type = it->second.first;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return it->second.second.data();
}

LV2_State_Status Store(LV2_State_Handle, std::uint32_t, const void*, std::size_t, std::uint32_t,
                       std::uint32_t) {
    return LV2_STATE_SUCCESS;
}

} // namespace

void FuzzPluginState(const std::uint8_t* data, std::size_t size) {
    ByteStream in(data, size);
    const std::uint8_t options = in.Byte();
    const auto fullBytes = in.Take(in.Word());
    const auto globalBytes = in.Rest();
    const std::string full(fullBytes.begin(), fullBytes.end());
    const std::string global(globalBytes.begin(), globalBytes.end());

    // Each document reads back the same after it is written again.
    if (const auto state = orvane::extension::ReadFullState(full)) {
        for (float p : state->parameters)
            Require(p >= 0.0f && p <= 1.0f);
        const auto again = orvane::extension::ReadFullState(orvane::extension::WriteFullState(*state));
        Require(again.has_value() && again->parameters == state->parameters);
    }
    if (const auto state = orvane::extension::ReadGlobalState(global)) {
        Require(std::isfinite(state->masterTune));
        const auto again = orvane::extension::ReadGlobalState(orvane::extension::WriteGlobalState(*state));
        Require(again.has_value() && again->ccAssigns == state->ccAssigns);
    }

    // Restored into the running plug-in, then played and saved.
    Plugin& plugin = ThePlugin();
    StoredState stored;
    const LV2_URID chunk = plugin.map(LV2_ATOM__Chunk);
    if ((options & 1) != 0)
        stored.values[plugin.map(orvane::lv2::kKernelDataUri)] = {chunk, {full.begin(), full.end()}};
    if ((options & 2) != 0)
        stored.values[plugin.map(orvane::lv2::kGlobalDataUri)] = {chunk, {global.begin(), global.end()}};
    if ((options & 4) != 0) {
        const std::int32_t preset = std::int32_t(in.Word()) - 4;
        std::vector<std::uint8_t> bytes(sizeof preset);
        std::memcpy(bytes.data(), &preset, sizeof preset);
        stored.values[plugin.map(orvane::lv2::kFactoryPresetUri)] = {plugin.map(LV2_ATOM__Int), bytes};
    }
    plugin.state->restore(plugin.handle, Retrieve, &stored, 0, nullptr);
    auto* control = reinterpret_cast<LV2_Atom_Sequence*>(plugin.control.data());
    control->atom.type = plugin.map(LV2_ATOM__Sequence);
    control->atom.size = sizeof(LV2_Atom_Sequence_Body);
    control->body.unit = 0;
    control->body.pad = 0;
    plugin.Run(kFrames);
    plugin.state->save(plugin.handle, Store, nullptr, 0, nullptr);
}

void FuzzLv2Control(const std::uint8_t* data, std::size_t size) {
    Plugin& plugin = ThePlugin();
    ByteStream in(data, size);
    const std::size_t capacity = plugin.control.size() * sizeof(std::uint64_t);
    auto* buffer = reinterpret_cast<std::uint8_t*>(plugin.control.data());
    const std::uint8_t mode = in.Byte();
    if ((mode & 0x80) != 0) {
        // A raw sequence: any event headers and sizes behind a sequence header that claims the bytes.
        const auto raw = in.Take(capacity - sizeof(LV2_Atom_Sequence));
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(buffer);
        sequence->atom.type = plugin.map(LV2_ATOM__Sequence);
        sequence->atom.size = std::uint32_t(sizeof(LV2_Atom_Sequence_Body) + raw.size());
        sequence->body.unit = 0;
        sequence->body.pad = 0;
        std::memcpy(buffer + sizeof(LV2_Atom_Sequence), raw.data(), raw.size());
        plugin.Run(1 + in.Byte());
        return;
    }
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &plugin.map.feature);
    lv2_atom_forge_set_buffer(&forge, buffer, capacity);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    for (int event = 0; event < 64 && !in.Empty(); ++event) {
        if (lv2_atom_forge_frame_time(&forge, std::int64_t(in.Word()) - 16) == 0)
            break;
        LV2_Atom_Forge_Frame object;
        switch (in.Byte() % 6) {
        case 0: { // MIDI of any length and bytes
            const auto bytes = in.Take(in.Byte() % 12);
            lv2_atom_forge_atom(&forge, std::uint32_t(bytes.size()), plugin.map(LV2_MIDI__MidiEvent));
            lv2_atom_forge_write(&forge, bytes.data(), std::uint32_t(bytes.size()));
            break;
        }
        case 1: { // patch:Set of a parameter (or of something else) to a value of some type
            lv2_atom_forge_object(&forge, &object, 0, plugin.map(LV2_PATCH__Set));
            lv2_atom_forge_key(&forge, plugin.map(LV2_PATCH__property));
            const std::uint16_t which = in.Word();
            lv2_atom_forge_urid(&forge, which < 0x8000
                                            ? plugin.map(orvane::lv2::ParameterUri(which % 160).c_str())
                                            : LV2_URID(which));
            lv2_atom_forge_key(&forge, plugin.map(LV2_PATCH__value));
            switch (in.Byte() % 4) {
            case 0:
                lv2_atom_forge_float(&forge, in.Float());
                break;
            case 1:
                lv2_atom_forge_double(&forge, double(in.Float()) * 1e300);
                break;
            case 2:
                lv2_atom_forge_int(&forge, std::int32_t(in.Word()) - 0x8000);
                break;
            default:
                lv2_atom_forge_long(&forge, std::int64_t(in.Word()));
                break;
            }
            lv2_atom_forge_pop(&forge, &object);
            break;
        }
        case 2: // patch:Get
            lv2_atom_forge_object(&forge, &object, 0, plugin.map(LV2_PATCH__Get));
            lv2_atom_forge_pop(&forge, &object);
            break;
        case 3: // time:Position with a tempo
            lv2_atom_forge_object(&forge, &object, 0, plugin.map(LV2_TIME__Position));
            lv2_atom_forge_key(&forge, plugin.map(LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float(&forge, in.Float());
            lv2_atom_forge_pop(&forge, &object);
            break;
        case 4: { // an object whose properties are any bytes
            const auto bytes = in.Take(in.Byte());
            lv2_atom_forge_atom(&forge, std::uint32_t(sizeof(LV2_Atom_Object_Body) + bytes.size()),
                                plugin.map(LV2_ATOM__Object));
            const LV2_Atom_Object_Body body{0, in.Byte() % 2 == 0 ? plugin.map(LV2_PATCH__Set)
                                                                  : plugin.map(LV2_TIME__Position)};
            lv2_atom_forge_write(&forge, &body, sizeof body);
            lv2_atom_forge_write(&forge, bytes.data(), std::uint32_t(bytes.size()));
            break;
        }
        default: { // an atom of any type
            const auto bytes = in.Take(in.Byte());
            lv2_atom_forge_atom(&forge, std::uint32_t(bytes.size()), LV2_URID(in.Byte()));
            lv2_atom_forge_write(&forge, bytes.data(), std::uint32_t(bytes.size()));
            break;
        }
        }
    }
    lv2_atom_forge_pop(&forge, &sequence);
    plugin.Run(1 + (mode % 4) * 200);
}

void FuzzCcAssign(const std::uint8_t* data, std::size_t size) {
    const std::string text(data, data + size);
    const auto assigns = orvane::extension::ReadCCAssignFile(text);
    if (!assigns)
        return;
    for (const auto& assign : *assigns)
        Require(orvane::extension::IsRestorableCCAssign(assign));
    // What was read writes back and reads back the same.
    const auto again = orvane::extension::ReadCCAssignFile(orvane::extension::WriteCCAssignFile(*assigns));
    Require(again.has_value() && *again == *assigns);
}

} // namespace orvane::fuzz
