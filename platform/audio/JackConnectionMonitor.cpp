#include "platform/audio/JackConnectionMonitor.h"

#include "platform/dispatch/BoundedServerCalls.h"
#include "platform/dispatch/ThreadCancellation.h"

#include <jack/jack.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace orvane::platform::audio {

namespace {
constexpr std::string_view kSoundCardClient = "system:";
constexpr const char* kMonitorSuffix = "-ports";

bool startsWith(const char* text, std::string_view prefix) {
    return std::strncmp(text, prefix.data(), prefix.size()) == 0;
}
} // namespace

struct JackConnectionMonitor::Client {
    jack_client_t* jack = nullptr;
    std::string watchedPrefix; // "<client>:"
    // The callbacks run on JACK's threads and may still come after the owner let go of the client (its
    // close may be left waiting on a stalled server): they are called under this lock and cleared by
    // `detach()`, which returns only once no call is in flight.
    std::mutex callbackLock;
    std::function<void()> onChange;
    std::function<void()> onServerGone;
    // Set when the server went away under the client.
    std::atomic<bool> serverLost{false};

    void detach() {
        const std::lock_guard lock(callbackLock);
        onChange = nullptr;
        onServerGone = nullptr;
    }

    ~Client() {
        if (jack != nullptr) {
            jack_deactivate(jack);
            jack_client_close(jack);
        }
    }

    // Connects to the server as "<watchedClient>-ports" and starts watching; waits for the server.
    bool open(const std::string& watchedClient) {
        jack_status_t status{};
        const std::string name = watchedClient + kMonitorSuffix;
        jack = jack_client_open(name.c_str(), JackNoStartServer, &status);
        if (jack == nullptr) {
            return false;
        }
        jack_on_shutdown(jack, &Client::serverGone, this);
        if (jack_set_port_connect_callback(jack, &Client::portConnected, this) != 0 ||
            jack_activate(jack) != 0) {
            return false;
        }
        // The stream's output ports are made as "outport 0", "outport 1", ...: named for what they carry.
        static const char* const kChannelNames[] = {"out_left", "out_right"};
        for (int channel = 0; channel < 2; ++channel) {
            const std::string made = watchedPrefix + "outport " + std::to_string(channel);
            if (jack_port_t* port = jack_port_by_name(jack, made.c_str())) {
                jack_port_rename(jack, port, kChannelNames[channel]);
            }
        }
        return true;
    }

    // Both run on JACK's notification thread, which may be cancelled under us when the server goes away
    // (see ThreadCancellation.h).
    static void portConnected(jack_port_id_t, jack_port_id_t, int, void* self) {
        const int cancellation = dispatch::holdOffCancellation();
        static_cast<Client*>(self)->call(&Client::onChange);
        dispatch::allowCancellation(cancellation);
    }
    static void serverGone(void* self) {
        const int cancellation = dispatch::holdOffCancellation();
        auto* client = static_cast<Client*>(self);
        client->serverLost.store(true);
        client->call(&Client::onServerGone);
        dispatch::allowCancellation(cancellation);
    }
    void call(std::function<void()> Client::*callback) {
        const std::lock_guard lock(callbackLock);
        if (this->*callback) {
            (this->*callback)();
        }
    }
};

std::unique_ptr<JackConnectionMonitor> JackConnectionMonitor::create(const std::string& watchedClient,
                                                                     std::function<void()> onChange,
                                                                     std::function<void()> onServerGone) {
    auto client = std::make_unique<Client>();
    client->watchedPrefix = watchedClient + ":";
    client->onChange = std::move(onChange);
    client->onServerGone = std::move(onServerGone);
    // Opening waits for the server's answers: made on a worker for a bounded time (a monitor that opens
    // after the caller gave up is closed there).
    auto opening = std::make_shared<std::unique_ptr<Client>>(std::move(client));
    auto opened = std::make_shared<bool>(false);
    const bool answered = dispatch::BoundedServerCalls::jack().run(
        [opening, opened, watchedClient] { *opened = (*opening)->open(watchedClient); },
        [opening] { opening->reset(); });
    if (!answered)
        return nullptr;
    if (!*opened) {
        dispatch::BoundedServerCalls::jack().release(std::move(*opening));
        return nullptr;
    }
    client = std::move(*opening);
    return std::unique_ptr<JackConnectionMonitor>(new JackConnectionMonitor(std::move(client)));
}

JackConnectionMonitor::JackConnectionMonitor(std::unique_ptr<Client> client) : client_(std::move(client)) {}

JackConnectionMonitor::~JackConnectionMonitor() {
    client_->detach();
    if (client_->serverLost.load()) {
        // Deactivating or closing a client whose server went away crashes inside the JACK library: it is
        // kept instead.
        dispatch::BoundedServerCalls::jack().abandon(std::move(client_));
        return;
    }
    dispatch::BoundedServerCalls::jack().release(std::move(client_));
}

void JackConnectionMonitor::detachCallbacks() {
    client_->detach();
}

bool JackConnectionMonitor::isConnectedToOtherClients() const {
    const char** ports = jack_get_ports(client_->jack, nullptr, nullptr, 0);
    if (ports == nullptr) {
        return false;
    }
    bool connected = false;
    for (const char** port = ports; *port != nullptr && !connected; ++port) {
        if (!startsWith(*port, client_->watchedPrefix)) {
            continue;
        }
        jack_port_t* handle = jack_port_by_name(client_->jack, *port);
        const char** peers =
            handle != nullptr ? jack_port_get_all_connections(client_->jack, handle) : nullptr;
        if (peers == nullptr) {
            continue;
        }
        for (const char** peer = peers; *peer != nullptr; ++peer) {
            // A sound card: the server's own ports, or the physical ports a bridge to another card offers.
            jack_port_t* other = jack_port_by_name(client_->jack, *peer);
            const bool physical = other != nullptr && (jack_port_flags(other) & JackPortIsPhysical) != 0;
            if (!physical && !startsWith(*peer, kSoundCardClient)) {
                connected = true;
                break;
            }
        }
        jack_free(peers);
    }
    jack_free(ports);
    return connected;
}

} // namespace orvane::platform::audio
