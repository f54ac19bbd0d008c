/*
 * Runs HTTPS transfers with libcurl's blocking easy interface, giving each asynchronous one a
 * thread of its own. A transfer fills a Sink, lets configure() set up the handle, performs it, and
 * has outcome() turn libcurl's code, the sink's flags and the status into one error text.
 * download() and send() wrap the two static transfers in worker threads and pass results to
 * deliver_(), which queues them on the delegate queue. mutex_ guards the options, the thread and
 * task lists and the closing_ flag that cancelAll() raises.
 */
#include "platform/net/UrlSession.h"

#include "platform/dispatch/DispatchQueue.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace orvane::platform::net {

namespace {

namespace fs = std::filesystem;

// The static transfers can run before any session exists, so they call this as well as the
// constructor.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns one easy handle and its header list, which libcurl uses without copying. It is passed by
// reference, as a copy would free both twice.
struct EasyHandle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle() {
        curl_slist_free_all(headers);
        if (curl != nullptr) {
            curl_easy_cleanup(curl);
        }
    }
};

// Where the bytes go and what is checked while they come.
struct Sink {
    std::string* body = nullptr;
    std::FILE* file = nullptr;
    std::uint64_t written = 0;
    std::uint64_t maxBytes = 0;
    bool overCap = false;
    bool writeFailed = false;
    const std::atomic<bool>* cancelled = nullptr;
    const std::function<void(std::int64_t, std::int64_t)>* progress = nullptr;
    // Starts at -1 so that a first report of 0 bytes still counts as a change.
    std::int64_t lastReported = -1;
};

// Returning fewer bytes than given makes libcurl end the transfer. With maxBytes 100 and 90 bytes
// written, a chunk of 16 would make 106, so overCap is set and none of it is kept; a chunk of 10
// still fits.
size_t writeBytes(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    if (sink->maxBytes != 0 && sink->written + bytes > sink->maxBytes) {
        sink->overCap = true;
        return 0;
    }
    if (sink->body != nullptr) {
        sink->body->append(data, bytes);
    } else if (sink->file != nullptr && std::fwrite(data, 1, bytes, sink->file) != bytes) {
        sink->writeFailed = true;
        return 0;
    }
    sink->written += bytes;
    return bytes;
}

int transferInfo(void* user, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->cancelled != nullptr && sink->cancelled->load(std::memory_order_relaxed)) {
        return 1; // aborts the transfer
    }
    // Calls without new bytes are not reported again. libcurl gives 0 for an unknown total, which
    // is passed on as -1.
    if (sink->progress != nullptr && *sink->progress && received != sink->lastReported) {
        sink->lastReported = received;
        (*sink->progress)(received, expected > 0 ? expected : -1);
    }
    return 0;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The system's certificate authorities plus the extra file, as one PEM text.
bool addCertificateAuthorities(CURL* curl, const std::string& caFile, std::string& pem, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(caFile, ec)) {
        error = "the certificate file " + caFile + " cannot be read";
        return false;
    }
    // CAINFO_BLOB replaces the default bundle instead of adding to it, so the system's file is
    // read and put in front of the extra one.
    char* systemPath = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &systemPath) == CURLE_OK && systemPath != nullptr) {
        pem = readFile(systemPath);
    }
    pem += "\n" + readFile(caFile);
    // NOCOPY leaves the bytes in `pem`, so the caller must keep that string unchanged until the
    // transfer has finished.
    curl_blob blob{pem.data(), pem.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    return true;
}

// Sets up the handle shared by both kinds of transfer; false with `error` when it can't be.
bool configure(EasyHandle& handle, const std::string& url, const TransferOptions& options, Sink& sink,
               std::string& pem, std::string& error) {
    if (handle.curl == nullptr) {
        error = "the transfer could not be created";
        return false;
    }
    if (!UrlSession::isHttpsURL(url)) {
        error = "only https addresses are accepted: " + url;
        return false;
    }
    CURL* curl = handle.curl;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // A redirect could lead to a host the caller never checked; unfollowed, a 302 ends as a status
    // error in outcome().
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeBytes);
    // libcurl keeps the address, so performDownload can set sink.file after this call, and the
    // sink must outlive the perform.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // Without this libcurl would not call transferInfo, and neither cancelling nor progress would
    // work.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &transferInfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);
    if (options.maxBytes != 0) {
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    }
    if (!options.caFile.empty() && !addCertificateAuthorities(curl, options.caFile, pem, error)) {
        return false;
    }
    return true;
}

// The outcome of a finished perform as an error text (empty on success).
std::string outcome(EasyHandle& handle, CURLcode code, const Sink& sink, long& status) {
    curl_easy_getinfo(handle.curl, CURLINFO_RESPONSE_CODE, &status);
    // The order decides which cause is named: a cancel, the cap and a failed write reach here as
    // general libcurl errors, so the sink's flags are read before `code`.
    if (sink.cancelled != nullptr && sink.cancelled->load(std::memory_order_relaxed)) {
        return "the transfer was cancelled";
    }
    if (sink.overCap || code == CURLE_FILESIZE_EXCEEDED) {
        return "the answer is larger than the limit of " + std::to_string(sink.maxBytes) + " bytes";
    }
    if (sink.writeFailed) {
        return "the downloaded data could not be written";
    }
    if (code != CURLE_OK) {
        return std::string("transfer failed: ") + curl_easy_strerror(code);
    }
    if (status < 200 || status > 299) {
        return "the server answered with status " + std::to_string(status);
    }
    curl_off_t announced = -1;
    // Stays negative when no length was announced, and the comparison is skipped. With 1000
    // announced and 600 written, the error reads "600 of 1000 bytes".
    curl_easy_getinfo(handle.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced >= 0 && static_cast<std::uint64_t>(announced) != sink.written) {
        return "the answer is shorter than announced (" + std::to_string(sink.written) + " of " +
               std::to_string(announced) + " bytes)";
    }
    return {};
}

} // namespace

UrlSession::UrlSession(TransferOptions options, dispatch::DispatchQueue* delegateQueue)
    : options_(std::move(options)), delegateQueue_(delegateQueue),
      closing_(std::make_shared<std::atomic<bool>>(false)) {
    globalInit();
}

UrlSession::~UrlSession() {
    cancelAll();
}

// Downloads watch their task's own flag and send() transfers watch closing_, so both are raised
// before the joins. This must not be called on a worker thread, for example from `finished`,
// because that thread would then join itself.
void UrlSession::cancelAll() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        closing_->store(true);
        for (auto& weak : tasks_) {
            if (auto task = weak.lock()) {
                task->cancel();
            }
        }
        // Taken out so the joins happen without mutex_: a worker that is ending still locks it in
        // deliver_(), and both threads would wait forever.
        threads.swap(threads_);
        tasks_.clear();
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::lock_guard lock(mutex_);
    // A fresh flag lets the session be used again, while callbacks already queued keep the raised
    // one and stay silent.
    closing_ = std::make_shared<std::atomic<bool>>(false);
}

void UrlSession::setOptions(TransferOptions options) {
    std::lock_guard lock(mutex_);
    options_ = std::move(options);
}

void UrlSession::start_(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(work));
}

// The flag is read when the callback runs, so after cancelAll() even a queued `completed` is
// dropped. Cancelling a single task leaves closing_ alone, and its `completed` still reports the
// cancel.
void UrlSession::deliver_(std::function<void()> callback) {
    dispatch::DispatchQueue& queue =
        delegateQueue_ != nullptr ? *delegateQueue_ : dispatch::DispatchQueue::main();
    std::shared_ptr<std::atomic<bool>> closing;
    {
        std::lock_guard lock(mutex_);
        closing = closing_;
    }
    queue.async([closing, callback = std::move(callback)] {
        if (!closing->load()) {
            callback();
        }
    });
}

std::shared_ptr<DownloadTask> UrlSession::download(const std::string& url, const fs::path& folder,
                                                   std::string description, DownloadCallbacks callbacks) {
    auto task = std::make_shared<DownloadTask>();
    task->url_ = url;
    task->description_ = std::move(description);
    TransferOptions options;
    {
        // Copied under the lock, so a later setOptions() does not touch this transfer.
        std::lock_guard lock(mutex_);
        tasks_.push_back(task);
        options = options_;
    }
    start_([this, task, folder, options, callbacks = std::move(callbacks)] {
        // The name is fixed and performDownload insists on a new file, so downloads running at the
        // same time need separate folders.
        const fs::path file = folder / "download.part";
        // Called inside the blocking transfer, so it may refer to the locals; the callback it
        // queues runs later and copies what it needs.
        auto progress = [&](std::int64_t written, std::int64_t expected) {
            if (callbacks.progress) {
                deliver_([task, written, expected, report = callbacks.progress] {
                    report(task, written, expected);
                });
            }
        };
        std::string error = performDownload(task->url(), file, options, &task->cancelled_, progress);
        // Runs before the removal below, so `finished` can still read or move the file.
        if (error.empty() && callbacks.finished) {
            error = callbacks.finished(task, file);
        }
        std::error_code ec;
        fs::remove(file, ec);
        if (callbacks.completed) {
            deliver_([task, error, completed = callbacks.completed] { completed(task, error); });
        }
    });
    return task;
}

void UrlSession::send(HttpRequest request, std::function<void(const HttpResponse&)> completion) {
    // A request has no task, so the session's closing flag serves as its cancel flag. The shared
    // pointer keeps it alive after cancelAll() has put a new one in closing_.
    std::shared_ptr<std::atomic<bool>> closing;
    TransferOptions options;
    {
        std::lock_guard lock(mutex_);
        closing = closing_;
        options = options_;
    }
    start_([this, closing, options, request = std::move(request), completion = std::move(completion)] {
        HttpResponse response = perform(request, options, closing.get());
        if (completion) {
            deliver_([response = std::move(response), completion] { completion(response); });
        }
    });
}

HttpResponse UrlSession::perform(const HttpRequest& request, const TransferOptions& options,
                                 const std::atomic<bool>* cancelled) {
    globalInit();
    HttpResponse response;
    EasyHandle handle;
    Sink sink;
    sink.body = &response.body;
    sink.maxBytes = options.maxBytes;
    sink.cancelled = cancelled;
    std::string pem;
    if (!configure(handle, request.url, options, sink, pem, response.error)) {
        return response;
    }
    for (const auto& [name, value] : request.headers) {
        handle.headers = curl_slist_append(handle.headers, (name + ": " + value).c_str());
    }
    curl_easy_setopt(handle.curl, CURLOPT_HTTPHEADER, handle.headers);
    if (request.method == "GET") {
        curl_easy_setopt(handle.curl, CURLOPT_HTTPGET, 1L);
    } else {
        // POSTFIELDS makes the request a POST with a body, and CUSTOMREQUEST replaces the verb
        // that is sent, so PUT goes the same way. A DELETE with an empty body skips the fields.
        curl_easy_setopt(handle.curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.method != "DELETE" || !request.body.empty()) {
            // libcurl does not copy these bytes, so `request` must stay unchanged until the
            // perform returns.
            curl_easy_setopt(handle.curl, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(handle.curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
        }
    }
    const CURLcode code = curl_easy_perform(handle.curl);
    response.error = outcome(handle, code, sink, response.status);
    return response;
}

std::string UrlSession::performDownload(const std::string& url, const fs::path& file,
                                        const TransferOptions& options, const std::atomic<bool>* cancelled,
                                        const std::function<void(std::int64_t, std::int64_t)>& progress) {
    globalInit();
    EasyHandle handle;
    Sink sink;
    sink.maxBytes = options.maxBytes;
    sink.cancelled = cancelled;
    sink.progress = &progress;
    std::string pem, error;
    if (!configure(handle, url, options, sink, pem, error)) {
        return error;
    }
    sink.file = std::fopen(file.c_str(), "wbx"); // a new file, never through a link
    if (sink.file == nullptr) {
        return "the download file " + file.string() + " could not be created";
    }
    const CURLcode code = curl_easy_perform(handle.curl);
    // Buffered data may be written only at this close, so a full disk can show up here after every
    // fwrite succeeded.
    const bool closed = std::fclose(sink.file) == 0;
    sink.file = nullptr;
    long status = 0;
    error = outcome(handle, code, sink, status);
    if (error.empty() && !closed) {
        error = "the downloaded data could not be written";
    }
    if (!error.empty()) {
        std::error_code ec;
        fs::remove(file, ec);
    }
    return error;
}

bool UrlSession::isHttpsURL(const std::string& url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) {
            return false;
        }
    }
    // The explicit length 5 brings the NUL into the set: libcurl reads the URL as a C string and
    // would stop there, while these checks see the whole text.
    return !hostOf(url).empty() && url.find_first_of(std::string(" \r\n\t\0", 5)) == std::string::npos;
}

std::string UrlSession::hostOf(const std::string& url) {
    constexpr std::size_t schemeLength = 8; // "https://"
    if (url.size() <= schemeLength) {
        return {};
    }
    // The first 8 characters are skipped unread, so the scheme needs its own check.
    // Example.org:8443/a after the scheme gives Example.org:8443 here and example.org in the end.
    std::string authority = url.substr(schemeLength, url.find_first_of("/?#", schemeLength) - schemeLength);
    // In name:word@host the cut at the first colon would give "name", while the connection goes to
    // "host".
    if (authority.find('@') != std::string::npos) {
        return {}; // no user information in our addresses
    }
    std::string host;
    // An IPv6 address has colons of its own: [::1]:8443 gives [::1]. Without the closing bracket
    // the host is empty and isHttpsURL refuses the URL.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        host = close == std::string::npos ? std::string() : authority.substr(0, close + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return host;
}

std::string UrlSession::percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that the shift gives an index from 0 to 15. A slash, 0x2F, becomes %2F.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace orvane::platform::net
