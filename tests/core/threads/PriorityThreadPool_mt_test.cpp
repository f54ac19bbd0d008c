// The priority thread pool: order of tasks (priority, then first in first out), every task run exactly
// once under concurrent posting, wait semantics, worker names as the system shows them, and stopping a
// pool whose workers sleep.
#include "core/threads/PriorityThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fstream>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

using Pool = vesk::nubix::core::PriorityThreadPool<>;

// Holds a one-thread pool's worker inside a task, so that everything posted meanwhile is queued and
// then runs in queue order once released.
class Gate {
public:
    explicit Gate(Pool& pool) {
        pool.post([this] {
            entered_.count_down();
            released_.wait();
        });
        entered_.wait();
    }
    void release() { released_.count_down(); }

private:
    std::latch entered_{1};
    std::latch released_{1};
};

class Recorder {
public:
    std::function<void()> task(std::string name) {
        return [this, name] {
            std::lock_guard lock(mutex_);
            order_.push_back(name);
        };
    }
    std::vector<std::string> order() {
        std::lock_guard lock(mutex_);
        return order_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> order_;
};

std::set<std::string> threadNamesOfThisProcess() {
    std::set<std::string> names;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) {
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    ::closedir(dir);
    return names;
}

TEST(PriorityThreadPool, OneThreadRunsTasksInPostingOrder) {
    Pool pool(1);
    Recorder recorder;
    Gate gate(pool);
    for (const char* name : {"a", "b", "c"}) {
        pool.post(recorder.task(name));
    }
    gate.release();
    pool.wait();
    EXPECT_EQ(recorder.order(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(PriorityThreadPool, HigherPriorityFirstThenFirstInFirstOut) {
    Pool pool(1);
    Recorder recorder;
    Gate gate(pool);
    pool.post(recorder.task("p0-first"), 0);
    pool.post(recorder.task("p1-first"), 1);
    pool.post(recorder.task("p0-second"), 0);
    pool.post(recorder.task("p9"), 9);
    pool.post(recorder.task("p1-second"), 1);
    pool.post(recorder.task("plain"));
    gate.release();
    pool.wait();
    EXPECT_EQ(recorder.order(),
              (std::vector<std::string>{"p9", "p1-first", "p1-second", "p0-first", "p0-second", "plain"}));
}

TEST(PriorityThreadPool, ConcurrentPostsRunEveryTaskExactlyOnce) {
    constexpr int kPosters = 4;
    constexpr int kTasksPerPoster = 500;
    std::vector<std::atomic<int>> runs(kPosters * kTasksPerPoster);
    Pool pool(3, "Stress");
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kTasksPerPoster; ++i) {
                const int slot = p * kTasksPerPoster + i;
                pool.post([&runs, slot] { runs[static_cast<size_t>(slot)].fetch_add(1); },
                          static_cast<std::uint64_t>(i % 3));
            }
        });
    }
    for (auto& t : posters) {
        t.join();
    }
    pool.wait();
    for (size_t i = 0; i < runs.size(); ++i) {
        ASSERT_EQ(runs[i].load(), 1) << "task " << i;
    }
}

TEST(PriorityThreadPool, WaitReturnsAtOnceWhenIdleAndOnlyAfterTheRunningTaskEnds) {
    Pool pool(2);
    pool.wait();
    std::atomic<bool> finished{false};
    std::latch started{1};
    pool.post([&] {
        started.count_down();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        finished.store(true);
    });
    started.wait(); // the queue is empty now, but the task is still running
    pool.wait();
    EXPECT_TRUE(finished.load());
}

TEST(PriorityThreadPool, WorkersCarryTheirNamesInTheSystem) {
    constexpr int kThreads = 3;
    Pool named(kThreads, "Loader");
    Pool unnamed(1);
    // Each worker of `named` holds one task until all are inside, so all are running (and named).
    std::latch inside(kThreads + 1);
    for (int i = 0; i < kThreads; ++i) {
        named.post([&] { inside.arrive_and_wait(); });
    }
    unnamed.post([&] { inside.arrive_and_wait(); });
    named.wait();
    unnamed.wait();
    const auto names = threadNamesOfThisProcess();
    for (const char* expected : {"Loader 0", "Loader 1", "Loader 2", "PriorityThrea 0"}) {
        EXPECT_TRUE(names.count(expected)) << expected;
    }
    EXPECT_EQ(unnamed.name(), "PriorityThreadPool [unnamed]");
}

TEST(PriorityThreadPool, StoppingWakesAndJoinsSleepingWorkers) {
    Pool pool(4, "Sleepy");
    EXPECT_EQ(pool.workerCount(), 4u);
    pool.stop();
    EXPECT_EQ(pool.workerCount(), 0u);
    pool.wait(); // nothing runs: returns at once
    pool.stop(); // a second stop is harmless
    { Pool destroyedWhileSleeping(2, "Gone"); }
    {
        // Destroyed with work queued behind a running task: the running task finishes, the rest is dropped.
        Pool busy(1, "Busy");
        Gate gate(busy);
        std::atomic<int> ran{0};
        busy.post([&] { ran.fetch_add(1); });
        std::thread releaser([&] { gate.release(); });
        busy.stop();
        releaser.join();
        EXPECT_LE(ran.load(), 1);
    }
}

} // namespace
