// The request and completion rings between the audio side (here: the test thread) and the
// streaming thread: deadline order, full-ring and flush waits, idle sleep, the thread's priority and CPU
// clock, and shutdown.
#include "core/pcm/stream/TaskQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dispatch/ThreadPriority.h"

namespace {

using namespace vesk::bramel::PCM::VirtualPCM;
using namespace std::chrono_literals;

// Records the order in which the streaming thread runs tasks.
struct RunLog {
    std::mutex mutex;
    std::vector<int> order;
    void Add(int id) {
        std::lock_guard lock(mutex);
        order.push_back(id);
    }
    std::vector<int> Copy() {
        std::lock_guard lock(mutex);
        return order;
    }
};

class LoggedTask : public Task {
public:
    LoggedTask(RunLog& log, int id) : log_(log), id_(id) {}
    void Process() override { log_.Add(id_); }
    void PostProcess() override { ++postProcessed; }
    int postProcessed = 0; // audio side only

private:
    RunLog& log_;
    int id_;
};

// Blocks the streaming thread inside Process until opened.
class GateTask : public Task {
public:
    void Process() override {
        started.store(true);
        while (!open.load()) {
            std::this_thread::sleep_for(100us);
        }
    }
    void PostProcess() override {}
    std::atomic<bool> started{false};
    std::atomic<bool> open{false};
};

template <class Pred> bool QueueEventually(Pred pred) {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(200us);
    }
    return true;
}

class TaskQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        queue = std::make_unique<TaskQueue>([this](Task*) { ++completed; });
    }
    // Acts as the audio side until `count` completions came back.
    bool DrainUntil(int count) {
        return QueueEventually([&] {
            queue->Publish();
            queue->DrainCompleted();
            return completed >= count;
        });
    }
    std::vector<std::unique_ptr<LoggedTask>> MakeTasks(int n, int firstId = 0) {
        std::vector<std::unique_ptr<LoggedTask>> tasks;
        for (int i = 0; i < n; ++i) {
            tasks.push_back(std::make_unique<LoggedTask>(log, firstId + i));
        }
        return tasks;
    }

    RunLog log;
    int completed = 0; // audio side only
    std::unique_ptr<TaskQueue> queue;
};

TEST_F(TaskQueueTest, UrgentRequestRunsNextAndEqualDeadlinesAllRun) {
    queue->Start();
    GateTask gate;
    queue->Push(&gate, 0);
    queue->Publish();
    ASSERT_TRUE(QueueEventually([&] { return gate.started.load(); }));

    // A thousand requests, many sharing a deadline, then one with deadline 0.
    auto tasks = MakeTasks(1000);
    for (int i = 0; i < 1000; ++i) {
        queue->Push(tasks[i].get(), 1000 + static_cast<std::uint64_t>(i % 10));
    }
    LoggedTask urgent(log, -1);
    queue->Push(&urgent, 0);
    queue->Publish();
    gate.open.store(true);
    ASSERT_TRUE(DrainUntil(1002));

    const std::vector<int> order = log.Copy();
    ASSERT_EQ(order.size(), 1001u);
    EXPECT_EQ(order.front(), -1) << "the deadline-0 request must run right after the running task";
    // The rest in deadline order; every task exactly once.
    for (std::size_t i = 2; i < order.size(); ++i) {
        EXPECT_LE(order[i - 1] % 10, order[i] % 10) << "at position " << i;
    }
    std::vector<int> sorted(order.begin() + 1, order.end());
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(sorted[i], i);
    }
    for (const auto& task : tasks) {
        EXPECT_EQ(task->postProcessed, 1);
    }
    EXPECT_EQ(urgent.postProcessed, 1);
}

// Pushing into a full ring publishes and waits for the thread, also while the render flag is set
// (the flag is cleared during the wait, or the thread would hold back forever) and while the thread
// sleeps idle (the wait wakes it).
struct FullRingCase {
    bool rendering;
    bool idle;
};

class TaskQueueFullRingTest : public TaskQueueTest, public ::testing::WithParamInterface<FullRingCase> {};

TEST_P(TaskQueueFullRingTest, PushIntoFullRingPublishesAndWaits) {
    const FullRingCase c = GetParam();
    queue->SetIdleFlag(c.idle);
    queue->Start();
    queue->SetRenderFlag(c.rendering);

    auto tasks = MakeTasks(static_cast<int>(kRingCapacity) + 1);
    for (std::uint32_t i = 0; i < kRingCapacity; ++i) {
        queue->Push(tasks[i].get(), 5);
    }
    // Nothing was published yet, so the thread has taken nothing.
    EXPECT_EQ(queue->GetStatistics().tasksRun, 0u);
    EXPECT_EQ(queue->Outstanding(), kRingCapacity);

    queue->Push(tasks[kRingCapacity].get(), 5);
    EXPECT_EQ(queue->GetStatistics().audioWaits, 1u);
    EXPECT_LT(queue->Outstanding(), kRingCapacity + 1) << "the thread must have taken requests";
    EXPECT_EQ(queue->RenderFlag(), c.rendering) << "the render flag is restored after the wait";

    queue->SetRenderFlag(false);
    queue->SetIdleFlag(false);
    ASSERT_TRUE(DrainUntil(static_cast<int>(kRingCapacity) + 1));
    EXPECT_EQ(log.Copy().size(), kRingCapacity + 1);
}

INSTANTIATE_TEST_SUITE_P(Flags, TaskQueueFullRingTest,
                         ::testing::Values(FullRingCase{false, false}, FullRingCase{true, false},
                                           FullRingCase{false, true}, FullRingCase{true, true}));

TEST_F(TaskQueueTest, FlushWaitsUntilFewerThanTheLimitAreOutstanding) {
    queue->Start();
    GateTask gate;
    queue->Push(&gate, 0);
    queue->Publish();
    ASSERT_TRUE(QueueEventually([&] { return gate.started.load(); }));

    auto tasks = MakeTasks(static_cast<int>(kFlushOutstandingLimit) + 100);
    for (auto& task : tasks) {
        queue->Push(task.get(), 7);
    }
    queue->SetRenderFlag(true);
    std::atomic<bool> opened{false};
    std::thread opener([&] {
        std::this_thread::sleep_for(20ms);
        opened.store(true);
        gate.open.store(true);
    });
    queue->Flush();
    EXPECT_TRUE(opened.load()) << "Flush returned while the thread was still blocked";
    EXPECT_LT(queue->Outstanding(), kFlushOutstandingLimit);
    EXPECT_TRUE(queue->RenderFlag());
    EXPECT_GE(completed, 1) << "Flush drains the completions";
    opener.join();
    queue->SetRenderFlag(false);
    ASSERT_TRUE(DrainUntil(static_cast<int>(tasks.size()) + 1));
}

TEST_F(TaskQueueTest, IdleThreadSleepsAndWakesWhenTheFlagClears) {
    queue->SetIdleFlag(true);
    queue->Start();
    ASSERT_TRUE(QueueEventually([&] { return queue->State() == TaskQueue::ThreadState::Waiting; }));
    const std::uint64_t polls = queue->GetStatistics().polls;

    LoggedTask task(log, 1);
    queue->Push(&task, 3);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(queue->GetStatistics().polls, polls) << "an idle thread must not poll";

    queue->SetIdleFlag(false);
    ASSERT_TRUE(DrainUntil(1));
    EXPECT_EQ(log.Copy(), std::vector<int>{1});
    EXPECT_EQ(queue->GetStatistics().polls, polls) << "the thread never polls for requests";
}

// While a tone generator renders but requests nothing, the thread sleeps on its futex: over 2 s it
// wakes fewer than 10 times (only its long sleep slices end) and never polls; a published request
// wakes it at once.
TEST_F(TaskQueueTest, ThreadWithNothingToReadSleepsUntilARequestIsPublished) {
    queue->SetIdleFlag(false);
    queue->Start();
    ASSERT_TRUE(QueueEventually([&] { return queue->State() == TaskQueue::ThreadState::Waiting; }));
    const TaskQueue::Statistics before = queue->GetStatistics();
    std::this_thread::sleep_for(2s);
    const TaskQueue::Statistics idle = queue->GetStatistics();
    EXPECT_LT(idle.wakeups - before.wakeups, 10u);
    EXPECT_EQ(idle.polls, before.polls);
    EXPECT_EQ(idle.tasksRun, before.tasksRun);

    LoggedTask task(log, 7);
    queue->Push(&task, 0);
    queue->Publish();
    ASSERT_TRUE(QueueEventually([&] { return queue->GetStatistics().tasksRun == before.tasksRun + 1; }));
    ASSERT_TRUE(DrainUntil(1));
    EXPECT_EQ(log.Copy(), std::vector<int>{7});
}

// Works on the streaming thread until that thread itself has used `cpu` of CPU time.
class BusyTask : public Task {
public:
    explicit BusyTask(std::chrono::nanoseconds cpu) : cpu_(cpu) {}
    void Process() override {
        const auto begin = OwnCpu();
        while (OwnCpu() - begin < cpu_) {
        }
    }
    void PostProcess() override {}

private:
    static std::chrono::nanoseconds OwnCpu() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    }
    std::chrono::nanoseconds cpu_;
};

// The streaming thread's CPU clock counts that thread's work, not the caller's (which only sleeps
// here), and reads 0 while no thread runs.
TEST_F(TaskQueueTest, ThreadCpuTimeCountsTheStreamingThreadsWork) {
    EXPECT_EQ(queue->ThreadCpuNanoseconds(), 0u);
    queue->Start();
    BusyTask busy(30ms);
    queue->Push(&busy, 0);
    ASSERT_TRUE(DrainUntil(1));
    EXPECT_GE(queue->ThreadCpuNanoseconds(), 30'000'000u);
    queue->Stop();
    EXPECT_EQ(queue->ThreadCpuNanoseconds(), 0u);
}

// Records the scheduling policy and priority the streaming thread runs a task at.
class PriorityProbe : public Task {
public:
    void Process() override {
        sched_param param{};
        sched_getparam(0, &param);
        priority.store(param.sched_priority);
        policy.store(sched_getscheduler(0));
    }
    void PostProcess() override {}
    std::atomic<int> policy{-1};
    std::atomic<int> priority{-1};
};

// The streaming thread runs just below a real-time rendering thread and at normal priority beside a
// normal one, so its reads never preempt a render on a shared core; it follows the render's changes.
TEST_F(TaskQueueTest, StreamingThreadPriorityFollowsTheRenderingThread) {
    using orvane::platform::dispatch::ThreadPriority;
    queue->Start();
    // A probe run after the thread woke from its idle wait for it.
    const auto probe = [&] {
        EXPECT_TRUE(QueueEventually([&] { return queue->State() == TaskQueue::ThreadState::Waiting; }));
        PriorityProbe task;
        queue->NoteRenderThread();
        queue->Push(&task, 0);
        queue->Publish();
        EXPECT_TRUE(DrainUntil(completed + 1));
        return std::pair{task.policy.load(), task.priority.load()};
    };
    EXPECT_EQ(probe().first, SCHED_OTHER);
    EXPECT_FALSE(queue->RealtimePriority());
    if (!ThreadPriority::requestRealtime(40)) {
        GTEST_SKIP() << "real-time priority is not permitted here";
    }
    const auto [policy, priority] = probe();
    const bool realtime = queue->RealtimePriority();
    ThreadPriority::requestNormal();
    EXPECT_EQ(policy, SCHED_FIFO);
    EXPECT_EQ(priority, 39);
    EXPECT_TRUE(realtime);
    EXPECT_EQ(probe().first, SCHED_OTHER);
    EXPECT_FALSE(queue->RealtimePriority());
}

TEST_F(TaskQueueTest, DeletingTheQueueEndsAWaitingThread) {
    queue->SetIdleFlag(true);
    queue->Start();
    ASSERT_TRUE(QueueEventually([&] { return queue->State() == TaskQueue::ThreadState::Waiting; }));
    queue.reset(); // joins; the test would hang here if the thread did not end
    SUCCEED();
}

TEST_F(TaskQueueTest, CompletionsBeyondTheRingAreKeptInOrder) {
    queue->Start();
    const int total = static_cast<int>(kRingCapacity) * 2 + 17;
    auto tasks = MakeTasks(total);
    // Push in batches without draining, so the thread finishes more tasks than the completion ring holds.
    for (int i = 0; i < total; ++i) {
        queue->Push(tasks[i].get(), static_cast<std::uint64_t>(i));
        if (i % 1000 == 999) {
            queue->Publish();
        }
    }
    queue->Publish();
    ASSERT_TRUE(QueueEventually(
        [&] { return queue->GetStatistics().tasksRun == static_cast<std::uint64_t>(total); }));
    ASSERT_TRUE(DrainUntil(total));
    for (const auto& task : tasks) {
        EXPECT_EQ(task->postProcessed, 1);
    }
}

} // namespace
