// What both instrument families' grids share: reading a parameter's description, step count and the
// value its macro control holds, posting a change, and reading typed numbers. Main thread only.
#pragma once

#include "app/voicing/BramelVECell.h"
#include "core/plugin/Generator.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <string>

namespace vesk::voicing::content {

// The description of parameter `p` (zeroed when the plug-in has no such parameter).
vesk::morv::ParameterDescription describe(const VEPlugin* plugin, std::int32_t p);
std::string nameOf(const VEPlugin* plugin, std::int32_t p);
// trunc(1 / step + 1.5) of the description.
std::int32_t steps(const VEPlugin* plugin, std::int32_t p);
// The value the macro controls give `p` (the generator's own value when none does).
float macroValue(const VEPlugin* plugin, std::int32_t p);
// The step of that value.
std::int32_t macroStep(const VEPlugin* plugin, std::int32_t p);
// The step of the generator's stored value.
std::int32_t storedStep(const VEPlugin* plugin, std::int32_t p);
// Posts `p` := v (the parameter's value, clamped to 0..1) through the instance's macro delegate, to
// each control that drives `p` alone, at the macro value where its curve gives v.
void post(VEPlugin* plugin, std::int32_t p, float v);
// The typed text's number: its leading float, or its leading integer (0 when it has none).
float typedFloat(const std::string& text);
std::int32_t typedInt(const std::string& text);

} // namespace vesk::voicing::content

namespace vesk::voicing {
// The small pencil drawn beside the virtual-patch entries of the menus.
orvane::platform::ui::Image vePencilTipImage();
} // namespace vesk::voicing
