// Turns incoming MIDI clock (24 ticks per quarter note) into a tempo in quarter notes per minute for a
// sequencer that follows an outside clock. The average runs over a window of recent tick intervals
// that widens with the tempo. Used on one thread (the sequencer's); no allocation.
#pragma once

#include <array>
#include <cstdint>

#include "core/midi/MidiMessage.h"

class MidiClockTempoEstimator {
public:
    static constexpr int kRingSize = 100;                  // tick intervals kept
    static constexpr double kInitialTempo = 120.0;         // beats per minute
    static constexpr double kMsPerMinutePerClock = 2500.0; // 60000 ms / 24 clocks per quarter note
    static constexpr int kSlowestTempo = 20;
    static constexpr int kFastestTempo = 300;
    static constexpr int kNarrowestWindow = 5;
    static constexpr int kWindowSpan = 94; // the window grows from 5 to 99 intervals over 20..300 BPM

    // Host times are converted to nanoseconds with `timebase` (the host clock counts nanoseconds).
    explicit MidiClockTempoEstimator(vesk::morv::MidiMessage::Timebase timebase = {}) : timebase_(timebase) {}

    // Records one clock tick at `hostTime`. A tick that is not later than the previous one (a clock
    // that repeats or goes backwards) leaves the tempo as it was, as does an average that would give a
    // tempo of 0; the next tick measures from it.
    void Tick(std::uint64_t hostTime);

    double tempo() const { return tempo_; }
    std::uint64_t tickCount() const { return tickCount_; }

private:
    std::int64_t toMilliseconds_(std::uint64_t hostTime) const;
    void fill_(double interval) { ring_.fill(interval); }

    vesk::morv::MidiMessage::Timebase timebase_;
    std::array<double, kRingSize> ring_{};
    int ringIndex_ = 0;
    std::int64_t lastTickMs_ = 0;
    double tempo_ = kInitialTempo;
    std::uint64_t tickCount_ = 0;
};
