// The dispatch layer: thread names shortened to what Linux keeps, priority requests that may be refused,
// the monotonic host clock, serial, global and main queues, run-loop timers and notifications delivered
// on the main queue.
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/HostClock.h"
#include "platform/dispatch/ThreadName.h"
#include "platform/dispatch/ThreadPriority.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using orvane::platform::dispatch::DispatchQueue;
using orvane::platform::dispatch::HostClock;
using orvane::platform::dispatch::ThreadName;
using orvane::platform::dispatch::ThreadPriority;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::RunLoop;
using orvane::platform::foundation::RunLoopTimer;

struct ShortenCase {
    const char* name;
    const char* expected;
};

class ThreadNameShorten : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(ThreadNameShorten, KeepsAtMost15BytesAndTheWorkerIndex) {
    // Linux keeps 16 bytes for a thread name, the last one a NUL, which leaves 15. The suite
    // checks the exact text as well as the size, so a cut in the wrong place fails too.
    const std::string shortened = ThreadName::shorten(GetParam().name);
    EXPECT_EQ(shortened, GetParam().expected);
    EXPECT_LE(shortened.size(), 15u);
    EXPECT_EQ(ThreadName::shorten(GetParam().name), shortened);
}

// A last word of digits survives the cut and the front gives way: "PriorityThrea" is 13 bytes,
// plus a space and "0" makes 15, while the two digits of "12" leave room for 12 bytes of front.
// The last case has 16 digits, too many to keep as an index, so it is cut plainly after 15 bytes.
INSTANTIATE_TEST_SUITE_P(
    Names, ThreadNameShorten,
    ::testing::Values(ShortenCase{"Orvane VMT", "Orvane VMT"},
                      ShortenCase{"exactly15bytes!", "exactly15bytes!"},
                      ShortenCase{"PriorityThreadPool [unnamed] 0", "PriorityThrea 0"},
                      ShortenCase{"PriorityThreadPool [unnamed] 12", "PriorityThre 12"},
                      ShortenCase{"A long name without index", "A long name wit"},
                      ShortenCase{"Sample Loader   7", "Sample Loader 7"},
                      // Never cut inside a UTF-8 character ("é" is two bytes at bytes 14-15).
                      ShortenCase{"abcdefghijklmn\xC3\xA9xyz", "abcdefghijklmn"},
                      ShortenCase{"x 1234567890123456", "x 1234567890123"}));

TEST(ThreadName, NamesTheCallingThread) {
    std::string seen;
    // The name is set on a thread of its own, so the thread running the tests keeps its name.
    // Reading seen after join() needs no lock, because join() orders the write before the read.
    std::thread t([&] {
        ThreadName::setCurrent("Orvane Streaming Thread 1");
        seen = ThreadName::current();
    });
    t.join();
    EXPECT_EQ(seen, "Orvane Stream 1");
}

TEST(ThreadPriority, RealtimeRequestIsGrantedOrQuietlyRefused) {
    std::thread t([] {
        // Whether the request succeeds depends on the rights of the process, so neither answer is
        // a failure. What must hold is that the returned value agrees with the scheduling the
        // thread then really has. The thread ends right after, so the test runner never becomes
        // realtime.
        const bool granted = ThreadPriority::requestRealtime(70);
        EXPECT_EQ(granted, ThreadPriority::isRealtime());
    });
    t.join();
}

TEST(HostClock, IsMonotonicInNanoseconds) {
    const std::uint64_t a = HostClock::nowNanoseconds();
    std::this_thread::sleep_for(2ms);
    const std::uint64_t b = HostClock::nowNanoseconds();
    // sleep_for waits at least the given time, so 2 ms gives a lower bound of 2,000,000 ns. There
    // is no upper bound, because a busy machine may wake the thread much later.
    EXPECT_GE(b - a, 2000000u);
    const auto tp = HostClock::toTimePoint(b);
    // The converted time must lie on the steady_clock's own scale. now() is read after b, so b may
    // equal it but not lie beyond it.
    EXPECT_LE(tp, std::chrono::steady_clock::now());
}

TEST(DispatchQueue, SerialQueueRunsInOrderOnOneNamedThread) {
    DispatchQueue queue("Orvane serial queue");
    // These locals have no lock: the tasks of one serial queue touch them one after another, and
    // the test reads them after the sync below.
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::string name;
    for (int i = 0; i < 100; ++i) {
        queue.async([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
            name = ThreadName::current();
        });
    }
    // The empty block queues behind the 100 tasks, so its return means they have all run. Without
    // it the checks would race with the worker.
    queue.sync([] {});
    ASSERT_EQ(order.size(), 100u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(threads.size(), 1u);
    // The queue's label becomes its worker's name, cut to 15 bytes: "Orvane serial q" is 6 + 1 + 6
    // + 1 + 1.
    EXPECT_EQ(name, "Orvane serial q");
    // sync from the queue's own thread runs inline instead of deadlocking.
    bool inner = false;
    queue.sync([&] { queue.sync([&] { inner = true; }); });
    EXPECT_TRUE(inner);
}

TEST(DispatchQueue, DelayedTasksRunAfterEarlierDueOnes) {
    DispatchQueue queue("delays");
    std::vector<int> order;
    std::mutex m;
    // Makes a task that appends v. The number is captured by copy because the parameter is gone
    // when the task runs; order and m outlive the wait below and are captured by reference.
    auto record = [&](int v) {
        return [&, v] {
            std::lock_guard lock(m);
            order.push_back(v);
        };
    };
    // Submitted in the reverse of their due times (30 ms, 10 ms, at once), so plain submission
    // order would give 3, 2, 1.
    queue.asyncAfter(30ms, record(3));
    queue.asyncAfter(10ms, record(2));
    queue.async(record(1));
    std::latch done(1);
    // Due last, at 40 ms, so when it opens the latch the three recording tasks have run.
    queue.asyncAfter(40ms, [&] { done.count_down(); });
    done.wait();
    std::lock_guard lock(m);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(DispatchQueue, DestroyingASerialQueueRunsWhatWasSubmitted) {
    std::atomic<int> ran{0};
    {
        // The inner block ends the queue's life before ran is read; the destructor has to finish
        // the tasks first.
        DispatchQueue queue("drain");
        for (int i = 0; i < 10; ++i) {
            queue.async([&] { ran.fetch_add(1); });
        }
        // Counts as submitted although its hour has not passed: 10 immediate tasks and this one
        // give 11, and the destructor doesn't wait the hour out.
        queue.asyncAfter(1h, [&] { ran.fetch_add(1); });
    }
    EXPECT_EQ(ran.load(), 11);
}

// The names of the process's threads.
std::multiset<std::string> threadNames() {
    // A multiset, so that two threads with the same name count as two.
    std::multiset<std::string> names;
    // Linux lists each thread of the process as a folder here, with its name in the file comm. A
    // thread that ends between the listing and the open leaves name empty, which adds an empty
    // entry and no error.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    return names;
}

// Ending a queue's workers runs what was submitted (a delayed task at once), leaves no thread of the
// queue, and the queue starts a thread again with its next task, sync included.
TEST(DispatchQueue, EndingTheWorkersRunsWhatWasSubmittedAndTheQueueStartsAgain) {
    // The label is 14 bytes, so the kernel keeps it whole and the counts below can look for it
    // unshortened.
    DispatchQueue queue("org.orvane.end");
    std::atomic<int> ran{0};
    for (int round = 0; round < 2; ++round) {
        // Still waiting when the sync below overtakes it, so its 10 can arrive only through
        // endWorkers(). Each round adds 10 + 1, giving 11 and then 22; the second round shows that
        // the queue works again after its worker has ended.
        queue.asyncAfter(std::chrono::hours(1), [&] { ran.fetch_add(10); });
        queue.sync([&] { ran.fetch_add(1); }); // the worker has named itself by now
        EXPECT_EQ(threadNames().count("org.orvane.end"), 1u);
        queue.endWorkers();
        EXPECT_EQ(ran.load(), 11 * (round + 1));
        EXPECT_EQ(threadNames().count("org.orvane.end"), 0u);
    }
    bool inQueue = false;
    // isCurrent() has to be asked inside the block, as it depends on the calling thread.
    queue.sync([&] { inQueue = queue.isCurrent(); });
    EXPECT_TRUE(inQueue);
    queue.endWorkers();
    queue.endWorkers(); // nothing running: nothing to do
    EXPECT_EQ(threadNames().count("org.orvane.end"), 0u);
}

TEST(DispatchQueue, GlobalQueueRunsTasksSideBySide) {
    DispatchQueue& global = DispatchQueue::global();
    EXPECT_EQ(&global, &DispatchQueue::global(DispatchQueue::QualityOfService::Default));
    // Two tasks that each wait for the other can only finish when they run at the same time.
    std::latch both(2);
    // Keeps the test's locals alive until both tasks are done with them. The global queue outlives
    // this test, so returning earlier would leave tasks holding references to dead latches.
    std::latch finished(2);
    for (int i = 0; i < 2; ++i) {
        global.async([&] {
            // With a single worker the first task would block here and the second would never
            // start.
            both.arrive_and_wait();
            finished.count_down();
        });
    }
    finished.wait();
    SUCCEED();
}

TEST(DispatchQueue, MainQueueRunsOnTheThreadSpinningTheMainRunLoop) {
    // A default-made id equals no running thread's id, so it serves as the mark for "not run yet".
    std::thread::id ranOn;
    std::thread poster([&] { DispatchQueue::main().async([&] { ranOn = std::this_thread::get_id(); }); });
    // async returns without waiting for the task, so the poster can be joined before the loop
    // spins. The task then stays queued until runUntil below.
    poster.join();
    EXPECT_TRUE(RunLoop::main().runUntil(5s, [&] { return ranOn != std::thread::id(); }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    // sync onto the main queue from another thread waits for the spinning thread.
    std::atomic<bool> synced{false};
    std::thread syncer([&] { DispatchQueue::main().sync([&] { synced.store(true); }); });
    // The loop must spin before the join: syncer is blocked until the main thread runs its block,
    // and joining first would leave both waiting on each other.
    EXPECT_TRUE(RunLoop::main().runUntil(5s, [&] { return synced.load(); }));
    syncer.join();
}

TEST(RunLoop, TimersFireOnTheSpinningThreadUntilInvalidated) {
    RunLoop loop;
    int ticks = 0;
    auto timer = RunLoopTimer::schedule(loop, 1ms, true, [&](RunLoopTimer& t) {
        if (++ticks == 3) {
            // Invalidated from inside its own callback, on the third tick. The callback uses the
            // reference it is handed, since the variable timer is still being initialized where
            // the lambda is written.
            t.invalidate();
        }
    });
    int once = 0;
    auto single = RunLoopTimer::schedule(loop, 0ms, false, [&](RunLoopTimer&) { ++once; });
    EXPECT_TRUE(loop.runUntil(5s, [&] { return ticks == 3 && once == 1; }));
    // Five more intervals of the 1 ms timer: one that was still live would push ticks past 3.
    loop.runFor(5ms);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(timer->isValid());
    // A timer that doesn't repeat becomes invalid by itself after firing; nobody called
    // invalidate() on it.
    EXPECT_FALSE(single->isValid());
}

TEST(RunLoop, TimeoutAndStopEndASpin) {
    RunLoop loop;
    EXPECT_FALSE(loop.runUntil(1ms, [] { return false; }));
    // Queued before the spin, so the stop happens inside the next runUntil. Its limit is an hour,
    // so returning promptly shows that the stop ended it, and the answer is false because the
    // condition never held.
    loop.perform([&] { loop.stop(); });
    EXPECT_FALSE(loop.runUntil(1h, [] { return false; }));
    int ran = 0;
    loop.performAfter(1ms, [&] { ++ran; });
    EXPECT_TRUE(loop.runUntil(5s, [&] { return ran == 1; }));
    EXPECT_EQ(loop.runPending(), 0u);
}

TEST(NotificationCenter, DeliversOnTheMainQueueWithUserInfo) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    std::vector<std::string> seen;
    std::thread::id deliveredOn;
    // Only the address matters, as the identity of a sender; the value is never read.
    int sender = 0;
    const auto port = center.addObserver("MIDIPortAdded", [&](const Notification& n) {
        deliveredOn = std::this_thread::get_id();
        const std::string* name = n.value<std::string>("name");
        seen.push_back(name ? *name : "?");
    });
    const auto any = center.addObserver("", [&](const Notification& n) { seen.push_back("any:" + n.name); });
    // The last argument narrows this observer to posts from &sender, so the post with a null
    // sender passes it by.
    const auto fromSender = center.addObserver(
        "Changed", [&](const Notification&) { seen.push_back("sender"); }, &sender);

    std::thread poster([&] {
        center.post("MIDIPortAdded", nullptr, {{"name", std::string("Keys")}});
        center.post("Changed", &sender);
        center.post("Changed", nullptr);
    });
    poster.join();
    // Five entries from three posts: the port post reaches port and any, the first "Changed"
    // reaches any and fromSender, the second reaches any alone. Within one post, observers are
    // called in the order they were added.
    EXPECT_TRUE(RunLoop::main().runUntil(5s, [&] { return seen.size() >= 5; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"Keys", "any:MIDIPortAdded", "any:Changed", "sender",
                                              "any:Changed"}));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());

    // Removed before delivery: not called.
    center.post("MIDIPortAdded", nullptr, {{"name", std::string("Late")}});
    // The default center outlives this test and the observers capture its locals, so they have to
    // be removed before the test returns, whatever the check below needs.
    center.removeObserver(port);
    center.removeObserver(any);
    center.removeObserver(fromSender);
    // Gives a delivery still queued from the last post its chance to run, so the unchanged count
    // means something.
    RunLoop::main().runPending();
    EXPECT_EQ(seen.size(), 5u);
}

} // namespace
