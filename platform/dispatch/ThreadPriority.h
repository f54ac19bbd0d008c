// Scheduling priority of the calling thread. Real-time priority is asked for and quietly skipped when
// the system refuses it (unprivileged processes, containers, CI); the thread then keeps running as it was.
#pragma once

namespace orvane::platform::dispatch {

class ThreadPriority {
public:
    // Asks for SCHED_FIFO at `priority` (clamped to the system's range); false when refused.
    static bool requestRealtime(int priority);
    // True when the calling thread runs under a real-time policy.
    static bool isRealtime();
};

} // namespace orvane::platform::dispatch
