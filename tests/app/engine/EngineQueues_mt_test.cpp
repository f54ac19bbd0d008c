// Several producers post tasks and push events while one consumer drains, as the audio thread and the
// notifier do; every item must arrive exactly once, in its producer's order.
#include "app/engine/EngineEventQueue.h"
#include "app/engine/EngineTask.h"
#include "app/engine/TaskMailbox.h"
#include "app/engine/TrackMidiRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

using namespace vesk::bramel;
namespace boxed = vesk::nubix::core::boxed;

namespace {

constexpr int kProducers = 4;

// Seconds each stress runs: short by default, longer with ORVANE_STRESS_SECONDS (e.g. 10).
double stressSeconds() {
    const char* text = std::getenv("ORVANE_STRESS_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 1.5;
}

// The consumer drains for a third of the stress time, and on until `heard` holds (every producer has had a
// message taken: on a loaded machine a producer's thread may not have run yet; a minute at most); then the
// producers stop and what they left is drained too.
void drainWhileProducing(const std::function<void()>& drain, std::atomic<bool>& stop,
                         std::vector<std::thread>& producers, const std::function<bool()>& heard = {}) {
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(stressSeconds() / 3);
    while (std::chrono::steady_clock::now() < end ||
           (heard && !heard() && std::chrono::steady_clock::now() < start + std::chrono::seconds(60)))
        drain();
    stop = true;
    for (auto& producer : producers)
        producer.join();
    drain();
}

struct Tally {
    std::vector<long> posted = std::vector<long>(kProducers, 0);   // tasks posted per producer
    std::vector<long> accepted = std::vector<long>(kProducers, 0); // events the ring took per producer
};

} // namespace

// The engine drains the mailbox only when it says something waits: posts made before, and during, a
// drain are all seen.
TEST(TaskMailbox, SaysWhetherADrainHasAnythingToRun) {
    TaskMailbox<EngineTask> mailbox(
        std::make_shared<vesk::nubix::core::impl::MailServer<EngineTask>>(kMailServerInitialNodes));
    EXPECT_FALSE(mailbox.Pending());
    ASSERT_TRUE(mailbox.Post(EngineTask(0, boxed::box(1L), boxed::box(std::string("one")))));
    EXPECT_TRUE(mailbox.Pending());
    std::vector<long> ran;
    const int count = mailbox.Drain([&](const EngineTask& task) {
        ran.push_back(boxed::get<long>(task.argument1.get()));
        // Posted while the drain runs: the same drain runs it.
        if (ran.size() == 1)
            mailbox.Post(EngineTask(0, boxed::box(2L), boxed::box(std::string("two"))));
    });
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ran, (std::vector<long>{1, 2}));
    EXPECT_FALSE(mailbox.Pending());
}

TEST(EngineQueuesStress, TasksAndEventsFromFourThreadsArriveOnceInOrder) {
    TaskMailbox<EngineTask> mailbox(
        std::make_shared<vesk::nubix::core::impl::MailServer<EngineTask>>(kMailServerInitialNodes));
    {
        EngineEvent stale;
        while (EngineEventRing().pop(stale)) {
        }
    }

    std::atomic<bool> stop{false};
    std::atomic<long> postedTotal{0};
    std::atomic<long> ranTotal{0};
    std::vector<long> nextTask(kProducers, 0), taskErrors(kProducers, 0);
    std::vector<long> eventsSeen(kProducers, 0), eventErrors(kProducers, 0);
    std::vector<std::vector<char>> acceptedMarks(kProducers);
    Tally tally;

    // Producers mark each accepted event; the consumer checks it saw exactly those, in order.
    std::vector<std::vector<long>> acceptedSeqs(kProducers);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            long seq = 0, eventSeq = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                // Keep the backlog bounded so the pool does not grow without end.
                if (postedTotal.load(std::memory_order_relaxed) - ranTotal.load(std::memory_order_relaxed) <
                    4096) {
                    EngineTask task(p, boxed::box(seq), boxed::box(std::to_string(seq)));
                    if (mailbox.Post(task)) {
                        ++seq;
                        postedTotal.fetch_add(1, std::memory_order_relaxed);
                    }
                }
                // Numbered by the events the ring took, so the number never grows past what an int holds
                // however long a producer spins on a full ring.
                if (PushEngineEvent(EngineEvent::WithName(p, "producer", int(eventSeq)))) {
                    acceptedSeqs[std::size_t(p)].push_back(eventSeq);
                    ++eventSeq;
                }
            }
            tally.posted[std::size_t(p)] = seq;
        });
    }

    std::vector<std::vector<long>> receivedSeqs(kProducers);
    auto drainOnce = [&] {
        mailbox.Drain([&](const EngineTask& task) {
            const long seq = boxed::get<long>(task.argument1.get());
            const std::size_t p = std::size_t(task.kind);
            if (seq != nextTask[p] || boxed::get<std::string>(task.argument2.get()) != std::to_string(seq))
                ++taskErrors[p];
            nextTask[p] = seq + 1;
            ranTotal.fetch_add(1, std::memory_order_relaxed);
        });
        EngineEvent event;
        while (EngineEventRing().pop(event))
            receivedSeqs[std::size_t(event.code)].push_back(event.second);
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(stressSeconds());
    while (std::chrono::steady_clock::now() < end)
        drainOnce();
    stop = true;
    for (auto& producer : producers)
        producer.join();
    // Once the producers are gone, the mailbox says whether anything waits (as the engine asks before
    // it drains).
    EXPECT_EQ(mailbox.Pending(), postedTotal.load() != ranTotal.load());
    drainOnce();
    EXPECT_FALSE(mailbox.Pending()) << "a drain left tasks behind";
    drainOnce();

    long tasksRun = 0;
    for (int p = 0; p < kProducers; ++p) {
        EXPECT_EQ(taskErrors[std::size_t(p)], 0) << p;
        EXPECT_EQ(nextTask[std::size_t(p)], tally.posted[std::size_t(p)]) << "tasks lost for producer " << p;
        EXPECT_EQ(receivedSeqs[std::size_t(p)], acceptedSeqs[std::size_t(p)]) << "events of producer " << p;
        tasksRun += nextTask[std::size_t(p)];
    }
    EXPECT_GT(tasksRun, 0);
    std::printf("tasks run: %ld, events delivered: %zu+%zu+%zu+%zu, pool nodes: %zu\n", tasksRun,
                receivedSeqs[0].size(), receivedSeqs[1].size(), receivedSeqs[2].size(),
                receivedSeqs[3].size(), mailbox.server()->NodeCount());
}

TEST(EngineQueuesStress, TrackRingTakesMessagesFromSeveralThreads) {
    TrackMidiRing ring;
    std::atomic<bool> stop{false};
    std::vector<std::vector<std::uint64_t>> accepted(kProducers), received(kProducers);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (std::uint64_t seq = 0; !stop.load(std::memory_order_relaxed); ++seq) {
                if (ring.Push(RingMidiMessage::Make(0x90, std::uint8_t(p), 1, seq)))
                    accepted[std::size_t(p)].push_back(seq);
            }
        });
    }
    auto drain = [&] {
        while (const RingMidiMessage* message = ring.Front()) {
            received[message->bytes[1]].push_back(message->time);
            ring.Pop();
        }
    };
    drainWhileProducing(drain, stop, producers);
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(received[std::size_t(p)], accepted[std::size_t(p)]) << p;
}

// Long messages (System Exclusive) from several threads at once, among short ones: each arrives whole,
// in its producer's order, while the consumer hands the store's room back for the next.
TEST(EngineQueuesStress, TrackRingCarriesLongMessagesFromSeveralThreads) {
    TrackMidiRing ring;
    std::atomic<bool> stop{false};
    std::vector<std::vector<std::uint64_t>> accepted(kProducers), received(kProducers);
    std::atomic<long> damaged{0};
    std::atomic<int> producersTaken{0};
    // The bytes of producer p's message seq: F0, p, then a pattern of seq, F7; 5 to 900 bytes long.
    auto lengthOf = [](std::uint64_t seq) { return int(5 + (seq * 131) % 896); };
    auto byteAt = [](int p, std::uint64_t seq, int i) {
        return std::uint8_t((std::uint64_t(i) * 3 + seq + std::uint64_t(p)) & 0x7F);
    };
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            std::vector<std::uint8_t> bytes;
            for (std::uint64_t seq = 0; !stop.load(std::memory_order_relaxed); ++seq) {
                bool taken = false;
                if (p % 2 == 0) {
                    const int length = lengthOf(seq);
                    bytes.assign(std::size_t(length), 0);
                    for (int i = 2; i + 1 < length; ++i)
                        bytes[std::size_t(i)] = byteAt(p, seq, i);
                    bytes.front() = 0xF0;
                    bytes[1] = std::uint8_t(p);
                    bytes.back() = 0xF7;
                    taken = ring.PushBytes(bytes.data(), length, seq, false);
                } else {
                    taken = ring.Push(RingMidiMessage::Make(0x90, std::uint8_t(p), 1, seq));
                }
                if (taken) {
                    if (accepted[std::size_t(p)].empty())
                        producersTaken.fetch_add(1);
                    accepted[std::size_t(p)].push_back(seq);
                }
            }
        });
    }
    auto drain = [&] {
        while (const RingMidiMessage* message = ring.Front()) {
            const std::uint8_t* bytes = ring.BytesOf(*message);
            const int p = bytes[1];
            if (message->isLong()) {
                bool whole = message->size == lengthOf(message->time) && bytes[0] == 0xF0 &&
                             bytes[message->size - 1] == 0xF7;
                for (int i = 2; whole && i + 1 < message->size; ++i)
                    whole = bytes[i] == byteAt(p, message->time, i);
                if (!whole)
                    damaged.fetch_add(1);
            }
            if (p >= 0 && p < kProducers)
                received[std::size_t(p)].push_back(message->time);
            ring.Pop();
        }
    };
    drainWhileProducing(drain, stop, producers, [&] { return producersTaken.load() == kProducers; });
    EXPECT_EQ(damaged.load(), 0);
    for (int p = 0; p < kProducers; ++p) {
        EXPECT_EQ(received[std::size_t(p)], accepted[std::size_t(p)]) << p;
        EXPECT_FALSE(accepted[std::size_t(p)].empty()) << p;
    }
}
