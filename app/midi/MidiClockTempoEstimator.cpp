/*
 * Each tick becomes a whole-millisecond time, its distance from the previous tick goes into a ring
 * of intervals, and the tempo is recomputed from the mean of the newest ones. The first tick only
 * sets the reference time; the second fills the whole ring with the one interval measured. The
 * window is sized by the tempo found so far, so each estimate feeds the next.
 */
#include "app/midi/MidiClockTempoEstimator.h"

#include <algorithm>
#include <cmath>

std::int64_t MidiClockTempoEstimator::toMilliseconds_(std::uint64_t hostTime) const {
    if (timebase_.denominator == 0) {
        return 0;
    }
    const unsigned __int128 ns =
        static_cast<unsigned __int128>(hostTime) * timebase_.numerator / timebase_.denominator;
    return static_cast<std::int64_t>(ns / 1000000u);
}

void MidiClockTempoEstimator::Tick(std::uint64_t hostTime) {
    const std::int64_t t = toMilliseconds_(hostTime);
    if (tickCount_ == 0) {
        ringIndex_ = 0;
        lastTickMs_ = t;
        fill_(kMsPerMinutePerClock / tempo_);
        ++tickCount_;
        return;
    }
    const std::int64_t interval = t - lastTickMs_;
    lastTickMs_ = t;
    if (interval <= 0) {
        return; // repeated or earlier time stamp: nothing to measure
    }
    const auto ms = static_cast<double>(interval);
    if (tickCount_ == 1) {
        tempo_ = kMsPerMinutePerClock / ms;
        fill_(ms);
        ++tickCount_;
        return;
    }
    const int written = ringIndex_;
    ring_[static_cast<std::size_t>(written)] = ms;
    ringIndex_ = (ringIndex_ + 1) % kRingSize;
    ++tickCount_;

    const int e = std::clamp(static_cast<int>(tempo_), kSlowestTempo, kFastestTempo) - kSlowestTempo;
    // At 120 BPM e is 100, so the window is 100 * 94 / 280 + 5 = 38 intervals, about 0.8 s. The
    // clamp above keeps it within 5 to 99, below the 100 slots kept.
    const int window = e * kWindowSpan / (kFastestTempo - kSlowestTempo) + kNarrowestWindow;
    double sum = 0.0;
    for (int k = 0, i = written; k < window; ++k, i = (i + kRingSize - 1) % kRingSize) {
        sum += ring_[static_cast<std::size_t>(i)];
    }
    const double average = sum / window;
    const double estimate = average > 0.0 ? std::floor(kMsPerMinutePerClock / average + 0.5) : 0.0;
    if (estimate > 0.0) {
        tempo_ = estimate;
    }
}
