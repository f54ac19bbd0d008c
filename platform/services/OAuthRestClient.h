// A REST client under an OAuth2 account (authorization code with PKCE S256): sign-in hands the
// authorization address to the app, which opens it in the user's browser; the browser comes back to a
// listener on 127.0.0.1 that takes only the configured callback path with the state it was sent, and
// the client trades the code for tokens at the token address. The account's tokens live in a
// TokenStore. Requests carry "Authorization: OAuth <token>" when an account is given; parameters go in
// the query of GET and DELETE and in the body of POST and PUT (a multipart body when a file is among
// them). Main thread only; answers arrive on the main run loop.
#pragma once

#include "platform/net/MultiSession.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::foundation {
class NotificationCenter;
}

namespace orvane::platform::services {

class TokenStore;
class LoopbackRedirectListener;

struct OAuthConfiguration {
    std::string clientId;
    std::string clientSecret;
    std::string redirectURL; // http://127.0.0.1:<port>/<path>; port 0 takes a free one
    std::string authURL;
    std::string tokenURL;
};

struct OAuthAccount {
    std::string accessToken;
    std::string refreshToken;
    std::string scope;
    std::int64_t expiresAt = 0; // seconds since 1970; 0: none given
};

// One request parameter: a text, or a file sent as a file part.
struct RestParameter {
    std::string name;
    std::string text;
    std::filesystem::path file;
    bool isFile() const { return !file.empty(); }
};
using RestParameters = std::vector<RestParameter>;

enum class RestMethod { Get = 0, Post = 1, Put = 2, Delete = 3 };

struct RestResponse {
    long status = 0;
    std::string body;
    int errorCode = 0; // 0: no error; the HTTP status (>= 400); or a net::UrlError code
    std::string errorText;
    bool failed() const { return errorCode != 0; }
};

class OAuthRestClient;

// A request handle: survives restarts of the same request (a retry started later goes on the same
// handle), so cancelling it reaches whatever runs under it. After cancel() nothing more is delivered.
class RestRequest {
public:
    void cancel();
    bool isCancelled() const { return cancelled_; }
    // The transfer of the current attempt.
    void attach(std::shared_ptr<net::MultiTransfer> transfer) { transfer_ = std::move(transfer); }
    // A timer or other pending work that cancel() must stop.
    void setPendingCancel(std::function<void()> cancelPending) { cancelPending_ = std::move(cancelPending); }

private:
    std::shared_ptr<net::MultiTransfer> transfer_;
    std::function<void()> cancelPending_;
    bool cancelled_ = false;
};

class OAuthRestClient {
public:
    // Notifications posted with the client as sender.
    static constexpr const char* kAccountDidChangeNotification = "OAuthRestClientAccountDidChange";
    static constexpr const char* kDidFailToRequestAccessNotification =
        "OAuthRestClientDidFailToRequestAccess";
    static constexpr const char* kDidFailToGetAccessTokenNotification =
        "OAuthRestClientDidFailToGetAccessToken";
    static constexpr const char* kTokenAccountName = "oauth-account";

    using PreparedURLHandler = std::function<void(const std::string& authorizationURL)>;
    using Progress = std::function<void(std::uint64_t sent, std::uint64_t total)>;
    using ResponseHandler = std::function<void(const RestResponse&)>;

    OAuthRestClient(net::MultiSession& session, std::unique_ptr<TokenStore> tokens,
                    foundation::NotificationCenter& center);
    ~OAuthRestClient();
    OAuthRestClient(const OAuthRestClient&) = delete;
    OAuthRestClient& operator=(const OAuthRestClient&) = delete;

    void configure(OAuthConfiguration configuration);
    const OAuthConfiguration& configuration() const { return config_; }
    // The stored account, or nothing when signed out.
    std::optional<OAuthAccount> account() const { return account_; }
    TokenStore& tokenStore() { return *tokens_; }

    // Prepares state and PKCE, starts the loopback listener and hands the authorization address to
    // `handler` at once. False (and the failure notification) when the configuration is unusable.
    bool requestAccess(PreparedURLHandler handler);
    // True when `url` is exactly the configured callback (scheme, host, port, path) with the state of
    // the running sign-in and a code; then the code exchange starts. Anything else is refused.
    bool handleRedirectURL(const std::string& url);
    // Who takes the addresses the listener receives (default: handleRedirectURL).
    void setRedirectReceiver(std::function<void(const std::string& url)> receiver) {
        receiver_ = std::move(receiver);
    }
    // Stops a running sign-in (the listener closes); nothing is posted.
    void cancelAccessRequest();
    // The listener's port while a sign-in runs (0 otherwise).
    int listenerPort() const;
    // The redirect address sent with the running sign-in.
    const std::string& activeRedirectURL() const { return activeRedirect_; }
    // Forgets the account (and its stored tokens) and posts the account change.
    void removeAccess();

    std::shared_ptr<RestRequest> performRequest(RestMethod method, const std::string& url,
                                                const RestParameters& parameters,
                                                const std::optional<OAuthAccount>& account, Progress progress,
                                                ResponseHandler handler);
    // The same on an existing handle (a retry): the handle then stands for this attempt.
    void performRequest(const std::shared_ptr<RestRequest>& request, RestMethod method,
                        const std::string& url, const RestParameters& parameters,
                        const std::optional<OAuthAccount>& account, Progress progress,
                        ResponseHandler handler);
    void cancel(const std::shared_ptr<RestRequest>& request);

    net::MultiSession& session() { return session_; }

    // The PKCE challenge of a verifier: BASE64URL(SHA-256(verifier)) without padding.
    static std::string codeChallenge(const std::string& verifier);
    // `url` with `parameters` added to its query.
    static std::string appendQuery(const std::string& url,
                                   const std::vector<std::pair<std::string, std::string>>& parameters);

private:
    void exchangeCode_(const std::string& code, const std::string& verifier);
    void setAccount_(std::optional<OAuthAccount> account);
    void post_(const char* name);
    void endAccessRequest_();
    static std::optional<OAuthAccount> accountFromJson_(const std::string& text);
    static std::string accountToJson_(const OAuthAccount& account);

    net::MultiSession& session_;
    std::unique_ptr<TokenStore> tokens_;
    foundation::NotificationCenter& center_;
    OAuthConfiguration config_;
    std::optional<OAuthAccount> account_;
    std::unique_ptr<LoopbackRedirectListener> listener_;
    std::string state_;
    std::string verifier_;
    std::string activeRedirect_;
    std::function<void(const std::string&)> receiver_;
    std::shared_ptr<net::MultiTransfer> exchange_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace orvane::platform::services
