/*
 * Asks the kernel for scheduling changes on the calling thread and reads policies and priorities
 * back. Refusals come back as false or 0, and nothing here throws or retries.
 */
#include "platform/dispatch/ThreadPriority.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::platform::dispatch {

bool ThreadPriority::requestRealtime(int priority) {
    const int low = ::sched_get_priority_min(SCHED_FIFO);
    const int high = ::sched_get_priority_max(SCHED_FIFO);
    if (low < 0 || high < 0) {
        return false;
    }
    sched_param param{};
    param.sched_priority = std::clamp(priority, low, high);
    return ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0;
}

bool ThreadPriority::isRealtime() {
    int policy = 0;
    sched_param param{};
    if (::pthread_getschedparam(::pthread_self(), &policy, &param) != 0) {
        return false;
    }
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

bool ThreadPriority::requestNormal() {
    // The normal policy accepts only priority 0, which the empty initialiser gives.
    const sched_param param{};
    return ::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &param) == 0;
}

int ThreadPriority::currentThreadId() {
    return static_cast<int>(::syscall(SYS_gettid));
}

int ThreadPriority::realtimePriorityOf(int threadId) {
    // The scheduler calls take id 0 as the calling thread, so it is turned away here.
    if (threadId <= 0) {
        return 0;
    }
    // Returns -1 for a thread that is gone, which matches neither real-time policy and so ends as
    // 0.
    const int policy = ::sched_getscheduler(threadId);
    sched_param param{};
    if ((policy != SCHED_FIFO && policy != SCHED_RR) || ::sched_getparam(threadId, &param) != 0) {
        return 0;
    }
    return param.sched_priority;
}

} // namespace orvane::platform::dispatch
