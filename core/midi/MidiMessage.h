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
    // Messages the app makes for itself carry this status (undefined in MIDI, so no device sends it),
    // then a kind byte and a value byte.
    static constexpr std::uint8_t kInternalStatus = 0xF4;
    static constexpr std::uint8_t kInternalKindReset = 3;

    // Rate of a host clock: nanoseconds = ticks x numerator / denominator.
    struct Timebase {
        std::uint32_t numerator = 1;
        std::uint32_t denominator = 1;
    };

    // The empty SysEx message F0 F7 at time 0.
    MidiMessage();
    // A copy of `byteCount` bytes. Programming errors stop the program: a count of 0 or less, or a
    // short message (1 to 3 bytes, first byte below F0) that is not a status byte of that length.
    MidiMessage(const void* bytes, std::int32_t byteCount, std::uint64_t time);
    // A two-byte message; below F0 the first byte must be the status of a two-byte message.
    MidiMessage(int byte1, int byte2, std::uint64_t time);

    // A 3-byte message of the low 8 bits of status, data1 and data2, taking effect at `time`.
    MidiMessage(int status, int data1, int data2, std::uint64_t time);
    MidiMessage(const MidiMessage& other);
    // Takes over the heap bytes of a long message instead of copying them; `other` keeps size 0.
    MidiMessage(MidiMessage&& other) noexcept;
    MidiMessage& operator=(const MidiMessage& other);
    MidiMessage& operator=(MidiMessage&& other) noexcept;
    ~MidiMessage();

    // Length of a message by its status byte (0x80..0xFF); a data byte stops the program.
    static std::int32_t getMessageLengthFromFirstByte(std::uint8_t firstByte);

    // F0, the bytes, F7 at time 0.
    static MidiMessage createSysExMessage(const void* bytes, std::int32_t byteCount);
    // The byte after F0 of a SysEx message, else null.
    const std::uint8_t* getSysExData() const;

    // Program change as the app sends it: C0 + channel - 1, the bank (7 bits), 0, and the full program
    // number in `extraValue`. The channel must be 1..16.
    static MidiMessage programChange(int channel, int bank, int program);
    bool isProgramChange() const;
    int getProgramBankNumber() const;   // requires a program change
    int getProgramChangeNumber() const; // requires a program change

    bool isController() const;
    int getControllerNumber() const; // requires a control change
    int getControllerValue() const;  // requires a control change

    static MidiMessage createInternalMessage(int kind, int value, std::int32_t extra, std::uint64_t time);
    bool isInternalMessage() const;
    int getInternalMessageKind() const; // the byte after the status; -1 for a one-byte message

    // Velocity of a note on or off as 0..1 (data 2 / 127); 0 for other messages.
    float getFloatVelocity() const;
    // Note on or off only: data 2 = v x 127 rounded to nearest (ties to even), clamped to 0..127.
    void setVelocity(float v);

    // The sample inside a block starting at host time `blockStart` at which this message (stamped with
    // host time) falls, `offsetNanoseconds` later; a message stamped before the block falls on 0.
    std::int32_t getSamplePosition(std::uint64_t blockStart, const Timebase& timebase,
                                   std::uint64_t offsetNanoseconds, float sampleRate) const;

    // Fields in their layout order. Heap bytes (data != inlineData) are owned and come from new[].
    std::int32_t reserved = 0;    // carried by copies; never read by the sound engine
    std::uint64_t timeStamp = 0;  // sample offset in the block (audio unit) or host time (app)
    std::uint8_t* data = nullptr; // inlineData for messages of up to 4 bytes, else an owned heap array
    std::int32_t size = 0;        // number of message bytes
    std::int32_t extraValue = 0;  // one further integer travelling with the message
    std::string text;             // not carried by copies; never read by the sound engine
    std::uint8_t inlineData[kInlineCapacity] = {};

private:
    void takeBytesFrom_(const MidiMessage& other);
    void stealBytesFrom_(MidiMessage& other) noexcept;
    void releaseBytes_() noexcept;
    void copyFields_(const MidiMessage& other) noexcept;
};

} // namespace vesk::morv
