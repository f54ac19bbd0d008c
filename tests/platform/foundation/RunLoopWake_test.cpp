// A run loop served from another event loop: every kind of work added to it calls the wake hook (the
// other loop then turns and serves it), from any thread, and the earliest timer says when the other
// loop must turn at the latest.
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using orvane::platform::foundation::RunLoop;
using orvane::platform::foundation::RunLoopTimer;

namespace {

struct WorkCase {
    const char* name;
    std::function<void(RunLoop&)> add;
};

const WorkCase kWorkCases[] = {
    {"a task", [](RunLoop& loop) { loop.perform([] {}); }},
    {"a one-shot timer", [](RunLoop& loop) { loop.performAfter(std::chrono::hours(1), [] {}); }},
    {"a repeating timer",
     [](RunLoop& loop) { RunLoopTimer::schedule(loop, std::chrono::hours(1), true, [](RunLoopTimer&) {}); }},
    {"a stop", [](RunLoop& loop) { loop.stop(); }},
};

} // namespace

TEST(RunLoopWake, EveryKindOfWorkAddedFromAnotherThreadCallsTheHook) {
    for (const WorkCase& c : kWorkCases) {
        SCOPED_TRACE(c.name);
        RunLoop loop;
        std::atomic<int> wakes{0};
        loop.setWakeHook([&] { wakes.fetch_add(1); });
        std::thread([&] { c.add(loop); }).join();
        EXPECT_EQ(wakes.load(), 1);
        loop.setWakeHook({});
        c.add(loop);
        EXPECT_EQ(wakes.load(), 1) << "a removed hook is not called";
    }
}

TEST(RunLoopWake, TheEarliestTimerSaysWhenTheLoopMustTurn) {
    RunLoop loop;
    EXPECT_EQ(loop.nextTimerTime(), std::chrono::steady_clock::time_point::max());
    const auto before = std::chrono::steady_clock::now();
    loop.performAfter(std::chrono::hours(2), [] {});
    auto soon = RunLoopTimer::schedule(loop, std::chrono::hours(1), true, [](RunLoopTimer&) {});
    const auto next = loop.nextTimerTime();
    EXPECT_GE(next, before + std::chrono::hours(1));
    EXPECT_LT(next, before + std::chrono::hours(2));
    soon->invalidate();
    EXPECT_GE(loop.nextTimerTime(), before + std::chrono::hours(2))
        << "an invalidated timer no longer counts";
}
