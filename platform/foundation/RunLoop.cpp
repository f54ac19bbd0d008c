/*
 * Runs queued tasks and due timers on the thread that spins the loop, and lets it sleep until new
 * work, a timer or the deadline. Other threads add work under mutex_ and raise a wake count, which
 * the spinning thread compares before it sleeps. Each round takes the work out under the lock but
 * runs it unlocked, so tasks and callbacks may call back into the loop.
 */
#include "platform/foundation/RunLoop.h"

#include "platform/foundation/RunLoopTimer.h"

#include <algorithm>

namespace {
// Longest single spin of a run loop: one year.
constexpr std::chrono::hours kMaxRunLoopWait{24 * 365};
} // namespace

namespace orvane::platform::foundation {

RunLoop& RunLoop::main() {
    // Never destroyed: tasks may still be posted while the process exits.
    static RunLoop* loop = new RunLoop();
    return *loop;
}

// Callers hold mutex_, the same lock under which runUntil compares wakeCount_ and goes to sleep,
// so a change can't slip in between. The hook runs under that lock too: calling perform() or
// stop() from it would deadlock.
void RunLoop::wake_() {
    ++wakeCount_;
    wakeup_.notify_all();
    if (wakeHook_)
        wakeHook_();
}

void RunLoop::setWakeHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    wakeHook_ = std::move(hook);
}

std::chrono::steady_clock::time_point RunLoop::nextTimerTime() const {
    std::lock_guard lock(mutex_);
    return nextFireTime_();
}

void RunLoop::perform(Task task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wake_();
}

void RunLoop::performAfter(std::chrono::nanoseconds delay, Task task) {
    RunLoopTimer::schedule(*this, delay, false, [task = std::move(task)](RunLoopTimer&) { task(); });
}

void RunLoop::add_(const std::shared_ptr<RunLoopTimer>& timer) {
    std::lock_guard lock(mutex_);
    timers_.push_back(timer);
    wake_();
}

// The request stays set until a runUntil consumes it; runPending doesn't look at it.
void RunLoop::stop() {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    wake_();
}

bool RunLoop::isCurrent() const {
    std::lock_guard lock(mutex_);
    return std::find(spinningThreads_.begin(), spinningThreads_.end(), std::this_thread::get_id()) !=
           spinningThreads_.end();
}

// One round: the tasks queued so far, then the timers that are due. It must be called without
// mutex_, which it takes itself.
std::size_t RunLoop::serve_() {
    std::size_t count = 0;
    std::deque<Task> tasks;
    std::vector<std::shared_ptr<RunLoopTimer>> timers;
    {
        std::lock_guard lock(mutex_);
        // Taking the whole queue leaves tasks posted during this round for the next one, so a task
        // that reposts itself can't hold up the timers.
        tasks.swap(tasks_);
        // The copied pointers keep each timer alive through its callback and let callbacks add
        // timers while this list is walked.
        timers = timers_;
    }
    for (Task& task : tasks) {
        task();
        ++count;
    }
    // Read after the tasks, so a timer that fell due while they ran still fires in this round.
    const auto now = std::chrono::steady_clock::now();
    std::vector<RunLoopTimer*> finished;
    for (const auto& timer : timers) {
        bool fired = false;
        if (!timer->fireIfDue_(now, fired)) {
            finished.push_back(timer.get());
        }
        count += fired ? 1 : 0;
    }
    std::lock_guard lock(mutex_);
    // Works on the live list, so timers added by callbacks stay. The validity test also drops
    // timers invalidated after their turn.
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [&](const auto& t) {
                                     return !t->isValid() || std::find(finished.begin(), finished.end(),
                                                                       t.get()) != finished.end();
                                 }),
                  timers_.end());
    return count;
}

// Callers hold mutex_, and fireTime_ takes the timer's own mutex inside it. Code holding a timer's
// mutex must therefore not lock the loop.
std::chrono::steady_clock::time_point RunLoop::nextFireTime_() const {
    auto next = std::chrono::steady_clock::time_point::max();
    for (const auto& timer : timers_) {
        if (timer->isValid()) {
            next = std::min(next, timer->fireTime_());
        }
    }
    return next;
}

std::size_t RunLoop::runPending() {
    {
        std::lock_guard lock(mutex_);
        // No task, no timer due and none to clear away: nothing to serve (a host that polls at rest).
        if (tasks_.empty()) {
            const auto now = std::chrono::steady_clock::now();
            // An invalid timer fails this test on purpose, so that serve_ runs and clears it away.
            if (std::all_of(timers_.begin(), timers_.end(),
                            [&](const auto& t) { return t->isValid() && t->fireTime_() > now; })) {
                return 0;
            }
        }
        spinningThreads_.push_back(std::this_thread::get_id());
    }
    const std::size_t count = serve_();
    std::lock_guard lock(mutex_);
    // Removes a single entry: when a task spins the loop again on the same thread, the outer
    // spin's entry remains and isCurrent() stays true.
    spinningThreads_.erase(
        std::find(spinningThreads_.begin(), spinningThreads_.end(), std::this_thread::get_id()));
    return count;
}

bool RunLoop::runUntil(std::chrono::nanoseconds timeout, const std::function<bool()>& done) {
    // Bounded so that the deadline can't overflow the clock.
    const auto deadline =
        std::chrono::steady_clock::now() + std::min(timeout, std::chrono::nanoseconds(kMaxRunLoopWait));
    {
        std::lock_guard lock(mutex_);
        spinningThreads_.push_back(std::this_thread::get_id());
    }
    bool met = false;
    for (;;) {
        std::uint64_t seenWakes = 0;
        {
            std::lock_guard lock(mutex_);
            // Read before serving. If the count is 7 here and a task posts another, it becomes 8
            // and the wait below is skipped.
            seenWakes = wakeCount_;
        }
        serve_();
        // Runs unlocked, and before the stop and deadline checks: a zero timeout still gets one
        // full round, and a stop that coincides with a met condition stays pending for the next
        // runUntil.
        if (done && done()) {
            met = true;
            break;
        }
        std::unique_lock lock(mutex_);
        if (stopRequested_) {
            stopRequested_ = false;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            break;
        }
        if (wakeCount_ == seenWakes && tasks_.empty()) {
            const auto until = std::min(deadline, nextFireTime_());
            // Waking for a timer needs no special handling; the next round finds it due and fires
            // it.
            wakeup_.wait_until(lock, until, [&] { return wakeCount_ != seenWakes; });
        }
    }
    std::lock_guard lock(mutex_);
    spinningThreads_.erase(
        std::find(spinningThreads_.begin(), spinningThreads_.end(), std::this_thread::get_id()));
    return met;
}

} // namespace orvane::platform::foundation
