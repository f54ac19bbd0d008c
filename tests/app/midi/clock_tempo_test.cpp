// Tempo from incoming MIDI clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/midi/MidiClockTempoEstimator.h"

namespace {

constexpr std::uint64_t kClockMs = 1'000'000; // host clock ticks (ns) per millisecond

// Feeds `ticks` clock ticks `periodNs` apart, starting at `start`; returns the time of the next tick.
std::uint64_t feed(MidiClockTempoEstimator& e, std::uint64_t start, double periodNs, int ticks) {
    for (int i = 0; i < ticks; ++i) {
        e.Tick(start + static_cast<std::uint64_t>(i * periodNs));
    }
    return start + static_cast<std::uint64_t>(ticks * periodNs);
}

} // namespace

TEST(MidiClockTempo, StartsAt120AndFollowsSteadyClocks) {
    const struct {
        double periodMs;
        double tempo;
    } cases[] = {{2500.0 / 120.0, 120.0}, {10.0, 250.0}, {100.0, 25.0}, {2500.0 / 90.0, 90.0}, {5.0, 500.0}};
    for (const auto& c : cases) {
        MidiClockTempoEstimator e;
        EXPECT_EQ(e.tempo(), 120.0);
        feed(e, 5'000 * kClockMs, c.periodMs * kClockMs, 300);
        EXPECT_EQ(e.tempo(), c.tempo) << c.periodMs << " ms per tick";
    }
}

TEST(MidiClockTempo, SecondTickSetsTheUnroundedTempo) {
    MidiClockTempoEstimator e;
    e.Tick(1000 * kClockMs);
    EXPECT_EQ(e.tempo(), 120.0);
    e.Tick(1024 * kClockMs);
    EXPECT_DOUBLE_EQ(e.tempo(), 2500.0 / 24.0);
    EXPECT_EQ(e.tickCount(), 2u);
}

TEST(MidiClockTempo, RepeatedOrBackwardTimesChangeNothing) {
    MidiClockTempoEstimator e;
    std::uint64_t t = feed(e, 1000 * kClockMs, 10.0 * kClockMs, 200);
    ASSERT_EQ(e.tempo(), 250.0);
    const std::uint64_t last = t - 10 * kClockMs;
    e.Tick(last); // the same time again
    EXPECT_EQ(e.tempo(), 250.0);
    e.Tick(last - 500 * kClockMs); // earlier than the previous tick
    EXPECT_EQ(e.tempo(), 250.0);
    // Ticking on from the earlier time measures from it, so the tempo holds.
    feed(e, last - 490 * kClockMs, 10.0 * kClockMs, 50);
    EXPECT_EQ(e.tempo(), 250.0);

    MidiClockTempoEstimator zero;
    for (int i = 0; i < 50; ++i) {
        zero.Tick(3000 * kClockMs);
    }
    EXPECT_EQ(zero.tempo(), 120.0);
    EXPECT_GT(zero.tempo(), 0.0);
}

TEST(MidiClockTempo, APauseLowersTheTempoUntilItLeavesTheWindow) {
    MidiClockTempoEstimator e;
    std::uint64_t t = feed(e, 0, 10.0 * kClockMs, 200);
    ASSERT_EQ(e.tempo(), 250.0);
    t += 2000 * kClockMs; // two seconds without clock
    std::vector<double> tempos;
    for (int i = 0; i < 120; ++i, t += 10 * kClockMs) {
        e.Tick(t);
        tempos.push_back(e.tempo());
        EXPECT_GT(e.tempo(), 0.0);
    }
    EXPECT_LT(tempos.front(), 250.0);
    EXPECT_EQ(tempos.back(), 250.0);
}
