// The plug-in rings between a producer thread and the render thread: every entry arrives once, in
// order, and a refused push is the only way an entry is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "app/hosting/EffectBypass.h"
#include "app/hosting/PluginEffect.h"
#include "app/hosting/ProgramChange.h"

using vesk::morv::AppPluginControllable;
using vesk::morv::MidiMessage;
using vesk::morv::PluginEvent;

// The producer retries a refused push with the same index, so a full ring only slows it down and
// no entry may go missing. The consumer counts upward and checks each entry against its own
// counter, which exposes a loss, a duplicate or a swap at once.
TEST(PluginRings, EventsCrossThreadsInOrderWithoutLoss) {
    AppPluginControllable plugin("Bypass",
                                 std::make_unique<vesk::effect::PluginEffect<vesk::effect::EffectBypass>>());
    constexpr int kEvents = 20000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kEvents;) {
            PluginEvent e;
            e.index = i;
            e.value = static_cast<float>(i);
            e.hostTime = static_cast<std::uint64_t>(i);
            if (plugin.eventRing->push(e)) {
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
        done = true;
    });
    int expected = 0;
    PluginEvent e;
    while (expected < kEvents) {
        // Peek leaves the entry in the ring, so the pop that follows must return the same one. The
        // index is checked on the peeked entry and hostTime on the popped copy.
        if (const PluginEvent* front = plugin.eventRing->peek()) {
            ASSERT_EQ(front->index, expected);
            ASSERT_TRUE(plugin.eventRing->pop(e));
            ASSERT_EQ(e.hostTime, static_cast<std::uint64_t>(expected));
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(plugin.eventRing->empty());
}

// Nothing is retried here, so drops are allowed. The test holds the return value of
// postProgramChange to its word: true means the program arrives, false means it doesn't.
TEST(PluginRings, ProgramChangesArriveOrAreReportedDropped) {
    AppPluginControllable plugin("Bypass",
                                 std::make_unique<vesk::effect::PluginEffect<vesk::effect::EffectBypass>>());
    constexpr std::uint32_t kPosts = 5000;
    std::vector<std::uint32_t> accepted;
    accepted.reserve(kPosts);
    std::atomic<bool> done{false};
    std::thread mainThread([&] {
        for (std::uint32_t p = 0; p < kPosts; ++p) {
            if (vesk::morv::postProgramChange(plugin, vesk::morv::makeProgramSelection(1, p))) {
                accepted.push_back(p);
            }
        }
        done = true;
    });
    std::vector<std::uint32_t> received;
    received.reserve(kPosts);
    MidiMessage m;
    // The order of the two tests matters. Once done reads true, every push has already happened,
    // so an empty ring then means the end. Testing empty first could miss an entry pushed just
    // before done was set.
    while (!done.load() || !plugin.midiRing->empty()) {
        if (plugin.midiRing->pop(m)) {
            ASSERT_TRUE(m.isProgramChange());
            ASSERT_EQ(m.getProgramBankNumber(), 1);
            received.push_back(static_cast<std::uint32_t>(m.getProgramChangeNumber()));
        }
    }
    mainThread.join();
    // The accepted list belongs to the producer thread until the join, so it is read only here.
    EXPECT_EQ(received, accepted);
}
