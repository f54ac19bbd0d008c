/*
 * Tasks become one-shot timers, so invalidating the timer cancels the task, and runPending()
 * drains the run loop before it fires the timers that are due.
 */
#include "platform/ui/MainQueue.h"

#include "platform/foundation/RunLoop.h"

namespace orvane::platform::ui {

namespace MainQueue {

std::shared_ptr<Timer> async(std::function<void()> task) {
    return after(0.0, std::move(task));
}

std::shared_ptr<Timer> after(double seconds, std::function<void()> task) {
    // An empty task still gives a timer, which fires and does nothing.
    return Timer::schedule(seconds < 0 ? 0.0 : seconds, false, [task = std::move(task)](Timer&) {
        if (task)
            task();
    });
}

void runPending() {
    foundation::RunLoop::main().runPending();
    TimerQueue::main().fireDue();
}

} // namespace MainQueue

void NotificationObservers::add(const std::string& name,
                                std::function<void(const foundation::Notification&)> observer,
                                const void* sender) {
    m_tokens.push_back(m_center.addObserver(name, std::move(observer), sender));
}

void NotificationObservers::removeAll() {
    for (auto t : m_tokens)
        m_center.removeObserver(t);
    // Forgetting the tokens lets removeAll() run again, as it does in the destructor.
    m_tokens.clear();
}

} // namespace orvane::platform::ui
