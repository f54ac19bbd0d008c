// Watches, as a JACK client of its own, the connections of another client's ports (our output stream's),
// and tells whether any of them goes to an application rather than the sound card's own ports.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orvane::platform::audio {

class JackConnectionMonitor {
public:
    // Connects to the running JACK server (never starts one) as "<watchedClient>-ports"; nothing when no
    // server runs. `onChange` is called on JACK's notification thread whenever a connection of any port
    // changes; `onServerGone` (optional) on a JACK thread when the server shuts down or goes away.
    static std::unique_ptr<JackConnectionMonitor> create(const std::string& watchedClient,
                                                         std::function<void()> onChange,
                                                         std::function<void()> onServerGone = {});
    ~JackConnectionMonitor();
    JackConnectionMonitor(const JackConnectionMonitor&) = delete;
    JackConnectionMonitor& operator=(const JackConnectionMonitor&) = delete;

    // True when a port of the watched client is connected to a port of an application: any port but the
    // server's own ("system") and the physical ports a bridge to another sound card registers.
    bool isConnectedToOtherClients() const;

    // Calls neither callback again; returns once none is running. For an owner that leaves the monitor
    // behind without destroying it (destroying it does this too).
    void detachCallbacks();

private:
    struct Client;
    explicit JackConnectionMonitor(std::unique_ptr<Client> client);
    std::unique_ptr<Client> client_;
};

} // namespace orvane::platform::audio
