// What the sequencer reports to the engine (on the sequencer thread): channel set-up changes, the
// effective tempo, playing state, messages for tracks, control changes offered to the assignable
// controls, notes and program changes for the screens.
#pragma once

#include "app/engine/TrackMidiRing.h"

#include <cstdint>
#include <string>

namespace vesk::bramel {

class SequencerListener {
public:
    virtual ~SequencerListener() = default;
    virtual void OnMidiChannelChanged() = 0;
    virtual void SetTempo(float beatsPerMinute) = 0;
    virtual void BroadcastInternal3(std::uint64_t hostTime) = 0;
    virtual void BroadcastInternal4(std::uint64_t hostTime) = 0;
    virtual void OnPlayingStateChanged() = 0;
    // A message for the named track, timed in host nanoseconds.
    virtual void ReceiveMidi(const std::string& trackName, const RingMidiMessage& message) = 0;
    // A message longer than a ring entry holds (System Exclusive), sent on unchanged; timed as above.
    virtual void ReceiveLongMidi(const std::string& trackName, const std::uint8_t* bytes, int size,
                                 std::uint64_t time, bool outputClock) {
        (void)trackName, (void)bytes, (void)size, (void)time, (void)outputClock;
    }
    // True when the control change was consumed (it is then not delivered).
    virtual bool HandleControlChange(const std::string& trackName, std::uint8_t controller,
                                     std::uint8_t value) = 0;
    virtual void OnNoteEvent(const std::string& trackName, int note, int velocity) = 0;
    virtual void OnProgramChange(const std::string& trackName, int program) = 0;
};

} // namespace vesk::bramel
