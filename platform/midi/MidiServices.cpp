/*
 * Default host clock for MIDI back ends, taken from the dispatch layer's nanosecond clock.
 */
#include "platform/midi/MidiServices.h"

#include "platform/dispatch/HostClock.h"

namespace orvane::platform::midi {

std::uint64_t MidiServices::HostTimeNow() const {
    return dispatch::HostClock::nowNanoseconds();
}

} // namespace orvane::platform::midi
