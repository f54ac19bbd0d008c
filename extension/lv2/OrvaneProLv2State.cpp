// The LV2 state extension: saves and restores the unit's two documents ("kernelData", "globalData"),
// and applies presets, which name a factory preset of the unit.
#include <lv2/state/state.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "extension/lv2/OrvaneProLv2Instance.h"

#include <mutex>

namespace orvane::lv2 {

namespace {

constexpr std::uint32_t kPortable = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                      std::uint32_t, const LV2_Feature* const*) {
    auto* instance = static_cast<Instance*>(handle);
    const std::lock_guard<std::mutex> unitLock(instance->unitMutex());
    const Uris& uris = instance->uris();
    OrvaneAudioUnit& unit = instance->unit();
    const auto put = [&](LV2_URID key, const std::optional<std::vector<std::uint8_t>>& bytes) {
        if (bytes) {
            store(state, key, bytes->data(), bytes->size(), uris.atomChunk, kPortable);
        }
    };
    put(uris.kernelData, unit.getKernelData());
    put(uris.globalData, unit.getGlobalData());
    return LV2_STATE_SUCCESS;
}

// A stored value: its bytes and type, or nothing when the state does not hold the key.
struct Stored {
    std::vector<std::uint8_t> bytes;
    std::uint32_t type = 0;
};

std::optional<Stored> fetch(LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, LV2_URID key) {
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    const void* data = retrieve(state, key, &size, &type, &flags);
    if (data == nullptr) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return Stored{std::vector<std::uint8_t>(bytes, bytes + size), type};
}

// The bytes of a stored document; a value of another type is dropped and named in `dropped`.
std::optional<std::vector<std::uint8_t>> document(const std::optional<Stored>& stored, LV2_URID chunk,
                                                  const char* what, std::vector<std::string>& dropped) {
    if (!stored) {
        return std::nullopt;
    }
    if (stored->type != chunk) {
        dropped.push_back(std::string(what) + " (not a chunk of bytes)");
        return std::nullopt;
    }
    return stored->bytes;
}

// Restores what the state holds that can be read: the factory preset it names, the program with its
// values, the master tune and learnt controllers. What cannot be read is left out, what lies outside its
// range is held to it, and both are said in one line through the host's log, and shown by the window.
LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                         std::uint32_t, const LV2_Feature* const*) {
    auto* instance = static_cast<Instance*>(handle);
    orvane::extension::OrvaneRestoreNotes notes;
    {
        const std::lock_guard<std::mutex> unitLock(instance->unitMutex());
        const Uris& uris = instance->uris();
        OrvaneAudioUnit& unit = instance->unit();
        if (const auto preset = fetch(retrieve, state, uris.factoryPreset)) {
            std::int32_t number = 0;
            if (preset->type != uris.atomInt || preset->bytes.size() != sizeof number) {
                notes.missing.push_back("the factory preset (not a whole number)");
            } else {
                std::memcpy(&number, preset->bytes.data(), sizeof number);
                if (!unit.selectPresetProgram(number)) {
                    notes.missing.push_back("factory preset " + std::to_string(number) + " (no such preset)");
                }
            }
        }
        orvane::extension::OrvaneRestoreNotes read;
        unit.setKernelData(document(fetch(retrieve, state, uris.kernelData), uris.atomChunk,
                                    "the saved program", notes.missing),
                           &read);
        notes.add(read);
        unit.setGlobalData(document(fetch(retrieve, state, uris.globalData), uris.atomChunk,
                                    "the master tune and learnt controllers", notes.missing),
                           &read);
        notes.add(read);
    }
    if (!notes.empty()) {
        instance->reportProblem(notes.line());
    } else {
        instance->clearProblem();
    }
    instance->reportAllParameters();
    return LV2_STATE_SUCCESS;
}

const LV2_State_Interface kStateInterface = {save, restore};

} // namespace

const void* StateExtension() {
    return &kStateInterface;
}

} // namespace orvane::lv2
