// The responder's timer thread: tasks run once, in due order, on the scheduler's thread; destruction drops
// tasks not yet due and joins at once.
#include "app/midi/ci/MidiCiScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(MidiCiThreadScheduler, RunsTasksInDueOrderAndJoinsOnDestruction) {
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> ran{0};
    {
        MidiCiThreadScheduler scheduler;
        ASSERT_TRUE(scheduler.Running());
        for (int i : {3, 1, 2}) {
            scheduler.After(i * 20'000'000LL, [&, i] {
                std::lock_guard lock(mutex);
                order.push_back(i);
                ++ran;
            });
        }
        scheduler.After(3'600'000'000'000LL, [&] { ++ran; }); // an hour away: dropped
        while (ran.load() < 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // The hour-long task was dropped by the destruction (which returned: the test would hang otherwise).
    EXPECT_EQ(ran.load(), 3);
}

} // namespace
