// One connected source (or the app's virtual destination): its port and endpoint, and the parser that turns
// its byte stream into complete messages. No running status: a data byte that does not continue a message
// begun by its own status byte is dropped. Real-time bytes pass through at once, even inside SysEx. A SysEx
// longer than kMaxSysExBytes is dropped whole, so a source can never make the buffer grow.
//
// Threads: ReadProc and ParseByte run on the MIDI receive thread only; the parser state needs no lock.
#pragma once

#include "platform/midi/MidiServices.h"

#include <cstdint>
#include <vector>

class MidiInputConnection;

// Where a connection delivers its complete messages (the connection manager).
class MidiMessageSink {
public:
    virtual ~MidiMessageSink() = default;
    virtual void HandleMessage(MidiInputConnection& connection, std::uint32_t uniqueId, std::uint64_t time,
                               const std::vector<std::uint8_t>& bytes) = 0;
};

class MidiInputConnection {
public:
    // The largest SysEx message taken in, F0 and F7 included (the size the device announces).
    static constexpr std::size_t kMaxSysExBytes = 1024;

    MidiInputConnection(MidiMessageSink* owner, bool isVirtual);

    // One delivery of packets; a packet time of 0 takes `now`.
    void ReadProc(const orvane::platform::midi::Packet* packets, std::size_t count, std::uint64_t now);
    void ParseByte(std::uint64_t time, std::uint8_t byte);

    bool isVirtual;
    MidiMessageSink* owner;
    bool hasPort = false;
    orvane::platform::midi::Port port = 0;
    bool ownsEndpoint = false;
    orvane::platform::midi::Endpoint endpoint = 0;
    std::uint32_t uniqueId = 0;

private:
    enum State : int {
        kIdle = 0,
        kSysEx = 1,
        kThreeByteFirst = 2,
        kThreeByteSecond = 3,
        kTwoByte = 4,
        kSysExTooLong = 5, // dropping the rest of an over-long SysEx
    };
    void Deliver_(std::uint64_t time, const std::vector<std::uint8_t>& bytes);

    int m_state = kIdle;
    std::uint64_t m_messageTime = 0;
    std::vector<std::uint8_t> m_message;
    std::vector<std::uint8_t> m_sysEx;
    std::vector<std::uint8_t> m_single;
};
