/*
 * Plays the part of a system's MIDI services entirely in memory, with endpoints and ports kept in
 * maps under one mutex. Play carries packets from an endpoint to the readers listening to it; Send
 * and SendSysEx go the other way through Deliver_, which records the bytes for SentTo and calls
 * the destination's handler. Callbacks are copied under the lock and called after it is released,
 * so they can use these methods themselves. They run on the calling thread, before the method that
 * triggered them returns. Flags such as failPorts and refuseSysEx make chosen calls fail.
 */
#include "platform/midi/LoopbackMidiServices.h"

#include <algorithm>

namespace orvane::platform::midi {

Endpoint LoopbackMidiServices::AddSource(std::optional<std::string> name, std::optional<std::string> model,
                                         std::optional<std::uint32_t> uniqueId, bool notify) {
    Endpoint endpoint = 0;
    {
        std::lock_guard lock(m_mutex);
        // All endpoints, virtual destinations included, draw from this one counter, and removal
        // does not give a number back.
        endpoint = m_nextEndpoint++;
        EndpointRecord& record = m_endpoints[endpoint];
        record.kind = ObjectKind::Source;
        record.name = std::move(name);
        record.model = std::move(model);
        // An id of 0 stands for an endpoint whose id cannot be read: UniqueId then returns
        // nothing. Without an id the next one from the counter is used; any other value, say 7, is
        // kept as given.
        record.uniqueIdReadable = !uniqueId.has_value() || *uniqueId != 0;
        record.uniqueId = uniqueId.value_or(m_nextUniqueId++);
    }
    // Sent after the lock has ended and the record is complete, so the callback can already ask
    // for the new endpoint's name.
    if (notify) {
        Notify_(SetupMessage::ObjectAdded, ObjectKind::Source, endpoint);
    }
    return endpoint;
}

Endpoint LoopbackMidiServices::AddDestination(std::optional<std::string> name,
                                              std::optional<std::string> model, DestinationHandler handler,
                                              bool notify) {
    Endpoint endpoint = 0;
    {
        std::lock_guard lock(m_mutex);
        endpoint = m_nextEndpoint++;
        EndpointRecord& record = m_endpoints[endpoint];
        record.kind = ObjectKind::Destination;
        record.name = std::move(name);
        record.model = std::move(model);
        record.uniqueId = m_nextUniqueId++;
        record.handler = std::move(handler);
    }
    if (notify) {
        Notify_(SetupMessage::ObjectAdded, ObjectKind::Destination, endpoint);
    }
    return endpoint;
}

void LoopbackMidiServices::Remove(Endpoint endpoint) {
    ObjectKind kind = ObjectKind::Other;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_endpoints.find(endpoint);
        if (it == m_endpoints.end()) {
            return;
        }
        // Copied out because the iterator may not be used once the lock is released.
        kind = it->second.kind;
    }
    // Announced while the endpoint still answers, then forgotten.
    Notify_(SetupMessage::ObjectRemoved, kind, endpoint);
    std::lock_guard lock(m_mutex);
    // Erased by number, not by the earlier iterator: the callback may have disposed of the
    // endpoint meanwhile, and erasing a missing key does nothing. Ports may still list the number
    // as connected, but Play stops when it finds no such endpoint.
    m_endpoints.erase(endpoint);
}

void LoopbackMidiServices::NotifySetupChanged() {
    Notify_(SetupMessage::SetupChanged, ObjectKind::Other, 0);
}

// Does nothing until CreateClient has stored a callback.
void LoopbackMidiServices::Notify_(SetupMessage message, ObjectKind kind, Endpoint endpoint) {
    SetupCallback callback;
    {
        std::lock_guard lock(m_mutex);
        callback = m_onSetup;
    }
    if (callback) {
        callback(message, kind, endpoint);
    }
}

// Each reader gets all packets in a single call: two packets and two connected ports make two
// calls with a count of 2. An unknown endpoint is ignored.
void LoopbackMidiServices::Play(Endpoint endpoint, const std::vector<TimedBytes>& packets) {
    std::vector<ReadCallback> readers;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_endpoints.find(endpoint);
        if (it == m_endpoints.end()) {
            return;
        }
        // One of our own virtual destinations has its reader in its record and needs no port; for
        // any other endpoint the input ports connected to it are looked up.
        if (it->second.ours) {
            readers.push_back(it->second.reader);
        } else {
            for (const auto& [port, record] : m_ports) {
                if (record.input && std::find(record.connected.begin(), record.connected.end(), endpoint) !=
                                        record.connected.end()) {
                    readers.push_back(record.reader);
                }
            }
        }
    }
    std::vector<Packet> list;
    for (const TimedBytes& packet : packets) {
        // The packets point into the caller's vectors, so a reader that wants the bytes after it
        // returns must copy them.
        list.push_back(Packet{packet.time, packet.bytes.data(), packet.bytes.size()});
    }
    for (const ReadCallback& reader : readers) {
        if (reader) {
            reader(list.data(), list.size());
        }
    }
}

// Returns a copy, so later deliveries do not change it. The record belongs to the endpoint and
// goes with it, after which the result is empty.
std::vector<LoopbackMidiServices::Sent> LoopbackMidiServices::SentTo(Endpoint destination) const {
    std::lock_guard lock(m_mutex);
    auto it = m_endpoints.find(destination);
    return it == m_endpoints.end() ? std::vector<Sent>{} : it->second.received;
}

std::size_t LoopbackMidiServices::OpenInputPorts() const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_ports.begin(), m_ports.end(), [](const auto& entry) { return entry.second.input; }));
}

std::size_t LoopbackMidiServices::OpenOutputPorts() const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_ports.begin(), m_ports.end(), [](const auto& entry) { return !entry.second.input; }));
}

bool LoopbackMidiServices::CreateClient(const std::string&, SetupCallback onSetup) {
    if (failClient) {
        return false;
    }
    // A refused client leaves an earlier callback in place, while a second successful call
    // replaces it.
    std::lock_guard lock(m_mutex);
    m_onSetup = std::move(onSetup);
    m_clientCreated = true;
    return true;
}

std::vector<Endpoint> LoopbackMidiServices::Sources() const {
    std::lock_guard lock(m_mutex);
    std::vector<Endpoint> list;
    for (const auto& [endpoint, record] : m_endpoints) {
        if (record.kind == ObjectKind::Source) {
            list.push_back(endpoint);
        }
    }
    return list;
}

std::vector<Endpoint> LoopbackMidiServices::Destinations() const {
    std::lock_guard lock(m_mutex);
    std::vector<Endpoint> list;
    for (const auto& [endpoint, record] : m_endpoints) {
        if (record.kind == ObjectKind::Destination) {
            list.push_back(endpoint); // our own virtual destinations are listed too, as on every system
        }
    }
    return list;
}

// Nothing comes back both for an unknown endpoint and for a property that was added without a
// value. Name and DisplayName give the same text.
std::optional<std::string> LoopbackMidiServices::StringProperty(Endpoint endpoint,
                                                                EndpointProperty property) const {
    std::lock_guard lock(m_mutex);
    auto it = m_endpoints.find(endpoint);
    if (it == m_endpoints.end()) {
        return std::nullopt;
    }
    switch (property) {
    case EndpointProperty::Name:
    case EndpointProperty::DisplayName:
        return it->second.name;
    case EndpointProperty::Model:
        return it->second.model;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> LoopbackMidiServices::UniqueId(Endpoint endpoint) const {
    std::lock_guard lock(m_mutex);
    auto it = m_endpoints.find(endpoint);
    if (it == m_endpoints.end() || !it->second.uniqueIdReadable) {
        return std::nullopt;
    }
    return it->second.uniqueId;
}

// Returns 0 for failure, as the other port and endpoint creators here do.
Port LoopbackMidiServices::CreateInputPort(const std::string&, ReadCallback onRead) {
    if (failPorts) {
        return 0;
    }
    std::lock_guard lock(m_mutex);
    const Port port = m_nextPort++;
    m_ports[port] = PortRecord{true, std::move(onRead), {}};
    return port;
}

bool LoopbackMidiServices::ConnectSource(Port port, Endpoint source) {
    std::lock_guard lock(m_mutex);
    auto it = m_ports.find(port);
    if (it == m_ports.end() || !m_endpoints.contains(source)) {
        return false;
    }
    // Connecting the same source twice stores it twice, yet Play only asks whether it is present
    // and so calls the reader once. A single DisconnectSource removes both entries, as std::erase
    // takes out every match.
    it->second.connected.push_back(source);
    return true;
}

void LoopbackMidiServices::DisconnectSource(Port port, Endpoint source) {
    std::lock_guard lock(m_mutex);
    auto it = m_ports.find(port);
    if (it != m_ports.end()) {
        std::erase(it->second.connected, source);
    }
}

Port LoopbackMidiServices::CreateOutputPort(const std::string&) {
    if (failPorts) {
        return 0;
    }
    std::lock_guard lock(m_mutex);
    const Port port = m_nextPort++;
    // Has no reader and no connections; Send only looks up that the port exists.
    m_ports[port] = PortRecord{false, nullptr, {}};
    return port;
}

// The reader and the connections go with the record, so a later Play no longer reaches this port.
// An unknown number is ignored.
void LoopbackMidiServices::DisposePort(Port port) {
    std::lock_guard lock(m_mutex);
    m_ports.erase(port);
}

Endpoint LoopbackMidiServices::CreateVirtualDestination(const std::string& name, ReadCallback onRead) {
    if (failPorts) {
        return 0;
    }
    std::lock_guard lock(m_mutex);
    const Endpoint endpoint = m_nextEndpoint++;
    EndpointRecord& record = m_endpoints[endpoint];
    record.kind = ObjectKind::Destination;
    record.name = name;
    record.uniqueId = m_nextUniqueId++;
    // Makes Play hand packets straight to this reader. The handler stays empty, so bytes that
    // arrive through Send are only recorded.
    record.ours = true;
    record.reader = std::move(onRead);
    return endpoint;
}

// Unlike Remove, this announces nothing to the setup callback.
void LoopbackMidiServices::DisposeEndpoint(Endpoint endpoint) {
    std::lock_guard lock(m_mutex);
    m_endpoints.erase(endpoint);
}

void LoopbackMidiServices::Deliver_(Endpoint destination, Sent sent) {
    DestinationHandler handler;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_endpoints.find(destination);
        if (it == m_endpoints.end()) {
            return;
        }
        // Recorded before the handler runs, so a handler that calls SentTo already finds this
        // message.
        it->second.received.push_back(sent);
        handler = it->second.handler;
    }
    if (handler) {
        handler(sent);
    }
}

bool LoopbackMidiServices::Send(Port port, Endpoint destination, std::uint64_t time,
                                const std::uint8_t* bytes, std::size_t length) {
    {
        // The check has a scope of its own because Deliver_ takes m_mutex again.
        std::lock_guard lock(m_mutex);
        if (!m_ports.contains(port) || length == 0) {
            return false;
        }
    }
    Deliver_(destination, Sent{time, std::vector<std::uint8_t>(bytes, bytes + length), false});
    // True tells that the port exists and the message was not empty; Deliver_ ignores an unknown
    // destination without reporting it.
    return true;
}

bool LoopbackMidiServices::SendSysEx(Endpoint destination, const std::uint8_t* bytes, std::size_t length,
                                     std::function<void()> done) {
    if (refuseSysEx) {
        return false;
    }
    // SysEx is recorded with time 0 and the flag true, which sets it apart from what Send records.
    Deliver_(destination, Sent{0, std::vector<std::uint8_t>(bytes, bytes + length), true});
    // done is called here, before SendSysEx returns. With completeSysEx off it is never called,
    // which leaves the transfer looking unfinished to the sender.
    if (completeSysEx && done) {
        done();
    }
    return true;
}

std::uint64_t LoopbackMidiServices::HostTimeNow() const {
    // 0 means that no time is fixed, and the base class's clock is used.
    const std::uint64_t fixed = fixedHostTime.load();
    return fixed != 0 ? fixed : MidiServices::HostTimeNow();
}

} // namespace orvane::platform::midi
