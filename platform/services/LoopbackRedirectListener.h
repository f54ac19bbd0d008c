// A listener on 127.0.0.1 for the browser's return from a sign-in page: it answers every GET with a
// short page that sends the user back to the app and hands the full address it was asked for
// (http://127.0.0.1:<port><target>) to the main run loop. It checks nothing itself: the receiver
// compares the address with what it expects.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace orvane::platform::services {

class LoopbackRedirectListener {
public:
    using Receiver = std::function<void(const std::string& address)>;
    static constexpr std::size_t kMaxRequestBytes = 8192;

    LoopbackRedirectListener();
    ~LoopbackRedirectListener();
    LoopbackRedirectListener(const LoopbackRedirectListener&) = delete;
    LoopbackRedirectListener& operator=(const LoopbackRedirectListener&) = delete;

    // Listens on `port` (0: a free one); `receiver` runs on the main run loop. False when the port
    // cannot be taken.
    bool start(int port, Receiver receiver);
    void stop();
    int port() const { return port_; }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::shared_ptr<bool> alive_;
};

} // namespace orvane::platform::services
