// The engine operations the assignable control layer uses: the control-change callback the sequencer
// thread calls for every control change a keyboard layer accepts, and MIDI sent to one instrument track.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vesk::bramel {

// (track key, controller number, value), both 0..127; true means consumed: the instrument does not get
// the control change.
using ControlChangeCallback = std::function<bool(const std::string& trackKey, int cc, int value)>;

class ControlChangeEngine {
public:
    virtual ~ControlChangeEngine() = default;
    // Replaces any earlier callback; an empty one removes it.
    virtual void SetControlChangeCallback(ControlChangeCallback callback) = 0;
    // Hands a message to the named instrument track through the sequencer.
    virtual void SendTrackMidi(const std::string& trackKey, std::uint64_t hostTime,
                               const std::vector<std::uint8_t>& bytes) = 0;
};

} // namespace vesk::bramel
