// A fixed set of named worker threads taking tasks from one PriorityTaskDispatcher. Worker i names its
// thread with the pool name, a blank and i. Stopping (or destroying) the pool wakes sleeping workers and
// joins them all; tasks still queued then are dropped.
#pragma once

#include "core/threads/PriorityTaskDispatcher.h"
#include "core/threads/SetThreadName.h"
#include "core/threads/ThreadPoolBase.h"

#include <string>
#include <thread>
#include <vector>

namespace vesk::nubix::core {

template <typename Priority = std::uint64_t, bool StableOrder = true, typename LockPolicy = mutex_lock_policy,
          typename Task = std::function<void()>>
class PriorityThreadPool : public ThreadPoolBase<Task> {
public:
    using Dispatcher = PriorityTaskDispatcher<Priority, StableOrder, LockPolicy, Task>;

    explicit PriorityThreadPool(std::size_t threadCount = 1, std::string name = kUnnamedPoolName)
        : name_(std::move(name)), threadCount_(threadCount), dispatcher_(std::make_unique<Dispatcher>()) {
        start();
    }
    ~PriorityThreadPool() override { stop(); }

    PriorityThreadPool(const PriorityThreadPool&) = delete;
    PriorityThreadPool& operator=(const PriorityThreadPool&) = delete;

    void start() override {
        if (!workers_.empty() || !dispatcher_->isRunning()) {
            return;
        }
        workers_.reserve(threadCount_);
        for (std::size_t i = 0; i < threadCount_; ++i) {
            workers_.emplace_back([this, i] {
                set_thread_name(name_ + " " + std::to_string(i));
                dispatcher_->runLoop();
            });
        }
    }

    void stop() override {
        dispatcher_->stop();
        for (std::thread& worker : workers_) {
            if (worker.joinable()) {
                worker.join();
            }
        }
        workers_.clear();
    }

    void wait() override { dispatcher_->waitIdle(); }
    void post(Task task) override { dispatcher_->post(std::move(task)); }
    void post(Task task, Priority priority) { dispatcher_->post(std::move(task), priority); }

    const std::string& name() const { return name_; }
    std::size_t threadCount() const { return threadCount_; }
    // The number of worker threads held (0 after stop).
    std::size_t workerCount() const { return workers_.size(); }

private:
    std::string name_;
    std::size_t threadCount_;
    std::vector<std::thread> workers_;
    std::unique_ptr<Dispatcher> dispatcher_;
};

} // namespace vesk::nubix::core
