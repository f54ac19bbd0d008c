// Consumes a unit's (or block's) timed messages in step with its block: before sample i every message
// whose time is at most i is taken from the front of the list; the internal message F4 03 asks for a
// reset at that sample, every other message is dropped. A message not yet due stops the scan, so the
// list must be in time order; messages at or beyond the block's end stay for the next block.
#pragma once

#include "core/midi/MidiMessage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk::bramel::effect {

// True when the message is the engine's internal reset, bytes F4 03.
bool IsInternalResetMessage(const vesk::morv::MidiMessage& message);

class DueMessageReader {
public:
    explicit DueMessageReader(std::vector<vesk::morv::MidiMessage>& messages) : messages_(messages) {}
    // Removes the consumed messages from the front of the list, keeping the rest in order.
    ~DueMessageReader();

    DueMessageReader(const DueMessageReader&) = delete;
    DueMessageReader& operator=(const DueMessageReader&) = delete;

    // Takes every message due at `sample`; true when one of them was the internal reset.
    bool TakeDue(std::uint64_t sample) {
        if (taken_ == messages_.size()) {
            return false;
        }
        return TakeDueSlow_(sample);
    }

    // True while messages remain untaken (lets units skip per-sample checks once the list is spent).
    bool HasPending() const { return taken_ < messages_.size(); }

private:
    bool TakeDueSlow_(std::uint64_t sample);

    std::vector<vesk::morv::MidiMessage>& messages_;
    std::size_t taken_ = 0;
};

} // namespace vesk::bramel::effect
