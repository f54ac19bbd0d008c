/*
 * Builds fixed-size event records and queues them in one of two static rings. Both rings share one
 * wake signal, which does not say which ring was filled, so a woken reader has to look at both.
 */
#include "app/engine/EngineEventQueue.h"

#include <algorithm>

namespace vesk::bramel {
namespace {

// Constant initialization makes the rings and the signal usable even from other files' static
// constructors.
constinit EngineEventQueue gPluginRing;
constinit EngineEventQueue gEngineRing;
constinit PCM::VirtualPCM::WakeSignal gPushed;

// The longest prefix of at most `limit` bytes that does not end inside a UTF-8 character.
std::size_t cutOnCharacter(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return text.size();
    std::size_t end = limit;
    // text[end] is the first byte left out; while it is a continuation byte, the cut would split a
    // character. With limit 63 and a three-byte character starting at 62, end steps back to 62.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

} // namespace

EngineEvent EngineEvent::WithName(int code, std::string_view name, int second) noexcept {
    EngineEvent event;
    event.code = code;
    event.second = second;
    const std::size_t length = cutOnCharacter(name, kEventTextCapacity - 1);
    std::copy_n(name.data(), length, event.text);
    event.textLength = static_cast<std::uint8_t>(length);
    return event;
}

EngineEvent EngineEvent::WithInts(int code, int first, int second) noexcept {
    EngineEvent event;
    event.code = code;
    event.first = first;
    event.second = second;
    return event;
}

EngineEventQueue& PluginEventRing() noexcept {
    return gPluginRing;
}
EngineEventQueue& EngineEventRing() noexcept {
    return gEngineRing;
}

PCM::VirtualPCM::WakeSignal& EventsPushedSignal() noexcept {
    return gPushed;
}

bool PushEngineEvent(const EngineEvent& event) noexcept {
    if (!gEngineRing.push(event))
        return false;
    // Notify only after the push, so a woken reader finds the event.
    gPushed.Notify();
    return true;
}

bool PushPluginEvent(const EngineEvent& event) noexcept {
    if (!gPluginRing.push(event))
        return false;
    gPushed.Notify();
    return true;
}

} // namespace vesk::bramel
