// The parameter-change ring of a process record hands every change, in order, from one producer thread
// to one consumer thread.
#include <gtest/gtest.h>

#include <thread>

#include "core/plugin/ParameterChangeRing.h"
#include "core/plugin/ProcessDataStructure.h"

using vesk::morv::ParameterChangeEntry;
using vesk::morv::ParameterChangeRing;

// A ring of four slots takes three changes. The fourth push must return false and leave the three
// unread ones intact, which the pops then prove by returning 1, 2 and 3.
TEST(ParameterChangeRing, StartsEmptyWithUnusedEntriesAndHoldsCapacityMinusOne) {
    ParameterChangeRing ring(4);
    EXPECT_TRUE(ring.empty());
    for (std::uint64_t i = 0; i < ring.capacity(); ++i) {
        EXPECT_EQ(ring.entries()[i].index, -1);
        EXPECT_EQ(ring.entries()[i].value, 0.0f);
    }
    EXPECT_TRUE(ring.push(1, 0.1f));
    EXPECT_TRUE(ring.push(2, 0.2f));
    EXPECT_TRUE(ring.push(3, 0.3f));
    EXPECT_FALSE(ring.push(4, 0.4f));
    ParameterChangeEntry entry;
    for (int expected = 1; expected <= 3; ++expected) {
        ASSERT_TRUE(ring.pop(entry));
        EXPECT_EQ(entry.index, expected);
    }
    EXPECT_FALSE(ring.pop(entry));
    // Three pushes and three pops bring both indices to the same place, the state that counts as
    // empty.
    EXPECT_EQ(ring.readIndex(), ring.writeIndex());
}

TEST(ParameterChangeRing, ProcessRecordDefaults) {
    vesk::morv::ProcessDataStructure record;
    EXPECT_EQ(record.inputCount, 0);
    EXPECT_EQ(record.outputCount, 2);
    EXPECT_EQ(record.parameterRing, nullptr);
    EXPECT_EQ(ParameterChangeRing::kProcessorCapacity, 512u);
}

TEST(ParameterChangeRingThreads, EveryChangeArrivesInOrder) {
    ParameterChangeRing ring(ParameterChangeRing::kProcessorCapacity);
    // At 512 slots, 50000 changes carry the indices round the ring about 97 times, so the threads
    // also meet at the wrap.
    constexpr std::int32_t kChanges = 50000;
    std::thread producer([&] {
        for (std::int32_t i = 0; i < kChanges;) {
            if (ring.push(i, static_cast<float>(i) * 0.5f)) {
                // The index moves on only after a successful push, so a full ring delays a change
                // instead of dropping it.
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    });
    std::int32_t expected = 0;
    ParameterChangeEntry entry;
    while (expected < kChanges) {
        if (ring.pop(entry)) {
            ASSERT_EQ(entry.index, expected);
            // Halves up to 24999.5 are exact in a float, so plain equality is enough.
            ASSERT_EQ(entry.value, static_cast<float>(expected) * 0.5f);
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(ring.empty());
}
