// HTTPS transfers over libcurl: whole-body requests and downloads into a file, each on a worker thread
// of its own. Only https URLs are taken (redirects are not followed); a status outside 2xx, a body
// shorter than its announced length, a body over the size cap, a stalled or timed-out transfer and a
// cancel are failures. Progress and completion run on the session's delegate queue (the main queue
// unless one is given). A session cancels and joins its transfers when it is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvane::platform::dispatch {
class DispatchQueue;
}

namespace orvane::platform::net {

struct TransferOptions {
    std::string caFile;         // a PEM file of certificate authorities added to the system's
    std::uint64_t maxBytes = 0; // body size cap; 0: none
    long connectTimeoutSeconds = 20;
    long timeoutSeconds = 0; // whole transfer; 0: none (a stall still ends it)
    long stallSeconds = 60;  // below 1 byte per second for this long is a failure
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct HttpResponse {
    long status = 0;
    std::string body;
    std::string error; // empty on success
    bool ok() const { return error.empty(); }
};

// One download into a file; keep it to cancel the transfer.
class DownloadTask {
public:
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    const std::string& url() const { return url_; }
    const std::string& taskDescription() const { return description_; }

private:
    friend class UrlSession;
    std::string url_;
    std::string description_;
    std::atomic<bool> cancelled_{false};
};

struct DownloadCallbacks {
    // Bytes written so far and the announced total (-1 when the server gave none).
    std::function<void(const std::shared_ptr<DownloadTask>&, std::int64_t written, std::int64_t expected)>
        progress;
    // The finished file (only after a complete 2xx answer), on the transfer's worker thread; it is
    // removed after this returns. A non-empty answer is an error that `completed` receives.
    std::function<std::string(const std::shared_ptr<DownloadTask>&, const std::filesystem::path& file)>
        finished;
    // Always last, on the delegate queue: the error text, empty on success.
    std::function<void(const std::shared_ptr<DownloadTask>&, const std::string& error)> completed;
};

class UrlSession {
public:
    // Callbacks run on `delegateQueue` (the main queue when null).
    explicit UrlSession(TransferOptions options = {}, dispatch::DispatchQueue* delegateQueue = nullptr);
    ~UrlSession();
    UrlSession(const UrlSession&) = delete;
    UrlSession& operator=(const UrlSession&) = delete;

    // Downloads `url` into a new file in `folder` (an existing private folder).
    std::shared_ptr<DownloadTask> download(const std::string& url, const std::filesystem::path& folder,
                                           std::string description, DownloadCallbacks callbacks);
    // Sends a request on a worker; `completion` gets the answer on the delegate queue.
    void send(HttpRequest request, std::function<void(const HttpResponse&)> completion);
    // Options of the transfers started from now on.
    void setOptions(TransferOptions options);
    // Cancels every transfer in flight and waits for their threads.
    void cancelAll();

    // A request on the calling thread.
    static HttpResponse perform(const HttpRequest& request, const TransferOptions& options,
                                const std::atomic<bool>* cancelled = nullptr);
    // A download into `file` on the calling thread; `progress` is called on the calling thread.
    static std::string performDownload(const std::string& url, const std::filesystem::path& file,
                                       const TransferOptions& options, const std::atomic<bool>* cancelled,
                                       const std::function<void(std::int64_t, std::int64_t)>& progress);

    // The scheme is https and a host is given.
    static bool isHttpsURL(const std::string& url);
    // The host of an https URL (lower case, without port); empty when the URL has none.
    static std::string hostOf(const std::string& url);
    // The text with every byte outside the unreserved set written as %XX.
    static std::string percentEncode(const std::string& text);

private:
    void start_(std::function<void()> work);
    void deliver_(std::function<void()> callback);

    TransferOptions options_;
    dispatch::DispatchQueue* delegateQueue_;
    std::mutex mutex_;
    std::vector<std::thread> threads_;
    std::vector<std::weak_ptr<DownloadTask>> tasks_;
    std::shared_ptr<std::atomic<bool>> closing_;
};

} // namespace orvane::platform::net
