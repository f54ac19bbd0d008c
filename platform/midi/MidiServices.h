// The MIDI services of the system as the app's connection manager needs them: one client, the sources and
// destinations of other programs with their names, input ports that receive from sources, output ports that
// send to destinations, a virtual destination other programs can play into, and set-up notifications when
// endpoints come and go. Two back ends implement it: the ALSA sequencer and an in-process loopback for tests.
// Network and Bluetooth MIDI have no back end here: their session endpoints are always unavailable (0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::midi {

// Opaque references; 0 means none.
using Endpoint = std::uint64_t;
using Port = std::uint64_t;

// One packet of received bytes. time is in host-clock nanoseconds, 0 when the back end did not stamp it.
struct Packet {
    std::uint64_t time = 0;
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
};

// Called on the back end's receive thread with the packets of one delivery, in order.
using ReadCallback = std::function<void(const Packet* packets, std::size_t count)>;

enum class SetupMessage { SetupChanged, ObjectAdded, ObjectRemoved };
enum class ObjectKind { Source, Destination, Other };
// Called when endpoints appear or vanish (on the back end's own thread).
using SetupCallback = std::function<void(SetupMessage message, ObjectKind kind, Endpoint endpoint)>;

enum class EndpointProperty { Name, Model, DisplayName };

class MidiServices {
public:
    virtual ~MidiServices() = default;

    virtual bool CreateClient(const std::string& name, SetupCallback onSetup) = 0;
    virtual std::vector<Endpoint> Sources() const = 0;
    virtual std::vector<Endpoint> Destinations() const = 0;
    virtual std::optional<std::string> StringProperty(Endpoint endpoint, EndpointProperty property) const = 0;
    virtual std::optional<std::uint32_t> UniqueId(Endpoint endpoint) const = 0;

    // Ports and endpoints of our own; 0 when they cannot be made.
    virtual Port CreateInputPort(const std::string& name, ReadCallback onRead) = 0;
    virtual bool ConnectSource(Port port, Endpoint source) = 0;
    virtual void DisconnectSource(Port port, Endpoint source) = 0;
    virtual Port CreateOutputPort(const std::string& name) = 0;
    virtual void DisposePort(Port port) = 0;
    virtual Endpoint CreateVirtualDestination(const std::string& name, ReadCallback onRead) = 0;
    virtual void DisposeEndpoint(Endpoint endpoint) = 0;

    // Sends one message of up to 256 bytes through an output port; time 0 means now.
    virtual bool Send(Port port, Endpoint destination, std::uint64_t time, const std::uint8_t* bytes,
                      std::size_t length) = 0;
    // Sends one long SysEx message; `done` runs (on any thread) once it has left. False when refused.
    virtual bool SendSysEx(Endpoint destination, const std::uint8_t* bytes, std::size_t length,
                           std::function<void()> done) = 0;

    // The network session's own endpoints: none here.
    virtual Endpoint NetworkSessionSource() const { return 0; }
    virtual Endpoint NetworkSessionDestination() const { return 0; }

    // Host clock in nanoseconds, the unit of packet times.
    virtual std::uint64_t HostTimeNow() const;
};

// The ALSA sequencer back end, or null with `error` set when the sequencer cannot be opened.
std::unique_ptr<MidiServices> MakeAlsaMidiServices(std::string* error = nullptr);

} // namespace orvane::platform::midi
