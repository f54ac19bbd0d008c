// The activity feed of the signed-in user: comments and likes that others left on the user's tracks made
// with this app, fetched page by page (older pages, then newer activities), each checked against its
// track's creating app, merged without repeats and kept newest first by instant. Stored as a property
// list in Documents/.misc (written atomically) and the paging links in the user defaults. Also the
// pictures and profiles of the people in the feed. Main thread only.
#pragma once

#include "app/sharing/service/VQSoundCloudTypes.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/ui/Image.h"

#include <picojson.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::bramel {

class VQDownloader;
class VQDownloaderDelegate;
namespace service {
class ObserverRegistry;
}

inline constexpr const char* kStoreWillStartFetching = "SoundCloudFetchedActivitiesStoreWillStartFetching";
inline constexpr const char* kStoreDidFinishFetching = "SoundCloudFetchedActivitiesStoreDidFinishFetching";
inline constexpr const char* kStoreDidFailedFetching = "SoundCloudFetchedActivitiesStoreDidFailedFetching";

struct VQSoundCloudFetchedActivitiesStoreObserver {
    std::function<void(const orvane::platform::foundation::Notification&)> willStartFetching;
    std::function<void(const orvane::platform::foundation::Notification&)> didFinishFetching;
    std::function<void(const orvane::platform::foundation::Notification&)> didFailedFetching;
};

class VQSoundCloudFetchedActivitiesStore {
public:
    using Record = orvane::platform::foundation::PropertyValue::Dictionary;

    static constexpr std::int64_t kPageSize = 50;
    static constexpr std::int64_t kLimitSeconds = 15552000; // 180 days
    static constexpr const char* kFutureHrefKey = "Cresmo_Activity_Future_Href";
    static constexpr const char* kNextHrefKey = "Cresmo_Activity_Next_Href";
    // Caps of outside data: a feed file, a picture.
    static constexpr std::uintmax_t kMaxFeedFileBytes = 16u << 20;

    // `now`: the creation time (limitDate is 180 days before it).
    explicit VQSoundCloudFetchedActivitiesStore(std::optional<std::time_t> now = std::nullopt);
    ~VQSoundCloudFetchedActivitiesStore(); // saves the paging links

    void fetch(const void* sender = nullptr, const void* target = nullptr, std::int64_t page = 0);
    void fetchLatest();
    void cancelFetch();

    std::size_t count() const { return activities_.size(); }
    std::string typeAt(std::size_t index) const;
    std::optional<std::int64_t> trackIdAt(std::size_t index) const;
    std::string trackTitleAt(std::size_t index) const;
    std::string dateAt(std::size_t index) const;
    std::string usernameAt(std::size_t index) const;
    std::optional<std::int64_t> userIdAt(std::size_t index) const;
    std::string bodyAt(std::size_t index) const;
    // The picture of the record's user; starts its download and answers an empty image when not there.
    orvane::platform::ui::Image avatarAt(std::size_t index);
    std::optional<std::string> userCountryAt(std::size_t index);
    std::optional<std::string> userCountryForUserId(std::int64_t userId);

    void addObserver(const void* observer, const VQSoundCloudFetchedActivitiesStoreObserver& methods);
    void removeObserver(const void* observer);

    bool restoreActivities(const std::filesystem::path& path);
    void saveActivities(const std::filesystem::path& path) const;
    void clearActivities();
    void clear();
    void didReceiveMemoryWarning() { clear(); }
    void notify(const std::string& name, std::map<std::string, std::any> userInfo);
    // Removes both paging links (sign-out).
    void clearHrefs();

    const std::vector<Record>& activities() const { return activities_; }
    bool isFetching() const { return isFetching_; }
    bool shouldBeFinished() const { return shouldBeFinished_; }
    const std::optional<std::string>& nextHref() const { return nextHref_; }
    const std::optional<std::string>& futureHref() const { return futureHref_; }
    std::int64_t searchSize() const { return searchSize_; }
    std::time_t limitDate() const { return limitDate_; }

    // "yyyy/MM/dd HH:mm:ss Z" as seconds since 1970; nothing when the text does not match.
    static std::optional<std::int64_t> parseDate(const std::string& text);
    // An element of "collection" as a feed record; nothing for other types.
    static std::optional<Record> recordFromActivity(const picojson::object& activity);

private:
    struct Page;
    void startRequest_(const std::string& address, bool future);
    void pageArrived_(const std::string& body, bool future);
    void checkTrack_(std::int64_t position, const picojson::object& activity, bool future);
    void trackChecked_(bool future);
    std::size_t merge_(std::map<std::int64_t, picojson::object>& buffer);
    void sort_();
    void endFetch_();

    std::vector<Record> activities_;
    std::map<std::int64_t, orvane::platform::ui::Image> userImage_;
    std::map<std::int64_t, picojson::object> users_;
    bool isFetching_ = false;
    bool shouldBeFinished_ = false;
    VQSoundCloudConnection connectionId_;
    std::vector<VQSoundCloudConnection> trackChecks_;
    std::optional<std::string> nextHref_;
    std::optional<std::string> futureHref_;
    std::int64_t pageSize_ = kPageSize;
    std::time_t limitDate_ = 0;
    std::int64_t searchSize_ = 0;
    std::map<std::int64_t, picojson::object> bufferedActivities_;
    std::map<std::int64_t, picojson::object> bufferedFutureActivities_;
    std::int64_t numberOfBufferedActivities_ = 0;
    std::int64_t numberOfBufferedFutureActivities_ = 0;
    std::unique_ptr<service::ObserverRegistry> observers_;
    std::vector<std::shared_ptr<VQDownloader>> downloads_;
    std::map<std::int64_t, std::shared_ptr<VQDownloaderDelegate>> pictureRelays_; // one per person
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The folder of the feed's file.
class VQSoundCloudPath {
public:
    static std::filesystem::path applicationDocumentsDirectory();
    static std::filesystem::path applicationMiscItemsDirectory();
    static std::filesystem::path myActivityDirectory() { return applicationMiscItemsDirectory(); }
};

} // namespace vesk::bramel
