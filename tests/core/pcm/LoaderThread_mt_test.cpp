// The loader thread of the tone generators' sample loads: it runs its work once at start, then again
// on every Wake, and a Wake made while the work runs is not lost.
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

TEST(LoaderThread, RunsAtStartAndOnEveryWake) {
    std::atomic<int> runs{0};
    LoaderThread loader("test.loader", [&] { runs.fetch_add(1); });
    ASSERT_TRUE(Eventually([&] { return runs.load() >= 1; }));

    for (int wake = 1; wake <= 3; ++wake) {
        const int expected = runs.load() + 1;
        loader.Wake();
        ASSERT_TRUE(Eventually([&] { return runs.load() >= expected; })) << "wake " << wake << " was lost";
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
