// Every REST request of the sharing service: builds the resource address from the API root and a path,
// adds the parameters and runs the request under the signed-in account. Context-style operations answer
// a delegate with a context that names the operation; handler-style ones hand the whole answer to a
// completion. Each returns the request's handle (for VQSoundCloudAPI::cancelConnection); a list request
// answered 503 is retried on the same handle after a growing delay. Main thread only.
#pragma once

#include "app/sharing/service/VQSoundCloudTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvane::platform::ui {
class ViewController;
}

namespace vesk::bramel {

class VQSoundCloudExecutor {
public:
    using Delegate = std::shared_ptr<VQSoundCloudAPIConnectionDelegate>;
    using Handler = std::function<void(const VQSoundCloudResponse&)>;
    struct Range {
        std::uint64_t location = 0;
        std::uint64_t length = 0;
    };

    // 503 retry of getTracks (context style): at most this many retries; the delay starts here and is
    // multiplied by the new counter value before each retry (0.1, 0.2, 0.6, 2.4, 12.0 s).
    static constexpr int kMaxRetries = 5;
    static constexpr double kFirstRetryDelaySeconds = 0.1;

    // Context style.
    static VQSoundCloudConnection postTrack(const VQSoundCloudParameters& parameters, Delegate delegate);
    static VQSoundCloudConnection putTrack(const VQSoundCloudParameters& parameters, std::uint64_t trackId,
                                           Delegate delegate);
    static VQSoundCloudConnection getTrack(const std::string& trackId, Delegate delegate);
    static VQSoundCloudConnection getTracks(const VQSoundCloudParameters& parameters, const std::string& path,
                                            Range range, Delegate delegate);
    static VQSoundCloudConnection getUserWithContext(Delegate delegate);
    static VQSoundCloudConnection getUserConnectionWithContext(Delegate delegate);
    static VQSoundCloudConnection postUserConnection(const VQSoundCloudParameters& parameters,
                                                     Delegate delegate);
    static VQSoundCloudConnection getFollowingUser(const std::string& userId, Delegate delegate);
    static VQSoundCloudConnection getComments(std::int32_t trackId, Range range, Delegate delegate);
    static VQSoundCloudConnection postComment(std::int32_t trackId, const VQSoundCloudParameters& parameters,
                                              Delegate delegate);
    static VQSoundCloudConnection postAttachment(const VQSoundCloudParameters& parameters,
                                                 std::int32_t trackId, Delegate delegate);
    static VQSoundCloudConnection getAttachments(std::int64_t trackId, Delegate delegate);
    static VQSoundCloudConnection getUser(std::int64_t userId, Delegate delegate);
    static VQSoundCloudConnection getActivities(const VQSoundCloudParameters& parameters,
                                                const std::string& path, std::int64_t limit,
                                                Delegate delegate);

    // Handler style.
    static VQSoundCloudConnection deleteTrack(const std::string& trackId, Handler handler);
    static VQSoundCloudConnection putTrackWithHandler(const VQSoundCloudParameters& parameters,
                                                      const std::string& trackId, Handler handler);
    static VQSoundCloudConnection getTrackWithHandler(const std::string& trackId, Handler handler);
    static VQSoundCloudConnection getTracksWithHandler(const VQSoundCloudParameters& parameters,
                                                       const std::string& path, Range range, Handler handler);
    static VQSoundCloudConnection getTracksWithHandler(const VQSoundCloudParameters& parameters,
                                                       const std::string& path, Handler handler);
    static VQSoundCloudConnection getUsers(const std::optional<VQSoundCloudParameters>& parameters,
                                           const std::string& path, Range range, Handler handler);
    static VQSoundCloudConnection getUsersWithHref(const std::string& address, Handler handler);
    static VQSoundCloudConnection getMyFollowers(Range range, Handler handler);
    static VQSoundCloudConnection putFollowing(const std::string& userId, Handler handler);
    static VQSoundCloudConnection deleteFollowing(const std::string& userId, Handler handler);
    static VQSoundCloudConnection putFavorite(std::int64_t trackId, Handler handler);
    static VQSoundCloudConnection deleteFavorite(std::int64_t trackId, Handler handler);
    static VQSoundCloudConnection getAttachmentsWithHandler(std::int64_t trackId, Handler handler);
    static VQSoundCloudConnection getUserWithHandler(std::int64_t userId, Handler handler);
    static VQSoundCloudConnection getActivitiesWithHref(const std::string& address, Handler handler);
    static VQSoundCloudConnection getLikee(const std::string& trackId, Handler handler);
    static VQSoundCloudConnection getStreamURL(const std::string& trackId, Handler handler);

    // Parameter hooks (hand the parameters back unchanged).
    static VQSoundCloudParameters appendConsumerKey(const VQSoundCloudParameters& parameters) {
        return parameters;
    }
    static VQSoundCloudParameters appendAppScope(const VQSoundCloudParameters& parameters) {
        return parameters;
    }

    // The address of a resource path: one trailing "/" removed, ".json" appended, against the API root.
    static std::string resourceURL(const std::string& path);
    // A complete address (a paging link): unchanged when its path ends in ".json", else ".json" is
    // added to the path and the query kept.
    static std::string hrefURL(const std::string& address);
    // The process-wide retry state (tests).
    static int retryCounter();
    static double retryDelaySeconds();
    static void resetRetryState();
};

// The alert for failed service requests.
class VQShowError {
public:
    struct Texts {
        std::string title;
        std::string message;
    };
    static Texts textsFor(long code);
    // Shows the alert over `presenter` (the shared sign-in object's root when null).
    static void show(const VQSoundCloudError& error, const VQSoundCloudContext& userInfo = {},
                     std::shared_ptr<orvane::platform::ui::ViewController> presenter = nullptr);
};

} // namespace vesk::bramel
