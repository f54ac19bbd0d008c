// The engine's side of a hosted plug-in's macro controls: the screens report a macro control change
// here, and the engine queues it into the plug-in's event ring for the render thread.
#pragma once

#include <cstdint>

#include "core/plugin/Generator.h"

namespace vesk::morv {

template <class G> class PluginMacroControllable;

class PluginMacroDelegate {
public:
    virtual ~PluginMacroDelegate() = default;
    // Macro control `control` of `plugin` moved to `value` (0..1) at `hostTime`; `automation` says
    // whether the change may be recorded as automation.
    virtual void macroValueChanged(PluginMacroControllable<Generator<float>>& plugin, std::int32_t control,
                                   float value, std::uint64_t hostTime, bool automation) = 0;
};

} // namespace vesk::morv
