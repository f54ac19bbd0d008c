/*
 * Unpacks a selection into a program change message and hands back the result of the ring's push
 * unchanged.
 */
#include "app/hosting/ProgramChange.h"

#include "platform/dispatch/HostClock.h"

namespace vesk::morv {

bool postProgramChange(AppPluginControllable& plugin, std::uint64_t selection) {
    // 0x100000002 splits into bank 1 and program 2.
    const auto bank = static_cast<int>(selection >> 32);
    const auto program = static_cast<int>(selection & 0xFFFFFFFFu);
    MidiMessage message = MidiMessage::programChange(hosting::kProgramChangeChannel, bank, program);
    message.timeStamp = orvane::platform::dispatch::HostClock::nowNanoseconds();
    return plugin.midiRing->push(message);
}

} // namespace vesk::morv
