/*
 * Keeps pending tasks in one heap ordered by due time and lets lazily started worker threads take
 * them from it, while the main queue passes its tasks straight to the main run loop. Submitting
 * pushes an item under the mutex and wakes the workers; a worker pops the earliest due item and
 * runs it with the mutex released. Ending the workers drains the heap before joining, and a
 * generation number tells the workers that must leave from those started later.
 */
#include "platform/dispatch/DispatchQueue.h"

#include "platform/dispatch/DispatchConstants.h"
#include "platform/dispatch/ThreadName.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <future>

namespace orvane::platform::dispatch {

using foundation::RunLoop;

namespace {

// The standard heap functions put the greatest element in front, so ordering by "later" brings the
// earliest due item there. Equal due times fall back to the sequence number, which keeps
// submission order.
bool laterFirst(const auto& a, const auto& b) {
    if (a.due != b.due) {
        return a.due > b.due;
    }
    return a.sequence > b.sequence;
}

const char* qosLabel(DispatchQueue::QualityOfService qos) {
    switch (qos) {
    case DispatchQueue::QualityOfService::UserInteractive:
        return "global.interactive";
    case DispatchQueue::QualityOfService::UserInitiated:
        return "global.initiated";
    case DispatchQueue::QualityOfService::Default:
        return "global.default";
    case DispatchQueue::QualityOfService::Utility:
        return "global.utility";
    case DispatchQueue::QualityOfService::Background:
        return "global.background";
    }
    return "global";
}

} // namespace

DispatchQueue& DispatchQueue::main() {
    // Zero workers, since asyncAfter() hands main-queue tasks to the run loop before it would
    // start threads. The queue is never deleted, so it stays usable during static destruction.
    static DispatchQueue* queue = new DispatchQueue(Kind::Main, "main", 0);
    return *queue;
}

DispatchQueue& DispatchQueue::global(QualityOfService qos) {
    // Global queues live for the whole process; their idle workers end with it.
    static std::mutex mutex;
    static DispatchQueue* queues[5] = {};
    std::lock_guard lock(mutex);
    DispatchQueue*& slot = queues[static_cast<int>(qos)];
    if (!slot) {
        // hardware_concurrency() may return 0 when the count is unknown; the queue then gets 2
        // workers, while 8 hardware threads give 8.
        const unsigned workers = std::max(kMinGlobalQueueWorkers, std::thread::hardware_concurrency());
        slot = new DispatchQueue(Kind::Concurrent, qosLabel(qos), workers);
    }
    return *slot;
}

DispatchQueue::DispatchQueue(std::string label) : DispatchQueue(Kind::Serial, std::move(label), 1) {}

DispatchQueue::DispatchQueue(Kind kind, std::string label, unsigned workers)
    : kind_(kind), label_(std::move(label)), workerCount_(workers) {}

DispatchQueue::~DispatchQueue() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a worker cannot check the flag, miss the wakeup and then sleep
        // for good.
        stopping_ = true;
        wakeup_.notify_all();
    }
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void DispatchQueue::startWorkers_() {
    // Called under mutex_: threads start with the first task.
    if (!workers_.empty()) {
        return;
    }
    for (unsigned i = 0; i < workerCount_; ++i) {
        // The generation is copied into the thread: generation_ moves on in endWorkers(), and the
        // worker must keep comparing its own.
        workers_.emplace_back([this, i, generation = generation_] { workerLoop_(i, generation); });
        workerIds_.push_back(workers_.back().get_id());
    }
}

// Must not be called from one of the queue's own tasks, as a thread cannot join itself.
void DispatchQueue::endWorkers() {
    std::vector<std::thread> ending;
    std::vector<std::thread::id> endingIds;
    {
        std::lock_guard lock(mutex_);
        if (workers_.empty()) {
            return;
        }
        // Emptying the member lists lets the next task start new workers while the old ones are
        // joined outside the mutex, which they need in order to finish.
        ending.swap(workers_);
        endingIds.swap(workerIds_);
        endingIds_.insert(endingIds_.end(), endingIds.begin(), endingIds.end());
        // The first call sets ended_ to 1 and generation_ to 2: workers of generation 1 leave,
        // later ones stay.
        ended_ = generation_++;
        wakeup_.notify_all();
    }
    for (std::thread& worker : ending) {
        worker.join();
    }
    std::lock_guard lock(mutex_);
    for (const std::thread::id id : endingIds) {
        std::erase(endingIds_, id);
    }
}

void DispatchQueue::workerLoop_(unsigned index, std::uint64_t generation) {
    ThreadName::setCurrent(workerCount_ > 1 ? label_ + " " + std::to_string(index) : label_);
    std::unique_lock lock(mutex_);
    for (;;) {
        // Worked out anew on each pass, because both conditions can change while the worker waits
        // or runs a task.
        const bool ending = stopping_ || generation <= ended_;
        if (items_.empty()) {
            if (ending) {
                return;
            }
            wakeup_.wait(lock);
            continue;
        }
        // A copy, because wait_until() releases the mutex and another thread may then reorder or
        // reallocate items_.
        const auto due = items_.front().due;
        // Delayed tasks still pending when the queue ends run at once rather than being lost.
        if (!ending && std::chrono::steady_clock::now() < due) {
            wakeup_.wait_until(lock, due);
            continue;
        }
        std::pop_heap(items_.begin(), items_.end(), laterFirst<Item, Item>);
        Task task = std::move(items_.back().task);
        items_.pop_back();
        // Running unlocked lets the task submit to this queue and lets other workers go on.
        lock.unlock();
        task();
        // Destroys what the task captured before the mutex is taken again, since a captured
        // object's destructor may use this queue.
        task = nullptr;
        lock.lock();
    }
}

void DispatchQueue::async(Task task) {
    asyncAfter(std::chrono::nanoseconds::zero(), std::move(task));
}

void DispatchQueue::asyncAfter(std::chrono::nanoseconds delay, Task task) {
    if (kind_ == Kind::Main) {
        if (delay.count() > 0) {
            RunLoop::main().performAfter(delay, std::move(task));
        } else {
            RunLoop::main().perform(std::move(task));
        }
        return;
    }
    std::lock_guard lock(mutex_);
    startWorkers_();
    items_.push_back(
        Item{std::chrono::steady_clock::now() + std::max(delay, std::chrono::nanoseconds::zero()),
             sequence_++, std::move(task)});
    std::push_heap(items_.begin(), items_.end(), laterFirst<Item, Item>);
    // Every worker re-checks the earliest due time (a new task may be due before the one it waits for).
    wakeup_.notify_all();
}

bool DispatchQueue::isCurrent() const {
    if (kind_ == Kind::Main) {
        return RunLoop::main().isCurrent();
    }
    std::lock_guard lock(mutex_);
    const auto self = std::this_thread::get_id();
    // Workers being joined may still run tasks; without their ids a sync() from such a task would
    // queue itself and wait.
    return std::find(workerIds_.begin(), workerIds_.end(), self) != workerIds_.end() ||
           std::find(endingIds_.begin(), endingIds_.end(), self) != endingIds_.end();
}

void DispatchQueue::sync(const Task& task) {
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    // Capturing by reference works because the caller stays blocked in wait() until the task has
    // run.
    async([&task, &done] {
        task();
        done.set_value();
    });
    finished.wait();
}

} // namespace orvane::platform::dispatch
