// A run loop: a thread-safe queue of tasks and a set of timers, served by whichever thread spins the
// loop. The main run loop carries the main queue and notification delivery; tools and tests spin it
// with a timeout (there is no UI event loop here). Timers and tasks run on the spinning thread only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::platform::foundation {

class RunLoopTimer;

class RunLoop {
public:
    using Task = std::function<void()>;

    // The process's main run loop.
    static RunLoop& main();

    RunLoop() = default;
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Queues a task (from any thread) and wakes the loop.
    void perform(Task task);
    // Runs the task once after `delay` (a one-shot timer).
    void performAfter(std::chrono::nanoseconds delay, Task task);

    // Serves tasks and timers until `done` answers true (checked after each round), stop() is called or
    // `timeout` passes. True when `done` was met.
    bool runUntil(std::chrono::nanoseconds timeout, const std::function<bool()>& done = {});
    // Serves tasks and timers for the whole duration (or until stop()).
    void runFor(std::chrono::nanoseconds duration) { runUntil(duration); }
    // Serves what is due now without waiting; the number of tasks and timers that ran.
    std::size_t runPending();
    // Makes the current (or next) runUntil return.
    void stop();

    // True when the calling thread is spinning this loop.
    bool isCurrent() const;

    // For a thread that waits in another event loop and serves this one with runPending(): `hook` runs
    // (on the thread that queued the work, with the loop's lock held: it only wakes the other loop) for
    // every task, timer or stop added from now on. An empty hook removes it.
    void setWakeHook(std::function<void()> hook);
    // When the earliest timer is due (time_point::max() when there is none).
    std::chrono::steady_clock::time_point nextTimerTime() const;

private:
    friend class RunLoopTimer;
    void add_(const std::shared_ptr<RunLoopTimer>& timer);
    void wake_();
    // Runs queued tasks and due timers; the number run.
    std::size_t serve_();
    std::chrono::steady_clock::time_point nextFireTime_() const;

    mutable std::mutex mutex_;
    std::condition_variable wakeup_;
    std::deque<Task> tasks_;
    std::vector<std::shared_ptr<RunLoopTimer>> timers_;
    bool stopRequested_ = false;
    std::uint64_t wakeCount_ = 0; // bumped by every perform/stop/timer change, so no wake-up is lost
    std::vector<std::thread::id> spinningThreads_;
    std::function<void()> wakeHook_;
};

} // namespace orvane::platform::foundation
