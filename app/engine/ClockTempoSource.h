// Turns MIDI timing-clock ticks into a tempo for the sequencer's external sync.
#pragma once

#include <cstdint>
#include <memory>

namespace vesk::bramel {

class ClockTempoSource {
public:
    virtual ~ClockTempoSource() = default;
    // Records one timing-clock tick at a host time in nanoseconds.
    virtual void Tick(std::uint64_t hostTime) = 0;
    // The current estimate in BPM.
    virtual double Tempo() const = 0;
};

// The app's estimator behind this interface.
std::unique_ptr<ClockTempoSource> MakeClockTempoSource();

} // namespace vesk::bramel
