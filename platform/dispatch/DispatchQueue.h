// Queues of work: the main queue (served by the main run loop, where the UI and notifications live),
// serial queues (one thread of their own, tasks one after another in order) and global queues (a shared
// set of worker threads, tasks started in order and run side by side). Any thread may submit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::platform::dispatch {

class DispatchQueue {
public:
    using Task = std::function<void()>;
    enum class Kind { Main, Serial, Concurrent };
    // Classes of global queues, most urgent first; each has its own workers.
    enum class QualityOfService { UserInteractive, UserInitiated, Default, Utility, Background };

    static DispatchQueue& main();
    static DispatchQueue& global(QualityOfService qos = QualityOfService::Default);

    // A serial queue whose thread carries `label` as its name (shortened to what the system keeps).
    explicit DispatchQueue(std::string label);
    // Runs every task already submitted, then ends the queue's threads.
    ~DispatchQueue();
    // Runs every task submitted so far (delayed ones at once) and joins the queue's threads; the queue
    // stays usable and starts threads again with its next task. For code that must leave no thread
    // behind (a plug-in module about to be unloaded).
    void endWorkers();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    void async(Task task);
    void asyncAfter(std::chrono::nanoseconds delay, Task task);
    // Runs the task on the queue and returns when it has run. On the queue's own thread (or, for the
    // main queue, on a thread spinning the main run loop) it runs at once, so it never deadlocks.
    void sync(const Task& task);

    const std::string& label() const { return label_; }
    Kind kind() const { return kind_; }
    bool isCurrent() const;

private:
    struct Item {
        std::chrono::steady_clock::time_point due;
        std::uint64_t sequence;
        Task task;
    };

    DispatchQueue(Kind kind, std::string label, unsigned workers);
    void startWorkers_();
    void workerLoop_(unsigned index, std::uint64_t generation);

    const Kind kind_;
    const std::string label_;
    const unsigned workerCount_;
    mutable std::mutex mutex_;
    std::condition_variable wakeup_;
    std::vector<Item> items_; // min-heap by due time, then sequence
    std::uint64_t sequence_ = 0;
    bool stopping_ = false;
    // Workers are started in generations; those of a generation up to `ended_` leave once the queue is
    // empty. A task submitted meanwhile starts the next generation.
    std::uint64_t generation_ = 1;
    std::uint64_t ended_ = 0;
    std::vector<std::thread> workers_;
    std::vector<std::thread::id> workerIds_;
    std::vector<std::thread::id> endingIds_;
};

} // namespace orvane::platform::dispatch
