// An in-process MIDI system behind the MidiServices interface, for tests and machines without a sequencer.
// The test plays the other programs: it adds and removes their sources and destinations (with set-up
// notifications), plays bytes from a source or into a virtual destination (delivered on the calling
// thread, which then acts as the receive thread), and reads or handles what was sent to each destination.
#pragma once

#include "platform/midi/MidiServices.h"

#include <atomic>
#include <map>
#include <mutex>

namespace orvane::platform::midi {

class LoopbackMidiServices : public MidiServices {
public:
    struct Sent {
        std::uint64_t time = 0;
        std::vector<std::uint8_t> bytes;
        bool asSysExRequest = false;
    };
    using DestinationHandler = std::function<void(const Sent& message)>;
    struct TimedBytes {
        std::uint64_t time = 0;
        std::vector<std::uint8_t> bytes;
    };

    // Endpoints of other programs; nullopt leaves the property unreadable.
    Endpoint AddSource(std::optional<std::string> name, std::optional<std::string> model = std::nullopt,
                       std::optional<std::uint32_t> uniqueId = std::nullopt, bool notify = true);
    Endpoint AddDestination(std::optional<std::string> name, std::optional<std::string> model = std::nullopt,
                            DestinationHandler handler = nullptr, bool notify = true);
    void Remove(Endpoint endpoint);
    void NotifySetupChanged();
    // Delivers packets from `endpoint` (a source, or one of our virtual destinations) to their readers.
    void Play(Endpoint endpoint, const std::vector<TimedBytes>& packets);
    std::vector<Sent> SentTo(Endpoint destination) const;
    std::size_t OpenInputPorts() const;
    std::size_t OpenOutputPorts() const;

    std::atomic<bool> failClient{false};
    std::atomic<bool> failPorts{false};
    std::atomic<bool> refuseSysEx{false};
    std::atomic<bool> completeSysEx{true};       // false: long SysEx sends never report completion
    std::atomic<std::uint64_t> fixedHostTime{0}; // non-zero: the host clock reads this

    bool CreateClient(const std::string& name, SetupCallback onSetup) override;
    std::vector<Endpoint> Sources() const override;
    std::vector<Endpoint> Destinations() const override;
    std::optional<std::string> StringProperty(Endpoint endpoint, EndpointProperty property) const override;
    std::optional<std::uint32_t> UniqueId(Endpoint endpoint) const override;
    Port CreateInputPort(const std::string& name, ReadCallback onRead) override;
    bool ConnectSource(Port port, Endpoint source) override;
    void DisconnectSource(Port port, Endpoint source) override;
    Port CreateOutputPort(const std::string& name) override;
    void DisposePort(Port port) override;
    Endpoint CreateVirtualDestination(const std::string& name, ReadCallback onRead) override;
    void DisposeEndpoint(Endpoint endpoint) override;
    bool Send(Port port, Endpoint destination, std::uint64_t time, const std::uint8_t* bytes,
              std::size_t length) override;
    bool SendSysEx(Endpoint destination, const std::uint8_t* bytes, std::size_t length,
                   std::function<void()> done) override;
    std::uint64_t HostTimeNow() const override;

private:
    struct EndpointRecord {
        ObjectKind kind = ObjectKind::Source;
        std::optional<std::string> name, model;
        std::uint32_t uniqueId = 0;
        bool uniqueIdReadable = true;
        bool ours = false;          // a virtual destination of this client
        ReadCallback reader;        // ours only
        DestinationHandler handler; // destinations of others
        std::vector<Sent> received;
    };
    struct PortRecord {
        bool input = true;
        ReadCallback reader;
        std::vector<Endpoint> connected;
    };
    void Deliver_(Endpoint destination, Sent sent);
    void Notify_(SetupMessage message, ObjectKind kind, Endpoint endpoint);

    mutable std::mutex m_mutex;
    SetupCallback m_onSetup;
    bool m_clientCreated = false;
    std::map<Endpoint, EndpointRecord> m_endpoints;
    std::map<Port, PortRecord> m_ports;
    Endpoint m_nextEndpoint = 1;
    Port m_nextPort = 1;
    std::uint32_t m_nextUniqueId = 0x100;
};

} // namespace orvane::platform::midi
