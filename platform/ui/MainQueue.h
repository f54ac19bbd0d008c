// Work for the main thread on the layer's clock: a task run as soon as the main loop turns, or after a
// delay, each cancellable through the timer it returns; and a bag of notification observers that
// removes all of them at once (an observer's "remove me from everything"). Main thread only.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Timer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {

namespace MainQueue {
// Runs `task` at the next turn of the main loop (the next firing of due timers).
std::shared_ptr<Timer> async(std::function<void()> task);
// Runs `task` once `seconds` have passed on the layer's clock; invalidate() on the result cancels it.
std::shared_ptr<Timer> after(double seconds, std::function<void()> task);
// Runs the main loop's due work once: timers of the layer's clock and tasks of the main run loop
// (notifications posted from any thread are delivered here). Hosts call it from their event loop.
void runPending();
} // namespace MainQueue

// The observations one object made; all end with removeAll() or when the bag goes away.
class NotificationObservers {
public:
    explicit NotificationObservers(
        foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter())
        : m_center(center) {}
    ~NotificationObservers() { removeAll(); }
    NotificationObservers(const NotificationObservers&) = delete;
    NotificationObservers& operator=(const NotificationObservers&) = delete;

    // Observes `name` (from `sender` only, when not null).
    void add(const std::string& name, std::function<void(const foundation::Notification&)> observer,
             const void* sender = nullptr);
    void removeAll();
    std::size_t count() const { return m_tokens.size(); }

private:
    foundation::NotificationCenter& m_center;
    std::vector<foundation::NotificationCenter::Token> m_tokens;
};

} // namespace orvane::platform::ui
