// One timed entry of a plug-in's event ring: a parameter change or a macro control change that the
// engine applies at the matching sample of a later block.
#pragma once

#include <cstdint>

namespace vesk::morv {

enum PluginEventKind : std::int32_t {
    kPluginEventMacroStored = 0,  // macro control change that also becomes the control's stored value
    kPluginEventParameter = 1,    // direct parameter change (index, normalised value)
    kPluginEventMacroApplied = 2, // macro control change applied through the curves only
    kPluginEventMacroRestore = 3, // every control set back to its stored value
};

struct PluginEvent {
    std::int32_t kind = kPluginEventParameter;
    std::int32_t index = 0; // parameter or macro control index
    float value = 0.0f;     // normalised 0..1
    std::int32_t argument = 0;
    std::uint64_t hostTime = 0; // host clock, nanoseconds
};
static_assert(sizeof(PluginEvent) == 24);

} // namespace vesk::morv
