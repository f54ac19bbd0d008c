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
    // Puts the calling thread back under the normal time-sharing policy; false when refused.
    static bool requestNormal();
    // The kernel's id of the calling thread (what realtimePriorityOf takes).
    static int currentThreadId();
    // The real-time priority of the thread with kernel id `threadId`; 0 when it runs under a normal
    // policy or is gone.
    static int realtimePriorityOf(int threadId);
};

} // namespace orvane::platform::dispatch
