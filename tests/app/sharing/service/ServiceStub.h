// A stand-in for the sharing service on 127.0.0.1 (cpp-httplib): the authorization page (redirects to
// the app's callback with a code), the token endpoint (checks the PKCE verifier against the challenge),
// the REST resources the app uses, and switches that make routes answer 503 a number of times, 500,
// non-JSON, without a track id, or slowly. Every request is recorded.
#pragma once

#include <httplib.h>
#include <openssl/sha.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::testing::sharing {

// One part of a multipart body. The content is kept byte for byte, so it can hold audio data as
// well as text; the filename is empty for a plain field.
struct RecordedPart {
    std::string name;
    std::string filename;
    std::string content;
};

// What is filled depends on the route: record_ stores the params and leaves the parts empty,
// readMultipart_ does the opposite. Method, path and authorization are set by both.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> params;
    std::string authorization;
    std::vector<RecordedPart> parts;
};

// Base64 with the URL alphabet and without "=" padding, the form a PKCE challenge has. A 32-byte
// SHA-256 digest has 256 bits: 42 full groups of six and 4 bits left over, so 43 characters.
inline std::string base64UrlOf(const unsigned char* bytes, std::size_t size) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Bits already written out stay in the value and in time fall off its upper end. That does
        // no harm, as the mask with 63 reads just the six bits wanted and no more than 12 are ever
        // waiting.
        value = (value << 8) | bytes[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(value >> bits) & 63];
        }
    }
    if (bits > 0) {
        // The remaining 2 or 4 bits are moved to the top of a last group of six and filled up with
        // zeros.
        out += alphabet[(value << (6 - bits)) & 63];
    }
    return out;
}

// Handlers run on the server's threads while the test reads and changes the stub from its own, so
// the requests, counters, challenge and redirect are guarded by one mutex. The same condition
// variable announces new requests and the release of slow routes.
class ServiceStub {
public:
    static constexpr const char* kToken = "stub-access-token";
    static constexpr const char* kCode = "stub-code";
    static constexpr const char* kClientId = "stub-client";
    static constexpr const char* kAppId = "4242";

    // Switches (set before the request arrives).
    struct Switches {
        // Counts down with each request: 2 gives 503 twice and then the normal empty list.
        int tracksListUnavailable = 0; // GET /tracks.json answers 503 this many times
        bool tracksListSlow = false;   // GET /tracks.json waits for release()
        bool postTrack500 = false;
        bool postTrackNotJson = false;
        bool postTrackNoId = false;
        bool postTrackSlow = false;                   // POST /tracks.json waits for release()
        bool meUnauthorized = false;                  // /me.json answers 401 even with the token
        std::string avatarBody;                       // bytes of /avatars/*
        std::map<std::string, std::string> pages;     // feed pages by path (JSON)
        std::map<std::string, std::string> trackApps; // track id -> created_with id
        std::string tokenAnswer;                      // replaces the token answer's JSON when set
    };

    ServiceStub() {
        // One request per connection, so that no worker stays tied to a connection a client leaves
        // idle.
        server_.set_keep_alive_max_count(1);
        server_.Get("/connect", [this](const httplib::Request& q, httplib::Response& r) { connect_(q, r); });
        server_.Post("/oauth2/token",
                     [this](const httplib::Request& q, httplib::Response& r) { token_(q, r); });
        server_.Get("/me.json", [this](const httplib::Request& q, httplib::Response& r) {
            // Recording comes before the lock below, because record_ takes the same mutex and a
            // std::mutex cannot be locked twice by one thread.
            record_(q);
            std::lock_guard lock(mutex_);
            if (q.get_header_value("Authorization") != std::string("OAuth ") + kToken ||
                switches.meUnauthorized) {
                r.status = 401;
                return;
            }
            r.set_content("{\"id\": 42, \"username\": \"tester\", \"avatar_url\": \"" + base() +
                              "avatars/42.png\"}",
                          "application/json");
        });
        server_.Get("/me/connections.json", [this](const httplib::Request& q, httplib::Response& r) {
            record_(q);
            r.set_content(
                "[{\"type\": \"twitter\", \"id\": 5, \"display_name\": \"tw\", \"post_publish\": true}]",
                "application/json");
        });
        server_.Post("/tracks.json", [this](const httplib::Request& q, httplib::Response& r,
                                            const httplib::ContentReader& reader) {
            // The body is read and recorded before any waiting, so a test can look at the upload
            // while its answer is still held back.
            RecordedRequest recorded = readMultipart_(q, reader);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(recorded);
            }
            changed_.notify_all();
            // Works on a copy of the switches, so no lock is held while waiting, and a change made
            // during the wait does not alter this answer. Slowness combines with the other
            // switches; among those, 500 comes before non-JSON and non-JSON before the missing id.
            Switches s = current();
            if (s.postTrackSlow) {
                waitForRelease_();
            }
            if (s.postTrack500) {
                r.status = 500;
            } else if (s.postTrackNotJson) {
                r.set_content("<html>busy</html>", "text/html");
            } else if (s.postTrackNoId) {
                r.set_content("{\"id\": null, \"title\": \"x\"}", "application/json");
            } else {
                r.set_content("{\"id\": 123, \"permalink_url\": \"https://example.invalid/t/123\", "
                              "\"artwork_url\": null, "
                              "\"title\": \"My Song\", \"user\": {\"id\": 42, \"avatar_url\": "
                              "\"https://example.invalid/a.png\"}}",
                              "application/json");
            }
        });
        server_.Post(
            R"(/tracks/(\d+)/attachments.json)",
            [this](const httplib::Request& q, httplib::Response& r, const httplib::ContentReader& reader) {
                RecordedRequest recorded = readMultipart_(q, reader);
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back(recorded);
                }
                changed_.notify_all();
                r.set_content("{\"id\": 9}", "application/json");
            });
        server_.Get("/tracks.json", [this](const httplib::Request& q, httplib::Response& r) {
            record_(q);
            bool slow = false;
            {
                std::lock_guard lock(mutex_);
                // Both switches are read under one lock. With both set, the request uses up one
                // 503, waits for the release and only then answers it.
                slow = switches.tracksListSlow;
                if (switches.tracksListUnavailable > 0) {
                    --switches.tracksListUnavailable;
                    r.status = 503;
                }
            }
            if (slow) {
                waitForRelease_();
            }
            // The status is set only by the 503 branch above, so it also tells whether the list is
            // still to be sent.
            if (r.status != 503) {
                r.set_content("[]", "application/json");
            }
        });
        server_.Get(R"(/tracks/(\d+).json)", [this](const httplib::Request& q, httplib::Response& r) {
            record_(q);
            std::lock_guard lock(mutex_);
            auto it = switches.trackApps.find(q.matches[1]);
            // Only tracks a test has listed exist; any other id gets 404.
            if (it == switches.trackApps.end()) {
                r.status = 404;
                return;
            }
            r.set_content("{\"id\": " + std::string(q.matches[1]) +
                              ", \"created_with\": {\"id\": " + it->second + "}}",
                          "application/json");
        });
        server_.Get(R"(/users/(\d+).json)", [this](const httplib::Request& q, httplib::Response& r) {
            record_(q);
            r.set_content("{\"id\": " + std::string(q.matches[1]) + ", \"country\": \"Japan\"}",
                          "application/json");
        });
        server_.Post(R"(/likes/tracks/(\d+).json)", [this](const httplib::Request& q, httplib::Response& r) {
            record_(q);
            r.set_content("{}", "application/json");
        });
        server_.Get(R"(/avatars/.*)", [this](const httplib::Request& q, httplib::Response& r) {
            record_(q);
            std::lock_guard lock(mutex_);
            r.set_content(switches.avatarBody, "image/png");
        });
        server_.Get(R"(/me/activities/.*)", [this](const httplib::Request& q, httplib::Response& r) {
            record_(q);
            std::lock_guard lock(mutex_);
            // The key is the path without the query, so pages must be entered that way; the query
            // can be found in the recorded params.
            auto it = switches.pages.find(q.path);
            if (it == switches.pages.end()) {
                r.status = 404;
                return;
            }
            r.set_content(it->second, "application/json");
        });
        // The port is chosen by the system and stored before the server thread starts, so handlers
        // that call base() find it set.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits until the server really runs; otherwise a very short test could reach stop() in
        // the destructor before there was anything to stop, and the join would not end.
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ~ServiceStub() {
        // Slow handlers must be let go first. The server thread ends only when its handlers have,
        // so without this the join could take up to their 60-second limit.
        release();
        server_.stop();
        thread_.join();
    }

    // Ends in a slash, so what is appended must not begin with one, as in "avatars/42.png".
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    int port() const { return port_; }

    // Handlers read this under the mutex. Set it directly only before requests can arrive, and use
    // change() after that.
    Switches switches;
    Switches current() {
        std::lock_guard lock(mutex_);
        return switches;
    }
    // The function runs with the mutex held, so it must not call back into the stub, for instance
    // requests() or current(), which would lock it again.
    template <typename F> void change(F&& f) {
        std::lock_guard lock(mutex_);
        f(switches);
    }

    std::vector<RecordedRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Searches a copy, so the server is not held up meanwhile. The path must match exactly and has
    // no query in it.
    std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& path) {
        std::vector<RecordedRequest> found;
        for (auto& r : requests()) {
            if (r.method == method && r.path == path) {
                found.push_back(r);
            }
        }
        return found;
    }
    // The handlers waiting in a slow route go on.
    void release() {
        {
            std::lock_guard lock(mutex_);
            // Nothing sets this back: after one release, later requests to slow routes pass
            // straight through.
            released_ = true;
        }
        changed_.notify_all();
    }
    // Counts every request that has begun to wait and never goes down. The number held at the
    // moment is this less slowFinished().
    int slowWaiting() {
        std::lock_guard lock(mutex_);
        return slowWaiting_;
    }
    int slowFinished() {
        std::lock_guard lock(mutex_);
        return slowFinished_;
    }
    std::string lastChallenge() {
        std::lock_guard lock(mutex_);
        return challenge_;
    }
    // Counts accepted exchanges only; one refused with 400 is not included, one answered with a
    // replaced token answer is.
    int tokenAnswers() {
        std::lock_guard lock(mutex_);
        return tokenAnswers_;
    }

private:
    void record_(const httplib::Request& q) {
        RecordedRequest r;
        r.method = q.method;
        r.path = q.path;
        r.params = {q.params.begin(), q.params.end()};
        r.authorization = q.get_header_value("Authorization");
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(r));
        }
        changed_.notify_all();
    }

    // The first callback opens a part and the second adds to the newest one, since a part's
    // content may arrive in several pieces. Returning true from both keeps the reading going to
    // the end of the body.
    RecordedRequest readMultipart_(const httplib::Request& q, const httplib::ContentReader& reader) {
        RecordedRequest r;
        r.method = q.method;
        r.path = q.path;
        r.authorization = q.get_header_value("Authorization");
        reader(
            [&](const httplib::MultipartFormData& header) {
                r.parts.push_back({header.name, header.filename, {}});
                return true;
            },
            [&](const char* data, std::size_t size) {
                if (!r.parts.empty()) {
                    r.parts.back().content.append(data, size);
                }
                return true;
            });
        return r;
    }

    void waitForRelease_() {
        std::unique_lock lock(mutex_);
        ++slowWaiting_;
        changed_.notify_all();
        // The lock is given up while waiting, so other requests are served. Recorded requests wake
        // this as well, hence the condition on released_. After 60 seconds the handler goes on
        // anyway, so a test that forgets the release cannot hang for good.
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
        ++slowFinished_;
    }

    void connect_(const httplib::Request& q, httplib::Response& r) {
        // Recorded before the checks, so a refused authorization request can be inspected too.
        record_(q);
        const std::string redirect = q.get_param_value("redirect_uri");
        if (q.get_param_value("client_id") != kClientId || q.get_param_value("response_type") != "code" ||
            q.get_param_value("code_challenge_method") != "S256" ||
            q.get_param_value("code_challenge").empty() || q.get_param_value("state").empty() ||
            redirect.empty()) {
            r.status = 400;
            return;
        }
        {
            std::lock_guard lock(mutex_);
            // Kept for token_, which compares against them. A later authorization replaces both,
            // so only the latest one can be exchanged for a token.
            challenge_ = q.get_param_value("code_challenge");
            redirect_ = redirect;
        }
        r.status = 302;
        // The code and state are appended after a "?", so the callback address must come without a
        // query of its own. The state goes back as received, for the app to compare with the one
        // it sent.
        r.set_header("Location", redirect + "?code=" + kCode + "&state=" + q.get_param_value("state"));
    }

    void token_(const httplib::Request& q, httplib::Response& r) {
        record_(q);
        std::lock_guard lock(mutex_);
        const std::string verifier = q.get_param_value("code_verifier");
        unsigned char digest[SHA256_DIGEST_LENGTH];
        // The challenge sent earlier must equal the base64url form of the verifier's SHA-256,
        // which proves that both requests come from the same client. An empty verifier has a
        // digest as well, so it is refused separately below.
        SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
        if (q.get_param_value("grant_type") != "authorization_code" || q.get_param_value("code") != kCode ||
            q.get_param_value("client_id") != kClientId || q.get_param_value("redirect_uri") != redirect_ ||
            verifier.empty() || base64UrlOf(digest, sizeof digest) != challenge_) {
            r.status = 400;
            r.set_content("{\"error\": \"invalid_grant\"}", "application/json");
            return;
        }
        ++tokenAnswers_;
        const std::string answer =
            switches.tokenAnswer.empty()
                ? std::string("{\"access_token\": \"") + kToken +
                      "\", \"refresh_token\": \"r\", \"expires_in\": 3600, \"scope\": \"*\"}"
                : switches.tokenAnswer;
        r.set_content(answer, "application/json");
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecordedRequest> requests_;
    bool released_ = false;
    int slowWaiting_ = 0;
    int slowFinished_ = 0;
    int tokenAnswers_ = 0;
    std::string challenge_;
    std::string redirect_;
};

// A browser that follows the service's redirect to the app's listener, on a thread of its own. `tamper`
// may change the address the service sent back before it is followed.
class FakeBrowser {
public:
    // Runs on the browser's thread, so set it before open() and let it touch only what is ready
    // for that.
    std::function<std::string(const std::string&)> tamper;
    // The threads use this object's members, and destroying a std::thread that has not been joined
    // ends the program.
    ~FakeBrowser() { join(); }
    // Returns at once; true says only that the thread was started. Call join(), or watch followed,
    // to learn how the visit ended.
    bool open(const std::string& url) {
        opened.push_back(url);
        threads_.emplace_back([this, url] {
            const auto [host, target] = split(url);
            httplib::Client service(host);
            auto answer = service.Get(target);
            // Without a redirect, for example on the stub's 400, the visit ends here and followed
            // stays as it was.
            if (!answer || answer->status != 302) {
                return;
            }
            std::string location = answer->get_header_value("Location");
            if (tamper) {
                location = tamper(location);
            }
            const auto [callbackHost, callbackTarget] = split(location);
            httplib::Client app(callbackHost);
            auto page = app.Get(callbackTarget);
            if (page) {
                std::lock_guard lock(pageMutex_);
                lastPage_ = {page->status, page->body};
            }
            // Raised after the page is stored, so whoever sees the new count can already read that
            // page with lastPage().
            followed += page ? 1 : 0;
        });
        return true;
    }
    void join() {
        for (auto& t : threads_) {
            t.join();
        }
        // Emptying the list lets join() be called again, by a test and then by the destructor.
        threads_.clear();
    }
    std::vector<std::string> opened;
    std::atomic<int> followed{0};
    // The status and page the app's listener answered last.
    std::pair<int, std::string> lastPage() {
        std::lock_guard lock(pageMutex_);
        return lastPage_;
    }

private:
    std::mutex pageMutex_;
    std::pair<int, std::string> lastPage_;
    // Cuts an address into scheme with host and port, which httplib::Client takes, and the rest
    // from the first slash on, query included. The address must have a "://" and a slash after the
    // host.
    static std::pair<std::string, std::string> split(const std::string& url) {
        const std::size_t start = url.find("://") + 3;
        const std::size_t slash = url.find('/', start);
        return {url.substr(0, slash), url.substr(slash)};
    }
    std::vector<std::thread> threads_;
};

} // namespace orvane::testing::sharing
