/*
 * Runs HTTP transfers side by side on one thread by stepping a libcurl multi handle from a
 * repeating run loop timer. start() checks the request, builds an easy handle inside a Running
 * record kept under the transfer's id, and makes sure the timer is going. drive() then moves
 * bytes, reports upload progress and turns finished handles into answers. Completion and
 * cancellation both end in finish_(), which takes the record out of the map before calling back,
 * so a started transfer answers at most once. Callbacks may start or cancel transfers, which is
 * why drive() works from ids.
 */
#include "platform/net/MultiSession.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopTimer.h"
#include "platform/net/UrlSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace orvane::platform::net {

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kDriveInterval{5};

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool startsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// http://127.0.0.1[:port]/... or http://[::1][:port]/...
bool isLoopbackHttpURL(const std::string& url) {
    constexpr std::string_view scheme = "http://";
    // The length 5 is spelled out so that the NUL belongs to the searched set; without it the
    // string would end before it.
    if (!startsWithNoCase(url, scheme) ||
        url.find_first_of(std::string(" \r\n\t\0", 5)) != std::string::npos) {
        return false;
    }
    const std::string rest = url.substr(scheme.size());
    const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    for (const std::string host : {"127.0.0.1", "[::1]"}) {
        if (authority == host) {
            return true;
        }
        if (authority.size() > host.size() + 1 && authority.compare(0, host.size(), host) == 0 &&
            authority[host.size()] == ':') {
            const std::string port = authority.substr(host.size() + 1);
            if (port.size() <= 5 &&
                std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) {
                return true;
            }
        }
    }
    return false;
}

// Results without a case of their own count as a lost connection. drive() deals with answers over
// the limit before calling this, because the write error caused by write() would otherwise land in
// that default.
int errorCodeOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return UrlError::kNotConnectedToInternet;
    case CURLE_OPERATION_TIMEDOUT:
        return UrlError::kTimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return UrlError::kServerCertificateUntrusted;
    case CURLE_FILESIZE_EXCEEDED:
        return UrlError::kDataLengthExceedsMaximum;
    // A file part that passed the check in start() can still fail while it is being sent.
    case CURLE_READ_ERROR:
        return UrlError::kCannotOpenFile;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return UrlError::kBadURL;
    default:
        return UrlError::kNetworkConnectionLost;
    }
}

} // namespace

// What one transfer needs until it ends. libcurl keeps raw pointers to this object, its header
// list, its form and its request body, so it stays at a fixed address behind a unique_ptr and must
// outlive the handle's stay in the multi handle.
struct MultiSession::Running {
    std::shared_ptr<MultiTransfer> transfer;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    std::string requestBody;
    std::string answer;
    std::uint64_t maxBytes = 0;
    bool overCap = false;
    Progress progress;
    Completion completion;
    std::uint64_t sent = 0;
    std::uint64_t total = 0;
    // No real count equals this, so the first report goes out even while sent is still 0.
    std::uint64_t reportedSent = ~0ull;

    ~Running() {
        if (mime != nullptr) {
            curl_mime_free(mime);
        }
        curl_slist_free_all(headers);
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
    }

    // Collects the answer and refuses a chunk that would pass the limit. With maxBytes 10 and 8
    // bytes held, 2 more fit, but 3 would make 11 and return 0, which libcurl takes as a write
    // error that ends the transfer. overCap lets drive() tell this from other failures; maxBytes 0
    // means no limit.
    static size_t write(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Running*>(user);
        const size_t bytes = size * count;
        if (self->maxBytes != 0 && self->answer.size() + bytes > self->maxBytes) {
            self->overCap = true;
            return 0;
        }
        self->answer.append(data, bytes);
        return bytes;
    }

    // Only notes the counts: reports go out after the multi handle has been driven, where a caller may
    // cancel or start transfers.
    static int info(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded) {
        auto* self = static_cast<Running*>(user);
        // libcurl passes 0 while a figure is unknown, so the last positive one is kept.
        self->total = uploadTotal > 0 ? static_cast<std::uint64_t>(uploadTotal) : self->total;
        self->sent = uploaded > 0 ? static_cast<std::uint64_t>(uploaded) : self->sent;
        return 0;
    }
};

// Does nothing once the transfer has ended, nor for a refused one, whose error answer stays due.
// finished_ is tested first because the session may be gone by then.
void MultiTransfer::cancel() {
    if (!finished_ && session_ != nullptr) {
        session_->cancel_(id_);
    }
}

MultiSession& MultiSession::main() {
    // Never destroyed: answers may still be due while the process exits.
    static MultiSession* session = new MultiSession(foundation::RunLoop::main());
    return *session;
}

MultiSession::MultiSession(foundation::RunLoop& loop) : loop_(loop) {
    globalInit();
    multi_ = curl_multi_init();
}

// The timer stops first, then the running transfers answer from inside this call, and the multi
// handle is freed last, when their easy handles have been removed from it.
MultiSession::~MultiSession() {
    *alive_ = false;
    if (timer_) {
        timer_->invalidate();
    }
    // A completion may cancel other transfers, so the first entry is looked up anew each time
    // instead of walking the map.
    while (!running_.empty()) {
        cancel_(running_.begin()->first);
    }
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

std::size_t MultiSession::runningCount() const {
    return running_.size();
}

bool MultiSession::isAllowedURL(const std::string& url) {
    return UrlSession::isHttpsURL(url) || isLoopbackHttpURL(url);
}

std::string MultiSession::percentEncode(const std::string& text) {
    return UrlSession::percentEncode(text);
}

// The pairs (a, "1 2") and (b, "") give "a=1%202&b=". Even an empty pair adds "=", so testing for
// empty output is enough to place the separators.
std::string MultiSession::formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) {
            out += '&';
        }
        out += percentEncode(name) + "=" + percentEncode(value);
    }
    return out;
}

// No callback runs inside this call: refusals are posted to the loop, and an accepted transfer
// first moves in drive(). The caller thus holds the returned transfer before hearing about it.
std::shared_ptr<MultiTransfer> MultiSession::start(MultiRequest request, Progress progress,
                                                   Completion completion) {
    auto transfer = std::make_shared<MultiTransfer>();
    transfer->session_ = this;
    transfer->id_ = nextId_++;
    // Moves completion away, so it may be used only once and only before completion goes into the
    // Running record below.
    auto fail = [&](int code, std::string text) {
        // Answered at the loop's next turn, as a transfer would be.
        transfer->finished_ = true;
        MultiResponse response;
        response.errorCode = code;
        response.errorText = std::move(text);
        // The weak reference drops the answer if the session is destroyed before that turn.
        loop_.perform([alive = std::weak_ptr<bool>(alive_), response, completion = std::move(completion)] {
            if (alive.lock() && completion) {
                completion(response);
            }
        });
        return transfer;
    };
    if (!isAllowedURL(request.url)) {
        return fail(UrlError::kUnsupportedURL,
                    "only https addresses (or http to this computer) are accepted");
    }
    // Checked before any handle is made, so a missing file is answered without contacting the
    // server. The error_code overload keeps a file system error from throwing.
    for (const FormPart& part : request.parts) {
        std::error_code ec;
        if (!part.file.empty() && !fs::is_regular_file(part.file, ec)) {
            return fail(UrlError::kCannotOpenFile, "the file " + part.file.string() + " cannot be read");
        }
    }
    auto running = std::make_unique<Running>();
    running->transfer = transfer;
    running->easy = curl_easy_init();
    if (running->easy == nullptr) {
        return fail(UrlError::kNetworkConnectionLost, "the transfer could not be created");
    }
    running->maxBytes = request.maxAnswerBytes;
    running->progress = std::move(progress);
    running->completion = std::move(completion);
    CURL* curl = running->easy;
    const bool loopback = isLoopbackHttpURL(request.url);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Holds libcurl to the one scheme that the address check accepted.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, loopback ? "http" : "https");
    if (loopback) {
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*"); // this computer's service, never through a proxy
    }
    // A 302 therefore comes back as it is, and drive() answers it with kBadServerResponse.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which are unsuitable in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Running::write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, running.get());
    // libcurl calls info() only while its progress reporting is switched on.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Running::info);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, running.get());
    // Carries the id rather than a pointer, so drive() looks the record up in the map and skips
    // one that is gone.
    curl_easy_setopt(curl, CURLOPT_PRIVATE,
                     reinterpret_cast<void*>(static_cast<std::uintptr_t>(transfer->id_)));
    if (request.maxAnswerBytes != 0) {
        // Ends the transfer early when the server announces too large a length; write() keeps the
        // limit when none is announced.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxAnswerBytes));
    }
    for (const auto& [name, value] : request.headers) {
        running->headers = curl_slist_append(running->headers, (name + ": " + value).c_str());
    }
    // No "Expect: 100-continue" pause before bodies.
    running->headers = curl_slist_append(running->headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, running->headers);
    if (!request.parts.empty()) {
        running->mime = curl_mime_init(curl);
        for (const FormPart& part : request.parts) {
            curl_mimepart* field = curl_mime_addpart(running->mime);
            curl_mime_name(field, part.name.c_str());
            if (!part.file.empty()) {
                curl_mime_filedata(field, part.file.c_str());
                curl_mime_type(field, part.contentType.empty() ? "application/octet-stream"
                                                               : part.contentType.c_str());
            } else {
                // The explicit length keeps NUL bytes in the text, and libcurl makes its own copy.
                curl_mime_data(field, part.text.data(), part.text.size());
            }
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, running->mime);
        // A form makes the request a POST by itself, so only another method has to replace the
        // verb.
        if (request.method != "POST") {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    } else if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // A DELETE without a body goes out bare, while a POST with an empty body still sends one
        // of length 0.
        if (request.method != "DELETE" || !request.body.empty()) {
            // libcurl does not copy these bytes, so the body moves into the record first and the
            // pointer is taken from its final place.
            running->requestBody = std::move(request.body);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, running->requestBody.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(running->requestBody.size()));
        }
    }
    curl_multi_add_handle(static_cast<CURLM*>(multi_), curl);
    running_.emplace(transfer->id_, std::move(running));
    ensureTimer_();
    return transfer;
}

void MultiSession::ensureTimer_() {
    // drive's timer is invalidated when no transfer is left, so a later start() schedules a new
    // one; a timer still going is shared.
    if (timer_ && timer_->isValid()) {
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    timer_ = foundation::RunLoopTimer::schedule(loop_, kDriveInterval, true,
                                                [this, alive](foundation::RunLoopTimer& timer) {
                                                    if (!alive.lock()) {
                                                        timer.invalidate();
                                                        return;
                                                    }
                                                    drive();
                                                    if (running_.empty()) {
                                                        timer.invalidate();
                                                    }
                                                });
}

// One step without waiting for the network: move bytes, report progress, then answer what has
// ended. Callbacks come after curl_multi_perform because handles must not be added or removed from
// within libcurl's own callbacks.
void MultiSession::drive() {
    std::weak_ptr<bool> alive = alive_;
    int stillRunning = 0;
    curl_multi_perform(static_cast<CURLM*>(multi_), &stillRunning);
    // Progress of the bodies sent since the last turn.
    std::vector<std::uint64_t> ids;
    // A report may cancel or start transfers and so change the map; the ids are copied first and
    // each is looked up again.
    for (const auto& [id, running] : running_) {
        ids.push_back(id);
    }
    for (std::uint64_t id : ids) {
        auto it = running_.find(id);
        if (it == running_.end()) {
            continue;
        }
        Running& running = *it->second;
        if (running.progress && running.total > 0 && running.sent != running.reportedSent) {
            running.reportedSent = running.sent;
            // Called through a copy, since a report that cancels its own transfer destroys the
            // record holding the original.
            Progress report = running.progress;
            report(running.sent, running.total);
            // The report may have destroyed the session, after which no member may be touched.
            if (!alive.lock()) {
                return;
            }
        }
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(static_cast<CURLM*>(multi_), &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        void* idPointer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &idPointer);
        const auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(idPointer));
        auto it = running_.find(id);
        if (it == running_.end()) {
            continue;
        }
        Running& running = *it->second;
        MultiResponse response;
        curl_easy_getinfo(running.easy, CURLINFO_RESPONSE_CODE, &response.status);
        // Copied now, because the message becomes invalid once finish_() removes the handle.
        const CURLcode code = message->data.result;
        // Tested before the general failure so that both ways of passing the limit give the same
        // code.
        if (running.overCap || code == CURLE_FILESIZE_EXCEEDED) {
            response.errorCode = UrlError::kDataLengthExceedsMaximum;
            response.errorText = "the answer is larger than the limit";
        } else if (code != CURLE_OK) {
            response.errorCode = errorCodeOf(code);
            response.errorText = std::string("transfer failed: ") + curl_easy_strerror(code);
        } else if (response.status >= 400) {
            // A 404 gives errorCode 404, and the body is still handed over, so the caller can read
            // the server's explanation.
            response.errorCode = static_cast<int>(response.status);
            response.errorText = "the server answered with status " + std::to_string(response.status);
        } else if (response.status < 200 || response.status > 299) {
            response.errorCode = UrlError::kBadServerResponse;
            response.errorText = "unexpected status " + std::to_string(response.status);
        }
        response.body = std::move(running.answer);
        finish_(id, std::move(response));
        if (!alive.lock()) {
            return;
        }
    }
}

// Ends a transfer for drive() and cancel_() alike; an id no longer in the map is ignored.
void MultiSession::finish_(std::uint64_t id, MultiResponse response) {
    auto it = running_.find(id);
    if (it == running_.end()) {
        return;
    }
    std::unique_ptr<Running> running = std::move(it->second);
    running_.erase(it);
    // The handle has to leave the multi handle before the record's destructor cleans it up.
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), running->easy);
    // Set before the completion runs, so a cancel() from inside it does nothing.
    running->transfer->finished_ = true;
    // Taken out so that the record can be freed first. The call comes last because it may destroy
    // the session.
    Completion completion = std::move(running->completion);
    running.reset();
    if (completion) {
        completion(response);
    }
}

// Answers with status 0 and an empty body; what had already arrived is discarded with the record.
void MultiSession::cancel_(std::uint64_t id) {
    MultiResponse response;
    response.errorCode = UrlError::kCancelled;
    response.errorText = "cancelled";
    finish_(id, std::move(response));
}

} // namespace orvane::platform::net
