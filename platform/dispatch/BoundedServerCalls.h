// Calls into a client library whose server may stop answering (a JACK server stopped with SIGSTOP, or
// hung): each call is made on a worker thread of its own and waited for a bounded time, so the thread
// that asked (the main thread, the termination path) never hangs with the server. A call that does not
// return in time is left to its worker, which ends it whenever the server answers again; until then the
// line counts as stalled and later calls fail at once without running (the JACK library serialises the
// opening and closing of clients, so they would only queue behind the stuck one).
//
// A call's work must own what it touches (captured by value or by shared pointer): after a timeout it
// runs on while the caller goes on. Work refused because the line is stalled is never run and never
// destroyed: what it holds (a client of the server, say) could only be released through the server.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvane::platform::dispatch {

class BoundedServerCalls {
public:
    // How long a call to the JACK server may take before the server counts as not answering: far more
    // than a server that answers takes on a loaded machine, short enough that the termination path
    // (which may meet one such wait) still ends well within 3 s.
    static constexpr std::chrono::milliseconds kJackAnswerWithin{1500};
    // What a caller says when a call was not answered.
    static constexpr const char* kJackNoAnswer = "the JACK server does not answer";

    explicit BoundedServerCalls(std::chrono::milliseconds answerWithin) : answerWithin_(answerWithin) {}
    BoundedServerCalls(const BoundedServerCalls&) = delete;
    BoundedServerCalls& operator=(const BoundedServerCalls&) = delete;

    // The calls into the JACK client library that wait for the server (opening, activating, closing
    // clients), one line for the process.
    static BoundedServerCalls& jack();

    // Runs `work` on a worker thread and waits for it; true when it returned in time. False at once
    // while an earlier call is still stuck. When the wait times out, `ifLate` (when given) runs on the
    // worker right after `work` ends, to release what it made for a caller who is gone. The work
    // function is destroyed on the worker before the caller hears that it ended.
    bool run(std::function<void()> work, std::function<void()> ifLate = {});
    // Destroys `owned` (whose destructor waits for the server) through run(): on a worker, waiting a
    // bounded time; left alive when the server does not answer.
    template <class T> void release(std::unique_ptr<T> owned) {
        if (owned == nullptr)
            return;
        auto held = std::make_shared<std::unique_ptr<T>>(std::move(owned));
        run([held] { held->reset(); });
    }
    // Keeps `owned` for the rest of the run, never destroyed (its destructor would call into a server that
    // went away, which the JACK library does not survive).
    template <class T> void abandon(std::unique_ptr<T> owned) {
        keep(std::shared_ptr<T>(owned.release(), [](T*) {}));
    }
    // Keeps `held` alive for the rest of the run, never destroyed: for what a stuck server still uses (a
    // client whose close never returned), held where the process can still reach it.
    void keep(std::shared_ptr<void> held) {
        const std::lock_guard lock(keptLock_);
        kept_.push_back(std::move(held));
    }
    // True while a call that timed out has not returned.
    bool stalled() const { return stuck_.load(std::memory_order_acquire) > 0; }
    // Calls that timed out so far in the run (still stuck or not).
    std::size_t timedOut() const { return timedOut_.load(std::memory_order_acquire); }

private:
    const std::chrono::milliseconds answerWithin_;
    std::atomic<int> stuck_{0};
    std::atomic<std::size_t> timedOut_{0};
    std::mutex keptLock_;
    std::vector<std::shared_ptr<void>> kept_;
};

} // namespace orvane::platform::dispatch
