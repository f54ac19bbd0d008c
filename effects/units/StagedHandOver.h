// Hands a unit's parameter changes from the editing thread to the audio thread: the editing thread
// writes the staged values under the unit's recursive mutex and raises the pending flag; the audio
// thread looks at the flag at hand-over points (every 64 samples) and copies the staged values under
// the mutex. The audio thread never waits: when the editing thread holds the mutex at that moment,
// the copy is tried again at the next hand-over point.
#pragma once

#include <atomic>
#include <mutex>

namespace vesk::bramel::effect {

class StagedHandOver {
public:
    // Editing thread: runs `write` (which fills the staged values) under the mutex, then raises the flag.
    template <class Write>
    void Stage(Write&& write) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        write();
        pending_.store(true, std::memory_order_release);
    }

    // Audio thread: when a change waits and the mutex is free, runs `take` (which copies the staged
    // values) under the mutex and lowers the flag. True when the values were taken.
    template <class Take>
    bool TakeIfPending(Take&& take) {
        if (!pending_.load(std::memory_order_acquire)) {
            return false;
        }
        if (!mutex_.try_lock()) {
            return false;
        }
        const bool taken = pending_.load(std::memory_order_relaxed);
        if (taken) {
            take();
            pending_.store(false, std::memory_order_relaxed);
        }
        mutex_.unlock();
        return taken;
    }

    // Makes the staged values count as new again (taken at the next hand-over point).
    void MarkPending() { pending_.store(true, std::memory_order_release); }
    bool IsPending() const { return pending_.load(std::memory_order_acquire); }

private:
    std::recursive_mutex mutex_;
    std::atomic<bool> pending_{false};
};

} // namespace vesk::bramel::effect
