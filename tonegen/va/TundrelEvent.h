// One queued event of the tone generator's microsecond clock (note on, note off, damper).
#pragma once

#include <cstdint>

namespace vesk::bramel::plugin::va {

struct TundrelEvent {
    enum Kind : std::int32_t { NoteOn = 0, NoteOff = 1, Damper = 2 };
    std::uint64_t time = 0; // microseconds
    std::int32_t kind = NoteOn;
    std::int32_t value = 0; // note or controller value
    std::int32_t velocity = 0;
};
static_assert(sizeof(TundrelEvent) == 24);

} // namespace vesk::bramel::plugin::va
