/*
 * Changes the calling thread's priority for a scope and restores it at the end. Both steps act on
 * the current thread, so the object must be destroyed on the thread that created it.
 */
#include "platform/audiounit/RenderThreadPriority.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace orvane::platform::audiounit {

RenderThreadPriority::RenderThreadPriority(int priority) noexcept {
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy_, &param) != 0) {
        return;
    }
    previous_ = param.sched_priority;
    const int top = sched_get_priority_max(policy_);
    const int bottom = sched_get_priority_min(policy_);
    if (top <= 0 || top == bottom) {
        return; // the policy has no priorities to raise
    }
    sched_param raised{};
    // With a range of 1 to 99, a request for 120 becomes 99.
    raised.sched_priority = std::clamp(priority, bottom, top);
    if (raised.sched_priority == previous_) {
        return;
    }
    // Stays false when the system refuses, so the destructor then changes nothing.
    raised_ = pthread_setschedparam(pthread_self(), policy_, &raised) == 0;
}

RenderThreadPriority::~RenderThreadPriority() {
    if (raised_) {
        sched_param param{};
        param.sched_priority = previous_;
        pthread_setschedparam(pthread_self(), policy_, &param);
    }
}

} // namespace orvane::platform::audiounit
