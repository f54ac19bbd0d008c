// MidiServices over the ALSA sequencer. Endpoints are other clients' ports (client << 8 | port, plus 1 so
// that 0 stays "none"); their unique id is client << 8 | port. One receive thread polls the sequencer, turns
// events back into MIDI bytes with snd_midi_event and hands them to the reader of the port they arrived at;
// port start and exit announcements of the system client become set-up notifications.
#include "platform/midi/MidiServices.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <thread>

namespace orvane::platform::midi {

namespace {

// Size of both converters' buffers and of the receive loop's byte buffer, so a decoded event has
// the same room in each.
constexpr std::size_t kDecodeBufferBytes = 1u << 16;
// Bounds the time a waiting receive loop needs to notice that `m_running` was cleared, and so how
// long the destructor waits for an idle thread.
constexpr int kPollTimeoutMs = 50;

// Client 128, port 0 gives 128 * 256 + 0 + 1 = 32769; ClientOf and PortOf take the 1 off again and
// return 128 and 0.
Endpoint ToEndpoint(int client, int port) {
    return (static_cast<Endpoint>(client) << 8 | static_cast<Endpoint>(port)) + 1;
}
// Endpoint 0 names no client or port, so callers of ClientOf and PortOf test for it first.
int ClientOf(Endpoint endpoint) {
    return static_cast<int>((endpoint - 1) >> 8);
}
int PortOf(Endpoint endpoint) {
    return static_cast<int>((endpoint - 1) & 0xFF);
}

// `m_mutex` guards the sequencer handle, both converters, the reader table and the set-up
// callback; `m_deliveryMutex` is held while a reader runs. Where a thread holds both,
// `m_deliveryMutex` comes first: the receive loop lets go of `m_mutex` before taking it, and a
// reader that calls Send takes `m_mutex` second. Turning this order round could deadlock the
// receive thread against DisposePort.
class AlsaMidiServices : public MidiServices {
public:
    // Takes ownership of `seq`; the destructor closes it.
    explicit AlsaMidiServices(snd_seq_t* seq) : m_seq(seq) {
        m_ownClient = snd_seq_client_id(m_seq);
        snd_midi_event_new(kDecodeBufferBytes, &m_decoder);
        snd_midi_event_new(kDecodeBufferBytes, &m_encoder);
        if (m_decoder != nullptr) {
            snd_midi_event_no_status(m_decoder, 1); // every message with its status byte
        }
    }

    ~AlsaMidiServices() override {
        // The thread uses the decoder and the sequencer handle, so it must have ended before
        // either is released.
        m_running = false;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_decoder != nullptr) {
            snd_midi_event_free(m_decoder);
        }
        if (m_encoder != nullptr) {
            snd_midi_event_free(m_encoder);
        }
        snd_seq_close(m_seq);
    }

    bool CreateClient(const std::string& name, SetupCallback onSetup) override {
        std::lock_guard lock(m_mutex);
        // The receive loop and Output_ use the converters without a check of their own, so set-up
        // stops here when one could not be made.
        if (m_decoder == nullptr || m_encoder == nullptr) {
            return false;
        }
        snd_seq_set_client_name(m_seq, name.c_str());
        m_onSetup = std::move(onSetup);
        // A private port that hears the system's port start and exit announcements.
        m_announcePort = snd_seq_create_simple_port(m_seq, "Announcements", SND_SEQ_PORT_CAP_WRITE,
                                                    SND_SEQ_PORT_TYPE_APPLICATION);
        // When the port could not be made, `m_announcePort` stays negative: no event matches it,
        // and SendSysEx, which sends from this port, returns false.
        if (m_announcePort >= 0) {
            snd_seq_connect_from(m_seq, m_announcePort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
        }
        // Events are read only from here on; a second call keeps the running thread.
        if (!m_thread.joinable()) {
            m_running = true;
            m_thread = std::thread([this] { ReceiveLoop_(); });
        }
        return true;
    }

    std::vector<Endpoint> Sources() const override {
        return List_(SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    }
    std::vector<Endpoint> Destinations() const override {
        return List_(SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    }

    std::optional<std::string> StringProperty(Endpoint endpoint, EndpointProperty property) const override {
        std::lock_guard lock(m_mutex);
        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        if (endpoint == 0 || snd_seq_get_any_client_info(m_seq, ClientOf(endpoint), client) < 0 ||
            snd_seq_get_any_port_info(m_seq, ClientOf(endpoint), PortOf(endpoint), port) < 0) {
            return std::nullopt;
        }
        const std::string clientName = snd_seq_client_info_get_name(client);
        const std::string portName = snd_seq_port_info_get_name(port);
        switch (property) {
        case EndpointProperty::Name:
            return portName;
        case EndpointProperty::Model:
            return clientName;
        case EndpointProperty::DisplayName:
            // Avoids saying the client name twice: client "Synth" with port "Synth MIDI 1" gives
            // "Synth MIDI 1", and with port "MIDI 1" it gives the same text by joining the two.
            return portName.rfind(clientName, 0) == 0 ? portName : clientName + " " + portName;
        }
        return std::nullopt;
    }

    std::optional<std::uint32_t> UniqueId(Endpoint endpoint) const override {
        if (endpoint == 0) {
            return std::nullopt;
        }
        // Takes off the 1 that ToEndpoint added: endpoint 32769 has the id 32768.
        return static_cast<std::uint32_t>(endpoint - 1);
    }

    Port CreateInputPort(const std::string& name, ReadCallback onRead) override {
        std::lock_guard lock(m_mutex);
        // Without the SUBS_WRITE capability other clients cannot subscribe to this port, and List_
        // leaves it out; sources are attached through ConnectSource.
        const int port =
            snd_seq_create_simple_port(m_seq, name.c_str(), SND_SEQ_PORT_CAP_WRITE,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0) {
            return 0;
        }
        // The table is keyed by the sequencer's own port number, while the returned Port is one
        // higher so that 0 can mean failure.
        m_readers[port] = std::move(onRead);
        return static_cast<Port>(port) + 1;
    }

    bool ConnectSource(Port port, Endpoint source) override {
        std::lock_guard lock(m_mutex);
        return port != 0 && source != 0 &&
               snd_seq_connect_from(m_seq, static_cast<int>(port - 1), ClientOf(source), PortOf(source)) >= 0;
    }

    void DisconnectSource(Port port, Endpoint source) override {
        std::lock_guard lock(m_mutex);
        if (port != 0 && source != 0) {
            snd_seq_disconnect_from(m_seq, static_cast<int>(port - 1), ClientOf(source), PortOf(source));
        }
    }

    Port CreateOutputPort(const std::string& name) override {
        std::lock_guard lock(m_mutex);
        // Ports made here get no entry in `m_readers`, as they only send.
        const int port =
            snd_seq_create_simple_port(m_seq, name.c_str(), SND_SEQ_PORT_CAP_READ,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        return port < 0 ? 0 : static_cast<Port>(port) + 1;
    }

    void DisposePort(Port port) override {
        // Waits for a reader running on the receive thread, so that its connection can go after this call.
        std::lock_guard delivery(m_deliveryMutex);
        std::lock_guard lock(m_mutex);
        if (port != 0) {
            // Events already queued for the port find no reader in the receive loop and are
            // dropped. The loop calls a copy of the reader, so erasing the entry does not destroy
            // a function that is running.
            snd_seq_delete_simple_port(m_seq, static_cast<int>(port - 1));
            m_readers.erase(static_cast<int>(port - 1));
        }
    }

    Endpoint CreateVirtualDestination(const std::string& name, ReadCallback onRead) override {
        std::lock_guard lock(m_mutex);
        // SUBS_WRITE together with an entry in `m_readers` is what makes List_ show this port
        // among the destinations, although it belongs to our own client.
        const int port = snd_seq_create_simple_port(
            m_seq, name.c_str(), SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0) {
            return 0;
        }
        m_readers[port] = std::move(onRead);
        return ToEndpoint(m_ownClient, port);
    }

    void DisposeEndpoint(Endpoint endpoint) override {
        std::lock_guard delivery(m_deliveryMutex);
        std::lock_guard lock(m_mutex);
        // Endpoints of other clients are left alone; only ports of this client can be deleted
        // here.
        if (endpoint != 0 && ClientOf(endpoint) == m_ownClient) {
            snd_seq_delete_simple_port(m_seq, PortOf(endpoint));
            m_readers.erase(PortOf(endpoint));
        }
    }

    // The time argument is not used: Output_ sends each event at once.
    bool Send(Port port, Endpoint destination, std::uint64_t, const std::uint8_t* bytes,
              std::size_t length) override {
        return port != 0 && Output_(static_cast<int>(port - 1), destination, bytes, length);
    }

    bool SendSysEx(Endpoint destination, const std::uint8_t* bytes, std::size_t length,
                   std::function<void()> done) override {
        // The sequencer takes the whole message at once: it has left when the call returns.
        if (!Output_(m_announcePort, destination, bytes, length)) {
            return false;
        }
        // Runs on the calling thread before SendSysEx returns and after Output_ has released
        // `m_mutex`, so it may send again. It is not called when the send failed.
        if (done) {
            done();
        }
        return true;
    }

private:
    // Takes `m_mutex` itself, which is not recursive, so it must not be called with that lock
    // held.
    std::vector<Endpoint> List_(unsigned capabilities) const {
        std::lock_guard lock(m_mutex);
        std::vector<Endpoint> list;
        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        // Starting from -1 makes the first query return the lowest client; the port loop below
        // starts the same way for each client.
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(m_seq, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            if (id == SND_SEQ_CLIENT_SYSTEM) {
                continue;
            }
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(m_seq, port) >= 0) {
                const unsigned caps = snd_seq_port_info_get_capability(port);
                // Of our own ports only virtual destinations qualify: the announcement port has no
                // reader, and input ports lack SUBS_WRITE.
                const bool ownVirtual = id == m_ownClient &&
                                        m_readers.contains(snd_seq_port_info_get_port(port)) &&
                                        (caps & SND_SEQ_PORT_CAP_SUBS_WRITE) != 0;
                // Both requested bits must be set: a port that can be read but not subscribed to
                // is no source.
                if ((id != m_ownClient || ownVirtual) && (caps & capabilities) == capabilities &&
                    (caps & SND_SEQ_PORT_CAP_NO_EXPORT) == 0) {
                    list.push_back(ToEndpoint(id, snd_seq_port_info_get_port(port)));
                }
            }
        }
        return list;
    }

    bool Output_(int port, Endpoint destination, const std::uint8_t* bytes, std::size_t length) {
        // The length test also protects the look at `bytes[0]` below.
        if (destination == 0 || length == 0 || port < 0) {
            return false;
        }
        std::lock_guard lock(m_mutex);
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        // System exclusive data goes out as one variable-length event that points at the caller's
        // bytes, without a copy here; they are needed only until the direct output below returns.
        // The cast is there because the macro takes a non-const pointer.
        if (bytes[0] == 0xF0) {
            snd_seq_ev_set_sysex(&event, static_cast<unsigned>(length), const_cast<std::uint8_t*>(bytes));
        } else {
            // Forgets an unfinished message or running status from an earlier call, so every call
            // must begin with a status byte.
            snd_midi_event_reset_encode(m_encoder);
            long used = snd_midi_event_encode(m_encoder, bytes, static_cast<long>(length), &event);
            // Bytes that do not complete a message leave the type at NONE: 90 3C alone is refused,
            // while 90 3C 64 becomes a note-on.
            if (used <= 0 || event.type == SND_SEQ_EVENT_NONE) {
                return false;
            }
        }
        snd_seq_ev_set_source(&event, port);
        snd_seq_ev_set_dest(&event, ClientOf(destination), PortOf(destination));
        // Bypasses the sequencer's queues, so the event is delivered without scheduling.
        snd_seq_ev_set_direct(&event);
        return snd_seq_event_output_direct(m_seq, &event) >= 0;
    }

    void ReceiveLoop_() {
        std::vector<pollfd> fds(static_cast<std::size_t>(snd_seq_poll_descriptors_count(m_seq, POLLIN)));
        snd_seq_poll_descriptors(m_seq, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
        std::vector<std::uint8_t> bytes(kDecodeBufferBytes);
        while (m_running) {
            // Waits without holding `m_mutex`, so other threads can use the sequencer meanwhile. A
            // timeout or an interrupted wait just leads to another look at `m_running`.
            if (poll(fds.data(), fds.size(), kPollTimeoutMs) <= 0) {
                continue;
            }
            // Drains everything pending before polling again, since one read can bring several
            // events into the library's own buffer, where poll does not see them.
            for (;;) {
                // Taken afresh for each event, which gives other threads a chance to get in
                // between two events.
                std::unique_lock lock(m_mutex);
                snd_seq_event_t* event = nullptr;
                if (snd_seq_event_input_pending(m_seq, 1) <= 0 || snd_seq_event_input(m_seq, &event) < 0 ||
                    event == nullptr) {
                    break;
                }
                if (event->dest.port == m_announcePort) {
                    const auto setup = Announcement_(*event);
                    // Copied under the lock and called after the unlock, so the listener may call
                    // Sources or ConnectSource, which take `m_mutex` themselves.
                    SetupCallback callback = m_onSetup;
                    lock.unlock();
                    if (setup && callback) {
                        callback(setup->message, setup->kind, setup->endpoint);
                    }
                    continue;
                }
                auto reader = m_readers.find(event->dest.port);
                if (reader == m_readers.end()) {
                    continue;
                }
                // Each event is decoded on its own, with nothing carried over from the one before.
                snd_midi_event_reset_decode(m_decoder);
                const long length =
                    snd_midi_event_decode(m_decoder, bytes.data(), static_cast<long>(bytes.size()), event);
                // The copy stays valid once the lock is gone, even if the table entry is erased
                // meanwhile.
                ReadCallback callback = reader->second;
                lock.unlock();
                std::lock_guard delivery(m_deliveryMutex);
                if (length > 0 && callback) {
                    // The packet points into `bytes`, which the next event overwrites, so a reader
                    // must copy what it wants to keep. The time is that of the delivery, not one
                    // taken from the event.
                    const Packet packet{HostTimeNow(), bytes.data(), static_cast<std::size_t>(length)};
                    callback(&packet, 1);
                }
            }
        }
    }

    struct Setup {
        SetupMessage message;
        ObjectKind kind;
        Endpoint endpoint;
    };
    // Called with `m_mutex` held, as it queries the sequencer. An empty result means there is
    // nothing to tell the listener.
    std::optional<Setup> Announcement_(const snd_seq_event_t& event) const {
        if (event.type != SND_SEQ_EVENT_PORT_START && event.type != SND_SEQ_EVENT_PORT_EXIT) {
            return std::nullopt;
        }
        const int client = event.data.addr.client;
        const int port = event.data.addr.port;
        // Our own ports coming and going are not news to the listener.
        if (client == m_ownClient || client == SND_SEQ_CLIENT_SYSTEM) {
            return std::nullopt;
        }
        const SetupMessage message =
            event.type == SND_SEQ_EVENT_PORT_START ? SetupMessage::ObjectAdded : SetupMessage::ObjectRemoved;
        if (message == SetupMessage::ObjectRemoved) {
            // The port is gone and its capabilities with it: let the listener try both kinds.
            return Setup{message, ObjectKind::Other, ToEndpoint(client, port)};
        }
        snd_seq_port_info_t* info = nullptr;
        snd_seq_port_info_alloca(&info);
        // The port can vanish again between its announcement and this query; its start is then not
        // reported.
        if (snd_seq_get_any_port_info(m_seq, client, port, info) < 0) {
            return std::nullopt;
        }
        const unsigned caps = snd_seq_port_info_get_capability(info);
        // A port that is both: report the source now and the rest as a set-up change.
        if ((caps & (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)) ==
            (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)) {
            // A source that can also be subscribed to for writing gives a single SetupChanged with
            // endpoint 0, so the listener has to list the endpoints again to find it.
            if ((caps & SND_SEQ_PORT_CAP_SUBS_WRITE) != 0) {
                return Setup{SetupMessage::SetupChanged, ObjectKind::Other, 0};
            }
            return Setup{message, ObjectKind::Source, ToEndpoint(client, port)};
        }
        if ((caps & (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)) ==
            (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)) {
            return Setup{message, ObjectKind::Destination, ToEndpoint(client, port)};
        }
        // A port that others cannot subscribe to in either direction is not reported.
        return std::nullopt;
    }

    snd_seq_t* m_seq;
    int m_ownClient = -1;
    // Also the sending port of SendSysEx; negative until CreateClient has made it.
    int m_announcePort = -1;
    snd_midi_event_t* m_decoder = nullptr;
    snd_midi_event_t* m_encoder = nullptr;
    mutable std::mutex m_mutex;
    // Recursive so that a reader, which runs with it held, can itself call DisposePort or
    // DisposeEndpoint.
    std::recursive_mutex m_deliveryMutex; // held while a reader runs
    SetupCallback m_onSetup;
    std::map<int, ReadCallback> m_readers;
    // Atomic because the destructor clears it without a lock while the receive loop reads it.
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

} // namespace

std::unique_ptr<MidiServices> MakeAlsaMidiServices(std::string* error) {
    snd_seq_t* seq = nullptr;
    // Non-blocking mode keeps reads and sends from waiting inside the library while `m_mutex` is
    // held; the receive loop waits in poll instead.
    const int result = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (result < 0) {
        if (error != nullptr) {
            *error = std::string("cannot open the ALSA sequencer: ") + snd_strerror(result);
        }
        return nullptr;
    }
    // From here on the object owns the handle. Nothing is received until CreateClient starts the
    // thread.
    return std::make_unique<AlsaMidiServices>(seq);
}

} // namespace orvane::platform::midi
