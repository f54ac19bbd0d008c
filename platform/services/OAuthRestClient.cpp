/*
 * Signs a user in through the browser and sends REST requests under the resulting account.
 * requestAccess makes a fresh state and verifier and starts the loopback listener; the address
 * that comes back goes through receiver_ to handleRedirectURL, which closes the sign-in and passes
 * the code to exchangeCode_. The token answer is written to the token store and then announced by
 * setAccount_. A non-empty state_ marks a running sign-in, while activeRedirect_ outlives it
 * because the exchange has to repeat that address. performRequest works apart from sign-in: it
 * takes the account as an argument and ties each transfer to a RestRequest, whose cancelled flag
 * silences its callbacks.
 */
#include "platform/services/OAuthRestClient.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/services/JsonText.h"
#include "platform/services/LoopbackRedirectListener.h"
#include "platform/services/TokenStore.h"

#include <openssl/rand.h>
#include <openssl/sha.h>
#include <picojson.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>

namespace orvane::platform::services {

namespace {

// The latest expiry time an account keeps, in seconds since 1970 (2^53: whole seconds a JSON number
// holds exactly, far beyond any token's life).
constexpr double kLatestExpiry = 9007199254740992.0;

// 32 bytes become 43 characters in base64Url: ten groups of three give 40, and the two bytes left
// give 3. PKCE accepts no verifier shorter than 43, so a smaller number here would break the
// exchange.
constexpr std::size_t kRandomBytes = 32;
constexpr std::uint64_t kMaxTokenAnswerBytes = 64 * 1024;

// Packs three bytes into 24 bits and writes them as four 6-bit indexes into the alphabet. The last
// two characters of the alphabet are '-' and '_', so the result can stand in a URL unescaped. The
// single byte 0xFF gives indexes 63 and 48, which is "_w".
std::string base64Url(const unsigned char* bytes, std::size_t size) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for an input of fewer than two
    // bytes.
    for (; i + 2 < size; i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One byte left over gives two characters and two bytes give three; the missing bits count as
    // zero and no '=' is added.
    if (i + 1 == size) {
        const unsigned v = bytes[i] << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
    } else if (i + 2 == size) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
    }
    return out;
}

// A random text of 43 URL-safe characters; empty when the system has no randomness to give.
std::string randomToken() {
    unsigned char bytes[kRandomBytes];
    // RAND_bytes reports success with 1. On any other result the buffer must not be used, and the
    // empty text makes requestAccess fail.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return {};
    }
    return base64Url(bytes, sizeof bytes);
}

struct LoopbackAddress {
    int port = 0;
    std::string path;
};

// http://127.0.0.1:<port>/<path> without query or fragment; nothing for anything else.
std::optional<LoopbackAddress> parseLoopbackRedirect(const std::string& url) {
    constexpr std::string_view prefix = "http://127.0.0.1:";
    if (url.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    const std::size_t slash = url.find('/', prefix.size());
    if (slash == std::string::npos || url.find_first_of("?#", slash) != std::string::npos) {
        return std::nullopt;
    }
    const std::string port = url.substr(prefix.size(), slash - prefix.size());
    // Five digits at most keep std::stoi below from throwing on overflow, and the digit test keeps
    // out signs and spaces it would accept.
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return std::nullopt;
    }
    LoopbackAddress address;
    address.port = std::stoi(port);
    address.path = url.substr(slash);
    // Five digits still allow 65536 to 99999, which are refused here. Port 0 passes and asks the
    // listener for a free port.
    if (address.port > 65535) {
        return std::nullopt;
    }
    return address;
}

// Decodes form encoding: "a+b%2Bc" becomes "a b+c". A '%' without two hex digits after it, as in
// "%zz" or a final "%4", is kept as it stands instead of failing the whole text.
std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The query's fields; a name given twice makes the query unusable (nothing).
std::optional<std::map<std::string, std::string>> parseQuery(const std::string& query) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    // start may equal the size, for an empty query or after a trailing '&'; that round sees an
    // empty pair, and start then moves past the end and stops the loop.
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            // Without '=', equals is npos and the whole pair is the name, so "a" and "a=" both
            // give an empty value.
            const std::string name = percentDecode(pair.substr(0, equals));
            const std::string value =
                equals == std::string::npos ? std::string() : percentDecode(pair.substr(equals + 1));
            // Names are compared after decoding, so "state=1&st%61te=2" counts as a repeated name.
            // Refusing it leaves no doubt about which value was meant.
            if (!fields.emplace(name, value).second) {
                return std::nullopt;
            }
        }
        start = end + 1;
    }
    return fields;
}

// Get leaves the switch and shares the final return, which also covers a value outside the enum.
const char* methodName(RestMethod method) {
    switch (method) {
    case RestMethod::Post:
        return "POST";
    case RestMethod::Put:
        return "PUT";
    case RestMethod::Delete:
        return "DELETE";
    case RestMethod::Get:
        break;
    }
    return "GET";
}

} // namespace

// The flag is set before anything is called, so a callback that calls cancel() again returns at
// once. The flag is not reset: a cancelled handle cannot carry another attempt.
void RestRequest::cancel() {
    if (cancelled_) {
        return;
    }
    cancelled_ = true;
    if (cancelPending_) {
        // Moved out and cleared first, so the member is already empty while the function runs and
        // the function may change the handle.
        auto pending = std::move(cancelPending_);
        cancelPending_ = nullptr;
        pending();
    }
    if (transfer_) {
        // The local pointer keeps the transfer alive until its cancel() has returned, while the
        // handle has already let go of it.
        auto transfer = std::move(transfer_);
        transfer->cancel();
    }
}

OAuthRestClient::OAuthRestClient(net::MultiSession& session, std::unique_ptr<TokenStore> tokens,
                                 foundation::NotificationCenter& center)
    : session_(session), tokens_(std::move(tokens)), center_(center) {
    // tokens must not be null, as it is used at once. Stored text that does not parse, or has no
    // access token, leaves the client signed out; nothing is posted for an account loaded here.
    if (auto stored = tokens_->load(kTokenAccountName)) {
        account_ = accountFromJson_(*stored);
    }
    receiver_ = [this](const std::string& url) { handleRedirectURL(url); };
}

// The exchange and the listener are stopped while the members their callbacks use still exist.
// Those callbacks also hold a weak pointer to alive_ and do nothing once it has gone with the
// client.
OAuthRestClient::~OAuthRestClient() {
    *alive_ = false;
    if (exchange_) {
        exchange_->cancel();
    }
    if (listener_) {
        listener_->stop();
    }
}

// A change during a sign-in reaches its exchange, since exchangeCode_ reads the client and the
// token address from config_ when it runs; the redirect address stays the one already sent.
void OAuthRestClient::configure(OAuthConfiguration configuration) {
    config_ = std::move(configuration);
}

// Hashes the verifier's text as it is sent later, not the random bytes behind it; the service
// repeats this hash on the code_verifier it receives and compares.
std::string OAuthRestClient::codeChallenge(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return base64Url(digest, sizeof digest);
}

std::string OAuthRestClient::appendQuery(const std::string& url,
                                         const std::vector<std::pair<std::string, std::string>>& parameters) {
    if (parameters.empty()) {
        return url;
    }
    const std::size_t hash = url.find('#');
    const std::string base = url.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? std::string() : url.substr(hash);
    // "/p" needs '?', "/p?x=1" needs '&', and "/p?" or "/p?x=1&" need nothing, marked by '\0'.
    // back() is reached only when a '?' was found, so base is not empty there.
    const char joiner =
        base.find('?') == std::string::npos ? '?' : (base.back() == '?' || base.back() == '&' ? '\0' : '&');
    std::string out = base;
    if (joiner != '\0') {
        out += joiner;
    }
    return out + net::MultiSession::formEncode(parameters) + fragment;
}

// Reads both the stored text and the token service's answer. Only access_token is required; a
// refresh token or scope that is missing or not a string becomes empty.
std::optional<OAuthAccount> OAuthRestClient::accountFromJson_(const std::string& text) {
    picojson::value root;
    const std::string error = parseJsonText(root, text);
    if (!error.empty() || !root.is<picojson::object>()) {
        return std::nullopt;
    }
    const auto& object = root.get<picojson::object>();
    auto textOf = [&](const char* key) -> std::string {
        auto it = object.find(key);
        return it != object.end() && it->second.is<std::string>() ? it->second.get<std::string>()
                                                                  : std::string();
    };
    OAuthAccount account;
    account.accessToken = textOf("access_token");
    if (account.accessToken.empty()) {
        return std::nullopt;
    }
    account.refreshToken = textOf("refresh_token");
    account.scope = textOf("scope");
    // A time outside any the account can hold reads as none given.
    if (auto it = object.find("expires_at"); it != object.end() && it->second.is<double>()) {
        const double expiresAt = it->second.get<double>();
        // The range is tested before the cast because converting NaN or a double too large for the
        // integer is undefined. A fraction is cut off.
        if (std::isfinite(expiresAt) && expiresAt >= 0.0 && expiresAt <= kLatestExpiry) {
            account.expiresAt = static_cast<std::int64_t>(expiresAt);
        }
    }
    return account;
}

// The keys must match those accountFromJson_ reads, or a stored account is lost at the next start.
// The expiry is kept as a point in time, which stays right however much later it is loaded.
std::string OAuthRestClient::accountToJson_(const OAuthAccount& account) {
    picojson::object object;
    object["access_token"] = picojson::value(account.accessToken);
    object["refresh_token"] = picojson::value(account.refreshToken);
    object["scope"] = picojson::value(account.scope);
    object["expires_at"] = picojson::value(static_cast<double>(account.expiresAt));
    return picojson::value(object).serialize();
}

// Any earlier sign-in is ended first, so its listener gives up the port before a new one asks for
// it, and its state no longer matches.
bool OAuthRestClient::requestAccess(PreparedURLHandler handler) {
    endAccessRequest_();
    const auto redirect = parseLoopbackRedirect(config_.redirectURL);
    if (config_.clientId.empty() || !redirect || !net::MultiSession::isAllowedURL(config_.authURL) ||
        !net::MultiSession::isAllowedURL(config_.tokenURL)) {
        post_(kDidFailToRequestAccessNotification);
        return false;
    }
    // Two separate values: state travels through the browser and back, while the verifier stays
    // here until the exchange and the browser sees only its hash.
    state_ = randomToken();
    verifier_ = randomToken();
    listener_ = std::make_unique<LoopbackRedirectListener>();
    std::weak_ptr<bool> alive = alive_;
    // The page the browser shows says what handleRedirectURL will make of the address.
    auto judge = [state = state_, path = redirect->path](const std::string& url) {
        using Verdict = LoopbackRedirectListener::Verdict;
        // The judge works on its own copies of state and path because it runs on the listener's
        // thread. It does not compare the port, which with a configured 0 is known only after
        // start().
        const auto at = parseLoopbackRedirect(url.substr(0, url.find('?')));
        const std::size_t query = url.find('?');
        if (!at || at->path != path || query == std::string::npos || url.find('#') != std::string::npos) {
            return Verdict::Refused;
        }
        const auto fields = parseQuery(url.substr(query + 1));
        if (!fields || fields->count("state") == 0 || fields->at("state") != state) {
            return Verdict::Refused;
        }
        const auto code = fields->find("code");
        // The state matched, so this is the service's own reply; without a code, as in
        // "?error=access_denied&state=...", it declined.
        return code == fields->end() || code->second.empty() ? Verdict::Declined : Verdict::HandedBack;
    };
    // If randomToken came back empty, the && chain stops before start() and no port is opened.
    const bool listening = !state_.empty() && !verifier_.empty() &&
                           listener_->start(
                               redirect->port,
                               [this, alive](const std::string& url) {
                                   // alive is checked before receiver_, since receiver_ is a
                                   // member of the client. It is read at the moment of the call,
                                   // so a receiver set during the sign-in takes effect.
                                   if (alive.lock() && receiver_) {
                                       receiver_(url);
                                   }
                               },
                               judge);
    if (!listening) {
        endAccessRequest_();
        post_(kDidFailToRequestAccessNotification);
        return false;
    }
    activeRedirect_ = "http://127.0.0.1:" + std::to_string(listener_->port()) + redirect->path;
    const std::string address = appendQuery(config_.authURL, {{"client_id", config_.clientId},
                                                              {"redirect_uri", activeRedirect_},
                                                              {"response_type", "code"},
                                                              {"state", state_},
                                                              {"code_challenge", codeChallenge(verifier_)},
                                                              {"code_challenge_method", "S256"}});
    if (handler) {
        handler(address);
    }
    return true;
}

int OAuthRestClient::listenerPort() const {
    return listener_ ? listener_->port() : 0;
}

void OAuthRestClient::cancelAccessRequest() {
    endAccessRequest_();
}

// Clearing state_ is what makes handleRedirectURL refuse later addresses. activeRedirect_ is left
// in place because exchangeCode_ runs after this and still sends it. Calling it with no sign-in
// running does no harm.
void OAuthRestClient::endAccessRequest_() {
    if (listener_) {
        listener_->stop();
        listener_.reset();
    }
    state_.clear();
    verifier_.clear();
}

// True means the address belonged to the running sign-in, including when the service declined; the
// outcome itself arrives as a notification. The same address given a second time returns false,
// because the first ended the sign-in.
bool OAuthRestClient::handleRedirectURL(const std::string& url) {
    if (state_.empty() || activeRedirect_.empty()) {
        return false;
    }
    // The exact callback address, then only its query.
    if (url.compare(0, activeRedirect_.size(), activeRedirect_) != 0 ||
        url.size() <= activeRedirect_.size() || url[activeRedirect_.size()] != '?' ||
        url.find('#') != std::string::npos) {
        return false;
    }
    const auto fields = parseQuery(url.substr(activeRedirect_.size() + 1));
    if (!fields) {
        return false;
    }
    auto state = fields->find("state");
    // A wrong or missing state leaves the sign-in running, so a stray address cannot end it and
    // the real one can still arrive.
    if (state == fields->end() || state->second != state_) {
        return false;
    }
    auto code = fields->find("code");
    // Copied now because endAccessRequest_ clears verifier_ before the exchange needs it.
    const std::string verifier = verifier_;
    if (code == fields->end() || code->second.empty()) {
        // The service refused (the user declined): this sign-in is over.
        endAccessRequest_();
        post_(kDidFailToGetAccessTokenNotification);
        return true;
    }
    const std::string codeText = code->second;
    // Closed before the exchange starts, so a repeated visit finds no state and the code is sent
    // once.
    endAccessRequest_();
    exchangeCode_(codeText, verifier);
    return true;
}

// Trades the code for tokens. redirect_uri has to equal the one in the authorization request,
// hence activeRedirect_ and not the configured address, whose port may be 0.
void OAuthRestClient::exchangeCode_(const std::string& code, const std::string& verifier) {
    net::MultiRequest request;
    request.method = "POST";
    request.url = config_.tokenURL;
    request.maxAnswerBytes = kMaxTokenAnswerBytes;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    request.body = net::MultiSession::formEncode({{"grant_type", "authorization_code"},
                                                  {"client_id", config_.clientId},
                                                  {"client_secret", config_.clientSecret},
                                                  {"redirect_uri", activeRedirect_},
                                                  {"code", code},
                                                  {"code_verifier", verifier}});
    std::weak_ptr<bool> alive = alive_;
    if (exchange_) {
        exchange_->cancel();
    }
    exchange_ =
        session_.start(std::move(request), nullptr, [this, alive](const net::MultiResponse& response) {
            if (!alive.lock()) {
                return;
            }
            exchange_.reset();
            std::optional<OAuthAccount> account;
            if (response.ok()) {
                account = accountFromJson_(response.body);
                if (account) {
                    // Parsed again for expires_in, which accountFromJson_ does not read. The text
                    // is known to be an object by now, and picojson gives a null value for a
                    // missing key, which fails the is<double>() test.
                    picojson::value root;
                    parseJsonText(root, response.body);
                    const picojson::value& expires = root.get("expires_in");
                    if (expires.is<double>() && std::isfinite(expires.get<double>()) &&
                        expires.get<double>() > 0 && expires.get<double>() < 1e10) {
                        // Turns a lifetime into a point in time: 3600 received at 1700000000 gives
                        // 1700003600. The 1e10 limit keeps the cast and the sum in range; outside
                        // it, the value from accountFromJson_ stands.
                        account->expiresAt = static_cast<std::int64_t>(std::time(nullptr)) +
                                             static_cast<std::int64_t>(expires.get<double>());
                    }
                }
            }
            if (!account) {
                // A cancelled exchange ends quietly; other failures, including a good status
                // without a usable access token, are posted.
                if (response.errorCode != net::UrlError::kCancelled) {
                    post_(kDidFailToGetAccessTokenNotification);
                }
                return;
            }
            // Saved before the change is posted, so observers run after the store has been written
            // to.
            tokens_->save(kTokenAccountName, accountToJson_(*account));
            setAccount_(std::move(account));
        });
}

// The store is cleared even with no account in memory, since it may hold text that could not be
// read; the change is posted only if there was an account.
void OAuthRestClient::removeAccess() {
    tokens_->remove(kTokenAccountName);
    if (account_) {
        setAccount_(std::nullopt);
    }
}

void OAuthRestClient::setAccount_(std::optional<OAuthAccount> account) {
    // Assigned before posting, so an observer that asks account() gets the new value.
    account_ = std::move(account);
    post_(kAccountDidChangeNotification);
}

void OAuthRestClient::post_(const char* name) {
    center_.post(name, this);
}

std::shared_ptr<RestRequest> OAuthRestClient::performRequest(RestMethod method, const std::string& url,
                                                             const RestParameters& parameters,
                                                             const std::optional<OAuthAccount>& account,
                                                             Progress progress, ResponseHandler handler) {
    auto request = std::make_shared<RestRequest>();
    performRequest(request, method, url, parameters, account, std::move(progress), std::move(handler));
    return request;
}

void OAuthRestClient::performRequest(const std::shared_ptr<RestRequest>& request, RestMethod method,
                                     const std::string& url, const RestParameters& parameters,
                                     const std::optional<OAuthAccount>& account, Progress progress,
                                     ResponseHandler handler) {
    // A handle cancelled while waiting for a retry starts nothing, and its handler is not called.
    if (request->isCancelled()) {
        return;
    }
    net::MultiRequest transfer;
    transfer.method = methodName(method);
    transfer.headers.emplace_back("Accept", "application/json");
    if (account) {
        transfer.headers.emplace_back("Authorization", "OAuth " + account->accessToken);
    }
    std::vector<std::pair<std::string, std::string>> fields;
    const bool hasFile =
        std::any_of(parameters.begin(), parameters.end(), [](const RestParameter& p) { return p.isFile(); });
    if (method == RestMethod::Get || method == RestMethod::Delete) {
        for (const RestParameter& parameter : parameters) {
            // A query can carry only text, so file parameters of GET and DELETE are left out.
            if (!parameter.isFile()) {
                fields.emplace_back(parameter.name, parameter.text);
            }
        }
        transfer.url = appendQuery(url, fields);
    } else if (hasFile) {
        // No Content-Type is added here: a multipart type has to name its boundary, which is not
        // known at this point. Text parameters become parts with an empty file path.
        transfer.url = url;
        for (const RestParameter& parameter : parameters) {
            transfer.parts.push_back({parameter.name, parameter.text, parameter.file, {}});
        }
    } else {
        transfer.url = url;
        for (const RestParameter& parameter : parameters) {
            fields.emplace_back(parameter.name, parameter.text);
        }
        transfer.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        transfer.body = net::MultiSession::formEncode(fields);
    }
    // Progress holds the handle weakly and falls silent once it is gone. The answer's handler
    // holds it strongly, so the cancelled flag can still be read after the caller has dropped the
    // handle.
    std::weak_ptr<RestRequest> weak = request;
    auto sent = [weak, progress = std::move(progress)](std::uint64_t done, std::uint64_t total) {
        auto current = weak.lock();
        if (current && !current->isCancelled() && progress) {
            progress(done, total);
        }
    };
    // The handle keeps nothing of the answer's handler alive beyond the transfer; the transfer holds it.
    auto answered = [request, handler = std::move(handler)](const net::MultiResponse& response) {
        if (request->isCancelled()) {
            return; // a cancelled request answers nobody
        }
        // Failed transfers take the same path as good ones; the handler tells them apart by
        // failed().
        RestResponse answer;
        answer.status = response.status;
        answer.body = response.body;
        answer.errorCode = response.errorCode;
        answer.errorText = response.errorText;
        if (handler) {
            handler(answer);
        }
    };
    // From here cancel() on the handle reaches this attempt; the transfer of an earlier attempt is
    // released, not cancelled.
    request->attach(session_.start(std::move(transfer), std::move(sent), std::move(answered)));
}

void OAuthRestClient::cancel(const std::shared_ptr<RestRequest>& request) {
    if (request) {
        request->cancel();
    }
}

} // namespace orvane::platform::services
