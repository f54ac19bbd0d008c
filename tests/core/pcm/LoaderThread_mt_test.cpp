// The loader thread of the tone generators' sample loads: it runs its work once at start, then sleeps
// until a Wake (no periodic turns while nothing is asked), and a Wake made while the work runs is not
// lost.
#include "core/pcm/LoaderThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using vesk::bramel::PCM::LoaderThread;
using namespace std::chrono_literals;

template <typename Done> bool Eventually(Done done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

TEST(LoaderThread, SleepsUntilWokenAndRunsOncePerWake) {
    std::atomic<int> runs{0};
    LoaderThread loader("test.loader", [&] { runs.fetch_add(1); });
    ASSERT_TRUE(Eventually([&] { return runs.load() == 1; }));
    // Left alone, the thread does not turn again (it used to every 200 ms).
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(runs.load(), 1) << "the loader ran its work without being woken";

    for (int expected = 2; expected <= 4; ++expected) {
        loader.Wake();
        ASSERT_TRUE(Eventually([&] { return runs.load() >= expected; })) << "wake " << expected - 1 << " was lost";
    }
}

TEST(LoaderThread, AWakeDuringTheWorkRunsItAgain) {
    std::atomic<int> runs{0};
    std::atomic<LoaderThread*> self{nullptr};
    std::atomic<bool> go{false};
    LoaderThread loader("test.loader", [&] {
        // The first run waits until the test has the loader, then asks for another run from inside.
        while (!go.load()) std::this_thread::sleep_for(1ms);
        if (runs.fetch_add(1) == 0) self.load()->Wake();
    });
    self.store(&loader);
    go.store(true);
    EXPECT_TRUE(Eventually([&] { return runs.load() == 2; })) << "the wake made while the work ran was lost";
}

} // namespace
