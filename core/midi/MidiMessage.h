// vesk::morv::MidiMessage: one timed MIDI message of the plug-in framework. Messages of up to 4 bytes
// (every channel message) live inline, so building, copying and destroying them never touches the heap;
// longer messages (SysEx) own a heap array that every copy duplicates.
#pragma once

#include <cstdint>
#include <string>

namespace vesk::morv {

class MidiMessage {
public:
    static constexpr std::int32_t kInlineCapacity = 4;
    static constexpr std::int32_t kChannelMessageSize = 3;

    // A 3-byte message of the low 8 bits of status, data1 and data2, taking effect at `time`.
    MidiMessage(int status, int data1, int data2, std::uint64_t time);
    MidiMessage(const MidiMessage& other);
    // Takes over the heap bytes of a long message instead of copying them; `other` keeps size 0.
    MidiMessage(MidiMessage&& other) noexcept;
    MidiMessage& operator=(const MidiMessage& other);
    MidiMessage& operator=(MidiMessage&& other) noexcept;
    ~MidiMessage();

    // Fields in their layout order. Heap bytes (data != inlineData) are owned and come from new[].
    std::int32_t reserved = 0;       // carried by copies; never read by the sound engine
    std::uint64_t timeStamp = 0;     // sample offset in the block (audio unit) or host time (app)
    std::uint8_t* data = nullptr;    // inlineData for messages of up to 4 bytes, else an owned heap array
    std::int32_t size = 0;           // number of message bytes
    std::int32_t extraValue = 0;     // one further integer travelling with the message
    std::string text;                // not carried by copies; never read by the sound engine
    std::uint8_t inlineData[kInlineCapacity] = {};

private:
    void takeBytesFrom_(const MidiMessage& other);
    void stealBytesFrom_(MidiMessage& other) noexcept;
    void releaseBytes_() noexcept;
    void copyFields_(const MidiMessage& other) noexcept;
};

}  // namespace vesk::morv
