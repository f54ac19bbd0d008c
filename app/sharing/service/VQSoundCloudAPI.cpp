/*
 * Signs the user in through the web browser and keeps the one shared object that holds the
 * session. Settings come from the settings file, then the environment, and configure the OAuth
 * client. checkAuthentication asks that client for access, puts up the login sheet and opens the
 * browser; an accepted callback, or Done, takes the sheet down. The client's account notification
 * leads to accountChanged, which loads or clears the user's data and tells the observers after a
 * delay.
 */
#include "app/sharing/service/VQSoundCloudAPI.h"

#include "app/sharing/service/PXSCLoginViewContoller.h"
#include "app/sharing/service/VQSoundCloudSupport.h"
#include "app/sharing/service/VQSoundCloudUser.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/MultiSession.h"
#include "platform/services/OAuthRestClient.h"
#include "platform/services/TokenStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Window.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace vesk::bramel {

namespace {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::services::OAuthRestClient;
using orvane::platform::services::TokenStore;

constexpr std::uintmax_t kMaxSettingsFileBytes = 64 * 1024;

// Ties a setting's two names to its member by a pointer to member, so the file and the environment
// are read with the same table; a new setting needs one more row.
struct SettingKey {
    const char* plistKey;
    const char* environmentName;
    std::string VQSoundCloudSettings::*field;
};

const SettingKey kSettingKeys[] = {
    {"SCConsumerKey", "ORVANE_SC_CONSUMER_KEY", &VQSoundCloudSettings::consumerKey},
    {"SCSecretKey", "ORVANE_SC_SECRET_KEY", &VQSoundCloudSettings::secretKey},
    {"SCCallbackURL", "ORVANE_SC_CALLBACK_URL", &VQSoundCloudSettings::callbackURL},
    {"SCApplicationID", "ORVANE_SC_APPLICATION_ID", &VQSoundCloudSettings::applicationID},
    {"SCAPIURL", "ORVANE_SC_API_URL", &VQSoundCloudSettings::apiURL},
    {"SCAuthURL", "ORVANE_SC_AUTH_URL", &VQSoundCloudSettings::authURL},
    {"SCTokenURL", "ORVANE_SC_TOKEN_URL", &VQSoundCloudSettings::tokenURL},
};

// Recursive because sharedInstance starts the user's load with the lock held, and code run from
// there may ask for the shared object again on the same thread.
std::recursive_mutex g_sharedLock;
std::unique_ptr<VQSoundCloudAPI> g_shared;
std::optional<VQSoundCloudSettings> g_cachedSettings; // kept once complete
VQSoundCloudAPI::BrowserOpener g_opener;
// Read only in the constructor, so a factory has to be set before the first sharedInstance call,
// or between cleanup and the next one.
std::function<std::unique_ptr<TokenStore>()> g_tokenStoreFactory;

// xdg-open with the address as its one argument, no shell; the child is reaped by a thread of its own.
bool openWithDesktop(const std::string& url) {
    if (!orvane::platform::net::MultiSession::isAllowedURL(url)) {
        return false;
    }
    pid_t pid = 0;
    const char* program = "xdg-open";
    char* const argv[] = {const_cast<char*>(program), const_cast<char*>(url.c_str()), nullptr};
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    // Says only that the program was started, not that a page opened.
    return true;
}

std::optional<std::string> nonEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

} // namespace

bool VQSoundCloudSettings::isComplete() const {
    using orvane::platform::net::MultiSession;
    // The same fallback as VQSCUtil::tokenURL, so the address checked is the one used; it needs
    // apiURL to end in a slash, which settings() sees to.
    const std::string token = tokenURL.empty() ? apiURL + "oauth2/token" : tokenURL;
    // The callback has to be on the loopback address with a colon for the port; "localhost" by
    // name does not pass. Secret key and application ID may be missing.
    return !consumerKey.empty() && !callbackURL.empty() && callbackURL.rfind("http://127.0.0.1:", 0) == 0 &&
           MultiSession::isAllowedURL(apiURL) && MultiSession::isAllowedURL(authURL) &&
           MultiSession::isAllowedURL(token);
}

std::optional<VQSoundCloudSettings> VQSoundCloudAPI::readSettingsFile(const fs::path& file,
                                                                      std::string* error) {
    struct stat info {};
    // lstat does not follow a symbolic link, so a link fails the regular-file test below. A file
    // that is not there is no refusal: the result is empty and the error text stays as it was.
    if (::lstat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    auto refuse = [&](const std::string& why) -> std::optional<VQSoundCloudSettings> {
        if (error != nullptr) {
            *error = file.string() + ": " + why;
        }
        return std::nullopt;
    };
    if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        return refuse("not a file of this user");
    }
    // Masks the bits of group and others: 0600 leaves 0, while 0640 leaves 040 and is refused.
    if ((info.st_mode & 077) != 0) {
        return refuse("others may read it (it must have mode 0600)");
    }
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxSettingsFileBytes) {
        return refuse("too large");
    }
    std::string readError;
    auto root = orvane::platform::foundation::PropertyList::readFile(file, &readError);
    if (!root) {
        return refuse(readError);
    }
    const auto* dictionary = root->getIf<orvane::platform::foundation::PropertyValue::Dictionary>();
    if (dictionary == nullptr) {
        return refuse("not a dictionary");
    }
    VQSoundCloudSettings settings;
    for (const SettingKey& key : kSettingKeys) {
        auto it = dictionary->find(key.plistKey);
        if (it != dictionary->end()) {
            // A value that is not a string is passed over like a missing key, and the field stays
            // empty.
            if (const auto* text = it->second.getIf<std::string>()) {
                settings.*key.field = *text;
            }
        }
    }
    return settings;
}

VQSoundCloudSettings VQSoundCloudAPI::settings() {
    if (g_cachedSettings) {
        return *g_cachedSettings;
    }
    const fs::path file = orvane::platform::foundation::Paths::configDirectory() / kSettingsFileName;
    VQSoundCloudSettings settings = readSettingsFile(file).value_or(VQSoundCloudSettings{});
    for (const SettingKey& key : kSettingKeys) {
        // The environment wins over the file, but an empty variable counts as unset and can't
        // blank a value.
        if (const char* value = std::getenv(key.environmentName); value != nullptr && *value != '\0') {
            settings.*key.field = value;
        }
    }
    // Paths are appended to this address as they are: a base ending in v1 would otherwise give
    // v1oauth2/token.
    if (!settings.apiURL.empty() && settings.apiURL.back() != '/') {
        settings.apiURL += '/';
    }
    // Asks for the application ID on top of isComplete. Until all of it is there, each call reads
    // the file and the environment again, so settings written later are picked up without a
    // restart.
    if (settings.isComplete() && !settings.applicationID.empty()) {
        g_cachedSettings = settings;
    }
    return settings;
}

void VQSoundCloudAPI::resetCachedSettings() {
    g_cachedSettings.reset();
}

std::optional<std::string> VQSoundCloudAPI::consumerKey() {
    return nonEmpty(settings().consumerKey);
}
std::optional<std::string> VQSoundCloudAPI::secretKey() {
    return nonEmpty(settings().secretKey);
}
std::optional<std::string> VQSoundCloudAPI::callbackURL() {
    return nonEmpty(settings().callbackURL);
}
std::optional<std::string> VQSoundCloudAPI::applicationID() {
    return nonEmpty(settings().applicationID);
}
bool VQSoundCloudAPI::isConfigured() {
    return settings().isComplete();
}

std::string VQSCUtil::apiURL() {
    return VQSoundCloudAPI::settings().apiURL;
}
std::string VQSCUtil::tokenURL() {
    const VQSoundCloudSettings s = VQSoundCloudAPI::settings();
    return s.tokenURL.empty() ? s.apiURL + "oauth2/token" : s.tokenURL;
}
std::string VQSCUtil::authURL() {
    return VQSoundCloudAPI::settings().authURL;
}

void VQSoundCloudAPI::setBrowserOpener(BrowserOpener opener) {
    g_opener = std::move(opener);
}

void VQSoundCloudAPI::setTokenStoreFactory(std::function<std::unique_ptr<TokenStore>()> factory) {
    g_tokenStoreFactory = std::move(factory);
}

VQSoundCloudAPI& VQSoundCloudAPI::sharedInstance() {
    std::lock_guard lock(g_sharedLock);
    if (!g_shared) {
        g_shared.reset(new VQSoundCloudAPI());
        // Done here rather than in the constructor, so that g_shared is already set if the load
        // asks for it.
        if (g_shared->isAuthenticated()) {
            g_shared->user().load();
        }
    }
    return *g_shared;
}

void VQSoundCloudAPI::cleanup() {
    std::unique_ptr<VQSoundCloudAPI> dropped;
    {
        // Only the move needs the lock; the object is destroyed after it is released, with
        // g_shared already empty.
        std::lock_guard lock(g_sharedLock);
        dropped = std::move(g_shared);
    }
    dropped.reset();
}

VQSoundCloudAPI::VQSoundCloudAPI() : observers_(std::make_unique<service::ObserverRegistry>()) {
    auto tokens = g_tokenStoreFactory
                      ? g_tokenStoreFactory()
                      : TokenStore::makeDefault(orvane::platform::foundation::Paths::configDirectory());
    client_ = std::make_unique<OAuthRestClient>(orvane::platform::net::MultiSession::main(),
                                                std::move(tokens), NotificationCenter::defaultCenter());
    const VQSoundCloudSettings s = settings();
    client_->configure({s.consumerKey, s.secretKey, s.callbackURL, s.authURL, VQSCUtil::tokenURL()});
    // The browser's return: an accepted callback closes the login sheet.
    client_->setRedirectReceiver([this](const std::string& url) {
        // A callback that isn't accepted leaves the sheet open. Clearing the weak pointer before
        // the dismissal keeps Done or a second callback from dismissing the same sheet again.
        if (client_->handleRedirectURL(url)) {
            if (auto page = webViewController_.lock()) {
                webViewController_.reset();
                page->dismiss(true);
            }
        }
    });
    auto& center = NotificationCenter::defaultCenter();
    const void* sender = client_.get();
    clientObservations_.push_back(center.addObserver(
        OAuthRestClient::kDidFailToRequestAccessNotification,
        [this](const Notification& n) { failedToRequestAccess(n); }, sender));
    clientObservations_.push_back(center.addObserver(
        OAuthRestClient::kDidFailToGetAccessTokenNotification,
        [this](const Notification& n) { failedToGetAccessToken(n); }, sender));
    clientObservations_.push_back(center.addObserver(
        OAuthRestClient::kAccountDidChangeNotification, [this](const Notification& n) { accountChanged(n); },
        sender));
}

VQSoundCloudAPI::~VQSoundCloudAPI() {
    auto& center = NotificationCenter::defaultCenter();
    // The handlers capture a bare this, so they go before the members they use; the timers below
    // are stopped for the same reason.
    for (auto token : clientObservations_) {
        center.removeObserver(token);
    }
    observers_.reset();
    for (auto& timer : pendingBroadcasts_) {
        timer->invalidate();
    }
    user_.reset(); // saves the feed while the client is still there
    client_.reset();
}

bool VQSoundCloudAPI::isAuthenticated() const {
    return client_->account().has_value();
}

VQSoundCloudUser& VQSoundCloudAPI::user() {
    if (!user_) {
        user_ = std::make_unique<VQSoundCloudUser>();
    }
    return *user_;
}

void VQSoundCloudAPI::checkAuthentication(const void* /*sender*/) {
    if (isAuthenticated()) {
        return;
    }
    // A fresh configuration for each sign-in (the settings may have been written since).
    const VQSoundCloudSettings s = settings();
    client_->configure({s.consumerKey, s.secretKey, s.callbackURL, s.authURL, VQSCUtil::tokenURL()});
    client_->requestAccess([this](const std::string& address) {
        // The sheet goes up before the browser opens, so webViewController_ is already set when
        // the callback comes.
        presentLoginPage_(address);
        // The conditional makes a copy that the reference keeps alive, so a setBrowserOpener
        // during the call can't replace the function being run.
        const BrowserOpener& opener = g_opener ? g_opener : BrowserOpener(openWithDesktop);
        opener(address);
    });
}

std::shared_ptr<ui::ViewController> VQSoundCloudAPI::makeLoginSheet(const std::string& address) {
    auto page = std::make_shared<PXSCLoginViewContoller>(address, std::string());
    page->openButtonHidden = true;
    page->setOpener(g_opener ? g_opener : BrowserOpener(openWithDesktop));
    auto done = std::make_shared<ui::Button>();
    done->setTitle("Done");
    done->addTarget(
        nullptr,
        [](ui::Control&, std::uint32_t) { VQSoundCloudAPI::sharedInstance().webViewDoneButtonPushed(); },
        ui::ControlEvent::TouchUpInside);
    page->navigationItem().rightItem = done;
    auto navigation = std::make_shared<ui::NavigationController>(page);
    navigation->setModalPresentationStyle(ui::PresentationStyle::FullScreen);
    return navigation;
}

void VQSoundCloudAPI::presentLoginPage_(const std::string& address) {
    auto navigation = makeLoginSheet(address);
    // Refers to the navigation controller that wraps the page, so dismissing it takes down the
    // whole sheet. The reference is weak: with no root to present on, nothing here keeps the sheet
    // after this method returns, and the browser opens all the same.
    webViewController_ = navigation;
    if (auto root = rootViewController()) {
        ui::ViewController* top = root.get();
        while (top->presentedViewController() != nullptr) {
            top = top->presentedViewController();
        }
        top->present(navigation, true);
    }
}

void VQSoundCloudAPI::resetAuthentication() {
    client_->removeAccess();
}

void VQSoundCloudAPI::cancelConnection(const VQSoundCloudConnection& connection) {
    client_->cancel(connection);
}

void VQSoundCloudAPI::addAuthObserver(const void* observer, const VQSoundCloudAuthDelegate& delegate) {
    // All four go under the observer's address, which removeAuthObserver passes too, and take this
    // object as sender, as the post in accountChanged does.
    observers_->add(observer, kSCAuthChanged, delegate.soundCloudApiDidChanged, this);
    observers_->add(observer, kSCUserOK, delegate.soundCloudApiDidRetrievedUserInfo, this);
    observers_->add(observer, kSCNewActivities, delegate.soundCloudApiDidReceivedNewActivities, this);
    observers_->add(observer, kSCUserFailed, delegate.soundCloudApiFailedRetrieveUserInfo, this);
}

void VQSoundCloudAPI::removeAuthObserver(const void* observer) {
    observers_->remove(observer);
}

std::shared_ptr<ui::ViewController> VQSoundCloudAPI::rootViewController() const {
    if (rootProvider_) {
        return rootProvider_();
    }
    // Without a provider the first window's root is used; with no window the result is null and
    // presentLoginPage_ shows nothing.
    const auto windows = ui::Window::allWindows();
    return windows.empty() ? nullptr : windows.front()->rootViewController();
}

void VQSoundCloudAPI::setRootViewControllerProvider(
    std::function<std::shared_ptr<ui::ViewController>()> provider) {
    rootProvider_ = std::move(provider);
}

void VQSoundCloudAPI::webViewDoneButtonPushed(const void* /*sender*/) {
    client_->cancelAccessRequest();
    if (auto page = webViewController_.lock()) {
        webViewController_.reset();
        page->dismiss(true);
    }
}

void VQSoundCloudAPI::accountChanged(const Notification& /*notification*/) {
    // The notification's content is not used; whether an account is there now decides between
    // loading and clearing.
    if (isAuthenticated()) {
        user().load();
    } else {
        user().clearActivities();
    }
    // Finished broadcasts leave the list.
    std::erase_if(pendingBroadcasts_,
                  [](const std::shared_ptr<ui::Timer>& timer) { return !timer->isValid(); });
    // The delayed call captures a bare this, so its timer stays in the list for the destructor to
    // stop. A second change within the delay adds a broadcast and does not replace the first.
    pendingBroadcasts_.push_back(ui::MainQueue::after(kAuthChangedDelaySeconds, [this] {
        NotificationCenter::defaultCenter().post(kSCAuthChanged, this);
    }));
}

} // namespace vesk::bramel
