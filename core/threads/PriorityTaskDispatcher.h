// A priority queue of tasks shared by the workers of a PriorityThreadPool: higher priorities first and,
// among equal priorities, first in, first out (when StableOrder is true). Any thread may post and wait.
//
// Locks: the queue is touched only under queueMutex; tasks run outside every lock. wakeMutex is taken
// before queueMutex (waitForTask), idleMutex before queueMutex (waitIdle); post takes queueMutex and
// wakeMutex one after the other, never both.
#pragma once

#include "core/threads/MutexLockPolicy.h"
#include "core/threads/TaskDispatcherBase.h"
#include "core/threads/ThreadsConstants.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vesk::nubix::core {

template <typename Priority = std::uint64_t, bool StableOrder = true, typename LockPolicy = mutex_lock_policy,
          typename Task = std::function<void()>>
class PriorityTaskDispatcher : public TaskDispatcherBase<Task> {
public:
    using mutex_type = typename LockPolicy::mutex_type;
    using lock_guard = typename LockPolicy::lock_guard;
    using unique_lock = typename LockPolicy::unique_lock;

    PriorityTaskDispatcher() : queueMutex(std::make_unique<mutex_type>()) {}
    ~PriorityTaskDispatcher() override { stop(); }

    PriorityTaskDispatcher(const PriorityTaskDispatcher&) = delete;
    PriorityTaskDispatcher& operator=(const PriorityTaskDispatcher&) = delete;

    void post(Task task) override { post(std::move(task), static_cast<Priority>(kDefaultTaskPriority)); }

    // Queues a task at the given priority and wakes one sleeping worker.
    void post(Task task, Priority priority) {
        {
            lock_guard lock(*queueMutex);
            const std::uint64_t number = sequence++;
            queue.push_back(Entry{std::move(task), priority, number});
            std::push_heap(queue.begin(), queue.end(), comesAfter);
        }
        lock_guard lock(wakeMutex);
        taskAvailable.notify_one();
    }

    void runAll() override { run_(false); }
    void runOne() override { run_(true); }

    void waitForTask() override {
        unique_lock wake(wakeMutex);
        taskAvailable.wait(wake, [this] { return !running.load() || !queueEmpty_(); });
    }

    void runLoop() override {
        while (running.load()) {
            runAll();
            waitForTask();
        }
    }

    // Clears the running flag and wakes every sleeping worker so it can leave its loop, and every caller
    // of waitIdle, which no longer waits for tasks that no worker will take.
    void stop() override {
        running.store(false);
        {
            lock_guard lock(wakeMutex);
            taskAvailable.notify_all();
        }
        lock_guard lock(idleMutex);
        idleCondition.notify_all();
    }

    // Returns once the queue is empty and no task runs; after stop, once no task runs.
    void waitIdle() override {
        unique_lock idle(idleMutex);
        // The queue is looked at before the count: a worker counts itself active before it takes a task,
        // so a task taken between the two looks is still seen as running.
        idleCondition.wait(idle, [this] {
            const bool drained = queueEmpty_() || !running.load();
            return drained && activeCount.load() == 0;
        });
    }

    bool isRunning() const { return running.load(); }

private:
    struct Entry {
        Task task;
        Priority priority;
        std::uint64_t sequence;
    };

    // Heap order: `a` comes after `b` when its priority is lower or, at equal priority, it was posted later.
    static bool comesAfter(const Entry& a, const Entry& b) {
        if (a.priority != b.priority) {
            return a.priority < b.priority;
        }
        return StableOrder && a.sequence > b.sequence;
    }

    bool queueEmpty_() {
        lock_guard lock(*queueMutex);
        return queue.empty();
    }

    bool takeTop_(Task& task) {
        lock_guard lock(*queueMutex);
        if (queue.empty()) {
            return false;
        }
        std::pop_heap(queue.begin(), queue.end(), comesAfter);
        task = std::move(queue.back().task);
        queue.pop_back();
        return true;
    }

    void run_(bool justOne) {
        activeCount.fetch_add(1);
        Task task;
        while (takeTop_(task)) {
            task();
            task = Task();
            if (justOne) {
                break;
            }
        }
        activeCount.fetch_sub(1);
        lock_guard lock(idleMutex);
        idleCondition.notify_all();
    }

    std::atomic<bool> running{true};
    std::atomic<std::int32_t> activeCount{0};
    std::uint64_t sequence = 0;
    std::unique_ptr<mutex_type> queueMutex;
    mutex_type wakeMutex;
    std::condition_variable taskAvailable;
    mutex_type idleMutex;
    std::condition_variable idleCondition;
    std::vector<Entry> queue;
};

} // namespace vesk::nubix::core
