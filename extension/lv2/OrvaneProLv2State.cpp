// The LV2 state extension: saves and restores the unit's two documents ("kernelData", "globalData"),
// and applies presets, which name a factory preset of the unit.
#include <lv2/state/state.h>

#include <cstring>
#include <optional>
#include <vector>

#include "extension/lv2/OrvaneProLv2Instance.h"

#include <mutex>

namespace orvane::lv2 {

namespace {

constexpr std::uint32_t kPortable = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, std::uint32_t,
                      const LV2_Feature* const*) {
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

std::optional<std::vector<std::uint8_t>> fetch(LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                                               LV2_URID key, LV2_URID type) {
    std::size_t size = 0;
    std::uint32_t actualType = 0;
    std::uint32_t flags = 0;
    const void* data = retrieve(state, key, &size, &actualType, &flags);
    if (data == nullptr || actualType != type || size == 0) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                         std::uint32_t, const LV2_Feature* const*) {
    auto* instance = static_cast<Instance*>(handle);
    const std::lock_guard<std::mutex> unitLock(instance->unitMutex());
    const Uris& uris = instance->uris();
    OrvaneAudioUnit& unit = instance->unit();
    if (const auto preset = fetch(retrieve, state, uris.factoryPreset, uris.atomInt);
        preset && preset->size() == sizeof(std::int32_t)) {
        std::int32_t number = 0;
        std::memcpy(&number, preset->data(), sizeof number);
        unit.selectPresetProgram(number);
    }
    unit.setKernelData(fetch(retrieve, state, uris.kernelData, uris.atomChunk));
    unit.setGlobalData(fetch(retrieve, state, uris.globalData, uris.atomChunk));
    instance->reportAllParameters();
    return LV2_STATE_SUCCESS;
}

const LV2_State_Interface kStateInterface = {save, restore};

} // namespace

const void* StateExtension() { return &kStateInterface; }

} // namespace orvane::lv2
