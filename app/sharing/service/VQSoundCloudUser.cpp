/*
 * Keeps the account's profile, picture, linked connections and activity feed up to date, and
 * announces changes as notifications. load() sends two requests that share one Answers relay,
 * which routes each answer by operation name; the profile answer starts a picture download that
 * reports through the same relay. The relay is a separate shared object with a plain pointer back
 * to the model, which the model clears when it is destroyed. The feed is restored from its file on
 * construction and written back on destruction.
 */
#include "app/sharing/service/VQSoundCloudUser.h"

#include "app/sharing/service/VQDownloader.h"
#include "app/sharing/service/VQSoundCloudAPI.h"
#include "app/sharing/service/VQSoundCloudExecutor.h"
#include "app/sharing/service/VQSoundCloudSupport.h"
#include "platform/services/JsonText.h"

#include <cmath>

namespace vesk::bramel {

namespace {

namespace fs = std::filesystem;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;

constexpr long kUnauthorized = 401;
constexpr const char* kActivitiesFileName = "cresmo_activities.plist";

constexpr auto textOf = service::textAt;
constexpr auto wholeNumberOf = service::wholeNumberAt;

} // namespace

// The model's answers from the executor and the picture download, while the model lives.
class VQSoundCloudUser::Answers final : public VQSoundCloudAPIConnectionDelegate,
                                        public VQDownloaderDelegate {
public:
    explicit Answers(VQSoundCloudUser* user) : user_(user) {}
    // Requests hold the relay until they are answered, so it can outlive the model. After this
    // call late answers are dropped instead of reaching a destroyed object.
    void forget() { user_ = nullptr; }

    void soundCloudAPIDidFinishWithData(const std::string& data,
                                        const VQSoundCloudContext& userInfo) override {
        if (user_ == nullptr) {
            return;
        }
        auto name = userInfo.find("name");
        if (name == userInfo.end()) {
            return;
        }
        if (name->second == VQSoundCloudOperation::kGetMe) {
            user_->didGetMe_(data);
        } else if (name->second == VQSoundCloudOperation::kGetMyConnection) {
            user_->didGetConnections_(data);
        }
    }
    void soundCloudAPIDidFailWithError(const VQSoundCloudError& error,
                                       const VQSoundCloudContext& userInfo) override {
        if (user_ != nullptr) {
            user_->didFail_(error, userInfo);
        }
    }
    void vqDownloaderDownloadStarted(VQDownloader&) override {}
    void vqDownloaderDownloadFinished(VQDownloader&, const std::string& data) override {
        if (user_ == nullptr) {
            return;
        }
        user_->picture_ = orvane::platform::ui::Image::fromEncodedData(data);
        // Posted after the picture is set, so a listener that reads it at once finds the new one.
        // The sender is the shared API object, not this model, which matters to anyone registering
        // for a particular sender.
        NotificationCenter::defaultCenter().post(kSCUserOK, &VQSoundCloudAPI::sharedInstance());
    }
    void vqDownloaderDownloadFailed(VQDownloader&, int) override {
        if (user_ != nullptr) {
            user_->picture_ = {};
        }
    }

private:
    VQSoundCloudUser* user_;
};

// The constructor, the destructor and clearActivities() all take the path from here, so that the
// file saved is the one later restored or removed.
fs::path VQSoundCloudUser::activitiesFile() {
    return VQSoundCloudPath::myActivityDirectory() / kActivitiesFileName;
}

VQSoundCloudUser::VQSoundCloudUser()
    : store_(std::make_unique<VQSoundCloudFetchedActivitiesStore>()),
      answers_(std::make_shared<Answers>(this)) {
    store_->restoreActivities(activitiesFile());
    VQSoundCloudFetchedActivitiesStoreObserver observer;
    observer.didFinishFetching = [this](const Notification& notification) {
        const auto* name = notification.value<std::string>("name");
        const auto* count = notification.value<std::int64_t>("result_count");
        // Only a fetch of newer activities changes the count; a page of older ones also ends in
        // this notification but must not be shown as new.
        if (name != nullptr && *name == "get_future_activities" && count != nullptr) {
            setNumberOfNewActivities(*count);
        }
    };
    store_->addObserver(this, observer);
}

VQSoundCloudUser::~VQSoundCloudUser() {
    // Cut off first, so that nothing delivered during the cancel or later reaches a model that is
    // being taken apart.
    answers_->forget();
    if (pictureDownload_) {
        pictureDownload_->cancel();
    }
    // The observer captured this model as a plain pointer, so its registration must end before the
    // model does.
    store_->removeObserver(this);
    store_->saveActivities(activitiesFile());
}

bool VQSoundCloudUser::authenticated() const {
    return VQSoundCloudAPI::sharedInstance().isAuthenticated();
}

void VQSoundCloudUser::load() {
    // The two requests are independent: neither waits for the other, and their answers may come in
    // either order.
    VQSoundCloudExecutor::getUserWithContext(answers_);
    VQSoundCloudExecutor::getUserConnectionWithContext(answers_);
}

void VQSoundCloudUser::loadConnection() {
    VQSoundCloudExecutor::getUserConnectionWithContext(answers_);
}

void VQSoundCloudUser::clearActivities() {
    store_->clearActivities();
    // Both paging links belong to the account that signed out.
    store_->clearHrefs();
    // The file has to go too, or the next model would restore the signed-out account's feed from
    // it. The error_code overloads report a file system failure without throwing, and the result
    // is ignored.
    std::error_code ec;
    const fs::path file = activitiesFile();
    if (fs::exists(file, ec)) {
        fs::remove(file, ec);
    }
}

std::optional<picojson::object> VQSoundCloudUser::connection(int index) const {
    // The index is a fixed choice of service, unrelated to the order in which connections_ lists
    // them.
    switch (index) {
    case 0:
        return facebookConnection();
    case 1:
        return twitterConnection();
    default:
        return std::nullopt;
    }
}

namespace {
std::optional<picojson::object> connectionOfType(const picojson::array& connections,
                                                 const std::string& type) {
    for (const auto& element : connections) {
        if (element.is<picojson::object>()) {
            const auto& record = element.get<picojson::object>();
            // A record without a text "type" yields an empty optional, which equals no string, so
            // it is passed over. When several records share the type, the first one is returned.
            if (textOf(record, "type") == type) {
                return record;
            }
        }
    }
    return std::nullopt;
}
} // namespace

std::optional<picojson::object> VQSoundCloudUser::facebookConnection() const {
    return connectionOfType(connections_, "facebook_profile");
}
std::optional<picojson::object> VQSoundCloudUser::twitterConnection() const {
    return connectionOfType(connections_, "twitter");
}

NotificationCenter::Token VQSoundCloudUser::addListener(std::function<void(const Notification&)> listener) {
    // Registered with this model as the sender, so another model's connection answers do not reach
    // the listener. The caller keeps the token, as removeListener() needs it.
    return NotificationCenter::defaultCenter().addObserver(kSCUserConnectionOK, std::move(listener), this);
}

void VQSoundCloudUser::removeListener(NotificationCenter::Token token) {
    NotificationCenter::defaultCenter().removeObserver(token);
}

void VQSoundCloudUser::setNumberOfNewActivities(std::int64_t count) {
    // An unchanged count posts nothing: going from 0 to 3 notifies, a second 3 is silent, and a
    // return to 0 notifies again.
    if (count == numberOfNewActivities_) {
        return;
    }
    numberOfNewActivities_ = count;
    NotificationCenter::defaultCenter().post(kSCNewActivities, &VQSoundCloudAPI::sharedInstance());
}

void VQSoundCloudUser::didGetMe_(const std::string& data) {
    const auto parsed = service::parseObject(data);
    if (!parsed) {
        return; // not a profile: nothing is taken from it
    }
    const auto& profile = *parsed;
    if (auto avatar = textOf(profile, "avatar_url")) {
        // A download still running for an earlier profile is cancelled first, so that its picture
        // does not replace the newer one.
        if (pictureDownload_) {
            pictureDownload_->cancel();
        }
        pictureDownload_ = VQDownloader::downloaderFromURL(*avatar, answers_);
    }
    // Both are assigned even when the field is absent, so a profile without an id clears the
    // previous one.
    userID_ = wholeNumberOf(profile, "id");
    username_ = textOf(profile, "username");
}

void VQSoundCloudUser::didGetConnections_(const std::string& data) {
    picojson::value root;
    const std::string error = orvane::platform::services::parseJsonText(root, data);
    // An answer that is not a JSON array empties the list, and earlier connections are not kept.
    // The notification follows in either case, so listeners are told of an unusable answer too.
    connections_ =
        error.empty() && root.is<picojson::array>() ? root.get<picojson::array>() : picojson::array{};
    NotificationCenter::defaultCenter().post(kSCUserConnectionOK, this);
}

void VQSoundCloudUser::didFail_(const VQSoundCloudError& error, const VQSoundCloudContext& userInfo) {
    auto name = userInfo.find("name");
    // Only a 401 to the profile request resets the authentication. A lost connection (-1009), a
    // 500, or a 401 to the connections request leaves it as it is.
    if (name != userInfo.end() && name->second == VQSoundCloudOperation::kGetMe &&
        error.code == kUnauthorized) {
        VQSoundCloudAPI::sharedInstance().resetAuthentication();
    }
}

std::optional<std::int64_t> VQSoundCloudConnectionGetter::identifier(const picojson::object& record) {
    return wholeNumberOf(record, "id");
}
std::optional<std::string> VQSoundCloudConnectionGetter::created_at(const picojson::object& record) {
    return textOf(record, "created_at");
}
std::optional<std::string> VQSoundCloudConnectionGetter::name(const picojson::object& record) {
    return textOf(record, "display_name");
}
bool VQSoundCloudConnectionGetter::isReadyToPost(const picojson::object& record) {
    auto it = record.find("post_publish");
    // Only a JSON true counts: an absent key, null, or the text "true" means not ready.
    return it != record.end() && it->second.is<bool>() && it->second.get<bool>();
}
std::optional<std::string> VQSoundCloudConnectionGetter::uri(const picojson::object& record) {
    return textOf(record, "uri");
}

} // namespace vesk::bramel
