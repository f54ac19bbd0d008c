// The signed-in user of the sharing service: name, id and picture from the profile, the links to other
// networks ("connections") and the activity feed with its count of new activities. A profile answered
// 401 signs the user out. The feed is restored when the model is made and saved when it goes away.
// Main thread only.
#pragma once

#include "app/sharing/service/VQSoundCloudFetchedActivitiesStore.h"
#include "app/sharing/service/VQSoundCloudTypes.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"

#include <picojson.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vesk::bramel {

class VQDownloader;

class VQSoundCloudUser {
public:
    VQSoundCloudUser();
    ~VQSoundCloudUser();
    VQSoundCloudUser(const VQSoundCloudUser&) = delete;
    VQSoundCloudUser& operator=(const VQSoundCloudUser&) = delete;

    bool authenticated() const;
    void load();
    void loadConnection();
    void clearActivities();

    // 0 Facebook, 1 Twitter, else nothing.
    std::optional<picojson::object> connection(int index) const;
    std::optional<picojson::object> facebookConnection() const;
    std::optional<picojson::object> twitterConnection() const;

    // "SCUserConnectionOK" from this model.
    orvane::platform::foundation::NotificationCenter::Token
    addListener(std::function<void(const orvane::platform::foundation::Notification&)> listener);
    void removeListener(orvane::platform::foundation::NotificationCenter::Token token);

    void setNumberOfNewActivities(std::int64_t count);
    std::int64_t numberOfNewActivities() const { return numberOfNewActivities_; }

    const std::optional<std::string>& username() const { return username_; }
    const std::optional<std::int64_t>& userID() const { return userID_; }
    const orvane::platform::ui::Image& picture() const { return picture_; }
    const picojson::array& connections() const { return connections_; }
    VQSoundCloudFetchedActivitiesStore& store() { return *store_; }

    // Where the feed is kept: "cresmo_activities.plist" in Documents/.misc.
    static std::filesystem::path activitiesFile();

private:
    class Answers;
    friend class Answers;
    void didGetMe_(const std::string& data);
    void didGetConnections_(const std::string& data);
    void didFail_(const VQSoundCloudError& error, const VQSoundCloudContext& userInfo);

    std::optional<std::string> username_;
    std::optional<std::int64_t> userID_;
    orvane::platform::ui::Image picture_;
    picojson::array connections_;
    std::int64_t numberOfNewActivities_ = 0;
    std::unique_ptr<VQSoundCloudFetchedActivitiesStore> store_;
    std::shared_ptr<Answers> answers_;
    std::shared_ptr<VQDownloader> pictureDownload_;
    orvane::platform::foundation::NotificationCenter::Token storeToken_ = 0;
};

// Readers of one connection record.
class VQSoundCloudConnectionGetter {
public:
    static std::optional<std::int64_t> identifier(const picojson::object& record);
    static std::optional<std::string> created_at(const picojson::object& record);
    static std::optional<std::string> name(const picojson::object& record);
    static bool isReadyToPost(const picojson::object& record);
    static std::optional<std::string> uri(const picojson::object& record);
};

} // namespace vesk::bramel
