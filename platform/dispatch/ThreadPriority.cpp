#include "platform/dispatch/ThreadPriority.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>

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

} // namespace orvane::platform::dispatch
