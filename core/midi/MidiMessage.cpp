/*
 * Keeps a message's bytes either in the object's own inline array or in an owned heap array, with
 * `data` pointing at the one in use. The constructors and createSysExMessage choose the storage by
 * byte count, and copying, moving and releasing tell the two apart by comparing `data` with
 * `inlineData`. Because `data` can point into the object itself, it must be set anew for each
 * object. Assignments copy the plain fields, release the old bytes and then take the new ones, in
 * that order.
 */
#include "core/midi/MidiMessage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vesk::morv {

namespace {

constexpr std::uint8_t kSysExStart = 0xF0;
constexpr std::uint8_t kSysExEnd = 0xF7;
constexpr std::uint8_t kProgramChangeStatus = 0xC0;
constexpr std::uint8_t kControlChangeStatus = 0xB0;
constexpr float kVelocityScale = 127.0f;
constexpr float kVelocityUnit = 0.007874016f; // 1 / 127
constexpr float kNanosecond = 1e-9f;

// A broken precondition is a programming error: say which and stop.
void require(bool condition, const char* expression, const char* function) {
    if (!condition) {
        std::fprintf(stderr, "MidiMessage: %s: precondition failed: %s\n", function, expression);
        std::abort();
    }
}

// Masks off the channel, so 0x93 gives 0x90. A message without bytes gives -1, which equals no
// status, so callers need no separate check for emptiness.
int statusKind(const MidiMessage& m) {
    return m.size > 0 && m.data != nullptr ? (m.data[0] & 0xF0) : -1;
}

} // namespace

MidiMessage::MidiMessage() : data(inlineData), size(2) {
    inlineData[0] = kSysExStart;
    inlineData[1] = kSysExEnd;
}

MidiMessage::MidiMessage(const void* bytes, std::int32_t byteCount, std::uint64_t time) : timeStamp(time) {
    require(byteCount > 0 && bytes != nullptr, "dataSize > 0", "MidiMessage");
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    // Longer messages and those starting at F0 or above skip the length check. A short one must
    // match its status: 90 3C 64 passes with a count of 3, while C0 05 00 stops because C0 stands
    // for two bytes.
    if (byteCount <= 3 && in[0] < kSysExStart) {
        require(getMessageLengthFromFirstByte(in[0]) == byteCount,
                "size > 3 || data[0] >= 0xf0 || getMessageLengthFromFirstByte (data[0]) == size",
                "MidiMessage");
    }
    size = byteCount;
    data = byteCount <= kInlineCapacity ? inlineData : new std::uint8_t[static_cast<std::size_t>(byteCount)];
    std::memcpy(data, in, static_cast<std::size_t>(byteCount));
}

MidiMessage::MidiMessage(int byte1, int byte2, std::uint64_t time)
    : timeStamp(time), data(inlineData), size(2) {
    const auto first = static_cast<std::uint8_t>(byte1 & 0xFF);
    // The F0 test must come first: the length function stops the program when asked about F0 or
    // F7.
    require(first >= kSysExStart || getMessageLengthFromFirstByte(first) == 2,
            "byte1 >= 0xf0 || getMessageLengthFromFirstByte ((uint8_t) byte1) == 2", "MidiMessage");
    inlineData[0] = first;
    inlineData[1] = static_cast<std::uint8_t>(byte2 & 0xFF);
}

std::int32_t MidiMessage::getMessageLengthFromFirstByte(std::uint8_t firstByte) {
    require(firstByte >= 0x80 && firstByte != kSysExStart && firstByte != kSysExEnd,
            "firstByte >= 0x80 && firstByte != 0xf0 && firstByte != 0xf7", "getMessageLengthFromFirstByte");
    if (firstByte < 0xC0)
        return 3;
    if (firstByte < 0xE0)
        return 2;
    if (firstByte < 0xF0)
        return 3;
    switch (firstByte) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    // This includes F4, although createInternalMessage builds three bytes with it; the
    // four-argument constructor does not consult this table.
    default:
        return 1;
    }
}

MidiMessage MidiMessage::createSysExMessage(const void* bytes, std::int32_t byteCount) {
    require(byteCount >= 0 && (byteCount == 0 || bytes != nullptr), "dataSize >= 0", "createSysExMessage");
    MidiMessage m;
    const std::int32_t total = byteCount + 2;
    // Two payload bytes still fit inline (2 + 2 = 4); three need the heap. Until here `m.data`
    // points at the inline array, so replacing the pointer leaks nothing.
    if (total > kInlineCapacity) {
        m.data = new std::uint8_t[static_cast<std::size_t>(total)];
    }
    m.size = total;
    m.data[0] = kSysExStart;
    if (byteCount > 0) {
        std::memcpy(m.data + 1, bytes, static_cast<std::size_t>(byteCount));
    }
    m.data[total - 1] = kSysExEnd;
    return m;
}

// The pointer leads into the message's own storage and ends with the message or its next
// assignment. For F0 F7 it points at the F7, so a caller must take the payload length from `size`,
// not from a non-null result.
const std::uint8_t* MidiMessage::getSysExData() const {
    return size > 0 && data != nullptr && data[0] == kSysExStart ? data + 1 : nullptr;
}

MidiMessage MidiMessage::programChange(int channel, int bank, int program) {
    require(channel > 0 && channel <= 16, "channel > 0 && channel <= 16", "programChange");
    // Channel 1 gives C0 and channel 16 gives CF. The result has three bytes, so passing its raw
    // bytes back to the byte-copying constructor would fail the length check for C0.
    MidiMessage m(kProgramChangeStatus + channel - 1, bank & 0x7F, 0, 0);
    m.extraValue = program;
    return m;
}

bool MidiMessage::isProgramChange() const {
    return statusKind(*this) == kProgramChangeStatus;
}

int MidiMessage::getProgramBankNumber() const {
    require(isProgramChange() && size > 1, "isProgramChange()", "getProgramBankNumber");
    return data[1];
}

int MidiMessage::getProgramChangeNumber() const {
    require(isProgramChange(), "isProgramChange()", "getProgramChangeNumber");
    return extraValue;
}

bool MidiMessage::isController() const {
    return statusKind(*this) == kControlChangeStatus;
}

int MidiMessage::getControllerNumber() const {
    require(isController() && size > 1, "isController()", "getControllerNumber");
    return data[1];
}

int MidiMessage::getControllerValue() const {
    require(isController() && size > 2, "isController()", "getControllerValue");
    return data[2];
}

MidiMessage MidiMessage::createInternalMessage(int kind, int value, std::int32_t extra, std::uint64_t time) {
    MidiMessage m(kInternalStatus, kind, value, time);
    m.extraValue = extra;
    return m;
}

bool MidiMessage::isInternalMessage() const {
    // Compares the whole byte, since statusKind would reduce F4 to F0 and could not tell it from
    // SysEx.
    return size > 0 && data != nullptr && data[0] == kInternalStatus;
}

int MidiMessage::getInternalMessageKind() const {
    // The status is not checked here, so a note on would return its note number; ask
    // isInternalMessage first.
    return size > 1 && data != nullptr ? data[1] : -1;
}

float MidiMessage::getFloatVelocity() const {
    const int kind = statusKind(*this);
    if ((kind != 0x80 && kind != 0x90) || size < 3) {
        return 0.0f;
    }
    return static_cast<float>(data[2]) * kVelocityUnit;
}

void MidiMessage::setVelocity(float v) {
    const int kind = statusKind(*this);
    if ((kind != 0x80 && kind != 0x90) || size < 3) {
        return;
    }
    const float scaled = std::nearbyint(v * kVelocityScale); // the default rounding: ties to even
    const float clamped = scaled >= 127.0f ? 127.0f : (scaled > 0.0f ? scaled : 0.0f); // NaN gives 0
    // The clamp has to precede this cast, as converting a float outside the byte's range is
    // undefined. A velocity of 0.5 gives 63.5, is stored as 64 and reads back as about 0.504.
    data[2] = static_cast<std::uint8_t>(clamped);
}

std::int32_t MidiMessage::getSamplePosition(std::uint64_t blockStart, const Timebase& timebase,
                                            std::uint64_t offsetNanoseconds, float sampleRate) const {
    if (timebase.denominator == 0) {
        return 0;
    }
    // The unsigned difference wraps for a message stamped before the block, and the signed cast
    // turns it negative: 90 - 100 becomes -10.
    const auto ticks = static_cast<float>(static_cast<std::int64_t>(timeStamp - blockStart));
    float ns = ticks * static_cast<float>(timebase.numerator) / static_cast<float>(timebase.denominator) +
               static_cast<float>(offsetNanoseconds);
    // Clamped only after the offset is added, so a message 10 ns early with an offset of 30 ns
    // still lands at 20 ns.
    if (!(ns > 0.0f)) {
        ns = 0.0f;
    }
    const float position = sampleRate * kNanosecond * ns;
    constexpr float kLargest = 2147483520.0f; // the largest float below 2^31
    // The fraction is dropped: 1,050,000 ns at 48000 Hz is about 50.4, so sample 50. The limit
    // keeps the cast within 32 bits.
    return position < kLargest ? static_cast<std::int32_t>(position) : static_cast<std::int32_t>(kLargest);
}

MidiMessage::MidiMessage(int status, int data1, int data2, std::uint64_t time)
    : timeStamp(time), data(inlineData), size(kChannelMessageSize) {
    inlineData[0] = static_cast<std::uint8_t>(status & 0xFF);
    inlineData[1] = static_cast<std::uint8_t>(data1 & 0xFF);
    inlineData[2] = static_cast<std::uint8_t>(data2 & 0xFF);
}

MidiMessage::MidiMessage(const MidiMessage& other)
    : reserved(other.reserved), timeStamp(other.timeStamp), size(other.size), extraValue(other.extraValue) {
    takeBytesFrom_(other);
}

MidiMessage::MidiMessage(MidiMessage&& other) noexcept
    : reserved(other.reserved), timeStamp(other.timeStamp), size(other.size), extraValue(other.extraValue) {
    // `size` must already be copied by the initialisers, because stealing a heap array sets the
    // source's size to 0.
    stealBytesFrom_(other);
}

MidiMessage& MidiMessage::operator=(const MidiMessage& other) {
    // Without this test, releasing the old bytes would destroy the very bytes to be copied.
    if (this == &other) {
        return *this;
    }
    copyFields_(other);
    // Must run before takeBytesFrom_, which overwrites `data` without freeing what it pointed to.
    releaseBytes_();
    takeBytesFrom_(other);
    return *this;
}

MidiMessage& MidiMessage::operator=(MidiMessage&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    copyFields_(other);
    releaseBytes_();
    stealBytesFrom_(other);
    return *this;
}

// The plain fields of a message, everything but its bytes.
void MidiMessage::copyFields_(const MidiMessage& other) noexcept {
    timeStamp = other.timeStamp;
    reserved = other.reserved;
    size = other.size;
    extraValue = other.extraValue;
}

MidiMessage::~MidiMessage() {
    releaseBytes_();
}

void MidiMessage::takeBytesFrom_(const MidiMessage& other) {
    // An inline source needs this object's own array; copying the pointer would leave it aimed
    // into `other`.
    if (other.data == other.inlineData) {
        data = inlineData;
        std::memcpy(inlineData, other.inlineData, sizeof inlineData);
        return;
    }
    if (other.data == nullptr || other.size <= 0) {
        data = nullptr;
        return;
    }
    data = new std::uint8_t[static_cast<std::size_t>(other.size)];
    std::memcpy(data, other.data, static_cast<std::size_t>(other.size));
}

// Only a heap source is emptied; an inline one keeps its bytes and size after the move.
void MidiMessage::stealBytesFrom_(MidiMessage& other) noexcept {
    if (other.data == other.inlineData) {
        data = inlineData;
        std::memcpy(inlineData, other.inlineData, sizeof inlineData);
        return;
    }
    data = other.data;
    // Leaves the array with a single owner, so the destructor of `other` does not delete it a
    // second time.
    other.data = nullptr;
    other.size = 0;
}

void MidiMessage::releaseBytes_() noexcept {
    if (data != inlineData) {
        delete[] data;
    }
    // `size` is left as it was, so a caller that goes on using the object must set `data` again.
    data = nullptr;
}

} // namespace vesk::morv
