// The two process-wide engine-to-screen event rings (plug-in events, engine events) and the handle
// through which events are pushed. An event is plain data: a code, a track name of up to 63 bytes and
// two ints, so a push from the audio thread copies bytes and never allocates. Any thread may push; a
// push to a full ring (127 waiting events) is dropped and the producer is not told.
#pragma once

#include "app/engine/EngineConstants.h"
#include "app/engine/MpscRing.h"
#include "core/pcm/stream/WakeSignal.h"

#include <cstdint>
#include <string_view>

namespace vesk::bramel {

struct EngineEvent {
    std::int32_t code = 0;
    std::int32_t first = 0; // the first argument when it is an int
    std::int32_t second = 0;
    std::uint8_t textLength = 0;
    char text[kEventTextCapacity] = {}; // the first argument when it is a track name (not terminated)

    // An event whose first argument is a track name (cut to the capacity on a character boundary).
    static EngineEvent WithName(int code, std::string_view name, int second) noexcept;
    static EngineEvent WithInts(int code, int first, int second) noexcept;
    std::string_view name() const noexcept { return {text, textLength}; }
};

using EngineEventQueue = MpscRing<EngineEvent, kEventRingCapacity>;

// The rings, in their creation order: the plug-in ring (macro and parameter events of plug-ins), then
// the engine ring (everything else).
EngineEventQueue& PluginEventRing() noexcept;
EngineEventQueue& EngineEventRing() noexcept;

// A successful push to either ring notifies this signal (no lock; a system call only while a drain
// thread sleeps on it), so the screens' side sleeps until there is something to take.
vesk::bramel::PCM::VirtualPCM::WakeSignal& EventsPushedSignal() noexcept;

bool PushEngineEvent(const EngineEvent& event) noexcept;
bool PushPluginEvent(const EngineEvent& event) noexcept;

// The handle the engine and its plug-ins push through; it holds no state of its own.
class MessageQueue {
public:
    bool PushEngineEvent(const EngineEvent& event) noexcept { return vesk::bramel::PushEngineEvent(event); }
    bool PushPluginEvent(const EngineEvent& event) noexcept { return vesk::bramel::PushPluginEvent(event); }
};

} // namespace vesk::bramel
