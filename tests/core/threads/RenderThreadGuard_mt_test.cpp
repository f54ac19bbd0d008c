// The render-thread guard trips on what a render thread must not do (allocate, free, wait on a lock,
// touch a file) and on nothing else: not on lock-free work, try-locks, or other threads' calls.
#include "tests/support/RenderThreadGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using orvane::testing::lastRenderThreadViolation;
using orvane::testing::RenderThreadGuard;
using orvane::testing::renderThreadViolations;
using orvane::testing::RenderThreadViolations;
using orvane::testing::resetRenderThreadViolations;

// Keeps the optimiser from removing an allocation whose result is never used.
void* volatile gSink = nullptr;

// Resets the counters first, so each result covers this one piece of work. The std::function is
// already built when the guard arms, so an allocation made to hold its captures is not counted.
RenderThreadViolations RunArmed(const std::function<void()>& work) {
    resetRenderThreadViolations();
    {
        RenderThreadGuard guard;
        work();
    }
    // Read after the guard's scope has closed, so whatever the caller does next with the result
    // runs unarmed.
    return renderThreadViolations();
}

struct TrippingCase {
    const char* name;
    std::function<void()> work;
    // Pointer to the member of the result that this case must raise; the test reads it with `v.*`,
    // so one loop can check different counters.
    long RenderThreadViolations::*counter;
    std::function<void()> cleanup = [] {}; // runs unarmed afterwards
};

// Shared by the cases and the tests below. Every user must release them before it ends, or a later
// blocking lock would hang and the try-locks would fail.
std::mutex gMutex;
std::shared_mutex gSharedMutex;
std::condition_variable gCondition;

const std::vector<TrippingCase>& TrippingCases() {
    static const std::vector<TrippingCase> cases = {
        {"operator new", [] { gSink = new int(7); }, &RenderThreadViolations::allocations,
         [] { delete static_cast<int*>(gSink); }},
        {"malloc", [] { gSink = std::malloc(64); }, &RenderThreadViolations::allocations,
         [] { std::free(gSink); }},
        {"vector growth",
         [] {
             // The vector also frees its storage while the guard is armed, so this case needs no
             // cleanup, and it is one reason why only the named counter is checked.
             std::vector<int> v;
             v.push_back(1);
             gSink = v.data();
         },
         &RenderThreadViolations::allocations},
        {"string beyond the small buffer",
         [] {
             // A hundred characters exceed the small buffer of the common standard libraries, so
             // the text has to go on the heap.
             std::string s(100, 'x');
             gSink = s.data();
         },
         &RenderThreadViolations::allocations},
        {"mutex lock", [] { std::lock_guard lock(gMutex); }, &RenderThreadViolations::waitingLocks},
        {"shared lock", [] { std::shared_lock lock(gSharedMutex); }, &RenderThreadViolations::waitingLocks},
        {"exclusive lock", [] { std::unique_lock lock(gSharedMutex); },
         &RenderThreadViolations::waitingLocks},
        {"condition wait",
         [] {
             // A try-lock is not counted, as QuietOnRenderSafeWork checks, so the violation comes
             // from the wait and not from taking the mutex.
             std::unique_lock lock(gMutex, std::try_to_lock);
             // Nobody notifies this condition; the short timeout is what ends the wait.
             gCondition.wait_for(lock, std::chrono::microseconds(1));
         },
         &RenderThreadViolations::waitingLocks},
        {"fopen", [] { gSink = std::fopen("/proc/self/stat", "r"); }, &RenderThreadViolations::fileAccesses,
         [] {
             // fopen may have returned null, and fclose must not be given a null pointer.
             if (gSink != nullptr)
                 std::fclose(static_cast<FILE*>(gSink));
         }},
        {"filesystem exists",
         [] { gSink = std::filesystem::exists("/nonexistent/x") ? std::malloc(0) : nullptr; },
         &RenderThreadViolations::fileAccesses},
        {"directory scan",
         [] {
             // With an error_code the iterator does not throw if the directory cannot be opened,
             // so the case cannot leave RunArmed by an exception.
             std::error_code error;
             std::filesystem::directory_iterator it("/proc/self", error);
         },
         &RenderThreadViolations::fileAccesses},
    };
    return cases;
}

TEST(RenderThreadGuard, TripsOnEachForbiddenCall) {
    for (const TrippingCase& c : TrippingCases()) {
        SCOPED_TRACE(c.name);
        const RenderThreadViolations v = RunArmed(c.work);
        // At least one, not exactly one: a single library call may allocate, lock or open more
        // than once inside.
        EXPECT_GE(v.*(c.counter), 1);
        EXPECT_STRNE(lastRenderThreadViolation(), "none");
        // Runs after the guard is gone and the counts are copied, so releasing the memory or file
        // here does not affect the result.
        c.cleanup();
    }
}

TEST(RenderThreadGuard, CountsAFreeOnTheRenderThread) {
    void* p = std::malloc(32);
    gSink = p;
    // The block is allocated before arming and only its pointer is captured. One free and no
    // allocation also shows that calling through the std::function adds no counts of its own.
    const RenderThreadViolations v = RunArmed([p] { std::free(p); });
    EXPECT_EQ(v.frees, 1);
    EXPECT_EQ(v.allocations, 0);
}

TEST(RenderThreadGuard, QuietOnRenderSafeWork) {
    std::atomic<int> counter{0};
    float buffer[256] = {};
    const RenderThreadViolations v = RunArmed([&] {
        for (int i = 0; i < 256; ++i)
            buffer[i] = static_cast<float>(i) * 0.5f;
        counter.fetch_add(1);
        if (gMutex.try_lock())
            gMutex.unlock();
        // Freeing null is defined to do nothing, so the guard must not count it as a free.
        std::free(nullptr);
    });
    EXPECT_EQ(v.total(), 0) << lastRenderThreadViolation();
    EXPECT_STREQ(lastRenderThreadViolation(), "none");
}

TEST(RenderThreadGuard, UnarmedThreadsAreNotCounted) {
    resetRenderThreadViolations();
    gSink = new int(1);
    delete static_cast<int*>(gSink);
    { std::lock_guard lock(gMutex); }
    // The two flags keep the guard alive on the render thread during the whole loop below: the
    // loop starts once `armed` is set, and the guard ends only after `done`. Both sides spin on
    // atomics, because a blocking wait on the render thread would itself be a violation.
    std::atomic<bool> armed{false};
    std::atomic<bool> done{false};
    std::thread render([&] {
        RenderThreadGuard guard;
        armed = true;
        while (!done)
            std::this_thread::yield();
    });
    while (!armed)
        std::this_thread::yield();
    // Each round allocates, locks and frees on this thread while the other is armed. Arming that
    // applied to the whole process instead of one thread would make the total nonzero.
    for (int i = 0; i < 100; ++i) {
        auto p = std::make_unique<std::vector<int>>(100);
        std::lock_guard lock(gMutex);
    }
    done = true;
    render.join();
    EXPECT_EQ(renderThreadViolations().total(), 0) << lastRenderThreadViolation();
}

// Leaving the inner scope must not disarm the outer one, or the malloc would be missed and
// allocations would be 0. Leaving the outer scope must disarm, or the final free would be counted.
TEST(RenderThreadGuard, GuardsNestAndDisarmOnExit) {
    resetRenderThreadViolations();
    {
        RenderThreadGuard outer;
        { RenderThreadGuard inner; }
        gSink = std::malloc(8); // still armed by the outer guard
    }
    std::free(gSink); // disarmed
    const RenderThreadViolations v = renderThreadViolations();
    EXPECT_EQ(v.allocations, 1);
    EXPECT_EQ(v.frees, 0);
}

} // namespace
