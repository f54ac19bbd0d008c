// Writing one program bank of a plug-in instance as a macro program file, and appending a macro
// control with every bank kept in step (the record size of each bank follows the control count).
//
// Threads: main thread; callers pause the instance's rendering around appendMacroSet when the
// instance is playing (the render thread reads the controls and banks).
#pragma once

#include <cstdint>
#include <string>

#include "app/hosting/PluginMacroControllable.h"

namespace vesk::morv {

// Writes bank `bank` (0 factory, 1 user) of the plug-in's macro controller to `path` through a
// temporary file renamed into place. The header's control count is the controller's; a bank whose
// record size disagrees with it is brought in step first. False, with an existing file kept, when the
// bank index is unknown or the file can't be written.
bool writeMacroProgramFile(AppPluginControllable& plugin, const std::string& path, std::uint32_t bank);

// Appends a new macro control (no curves, continuous, value 0), grows every record of both banks by
// one value of 0.0 and tells the controller's owner.
void appendMacroSet(MacroController<Generator<float>>& controller);

} // namespace vesk::morv
