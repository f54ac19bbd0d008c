// The one sign-in object of the sharing service: reads the service's configuration (a private file in
// the config folder or the environment; none is built in), tells whether a user is signed in, starts
// sign-in in the user's browser with the login sheet shown meanwhile, signs out, cancels requests, owns
// the signed-in user model and tells the registered auth observers about account changes
// ("SCAuthChanged" 1.4 s after each change). Main thread only.
#pragma once

#include "app/sharing/service/VQSoundCloudTypes.h"

#include "platform/foundation/NotificationCenter.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::ui {
class Timer;
class ViewController;
} // namespace orvane::platform::ui
namespace orvane::platform::services {
class OAuthRestClient;
class TokenStore;
} // namespace orvane::platform::services
namespace orvane::platform::net {
class MultiSession;
}

namespace vesk::bramel {

class VQSoundCloudUser;
namespace service {
class ObserverRegistry;
}

inline constexpr const char* kSCAuthChanged = "SCAuthChanged";
inline constexpr const char* kSCUserOK = "SCUserOK";
inline constexpr const char* kSCNewActivities = "SCNewActivities";
inline constexpr const char* kSCUserFailed = "SCUserFailed";
inline constexpr const char* kSCUserConnectionOK = "SCUserConnectionOK";

// An auth observer: each callback that is set is registered for its notification (sent by the shared
// VQSoundCloudAPI only).
struct VQSoundCloudAuthDelegate {
    std::function<void(const orvane::platform::foundation::Notification&)>
        soundCloudApiDidChanged; // "SCAuthChanged"
    std::function<void(const orvane::platform::foundation::Notification&)>
        soundCloudApiDidRetrievedUserInfo; // "SCUserOK"
    std::function<void(const orvane::platform::foundation::Notification&)>
        soundCloudApiDidReceivedNewActivities; // "SCNewActivities"
    std::function<void(const orvane::platform::foundation::Notification&)>
        soundCloudApiFailedRetrieveUserInfo; // "SCUserFailed"
};

// The service's configuration: the four keys and the addresses.
struct VQSoundCloudSettings {
    std::string consumerKey;   // "SCConsumerKey"
    std::string secretKey;     // "SCSecretKey"
    std::string callbackURL;   // "SCCallbackURL": http://127.0.0.1:<port>/<path>
    std::string applicationID; // "SCApplicationID"
    std::string apiURL;        // "SCAPIURL": the REST root, ends with "/"
    std::string authURL;       // "SCAuthURL": the authorization ("connect") page
    std::string tokenURL;      // "SCTokenURL": empty gives apiURL + "oauth2/token"
    // Every value needed for sign-in and requests is there and every address is allowed.
    bool isComplete() const;
};

class VQSoundCloudAPI {
public:
    static constexpr double kAuthChangedDelaySeconds = 1.4;
    // The configuration file in the config folder (refused unless only its owner may read it).
    static constexpr const char* kSettingsFileName = "sharing-service.plist";

    static VQSoundCloudAPI& sharedInstance();
    // Drops the shared object (termination; tests). The next sharedInstance makes a new one.
    static void cleanup();

    // Settings: the file in the config folder, then each environment variable ORVANE_SC_* over it.
    // Missing values are read again on the next call.
    static std::optional<std::string> consumerKey();
    static std::optional<std::string> secretKey();
    static std::optional<std::string> callbackURL();
    static std::optional<std::string> applicationID();
    static VQSoundCloudSettings settings();
    // Reads settings from a file (nothing when the file is missing, unreadable, or readable by others).
    static std::optional<VQSoundCloudSettings> readSettingsFile(const std::filesystem::path& file,
                                                                std::string* error = nullptr);
    // Forgets cached settings (tests).
    static void resetCachedSettings();
    // The configuration lets the service be used (the share screen's button says so when not).
    static bool isConfigured();

    // How sign-in hands the authorization address to the user's browser (xdg-open by default).
    using BrowserOpener = std::function<bool(const std::string& url)>;
    static void setBrowserOpener(BrowserOpener opener);
    // The store of the account's tokens for the next shared object (default: Secret Service, else a
    // private file in the config folder).
    static void
    setTokenStoreFactory(std::function<std::unique_ptr<orvane::platform::services::TokenStore>()> factory);

    bool isAuthenticated() const;
    // Starts sign-in when signed out; does nothing when signed in.
    void checkAuthentication(const void* sender = nullptr);
    void resetAuthentication();
    void cancelConnection(const VQSoundCloudConnection& connection);
    VQSoundCloudUser& user();

    void addAuthObserver(const void* observer, const VQSoundCloudAuthDelegate& delegate);
    void removeAuthObserver(const void* observer);

    // The presenter of the login sheet: the root of the key window (or the one set here, tests).
    std::shared_ptr<orvane::platform::ui::ViewController> rootViewController() const;
    void setRootViewControllerProvider(
        std::function<std::shared_ptr<orvane::platform::ui::ViewController>()> provider);
    void webViewDoneButtonPushed(const void* sender = nullptr);
    std::shared_ptr<orvane::platform::ui::ViewController> webViewController() const {
        return webViewController_.lock();
    }
    void setWebViewController(const std::shared_ptr<orvane::platform::ui::ViewController>& controller) {
        webViewController_ = controller;
    }

    // The login sheet for an authorization address: the page in a navigation controller with Done.
    static std::shared_ptr<orvane::platform::ui::ViewController> makeLoginSheet(const std::string& address);

    // The client's answers.
    void failedToRequestAccess(const orvane::platform::foundation::Notification&) {}
    void failedToGetAccessToken(const orvane::platform::foundation::Notification&) {}
    void accountChanged(const orvane::platform::foundation::Notification& notification);

    orvane::platform::services::OAuthRestClient& client() { return *client_; }

    ~VQSoundCloudAPI();
    VQSoundCloudAPI(const VQSoundCloudAPI&) = delete;
    VQSoundCloudAPI& operator=(const VQSoundCloudAPI&) = delete;

private:
    VQSoundCloudAPI();
    void presentLoginPage_(const std::string& address);

    std::unique_ptr<orvane::platform::services::OAuthRestClient> client_;
    std::unique_ptr<VQSoundCloudUser> user_;
    std::weak_ptr<orvane::platform::ui::ViewController> webViewController_;
    std::function<std::shared_ptr<orvane::platform::ui::ViewController>()> rootProvider_;
    std::unique_ptr<service::ObserverRegistry> observers_;
    std::vector<orvane::platform::foundation::NotificationCenter::Token> clientObservations_;
    std::vector<std::shared_ptr<orvane::platform::ui::Timer>> pendingBroadcasts_;
};

// The service's addresses, from the settings.
class VQSCUtil {
public:
    static std::string apiURL();
    static std::string tokenURL();
    static std::string authURL();
};

} // namespace vesk::bramel
