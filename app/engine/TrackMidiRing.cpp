#include "app/engine/TrackMidiRing.h"

#include "core/midi/MidiMessage.h"

#include <algorithm>

namespace vesk::bramel {

RingMidiMessage RingMidiMessage::From(const vesk::morv::MidiMessage& message) {
    RingMidiMessage out;
    out.time = message.timeStamp;
    out.extraValue = message.extraValue;
    if (!Fits(message.size) || message.data == nullptr) return out; // size 0: not pushable
    out.size = message.size;
    std::copy(message.data, message.data + message.size, out.bytes);
    return out;
}

RingMidiMessage RingMidiMessage::Make(std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                                      std::uint64_t time) {
    RingMidiMessage out;
    out.time = time;
    out.size = 3;
    out.bytes[0] = status;
    out.bytes[1] = data1;
    out.bytes[2] = data2;
    return out;
}

vesk::morv::MidiMessage RingMidiMessage::ToMidiMessage() const {
    vesk::morv::MidiMessage message(bytes[0], size > 1 ? bytes[1] : 0, size > 2 ? bytes[2] : 0, time);
    message.size = std::clamp<std::int32_t>(size, 1, kMaxBytes);
    std::copy(bytes, bytes + kMaxBytes, message.inlineData);
    message.extraValue = extraValue;
    return message;
}

bool TrackMidiRing::Push(const vesk::morv::MidiMessage& message) { return Push(RingMidiMessage::From(message)); }

} // namespace vesk::bramel
