// One open destination and the output port made for it alone. Messages of up to 256 bytes leave as one
// packet; longer ones (SysEx) as one SysEx request whose completion is awaited in 20 ms steps for at most
// about a second.
#pragma once

#include "platform/midi/MidiServices.h"

#include <cstdint>
#include <vector>

class MidiOutputConnection {
public:
    static constexpr std::size_t kMaxPacketBytes = 256;
    static constexpr int kSysExPollMilliseconds = 20;
    static constexpr int kSysExMaxPolls = 50;

    MidiOutputConnection(orvane::platform::midi::MidiServices& services,
                         orvane::platform::midi::Endpoint destination);
    ~MidiOutputConnection();
    MidiOutputConnection(const MidiOutputConnection&) = delete;
    MidiOutputConnection& operator=(const MidiOutputConnection&) = delete;

    void Send(std::uint64_t time, const std::vector<std::uint8_t>& bytes);

    orvane::platform::midi::Endpoint destination;
    bool hasPort = false;
    orvane::platform::midi::Port port = 0;

private:
    orvane::platform::midi::MidiServices& m_services;
};
