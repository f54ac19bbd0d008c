// A listener on 127.0.0.1 for the browser's return from a sign-in page: it hands the full address it was
// asked for (http://127.0.0.1:<port><target>) to the main run loop, and answers the GET with a short page
// that tells the user what became of it, as the judge (given by the one who started the sign-in) sees
// the address: handed back, declined by the service, or refused as not belonging to this sign-in. The
// receiver compares the address with what it expects again.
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
    enum class Verdict { HandedBack, Declined, Refused };
    // Runs on the listener's thread, so it may use only what it holds itself.
    using Judge = std::function<Verdict(const std::string& address)>;
    static constexpr std::size_t kMaxRequestBytes = 8192;

    LoopbackRedirectListener();
    ~LoopbackRedirectListener();
    LoopbackRedirectListener(const LoopbackRedirectListener&) = delete;
    LoopbackRedirectListener& operator=(const LoopbackRedirectListener&) = delete;

    // Listens on `port` (0: a free one); `receiver` runs on the main run loop. Without a judge every
    // address is taken as handed back. False when the port cannot be taken.
    bool start(int port, Receiver receiver, Judge judge = {});
    // The page shown for a verdict.
    static const char* pageFor(Verdict verdict);
    void stop();
    int port() const { return port_; }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::shared_ptr<bool> alive_;
};

} // namespace orvane::platform::services
