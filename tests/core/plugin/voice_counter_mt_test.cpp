// Render threads of several tone generators count voices on one counter at once: no unit may be lost.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/plugin/OrvaneSharedVoiceCounter.h"

using vesk::bramel::plugin::OrvaneSharedVoiceCounter;

TEST(OrvaneSharedVoiceCounterThreads, ConcurrentAllocateAndReleaseBalance) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            auto counter = OrvaneSharedVoiceCounter::GetInstance();
            counter->Allocate(1); // a voice held for the whole thread keeps the count above zero
            for (int i = 0; i < kRounds; ++i) {
                counter->Allocate(4);
                counter->Release(4);
            }
            counter->Release(1);
        });
    }
    auto observer = OrvaneSharedVoiceCounter::GetInstance();
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(observer->GetVoiceCount(), 0u);
}
