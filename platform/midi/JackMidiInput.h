// A MIDI input on the JACK server: a JACK client of its own with one MIDI input port that other JACK
// clients connect to, and optionally a MIDI output port beside it. The process callback checks each
// event and copies it into a lock-free ring; a receive thread of the input's own hands the events on,
// one packet each, in order. Messages sent go through a second ring to the output port at the next
// cycle. Nothing of the process callback allocates, locks or waits.
//
// Threads: create and destruction on any one thread; `onRead` on the receive thread only; `send` from
// any thread but the process callback's.
#pragma once

#include "platform/midi/MidiServices.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orvane::platform::midi {

class JackMidiInput {
public:
    // The longest event taken in (a SysEx message, F0 and F7 included); longer ones are dropped.
    static constexpr std::size_t kMaxEventBytes = 1024;
    // Events waiting for the receive thread; more arriving at once are dropped.
    static constexpr std::size_t kRingEvents = 256;
    // Messages waiting for the output port; more sent at once are dropped.
    static constexpr std::size_t kOutputRingEvents = 64;

    // Connects to the running JACK server (never starts one) as `clientName` with the MIDI input port
    // `portName`; null with `error` set when there is no server or the port cannot be made.
    // With `outputPortName` not empty the client also has that MIDI output port.
    static std::unique_ptr<JackMidiInput> create(const std::string& clientName, const std::string& portName,
                                                 ReadCallback onRead, std::string* error = nullptr,
                                                 const std::string& outputPortName = {});
    ~JackMidiInput();
    JackMidiInput(const JackMidiInput&) = delete;
    JackMidiInput& operator=(const JackMidiInput&) = delete;

    // "client:port" as other JACK clients name the port.
    std::string portName() const;
    // The output port's "client:port", empty without one.
    std::string outputPortName() const;
    // Queues one well-formed message for the output port; false (dropped) without an output port, for a
    // malformed message or when the output ring is full.
    bool send(const std::uint8_t* bytes, std::size_t length);
    // Events dropped so far (malformed, too long, or the ring full).
    std::uint64_t droppedEvents() const;
    // True once the server went away under the client (a server that only stalled keeps it, and the
    // client works again once the server answers).
    bool serverGone() const;

    // True for one complete message: a status byte first and the length its status asks for (SysEx from
    // F0 to F7 with data bytes between; the undefined statuses F4, F5, F9 and FD are refused).
    static bool isWellFormed(const std::uint8_t* bytes, std::size_t length);

private:
    struct Client;
    explicit JackMidiInput(std::unique_ptr<Client> client);
    std::unique_ptr<Client> client_;
};

} // namespace orvane::platform::midi
