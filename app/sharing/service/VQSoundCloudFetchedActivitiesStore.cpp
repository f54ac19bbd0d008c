/*
 * Pages through the account's activity feed and keeps the comments and favoritings on tracks made
 * with this app, newest first, as records that can be saved to a property list and restored. A
 * fetch runs as a chain: startRequest_ asks for a page, pageArrived_ takes its paging links and
 * buffers its activities, checkTrack_ looks up the track of each one, and trackChecked_ merges the
 * survivors when the count of open checks reaches zero. isFetching_ stays set along that chain, so
 * a second fetch is turned away until endFetch_. Avatars and user profiles are loaded on demand
 * beside it and cached by user id. Results are announced as notifications, and request callbacks
 * hold a weak reference to alive_, so one that arrives after the store is gone does nothing.
 */
#include "app/sharing/service/VQSoundCloudFetchedActivitiesStore.h"

#include "app/sharing/service/VQDownloader.h"
#include "app/sharing/service/VQSoundCloudAPI.h"
#include "app/sharing/service/VQSoundCloudExecutor.h"
#include "app/sharing/service/VQSoundCloudSupport.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MainQueue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vesk::bramel {

namespace {

namespace fs = std::filesystem;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::PropertyValue;

// Values of the "name" entry in the notifications. Pages, pictures and profiles share the same
// three notification names, so an observer needs this entry to tell them apart.
constexpr const char* kPictureContextName = "userPicture";
constexpr const char* kGetTracksName = "get_tracks";
constexpr const char* kAllActivitiesName = "get_all_activities";
constexpr const char* kFutureActivitiesName = "get_future_activities";
constexpr const char* kGetUserName = "get_user";

// The record's keys and whether each holds a number (else a text).
struct RecordKey {
    const char* key;
    bool number;
};
// restoreActivities copies just the keys listed here, so a key that recordFromActivity writes must
// also stand in this table, with the right kind, or it is lost when a saved feed is read back.
constexpr RecordKey kRecordKeys[] = {{"type", false},   {"created_at", false}, {"comment_id", true},
                                     {"body", false},   {"track_id", true},    {"track_title", false},
                                     {"user_id", true}, {"user_name", false},  {"user_avatar", false}};

using service::objectAt;
using service::parseObject;
using service::textAt;
constexpr auto integerAt = service::wholeNumberAt;

// The text of an id as the service gives it (a number or a text).
std::optional<std::string> idTextAt(const picojson::object& object, const char* key) {
    // A number 42 and a text "42" both come out as "42", so ids can be compared whichever form the
    // service used.
    if (auto number = integerAt(object, key)) {
        return std::to_string(*number);
    }
    return textAt(object, key);
}

// The record, or nothing when one of its texts is one the feed file cannot hold whole (a NUL character,
// bytes that are not UTF-8): such an activity is left out, as it could not be kept.
std::optional<VQSoundCloudFetchedActivitiesStore::Record>
keptWhole(VQSoundCloudFetchedActivitiesStore::Record record) {
    for (const auto& [key, value] : record) {
        // Null for a number, which then passes without a check.
        const auto* text = value.getIf<std::string>();
        if (text != nullptr && !orvane::platform::foundation::PropertyList::isText(*text)) {
            return std::nullopt;
        }
    }
    return record;
}

// A missing key and a value of another kind both read as an empty text, so callers cannot tell
// them from a text that is really empty.
std::string recordText(const VQSoundCloudFetchedActivitiesStore::Record& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end()) {
        return {};
    }
    const auto* text = it->second.getIf<std::string>();
    return text != nullptr ? *text : std::string();
}

// Gives nothing for a missing key or a value that is not an integer. merge_ compares these
// optionals directly, and two empty ones are equal.
std::optional<std::int64_t> recordInteger(const VQSoundCloudFetchedActivitiesStore::Record& record,
                                          const char* key) {
    auto it = record.find(key);
    if (it == record.end()) {
        return std::nullopt;
    }
    const auto* number = it->second.getIf<std::int64_t>();
    return number != nullptr ? std::optional<std::int64_t>(*number) : std::nullopt;
}

// Forwards a downloader's reports to its store while the store lives.
class PictureRelay final : public VQDownloaderDelegate {
public:
    // Folds the three delegate calls into one function: phase 0 is started, 1 finished, 2 failed.
    // The data is empty except in phase 1, and the failure code is not passed on.
    explicit PictureRelay(std::function<void(VQDownloader&, int phase, const std::string&)> report)
        : report_(std::move(report)) {}
    void vqDownloaderDownloadStarted(VQDownloader& d) override { report_(d, 0, {}); }
    void vqDownloaderDownloadFinished(VQDownloader& d, const std::string& data) override {
        report_(d, 1, data);
    }
    void vqDownloaderDownloadFailed(VQDownloader& d, int) override { report_(d, 2, {}); }

private:
    std::function<void(VQDownloader&, int, const std::string&)> report_;
};

} // namespace

fs::path VQSoundCloudPath::applicationDocumentsDirectory() {
    return orvane::platform::foundation::Paths::documentsDirectory();
}

fs::path VQSoundCloudPath::applicationMiscItemsDirectory() {
    const fs::path folder = applicationDocumentsDirectory() / ".misc";
    // With an error code the call does not throw. The path is returned even when the folder could
    // not be made, so a failure first shows when something is read or written there.
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

// Picks up the paging links that an earlier store left in the user defaults, so the first fetch
// goes on from there instead of from the newest page.
VQSoundCloudFetchedActivitiesStore::VQSoundCloudFetchedActivitiesStore(std::optional<std::time_t> now)
    : observers_(std::make_unique<service::ObserverRegistry>()) {
    // The age limit is fixed once, at construction, and does not move while the store lives.
    // Passing a time makes the cut-off repeatable.
    limitDate_ = now.value_or(std::time(nullptr)) - static_cast<std::time_t>(kLimitSeconds);
    auto& defaults = orvane::platform::foundation::UserDefaults::standard();
    nextHref_ = defaults.stringForKey(kNextHrefKey);
    futureHref_ = defaults.stringForKey(kFutureHrefKey);
}

VQSoundCloudFetchedActivitiesStore::~VQSoundCloudFetchedActivitiesStore() {
    *alive_ = false;
    observers_.reset();
    for (auto& download : downloads_) {
        download->cancel();
    }
    if (connectionId_) {
        connectionId_->cancel();
    }
    for (auto& check : trackChecks_) {
        check->cancel();
    }
    auto& defaults = orvane::platform::foundation::UserDefaults::standard();
    // An absent link removes its key. Otherwise a link from an earlier run would stay in the
    // defaults and be picked up by the next store.
    auto keep = [&](const char* key, const std::optional<std::string>& value) {
        if (value) {
            defaults.setString(key, *value);
        } else {
            defaults.removeObject(key);
        }
    };
    keep(kNextHrefKey, nextHref_);
    keep(kFutureHrefKey, futureHref_);
}

// Turns a text such as "2012/03/04 10:00:00 +0200" into seconds since 1970 in UTC, here the
// instant 08:00:00 UTC. Anything in another form gives nothing.
std::optional<std::int64_t> VQSoundCloudFetchedActivitiesStore::parseDate(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    char sign = 0;
    char offset[5] = {};
    // Eight fields must be read; %n is not counted among them but records how far the scan got, so
    // trailing characters make the lengths differ and the text is refused. The offset buffer has
    // room for four digits and the terminator.
    if (std::sscanf(text.c_str(), "%4d/%2d/%2d %2d:%2d:%2d %c%4[0-9]%n", &year, &month, &day, &hour, &minute,
                    &second, &sign, offset, &consumed) != 8 ||
        static_cast<std::size_t>(consumed) != text.size() || (sign != '+' && sign != '-') ||
        std::string(offset).size() != 4) {
        return std::nullopt;
    }
    // A second of 60 is let through for leap seconds; timegm carries it into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 ||
        year < 1970) {
        return std::nullopt;
    }
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm takes the fields as UTC, while mktime would apply the device's own time zone. It also
    // carries over a day that the month lacks: 2012/02/31 becomes 2 March.
    const std::int64_t utc = static_cast<std::int64_t>(timegm(&fields));
    const int offsetMinutes =
        ((offset[0] - '0') * 10 + (offset[1] - '0')) * 60 + (offset[2] - '0') * 10 + (offset[3] - '0');
    // A clock with a plus offset runs ahead of UTC, so the offset is subtracted. For "+0530" the
    // minutes are 5 * 60 + 30 = 330, and 10:00 becomes 04:30 UTC.
    return utc - (sign == '+' ? 1 : -1) * static_cast<std::int64_t>(offsetMinutes) * 60;
}

// Flattens one activity of the feed into a record. Types other than comment and favoriting give
// nothing, while a missing or mistyped field is just left out of the record.
std::optional<VQSoundCloudFetchedActivitiesStore::Record>
VQSoundCloudFetchedActivitiesStore::recordFromActivity(const picojson::object& activity) {
    const auto type = textAt(activity, "type");
    if (!type || (*type != "comment" && *type != "favoriting")) {
        return std::nullopt;
    }
    Record record;
    record["type"] = PropertyValue(*type);
    if (auto date = textAt(activity, "created_at")) {
        record["created_at"] = PropertyValue(*date);
    }
    const picojson::object* origin = objectAt(activity, "origin");
    // Without an origin there is no track, user or comment to read, and the record keeps the type
    // and, if present, the date.
    if (origin == nullptr) {
        return keptWhole(std::move(record));
    }
    // For a comment the origin is the comment itself, so its id and body are taken from there. A
    // favoriting gets no id of its own, which is why merge_ identifies it by user and track.
    if (*type == "comment") {
        if (auto id = integerAt(*origin, "id")) {
            record["comment_id"] = PropertyValue(*id);
        }
        if (auto body = textAt(*origin, "body")) {
            record["body"] = PropertyValue(*body);
        }
    }
    if (const picojson::object* track = objectAt(*origin, "track")) {
        if (auto id = integerAt(*track, "id")) {
            record["track_id"] = PropertyValue(*id);
        }
        if (auto title = textAt(*track, "title")) {
            record["track_title"] = PropertyValue(*title);
        }
    }
    if (const picojson::object* user = objectAt(*origin, "user")) {
        if (auto id = integerAt(*user, "id")) {
            record["user_id"] = PropertyValue(*id);
        }
        if (auto name = textAt(*user, "username")) {
            record["user_name"] = PropertyValue(*name);
        }
        if (auto avatar = textAt(*user, "avatar_url")) {
            record["user_avatar"] = PropertyValue(*avatar);
        }
    }
    return keptWhole(std::move(record));
}

void VQSoundCloudFetchedActivitiesStore::notify(const std::string& name,
                                                std::map<std::string, std::any> userInfo) {
    NotificationCenter::defaultCenter().post(name, this, std::move(userInfo));
}

// Registers the three methods with this store as the object, the same pointer that notify posts
// with.
void VQSoundCloudFetchedActivitiesStore::addObserver(
    const void* observer, const VQSoundCloudFetchedActivitiesStoreObserver& methods) {
    observers_->add(observer, kStoreWillStartFetching, methods.willStartFetching, this);
    observers_->add(observer, kStoreDidFinishFetching, methods.didFinishFetching, this);
    observers_->add(observer, kStoreDidFailedFetching, methods.didFailedFetching, this);
}

void VQSoundCloudFetchedActivitiesStore::removeObserver(const void* observer) {
    observers_->remove(observer);
}

// Asks for the next older page. While a fetch is running the call is dropped without a
// notification.
void VQSoundCloudFetchedActivitiesStore::fetch(const void*, const void*, std::int64_t) {
    if (isFetching_) {
        return;
    }
    // Past the age limit no request is made, but the caller still gets its finish with a count of
    // 0. It goes through the main queue so that it arrives after fetch has returned, as the answer
    // to a real request would.
    if (shouldBeFinished_) {
        std::weak_ptr<bool> alive = alive_;
        orvane::platform::ui::MainQueue::async([this, alive] {
            if (alive.lock()) {
                notify(kStoreDidFinishFetching,
                       {{"name", std::string(kAllActivitiesName)}, {"result_count", std::int64_t{0}}});
            }
        });
        return;
    }
    // Without a stored link the first page is requested. That is also the case after a page that
    // carried no next_href, so a later fetch starts over from the top and merge_ drops what is
    // already held.
    startRequest_(nextHref_
                      ? *nextHref_
                      : VQSCUtil::apiURL() + "me/activities/all/own.json?limit=" + std::to_string(pageSize_),
                  false);
}

// Asks for activities newer than those already seen. It needs the future_href of an earlier page
// and without one returns silently.
void VQSoundCloudFetchedActivitiesStore::fetchLatest() {
    if (isFetching_ || !futureHref_) {
        return;
    }
    startRequest_(*futureHref_, true);
}

void VQSoundCloudFetchedActivitiesStore::startRequest_(const std::string& address, bool future) {
    if (connectionId_) {
        connectionId_->cancel();
    }
    isFetching_ = true;
    std::weak_ptr<bool> alive = alive_;
    connectionId_ = VQSoundCloudExecutor::getActivitiesWithHref(
        address, [this, alive, future](const VQSoundCloudResponse& response) {
            if (!alive.lock()) {
                return;
            }
            // The page request is over, so its handle is dropped before the track checks begin;
            // from here on cancelFetch has just those checks to stop.
            connectionId_.reset();
            // The paging links are still the old ones at this point, so the next fetch asks for
            // the same page again.
            if (response.failed()) {
                notify(kStoreDidFailedFetching, {{"name", std::string(kAllActivitiesName)}});
                endFetch_();
                return;
            }
            pageArrived_(response.body, future);
        });
    notify(kStoreWillStartFetching, {{"name", std::string(kGetTracksName)}});
}

void VQSoundCloudFetchedActivitiesStore::pageArrived_(const std::string& body, bool future) {
    const auto page = parseObject(body);
    if (!page) {
        // Not a page: nothing of it is taken, as with a failed request.
        notify(kStoreDidFailedFetching, {{"name", std::string(kAllActivitiesName)}});
        endFetch_();
        return;
    }
    // A page of newer activities moves the forward link alone. Taking its next_href as well would
    // overwrite the position reached among the older pages.
    if (future) {
        futureHref_ = textAt(*page, "future_href");
    } else {
        nextHref_ = textAt(*page, "next_href");
        futureHref_ = textAt(*page, "future_href");
    }
    std::vector<picojson::object> collection;
    if (auto it = page->find("collection"); it != page->end() && it->second.is<picojson::array>()) {
        // Elements that are not objects are dropped before anything is counted, so the positions
        // and the counter below cover objects only.
        for (const auto& element : it->second.get<picojson::array>()) {
            if (element.is<picojson::object>()) {
                collection.push_back(element.get<picojson::object>());
            }
        }
    }
    // Each direction has its own buffer and counter, and checkTrack_ picks the same pair from the
    // same flag.
    auto& buffer = future ? bufferedFutureActivities_ : bufferedActivities_;
    auto& counter = future ? numberOfBufferedFutureActivities_ : numberOfBufferedActivities_;
    buffer.clear();
    if (!future) {
        if (!collection.empty()) {
            const auto first = textAt(collection.front(), "created_at");
            const auto instant = first ? parseDate(*first) : std::nullopt;
            // The first activity alone decides: if it is older than the limit, this page is still
            // merged but is the last one. With a limit of 1000, an instant of 999 stops the paging
            // and 1000 does not; a date that cannot be read does not stop it either.
            if (instant && static_cast<std::int64_t>(limitDate_) > *instant) {
                shouldBeFinished_ = true;
            }
        }
        searchSize_ = static_cast<std::int64_t>(collection.size());
    }
    // The counter holds the full number before the first check starts. An activity without a track
    // id is settled at once, so with three activities the count goes 3 to 2; counting up one by
    // one would reach zero and finish the page while others are still waiting.
    counter = static_cast<std::int64_t>(collection.size());
    // With no activities there would be no check to bring the counter to zero, so the page is
    // finished here.
    if (collection.empty()) {
        trackChecked_(future);
        return;
    }
    for (std::size_t k = 0; k < collection.size(); ++k) {
        buffer[static_cast<std::int64_t>(k)] = collection[k];
    }
    for (std::size_t k = 0; k < collection.size(); ++k) {
        checkTrack_(static_cast<std::int64_t>(k), collection[k], future);
    }
}

// Decides whether one buffered activity stays. The position is its key in the buffer, an ordered
// map, so the merge follows the order of the page however the answers arrive.
void VQSoundCloudFetchedActivitiesStore::checkTrack_(std::int64_t position, const picojson::object& activity,
                                                     bool future) {
    std::optional<std::string> trackId;
    if (const picojson::object* origin = objectAt(activity, "origin")) {
        if (const picojson::object* track = objectAt(*origin, "track")) {
            if (auto id = integerAt(*track, "id")) {
                trackId = std::to_string(*id);
            }
        }
    }
    auto& buffer = future ? bufferedFutureActivities_ : bufferedActivities_;
    auto& counter = future ? numberOfBufferedFutureActivities_ : numberOfBufferedActivities_;
    // An activity that names no track, or whose track id is not a whole number, cannot be checked
    // and is dropped, but it still has to be counted as settled.
    if (!trackId) {
        buffer.erase(position);
        --counter;
        if (counter == 0) {
            trackChecked_(future);
        }
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    trackChecks_.push_back(VQSoundCloudExecutor::getTrackWithHandler(
        *trackId, [this, alive, position, future](const VQSoundCloudResponse& response) {
            if (!alive.lock()) {
                return;
            }
            auto& buffer = future ? bufferedFutureActivities_ : bufferedActivities_;
            auto& counter = future ? numberOfBufferedFutureActivities_ : numberOfBufferedActivities_;
            bool ours = false;
            // A failed request, an unreadable body, a track without created_with and an unknown
            // application id all leave ours false. The activity is then dropped, and the rest of
            // the page goes on.
            if (!response.failed()) {
                if (auto track = parseObject(response.body)) {
                    const picojson::object* createdWith = objectAt(*track, "created_with");
                    const auto appId = createdWith != nullptr ? idTextAt(*createdWith, "id") : std::nullopt;
                    const auto ownId = VQSoundCloudAPI::applicationID();
                    ours = appId && ownId && *appId == *ownId;
                }
            }
            if (!ours) {
                buffer.erase(position);
            }
            // Every answer counts down once, good or bad. If one were left out, the counter would
            // not reach zero and isFetching_ would stay set.
            --counter;
            if (counter == 0) {
                trackChecked_(future);
            }
        }));
}

void VQSoundCloudFetchedActivitiesStore::trackChecked_(bool future) {
    trackChecks_.clear();
    // For newer activities the reported count is the number of records really added, unlike the
    // page size reported below.
    if (future) {
        const std::size_t added = merge_(bufferedFutureActivities_);
        endFetch_();
        notify(kStoreDidFinishFetching, {{"name", std::string(kFutureActivitiesName)},
                                         {"result_count", static_cast<std::int64_t>(added)}});
        return;
    }
    merge_(bufferedActivities_);
    // The fetch is ended before the notification, so an observer that calls fetch for the next
    // page from inside it is not turned away.
    endFetch_();
    // The count tells whether paging can go on, not how many records were kept. A page of 50 of
    // which 3 are kept reports 50 while a next link exists and the age limit is not passed, and 0
    // otherwise.
    const std::int64_t count = !shouldBeFinished_ && nextHref_ ? searchSize_ : 0;
    notify(kStoreDidFinishFetching, {{"name", std::string(kAllActivitiesName)}, {"result_count", count}});
}

// Appends the buffered activities that are not yet held, empties the buffer, sorts the list and
// returns how many were added.
std::size_t VQSoundCloudFetchedActivitiesStore::merge_(std::map<std::int64_t, picojson::object>& buffer) {
    std::size_t added = 0;
    for (const auto& [position, activity] : buffer) {
        auto record = recordFromActivity(activity);
        if (!record) {
            continue;
        }
        const std::string type = recordText(*record, "type");
        // Comments match by comment id, favoritings by user and track together. The record already
        // held wins and is not updated. Missing ids compare equal, so of several comments without
        // an id only the first is kept. Records added earlier in this same loop are compared too.
        const bool repeated =
            std::any_of(activities_.begin(), activities_.end(), [&](const Record& existing) {
                if (recordText(existing, "type") != type) {
                    return false;
                }
                if (type == "comment") {
                    return recordInteger(existing, "comment_id") == recordInteger(*record, "comment_id");
                }
                return recordInteger(existing, "user_id") == recordInteger(*record, "user_id") &&
                       recordInteger(existing, "track_id") == recordInteger(*record, "track_id");
            });
        if (!repeated) {
            activities_.push_back(std::move(*record));
            ++added;
        }
    }
    buffer.clear();
    sort_();
    return added;
}

void VQSoundCloudFetchedActivitiesStore::sort_() {
    // Newest first by the instant each date names (dates of other offsets compare correctly); a record
    // without a readable date goes last.
    std::stable_sort(activities_.begin(), activities_.end(), [](const Record& a, const Record& b) {
        // Comparing the texts would go wrong across offsets: 10:00 +0200 is 08:00 UTC and so older
        // than 09:00 +0000, though its text sorts later.
        const auto left = parseDate(recordText(a, "created_at"));
        const auto right = parseDate(recordText(b, "created_at"));
        if (left && right) {
            return *left > *right;
        }
        // Two undated records are equal in both directions, which the ordering rules of the sort
        // require; being stable, it leaves them in their earlier order.
        return left.has_value() && !right.has_value();
    });
}

void VQSoundCloudFetchedActivitiesStore::endFetch_() {
    isFetching_ = false;
}

// Stops the page request or its track checks and discards the half-checked page. No notification
// is posted here, and avatar downloads and profile requests are left running.
void VQSoundCloudFetchedActivitiesStore::cancelFetch() {
    if (!isFetching_) {
        return;
    }
    if (connectionId_) {
        VQSoundCloudAPI::sharedInstance().cancelConnection(connectionId_);
        connectionId_.reset();
    }
    for (auto& check : trackChecks_) {
        check->cancel();
    }
    trackChecks_.clear();
    bufferedActivities_.clear();
    bufferedFutureActivities_.clear();
    numberOfBufferedActivities_ = 0;
    numberOfBufferedFutureActivities_ = 0;
    endFetch_();
}

std::string VQSoundCloudFetchedActivitiesStore::typeAt(std::size_t index) const {
    return index < activities_.size() ? recordText(activities_[index], "type") : std::string();
}
std::optional<std::int64_t> VQSoundCloudFetchedActivitiesStore::trackIdAt(std::size_t index) const {
    return index < activities_.size() ? recordInteger(activities_[index], "track_id") : std::nullopt;
}
std::string VQSoundCloudFetchedActivitiesStore::trackTitleAt(std::size_t index) const {
    return index < activities_.size() ? recordText(activities_[index], "track_title") : std::string();
}
std::string VQSoundCloudFetchedActivitiesStore::dateAt(std::size_t index) const {
    return index < activities_.size() ? recordText(activities_[index], "created_at") : std::string();
}
std::string VQSoundCloudFetchedActivitiesStore::usernameAt(std::size_t index) const {
    return index < activities_.size() ? recordText(activities_[index], "user_name") : std::string();
}
std::optional<std::int64_t> VQSoundCloudFetchedActivitiesStore::userIdAt(std::size_t index) const {
    return index < activities_.size() ? recordInteger(activities_[index], "user_id") : std::nullopt;
}
std::string VQSoundCloudFetchedActivitiesStore::bodyAt(std::size_t index) const {
    // typeAt gives an empty text for an index past the end, so this comparison also keeps the
    // access that follows within range.
    return typeAt(index) == "comment" ? recordText(activities_[index], "body") : std::string();
}

// Returns the cached avatar, or an empty image after starting a download if none is running for
// that user. The caller should ask again when the finish notification for that user_id arrives.
orvane::platform::ui::Image VQSoundCloudFetchedActivitiesStore::avatarAt(std::size_t index) {
    const auto userId = userIdAt(index);
    if (!userId) {
        return {};
    }
    if (auto it = userImage_.find(*userId); it != userImage_.end()) {
        return it->second;
    }
    const std::string address = recordText(activities_[index], "user_avatar");
    // Several rows can belong to one user; they share a single download, and its track_row_index
    // is that of the row that asked first.
    const bool running =
        std::any_of(downloads_.begin(), downloads_.end(), [&](const std::shared_ptr<VQDownloader>& d) {
            auto user = d->context().find("user_id");
            // The pointer form of any_cast gives null instead of throwing when the type differs,
            // so user_id must be put into the context as exactly std::int64_t.
            const auto* id =
                user != d->context().end() ? std::any_cast<std::int64_t>(&user->second) : nullptr;
            return id != nullptr && *id == *userId;
        });
    if (running) {
        return {};
    }
    std::weak_ptr<bool> alive = alive_;
    // One relay per user, kept in the map and used again if the picture has to be asked for later.
    auto& relay = pictureRelays_[*userId];
    if (!relay)
        relay = std::make_shared<PictureRelay>([this, alive](VQDownloader& download, int phase,
                                                             const std::string& data) {
            if (!alive.lock()) {
                return;
            }
            const auto& context = download.context();
            std::map<std::string, std::any> info(context.begin(), context.end());
            if (phase == 0) {
                notify(kStoreWillStartFetching, info);
                return;
            }
            // A download that has ended leaves the list in either case. If a failed one stayed,
            // avatarAt would take it for running and not try again.
            std::erase_if(downloads_,
                          [&](const std::shared_ptr<VQDownloader>& d) { return d.get() == &download; });
            if (phase == 1) {
                auto name = context.find("name");
                auto user = context.find("user_id");
                const auto* nameText =
                    name != context.end() ? std::any_cast<std::string>(&name->second) : nullptr;
                const auto* id = user != context.end() ? std::any_cast<std::int64_t>(&user->second) : nullptr;
                if (nameText != nullptr && *nameText == kPictureContextName && id != nullptr) {
                    auto image = orvane::platform::ui::Image::fromEncodedData(data);
                    // Data that does not decode is not cached, though the finish is still posted;
                    // the next avatarAt for this user starts a new download.
                    if (!image.isNull()) {
                        userImage_[*id] = image;
                    }
                }
                notify(kStoreDidFinishFetching, info);
            } else {
                notify(kStoreDidFailedFetching, info);
            }
        });
    auto download = VQDownloader::downloaderFromURL(address, relay,
                                                    {{"name", std::string(kPictureContextName)},
                                                     {"user_id", *userId},
                                                     {"track_row_index", static_cast<std::int64_t>(index)}});
    if (download) {
        downloads_.push_back(download);
    }
    return {};
}

std::optional<std::string> VQSoundCloudFetchedActivitiesStore::userCountryAt(std::size_t index) {
    const auto userId = userIdAt(index);
    return userId ? userCountryForUserId(*userId) : std::nullopt;
}

// Answers from the cached profile where it can; otherwise it requests the profile, returns nothing
// and announces the outcome as get_user with the user's id.
std::optional<std::string> VQSoundCloudFetchedActivitiesStore::userCountryForUserId(std::int64_t userId) {
    if (auto it = users_.find(userId); it != users_.end()) {
        auto country = it->second.find("country");
        if (country != it->second.end()) {
            if (country->second.is<std::string>()) {
                return country->second.get<std::string>();
            }
            // A country given as null is an answer in itself and is not asked for again. A profile
            // without the key, or with a value of another kind, falls through to a new request.
            if (country->second.is<picojson::null>()) {
                return std::nullopt;
            }
        }
    }
    std::weak_ptr<bool> alive = alive_;
    VQSoundCloudExecutor::getUserWithHandler(
        userId, [this, alive, userId](const VQSoundCloudResponse& response) {
            if (!alive.lock()) {
                return;
            }
            std::map<std::string, std::any> info{{"name", std::string(kGetUserName)}, {"user_id", userId}};
            if (response.failed()) {
                notify(kStoreDidFailedFetching, info);
                return;
            }
            if (auto profile = parseObject(response.body)) {
                users_[userId] = *profile;
            }
            notify(kStoreDidFinishFetching, info);
        });
    return std::nullopt;
}

// Replaces the list with the feed saved at the path. On false the present list is untouched.
bool VQSoundCloudFetchedActivitiesStore::restoreActivities(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // The error is tested together with the size because a missing file has no meaningful size.
    // The limit applies before the file is read, so an oversized one is not loaded into memory.
    if (ec || size > kMaxFeedFileBytes) {
        return false;
    }
    auto root = orvane::platform::foundation::PropertyList::readFile(path);
    const auto* array = root ? root->getIf<PropertyValue::Array>() : nullptr;
    if (array == nullptr) {
        return false;
    }
    std::vector<Record> restored;
    for (const PropertyValue& element : *array) {
        const auto* dictionary = element.getIf<PropertyValue::Dictionary>();
        if (dictionary == nullptr) {
            continue;
        }
        // Only the record's own keys, each of its own kind.
        Record record;
        for (const RecordKey& key : kRecordKeys) {
            auto it = dictionary->find(key.key);
            if (it == dictionary->end()) {
                continue;
            }
            // A value of the wrong kind costs the record that one field, not the whole record.
            if (key.number ? it->second.getIf<std::int64_t>() != nullptr
                           : it->second.getIf<std::string>() != nullptr) {
                record[key.key] = it->second;
            }
        }
        const std::string type = recordText(record, "type");
        // A missing or unknown type drops the record, since merge_ and the accessors depend on it.
        if (type == "comment" || type == "favoriting") {
            restored.push_back(std::move(record));
        }
    }
    // The swap comes after the whole array has been read, and the sort follows because the order
    // in the file is not relied on.
    activities_ = std::move(restored);
    sort_();
    return true;
}

void VQSoundCloudFetchedActivitiesStore::saveActivities(const fs::path& path) const {
    // An empty list writes nothing and leaves a file saved earlier as it is.
    if (activities_.empty()) {
        return;
    }
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    PropertyValue::Array array;
    for (const Record& record : activities_) {
        array.emplace_back(record);
    }
    orvane::platform::foundation::PropertyList::writeFile(path, PropertyValue(std::move(array)));
}

void VQSoundCloudFetchedActivitiesStore::clearActivities() {
    activities_.clear();
}

// Empties the profile and avatar caches, which are then filled again on demand. The activities and
// the paging links stay.
void VQSoundCloudFetchedActivitiesStore::clear() {
    users_.clear();
    userImage_.clear();
}

// Both copies have to go: the destructor would write links left in the members back to the
// defaults, and a store built before this one ends would still read links left in the defaults.
// Afterwards fetch starts at the first page, and fetchLatest does nothing until a page supplies a
// new link.
void VQSoundCloudFetchedActivitiesStore::clearHrefs() {
    nextHref_.reset();
    futureHref_.reset();
    auto& defaults = orvane::platform::foundation::UserDefaults::standard();
    defaults.removeObject(kNextHrefKey);
    defaults.removeObject(kFutureHrefKey);
}

} // namespace vesk::bramel
