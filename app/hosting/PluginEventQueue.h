// Where a hosted plug-in reports to the engine's screens: the engine's event queue as a plug-in sees
// it. Implementations are lock-free and never block; pushEvent may run on the render thread.
#pragma once

#include <cstdint>

namespace vesk::morv {

class PluginEventQueue {
public:
    virtual ~PluginEventQueue() = default;
    // Queues an event code with two integer arguments; false when the queue is full (event dropped).
    virtual bool pushEvent(std::int32_t code, std::int64_t argument1, std::int64_t argument2) noexcept = 0;
};

} // namespace vesk::morv
