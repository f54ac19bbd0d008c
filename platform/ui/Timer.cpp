/*
 * Keeps the timers in one list and runs their callbacks when fireDue is called, reading the time
 * from the shared clock. Scheduling adds a timer and then calls the hook, if one is set; a host
 * can use secondsToNext to decide how long to sleep. Invalidating a timer only marks it, and the
 * next fireDue drops it from the list.
 */
#include "platform/ui/Timer.h"

#include "platform/ui/Clock.h"

#include <algorithm>

namespace orvane::platform::ui {

Timer::Timer(double interval, bool repeats, Callback callback, double firstFire)
    : m_interval(interval), m_repeats(repeats), m_callback(std::move(callback)), m_fireTime(firstFire) {}

std::shared_ptr<Timer> Timer::schedule(double interval, bool repeats, Callback callback) {
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(callback), uiClock().now() + interval);
    TimerQueue::main().add(timer);
    return timer;
}

TimerQueue& TimerQueue::main() {
    static TimerQueue queue;
    return queue;
}

void TimerQueue::add(std::shared_ptr<Timer> timer) {
    m_timers.push_back(std::move(timer));
    // Called after the timer is in the list, so a hook that asks for secondsToNext already counts
    // it.
    if (m_addedHook)
        m_addedHook();
}

int TimerQueue::fireDue() {
    const double now = uiClock().now();
    // Callbacks may add timers, which could move the storage of m_timers. The copy keeps the loop
    // valid and the due timers alive, and timers added meanwhile wait for a later call.
    std::vector<std::shared_ptr<Timer>> due;
    for (auto& t : m_timers)
        if (t->m_valid && t->m_fireTime <= now)
            due.push_back(t);
    // Timers with equal times fire in the order they were added.
    std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) { return a->m_fireTime < b->m_fireTime; });
    int fired = 0;
    for (auto& t : due) {
        if (!t->m_valid)
            continue; // invalidated by an earlier callback
        // The floor on the interval lets the loop end for an interval of zero or less. A timer due
        // at 1.0 with interval 0.5, fired at 2.2, runs once and is next due at 2.5.
        if (t->m_repeats) {
            // Missed firings are skipped, not queued up.
            const double interval = std::max(t->m_interval, 1e-3);
            while (t->m_fireTime <= now)
                t->m_fireTime += interval;
        } else {
            t->m_valid = false;
        }
        if (t->m_callback)
            t->m_callback(*t);
        ++fired;
    }
    std::erase_if(m_timers, [](auto& t) { return !t->m_valid; });
    return fired;
}

double TimerQueue::secondsToNext() const {
    double next = -1;
    for (auto& t : m_timers)
        if (t->m_valid && (next < 0 || t->m_fireTime < next))
            next = t->m_fireTime;
    // An overdue timer gives 0, which keeps it distinct from the -1 for none.
    return next < 0 ? -1 : std::max(0.0, next - uiClock().now());
}

std::size_t TimerQueue::pendingCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_timers.begin(), m_timers.end(), [](auto& t) { return t->m_valid; }));
}

} // namespace orvane::platform::ui
