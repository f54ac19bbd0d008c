// A timer of a run loop: fires its callback on the thread spinning the loop, once or repeatedly at its
// interval (missed firings are skipped, not queued up). The loop keeps a timer until it is invalidated
// or, for a one-shot timer, until it has fired; owners of repeating timers call invalidate() to end them.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace orvane::platform::foundation {

class RunLoop;

class RunLoopTimer : public std::enable_shared_from_this<RunLoopTimer> {
public:
    using Callback = std::function<void(RunLoopTimer&)>;

    // Schedules a timer on `loop`; the first firing is `interval` from now.
    static std::shared_ptr<RunLoopTimer> schedule(RunLoop& loop, std::chrono::nanoseconds interval,
                                                  bool repeats, Callback callback);

    void invalidate() { valid_.store(false); }
    bool isValid() const { return valid_.load(); }
    bool repeats() const { return repeats_; }
    std::chrono::nanoseconds interval() const { return interval_; }
    // Fires now (on the calling thread), as the loop would.
    void fire();

    RunLoopTimer(std::chrono::nanoseconds interval, bool repeats, Callback callback);

private:
    friend class RunLoop;
    std::chrono::steady_clock::time_point fireTime_() const;
    // Fires when due; false when the timer is finished and can leave the loop.
    bool fireIfDue_(std::chrono::steady_clock::time_point now, bool& fired);

    const std::chrono::nanoseconds interval_;
    const bool repeats_;
    Callback callback_;
    std::atomic<bool> valid_{true};
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point nextFire_;
};

} // namespace orvane::platform::foundation
