#include "platform/dispatch/BoundedServerCalls.h"

#include "platform/dispatch/ThreadName.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace orvane::platform::dispatch {

BoundedServerCalls& BoundedServerCalls::jack() {
    // Kept for the whole run: workers left to a stuck server may still end after main() returned.
    static auto* calls = new BoundedServerCalls(kJackAnswerWithin);
    return *calls;
}

bool BoundedServerCalls::run(std::function<void()> work, std::function<void()> ifLate) {
    if (stalled()) {
        keep(std::make_shared<std::function<void()>>(std::move(work))); // see the header: never run
        return false;
    }
    struct Call {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool abandoned = false;
    };
    auto call = std::make_shared<Call>();
    std::thread([this, call, work = std::move(work), ifLate = std::move(ifLate)]() mutable {
        ThreadName::setCurrent("Orvane server call");
        work();
        work = nullptr; // what the work held goes here, within the caller's wait
        std::unique_lock lock(call->mutex);
        call->done = true;
        if (!call->abandoned) {
            call->ended.notify_all();
            return;
        }
        lock.unlock();
        if (ifLate)
            ifLate();
        ifLate = nullptr;
        stuck_.fetch_sub(1, std::memory_order_acq_rel);
    }).detach();
    std::unique_lock lock(call->mutex);
    if (call->ended.wait_for(lock, answerWithin_, [&] { return call->done; }))
        return true;
    call->abandoned = true;
    stuck_.fetch_add(1, std::memory_order_acq_rel);
    timedOut_.fetch_add(1, std::memory_order_acq_rel);
    return false;
}

} // namespace orvane::platform::dispatch
