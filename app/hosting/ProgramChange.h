// Selecting a program of a hosted plug-in from another thread: a program change stamped with the
// host time, queued in the plug-in's MIDI ring for the render thread, where the engine selects the
// program in the plug-in's macro controller.
#pragma once

#include <cstdint>

#include "app/hosting/PluginMacroControllable.h"

namespace vesk::morv {

// A program selection: bank (0 factory, 1 user) in the upper 32 bits, program index in the lower.
constexpr std::uint64_t makeProgramSelection(std::uint32_t bank, std::uint32_t program) {
    return (static_cast<std::uint64_t>(bank) << 32) | program;
}

// Queues the change (status C0, data 1 the bank, the program in the message's extra value). Main
// thread, the ring's only producer. False when the ring is full: the change is dropped and the
// caller must keep its state (the plug-in keeps playing the program it had).
bool postProgramChange(AppPluginControllable& plugin, std::uint64_t selection);

} // namespace vesk::morv
