// One-shot and repeating timers of the user interface, on the layer's clock (uiClock()). Main thread
// only. A window host fires due timers from its event loop; tests step a manual clock and call
// TimerQueue::main().fireDue().
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace orvane::platform::ui {

class Timer {
public:
    using Callback = std::function<void(Timer&)>;
    // Schedules on the main timer queue; the first firing is `interval` seconds from now.
    static std::shared_ptr<Timer> schedule(double interval, bool repeats, Callback callback);

    void invalidate() { m_valid = false; }
    bool isValid() const { return m_valid; }
    double fireTime() const { return m_fireTime; }

    Timer(double interval, bool repeats, Callback callback, double firstFire);

private:
    friend class TimerQueue;
    double m_interval;
    bool m_repeats;
    Callback m_callback;
    bool m_valid = true;
    double m_fireTime;
};

class TimerQueue {
public:
    static TimerQueue& main();
    void add(std::shared_ptr<Timer> timer);
    // Fires every valid timer whose time has come (in time order; a repeating timer at most once per
    // call); the number fired.
    int fireDue();
    // Seconds until the next valid timer fires, or a negative number when there is none.
    double secondsToNext() const;
    std::size_t pendingCount() const;
    // Called after a timer was added (a sleeping window host wakes in time for it); null for none.
    void setAddedHook(void (*hook)()) { m_addedHook = hook; }

private:
    std::vector<std::shared_ptr<Timer>> m_timers;
    void (*m_addedHook)() = nullptr;
};

} // namespace orvane::platform::ui
