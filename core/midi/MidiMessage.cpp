#include "core/midi/MidiMessage.h"

#include <cstring>

namespace vesk::morv {

MidiMessage::MidiMessage(int status, int data1, int data2, std::uint64_t time)
    : timeStamp(time), data(inlineData), size(kChannelMessageSize)
{
    inlineData[0] = static_cast<std::uint8_t>(status & 0xFF);
    inlineData[1] = static_cast<std::uint8_t>(data1 & 0xFF);
    inlineData[2] = static_cast<std::uint8_t>(data2 & 0xFF);
}

MidiMessage::MidiMessage(const MidiMessage& other)
    : reserved(other.reserved), timeStamp(other.timeStamp), size(other.size), extraValue(other.extraValue)
{
    takeBytesFrom_(other);
}

MidiMessage::MidiMessage(MidiMessage&& other) noexcept
    : reserved(other.reserved), timeStamp(other.timeStamp), size(other.size), extraValue(other.extraValue)
{
    stealBytesFrom_(other);
}

MidiMessage& MidiMessage::operator=(const MidiMessage& other)
{
    if (this == &other) {
        return *this;
    }
    copyFields_(other);
    releaseBytes_();
    takeBytesFrom_(other);
    return *this;
}

MidiMessage& MidiMessage::operator=(MidiMessage&& other) noexcept
{
    if (this == &other) {
        return *this;
    }
    copyFields_(other);
    releaseBytes_();
    stealBytesFrom_(other);
    return *this;
}

// The plain fields of a message, everything but its bytes.
void MidiMessage::copyFields_(const MidiMessage& other) noexcept
{
    timeStamp = other.timeStamp;
    reserved = other.reserved;
    size = other.size;
    extraValue = other.extraValue;
}

MidiMessage::~MidiMessage()
{
    releaseBytes_();
}

void MidiMessage::takeBytesFrom_(const MidiMessage& other)
{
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

void MidiMessage::stealBytesFrom_(MidiMessage& other) noexcept
{
    if (other.data == other.inlineData) {
        data = inlineData;
        std::memcpy(inlineData, other.inlineData, sizeof inlineData);
        return;
    }
    data = other.data;
    other.data = nullptr;
    other.size = 0;
}

void MidiMessage::releaseBytes_() noexcept
{
    if (data != inlineData) {
        delete[] data;
    }
    data = nullptr;
}

}  // namespace vesk::morv
