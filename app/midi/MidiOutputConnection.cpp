/*
 * Opens a port for one destination and sends through it, choosing the route by message size. A
 * port of 0 leaves hasPort false, which turns Send into a no-op and skips the disposal. A long
 * message blocks the caller until completion or the poll limit, and goes out without `time`, which
 * the SysEx request does not take.
 */
#include "app/midi/MidiOutputConnection.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

MidiOutputConnection::MidiOutputConnection(orvane::platform::midi::MidiServices& services,
                                           orvane::platform::midi::Endpoint destinationEndpoint)
    : destination(destinationEndpoint), m_services(services) {
    port = m_services.CreateOutputPort("Output");
    hasPort = port != 0;
}

MidiOutputConnection::~MidiOutputConnection() {
    if (hasPort) {
        m_services.DisposePort(port);
    }
}

void MidiOutputConnection::Send(std::uint64_t time, const std::vector<std::uint8_t>& bytes) {
    if (!hasPort || bytes.empty()) {
        return;
    }
    if (bytes.size() <= kMaxPacketBytes) {
        m_services.Send(port, destination, time, bytes.data(), bytes.size());
        return;
    }
    // The flag outlives this call: a completion that comes after we stopped waiting writes nowhere else.
    auto done = std::make_shared<std::atomic<bool>>(false);
    if (!m_services.SendSysEx(destination, bytes.data(), bytes.size(), [done] { done->store(true); })) {
        return; // refused: dropped, no retry
    }
    // Giving up the wait cancels nothing; the request is left with the service.
    for (int poll = 0; poll < kSysExMaxPolls && !done->load(); ++poll) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kSysExPollMilliseconds));
    }
}
