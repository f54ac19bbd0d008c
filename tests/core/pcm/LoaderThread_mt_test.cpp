// The loader thread of the tone generators' sample loads: it runs its work once at start, then again
// on every Wake, a Wake made while the work runs is not lost, and with nothing asked for it sleeps (the
// thread has no periodic turn, so a lost Wake would leave the work undone for good).
#include "core/pcm/LoaderThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using vesk::bramel::PCM::LoaderThread;
using namespace std::chrono_literals;

template <typename Done> bool Eventually(Done done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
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
        while (!go.load())
            std::this_thread::sleep_for(1ms);
        if (runs.fetch_add(1) == 0)
            self.load()->Wake();
    });
    self.store(&loader);
    go.store(true);
    EXPECT_TRUE(Eventually([&] { return runs.load() == 2; })) << "the wake made while the work ran was lost";
}

TEST(LoaderThread, EveryAskMadeBeforeAWakeIsSeen) {
    // Each asker records its ask, then wakes the loader, as the loaders' users do. The work takes every
    // ask it finds; an ask still unseen after the last Wake means a wake-up was lost.
    struct Case {
        const char* name;
        int askers;
        int asksEach;
        bool waitForEachAsk; // the asker waits until its ask is seen (the loader sleeps between asks)
    };
    const Case cases[] = {
        {"one asker, the loader asleep before each ask", 1, 2000, true},
        {"four askers at once, the loader mostly busy", 4, 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::atomic<int>> asked(static_cast<std::size_t>(c.askers));
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(c.askers));
        LoaderThread loader("test.loader", [&] {
            for (std::size_t a = 0; a < asked.size(); ++a)
                seen[a].store(asked[a].load());
        });
        std::vector<std::thread> askers;
        std::atomic<bool> lost{false};
        for (int a = 0; a < c.askers; ++a) {
            askers.emplace_back([&, a] {
                const auto index = static_cast<std::size_t>(a);
                for (int ask = 1; ask <= c.asksEach && !lost.load(); ++ask) {
                    asked[index].store(ask);
                    loader.Wake();
                    if (c.waitForEachAsk && !Eventually([&] { return seen[index].load() >= ask; }))
                        lost.store(true);
                }
            });
        }
        for (std::thread& asker : askers)
            asker.join();
        EXPECT_FALSE(lost.load()) << "an ask was never seen";
        for (std::size_t a = 0; a < asked.size(); ++a) {
            EXPECT_TRUE(Eventually([&] { return seen[a].load() == c.asksEach; }))
                << "asker " << a << "'s last ask was never seen";
        }
    }
}

TEST(LoaderThread, SleepsUntilWokenWithNothingAsked) {
    std::atomic<int> runs{0};
    LoaderThread loader("test.loader", [&] { runs.fetch_add(1); });
    ASSERT_TRUE(Eventually([&] { return runs.load() >= 1; }));
    // Longer than any periodic turn a loader might take: the work runs only when asked for.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(runs.load(), 1) << "the loader ran its work without a Wake";
    loader.Wake();
    EXPECT_TRUE(Eventually([&] { return runs.load() == 2; }));
}

} // namespace
