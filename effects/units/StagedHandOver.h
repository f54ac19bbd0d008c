// Hands a unit's parameter changes from the editing thread to the audio thread: the editing thread
// writes the staged values while it holds the hand-over's flag and raises the pending flag; the audio
// thread looks at the pending flag at hand-over points (every 64 samples) and copies the staged values
// while it holds the hand-over's flag. Neither side ever sleeps on a lock: the audio thread only tries
// the flag (when the editing thread holds it, the copy is tried again at the next hand-over point), and
// the editing thread spins for the few instructions of a copy in progress. Edits come from one thread
// at a time (the unit's owner: the audio thread itself, or the thread the owner hands the unit to).
#pragma once

#include <atomic>
#include <thread>

namespace vesk::bramel::effect {

class StagedHandOver {
public:
    // Editing thread: runs `write` (which fills the staged values) holding the flag, then raises the
    // pending flag.
    template <class Write> void Stage(Write&& write) {
        while (busy_.exchange(true, std::memory_order_acquire)) {
            std::this_thread::yield(); // the audio thread is copying the staged values
        }
        write();
        pending_.store(true, std::memory_order_release);
        busy_.store(false, std::memory_order_release);
    }

    // Audio thread: when a change waits and the flag is free, runs `take` (which copies the staged
    // values) holding the flag and lowers the pending flag. True when the values were taken.
    template <class Take> bool TakeIfPending(Take&& take) {
        if (!pending_.load(std::memory_order_acquire)) {
            return false;
        }
        if (busy_.exchange(true, std::memory_order_acquire)) {
            return false;
        }
        const bool taken = pending_.load(std::memory_order_relaxed);
        if (taken) {
            take();
            pending_.store(false, std::memory_order_relaxed);
        }
        busy_.store(false, std::memory_order_release);
        return taken;
    }

    // Makes the staged values count as new again (taken at the next hand-over point).
    void MarkPending() { pending_.store(true, std::memory_order_release); }
    bool IsPending() const { return pending_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> busy_{false};
    std::atomic<bool> pending_{false};
};

} // namespace vesk::bramel::effect
