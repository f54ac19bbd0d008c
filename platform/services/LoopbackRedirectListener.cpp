#include "platform/services/LoopbackRedirectListener.h"

#include "platform/foundation/RunLoop.h"

#include <httplib.h>

#include <chrono>

namespace orvane::platform::services {

namespace {
constexpr const char* kHandedBackPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Orvane</title></head>"
    "<body><p>The sign-in has been handed back to Orvane. You can close this window.</p></body></html>";
constexpr const char* kDeclinedPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Orvane</title></head>"
    "<body><p>The sign-in was not granted, so Orvane is not signed in. You can close this "
    "window.</p></body></html>";
constexpr const char* kRefusedPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Orvane</title></head>"
    "<body><p>Orvane did not take this answer: it does not belong to the sign-in Orvane started. Nothing was "
    "signed in. To sign in, start again from Orvane.</p></body></html>";
constexpr std::chrono::seconds kStartTimeout{10};
} // namespace

LoopbackRedirectListener::LoopbackRedirectListener() = default;

LoopbackRedirectListener::~LoopbackRedirectListener() {
    stop();
}

const char* LoopbackRedirectListener::pageFor(Verdict verdict) {
    switch (verdict) {
    case Verdict::HandedBack:
        return kHandedBackPage;
    case Verdict::Declined:
        return kDeclinedPage;
    case Verdict::Refused:
        return kRefusedPage;
    }
    return kRefusedPage;
}

bool LoopbackRedirectListener::start(int port, Receiver receiver, Judge judge) {
    stop();
    server_ = std::make_unique<httplib::Server>();
    alive_ = std::make_shared<bool>(true);
    server_->set_payload_max_length(kMaxRequestBytes);
    server_->set_read_timeout(5, 0);
    server_->set_write_timeout(5, 0);
    // One request per connection, together with the short timeouts, keeps an idle browser
    // connection from holding up the join in stop().
    server_->set_keep_alive_max_count(1);
    std::weak_ptr<bool> alive = alive_;
    auto hand = [alive, receiver = std::move(receiver), judge = std::move(judge),
                 this](const httplib::Request& request, httplib::Response& response) {
        const std::string address = "http://127.0.0.1:" + std::to_string(port_) + request.target;
        // Judged on the server thread, because the page depends on the verdict. The judge must not
        // call stop(), which would wait for this very handler.
        const Verdict verdict = judge ? judge(address) : Verdict::HandedBack;
        // The token is tested on the main run loop, so a stop() made there cannot fall between the
        // test and the call. The address is passed on whatever the verdict was.
        foundation::RunLoop::main().perform([alive, receiver, address] {
            if (alive.lock() && receiver) {
                receiver(address);
            }
        });
        response.status = verdict == Verdict::Refused ? 400 : 200;
        response.set_header("Cache-Control", "no-store");
        response.set_content(pageFor(verdict), "text/html; charset=utf-8");
    };
    server_->Get(".*", hand);
    // Binding on the calling thread reports a port in use before any thread exists. With 0 the
    // system picks a free port, which port_ keeps for the handler.
    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            server_.reset();
            port_ = 0;
            return false;
        }
    } else if (!server_->bind_to_port("127.0.0.1", port)) {
        server_.reset();
        return false;
    } else {
        port_ = port;
    }
    httplib::Server* server = server_.get();
    thread_ = std::thread([server] { server->listen_after_bind(); });
    // stop() only reaches a server that is running.
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // Without this wait, a stop() right after start() could miss the server and then block in
    // join() while the thread goes on listening.
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void LoopbackRedirectListener::stop() {
    if (alive_) {
        *alive_ = false;
        alive_.reset();
    }
    if (server_) {
        server_->stop();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    // Destroyed only after the join, since the thread uses a raw pointer to it; port_ is cleared
    // last because handlers read it.
    server_.reset();
    port_ = 0;
}

} // namespace orvane::platform::services
