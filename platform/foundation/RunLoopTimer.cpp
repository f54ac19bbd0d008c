/*
 * Decides when a timer fires and when it is finished. The loop asks each timer in turn whether it
 * is due; a due timer sets its next time first and then runs its callback with its mutex released.
 * The valid flag is what ends a timer, and the loop drops it on seeing that flag cleared.
 */
#include "platform/foundation/RunLoopTimer.h"

#include "platform/foundation/RunLoop.h"

namespace orvane::platform::foundation {

RunLoopTimer::RunLoopTimer(std::chrono::nanoseconds interval, bool repeats, Callback callback)
    : interval_(interval < std::chrono::nanoseconds::zero() ? std::chrono::nanoseconds::zero() : interval),
      repeats_(repeats), callback_(std::move(callback)),
      nextFire_(std::chrono::steady_clock::now() + interval_) {}

std::shared_ptr<RunLoopTimer> RunLoopTimer::schedule(RunLoop& loop, std::chrono::nanoseconds interval,
                                                     bool repeats, Callback callback) {
    auto timer = std::make_shared<RunLoopTimer>(interval, repeats, std::move(callback));
    loop.add_(timer);
    return timer;
}

void RunLoopTimer::fire() {
    if (!isValid()) {
        return;
    }
    // Ended before the callback, so a callback that spins the loop or calls fire() again can't run
    // a one-shot timer twice.
    if (!repeats_) {
        invalidate();
    }
    if (callback_) {
        callback_(*this);
    }
}

std::chrono::steady_clock::time_point RunLoopTimer::fireTime_() const {
    std::lock_guard lock(mutex_);
    return nextFire_;
}

bool RunLoopTimer::fireIfDue_(std::chrono::steady_clock::time_point now, bool& fired) {
    fired = false;
    if (!isValid()) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        if (now < nextFire_) {
            return true;
        }
        if (repeats_) {
            // Next firing on the interval grid after now; a zero interval fires once per round.
            const auto step = interval_.count() > 0 ? interval_ : std::chrono::nanoseconds(1);
            // With a 10 ms interval, due at 100 and served at 125, missed is 2 and the next firing
            // is 100 + 10 * 3 = 130.
            const auto missed = (now - nextFire_) / step;
            nextFire_ += step * (missed + 1);
        }
    }
    fired = true;
    // The mutex is free here, since a callback may ask the loop for its next timer time, which
    // locks it again.
    fire();
    // False after a one-shot firing, or when the callback invalidated its timer.
    return isValid();
}

} // namespace orvane::platform::foundation
