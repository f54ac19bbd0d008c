// The sequencer thread's loop on a test clock: a minute of passes whose wake-ups come up to 1.5 ms late,
// with one pass that stalls for 28 ms. Passes must keep to the 8 ms grid of the first pass (late wake-ups
// must not add up), the stall must cost only the slots it ran past, and every scheduled event must leave
// with the first pass at or after its time.
#include "SequencerTestSupport.h"
#include "app/engine/PindleSequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace vesk::bramel;
using namespace vesk::bramel::testing;

namespace {

constexpr std::uint64_t kPass = PindleSequencer::kPassNanoseconds;
constexpr std::uint64_t kMaxWakeLateness = 1'500'000;
constexpr std::uint64_t kStall = 28'000'000;
constexpr std::uint8_t kStallController = 2; // the pass that delivers this controller stalls

struct Delivery {
    std::uint64_t eventTime;
    std::uint64_t passStart;
};

// Records which pass delivered each message; the stall controller holds its pass up.
class PassRecordingListener : public RecordingListener {
public:
    std::uint64_t* now = nullptr;
    const std::vector<std::uint64_t>* passStarts = nullptr;
    std::vector<Delivery> deliveries;

    void ReceiveMidi(const std::string& track, const RingMidiMessage& message) override {
        RecordingListener::ReceiveMidi(track, message);
        deliveries.push_back({message.time, passStarts->back()});
        if (message.size == 3 && message.bytes[1] == kStallController)
            *now += kStall;
    }
};

void playThroughLayer0(PindleSequencer& seq, const std::string& track) {
    seq.RegisterTrack(track);
    seq.AssignTrackToLayer(track, 0);
    seq.SetLayer0Target(track);
    seq.SetLayerEnabled(0, true);
}

} // namespace

TEST(SequencerPassLoop, PassesKeepToTheGridAndEventsLeaveWithTheFirstPassAtOrAfterTheirTime) {
    std::uint64_t now = 5'000'000'123; // not on any round number
    std::vector<std::uint64_t> passStarts{now};
    PassRecordingListener listener;
    listener.now = &now;
    listener.passStarts = &passStarts;
    PindleSequencer seq(
        &listener, [&] { return now; }, nullptr, false);
    playThroughLayer0(seq, "A");

    const std::uint64_t origin = now;
    const std::uint64_t end = origin + 60'000'000'000ull;
    const std::uint64_t stallAfter = origin + 30'000'000'000ull;
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> scheduled;
    bool stallPlaced = false;
    for (std::uint64_t t = origin + 1'000'000; t < end - 100'000'000;
         t += 3'000'000 + random() % 20'000'000) {
        const bool stall = !stallPlaced && t >= stallAfter;
        stallPlaced = stallPlaced || stall;
        seq.SendKeyboardMidi(
            "A", t,
            {0xB0, stall ? kStallController : std::uint8_t(1), std::uint8_t(scheduled.size() & 0x7F)});
        scheduled.push_back(t);
    }

    // Wake-ups come 0 to 1.5 ms after their deadline; a deadline already passed returns at once.
    std::vector<bool> ranAtOnce{false};
    seq.RunPassLoop([&](std::uint64_t deadline) {
        const bool atOnce = deadline <= now;
        if (!atOnce)
            now = deadline + random() % (kMaxWakeLateness + 1);
        if (now >= end)
            return false;
        passStarts.push_back(now);
        ranAtOnce.push_back(atOnce);
        return true;
    });

    // Grid: each pass starts within the wake-up lateness of its slot and takes the next slot, except the
    // one pass right after the stall: it runs at once and leaves out the two slots the stall covered.
    int stalls = 0;
    for (std::size_t i = 1; i < passStarts.size(); ++i) {
        SCOPED_TRACE(i);
        const std::uint64_t slot = (passStarts[i] - origin) / kPass;
        const std::uint64_t previousSlot = (passStarts[i - 1] - origin) / kPass;
        if (ranAtOnce[i]) {
            ++stalls;
            EXPECT_EQ(slot, previousSlot + 3);
            ASSERT_LT(i + 1, passStarts.size());
            continue;
        }
        EXPECT_EQ(slot, previousSlot + 1);
        EXPECT_LE(passStarts[i] - (origin + slot * kPass), kMaxWakeLateness);
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_EQ(stalls, 1);
    EXPECT_GE(passStarts.size(), 7490u);

    // Every event left with the first pass that started at or after its time.
    ASSERT_EQ(listener.deliveries.size(), scheduled.size());
    for (const Delivery& delivery : listener.deliveries) {
        const auto first = std::lower_bound(passStarts.begin(), passStarts.end(), delivery.eventTime);
        ASSERT_NE(first, passStarts.end());
        ASSERT_EQ(delivery.passStart, *first) << "event at " << delivery.eventTime - origin << " ns";
    }
}

TEST(SequencerPassLoop, EndsWhenTheWaitSaysSoAndEachPassCoversTheTimeSinceTheLast) {
    std::uint64_t now = 3'000'000;
    RecordingListener listener;
    listener.clock = &now;
    PindleSequencer seq(
        &listener, [&] { return now; }, nullptr, false);
    playThroughLayer0(seq, "A");
    // A song with a controller value on every tick (about 1 ms apart) around events 7 ms apart. A pass
    // covers the time since the pass before, so after a late wake-up an event still comes after the
    // ticks before it and before the ticks after it: the sends stay in time order.
    std::vector<SongEvent> lane;
    for (int tick = 0; tick < 480; ++tick)
        lane.push_back({tick, {0xB0, 7, std::uint8_t(tick & 0x7F)}});
    seq.LoadSongControllers("A", lane);
    seq.StartSong(now);
    for (std::uint64_t t = now + 500'000; t < now + 100'000'000; t += 7'000'000) {
        seq.SendKeyboardMidi("A", t, {0xB0, 1, 1});
    }
    int waits = 0;
    seq.RunPassLoop([&](std::uint64_t deadline) {
        if (deadline > now)
            now = deadline + (waits % 3 == 0 ? 5'000'000 : 0);
        return ++waits < 20;
    });
    EXPECT_EQ(seq.PassCount(), 20u);
    ASSERT_GT(listener.sent.size(), 100u);
    for (std::size_t i = 1; i < listener.sent.size(); ++i) {
        EXPECT_LE(listener.sent[i - 1].time, listener.sent[i].time) << i;
    }
}
