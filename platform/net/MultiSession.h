// Requests over libcurl's multi interface, driven by a timer of a run loop (the main run loop unless
// another is given): everything, progress and answers included, runs on the thread spinning that loop,
// so callers need no locks. Only https addresses are taken, and plain http to a loopback address
// (127.0.0.1, [::1]) for local services; certificates are always verified, redirects are not
// followed. An answer's status of 400 or more becomes its error code; transfer failures get the
// platform's URL error codes below. A cancelled transfer answers with kCancelled.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane::platform::foundation {
class RunLoop;
class RunLoopTimer;
} // namespace orvane::platform::foundation

namespace orvane::platform::net {

// Error codes of failed transfers (HTTP failures carry their status instead).
namespace UrlError {
inline constexpr int kCancelled = -999;
inline constexpr int kBadURL = -1000;
inline constexpr int kTimedOut = -1001;
inline constexpr int kUnsupportedURL = -1002;
inline constexpr int kNetworkConnectionLost = -1005;
inline constexpr int kNotConnectedToInternet = -1009;
inline constexpr int kBadServerResponse = -1011;
inline constexpr int kDataLengthExceedsMaximum = -1103;
inline constexpr int kCannotOpenFile = -3000;
inline constexpr int kServerCertificateUntrusted = -1202;
} // namespace UrlError

// One part of a multipart/form-data body: a text field, or a file sent from disk.
struct FormPart {
    std::string name;
    std::string text;
    std::filesystem::path file; // a file part when not empty
    std::string contentType;    // of a file part; empty: application/octet-stream
};

struct MultiRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;            // sent as is (with its Content-Type among the headers)
    std::vector<FormPart> parts; // when not empty: a multipart body instead of `body`
    std::uint64_t maxAnswerBytes = 8ull << 20;
    long connectTimeoutSeconds = 20;
    long stallSeconds = 60; // below 1 byte per second for this long ends the transfer
};

struct MultiResponse {
    long status = 0;
    std::string body;
    int errorCode = 0;     // 0 on success; the HTTP status when it is 400 or more; else UrlError
    std::string errorText; // empty on success
    bool ok() const { return errorCode == 0; }
};

class MultiSession;

// One transfer; keep it to cancel it. Main thread (the session's loop) only.
class MultiTransfer {
public:
    // Ends the transfer; its completion then answers kCancelled (at once, on the calling thread).
    void cancel();
    bool isFinished() const { return finished_; }
    std::uint64_t id() const { return id_; }

private:
    friend class MultiSession;
    MultiSession* session_ = nullptr;
    std::uint64_t id_ = 0;
    bool finished_ = false;
};

class MultiSession {
public:
    // Bytes of the request body sent so far and in all.
    using Progress = std::function<void(std::uint64_t sent, std::uint64_t total)>;
    using Completion = std::function<void(const MultiResponse&)>;

    // The session of the main run loop.
    static MultiSession& main();

    explicit MultiSession(foundation::RunLoop& loop);
    ~MultiSession(); // cancels what is running (their completions answer kCancelled)
    MultiSession(const MultiSession&) = delete;
    MultiSession& operator=(const MultiSession&) = delete;

    // Starts a transfer. A refused address or an unreadable file part answers at the loop's next turn.
    std::shared_ptr<MultiTransfer> start(MultiRequest request, Progress progress, Completion completion);
    // Drives the transfers once (the loop's timer does this; tests may too).
    void drive();
    std::size_t runningCount() const;

    // https with a host, or http to 127.0.0.1 / [::1].
    static bool isAllowedURL(const std::string& url);
    // The text with every byte outside the unreserved set written as %XX.
    static std::string percentEncode(const std::string& text);
    // name=value pairs joined with '&', both sides encoded.
    static std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);

private:
    friend class MultiTransfer;
    struct Running;
    void cancel_(std::uint64_t id);
    void finish_(std::uint64_t id, MultiResponse response);
    void ensureTimer_();

    foundation::RunLoop& loop_;
    void* multi_ = nullptr; // CURLM*
    std::map<std::uint64_t, std::unique_ptr<Running>> running_;
    std::uint64_t nextId_ = 1;
    std::shared_ptr<foundation::RunLoopTimer> timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace orvane::platform::net
