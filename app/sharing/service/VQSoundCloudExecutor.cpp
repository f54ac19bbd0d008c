/*
 * Builds and sends the sharing service's REST requests for tracks, users, comments, attachments,
 * followings and likes, and words the alert for a failed one. Context-style calls pair the request
 * with an operation name and ids, and toDelegate hands the answer to a delegate; handler-style
 * calls give the raw response to a callback. Both go through perform, which uses the shared
 * VQSoundCloudAPI's client and account, and return the request as a handle. Context-style
 * getTracks also repeats a 503 on the same handle, driven by a process-wide counter and delay.
 * Paging links pass through runHref, which compares their origin with the API's before sending.
 */
#include "app/sharing/service/VQSoundCloudExecutor.h"

#include "app/sharing/service/VQSoundCloudAPI.h"

#include "platform/services/OAuthRestClient.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainQueue.h"

#include <algorithm>

namespace vesk::bramel {

namespace {

using orvane::platform::services::RestMethod;
using orvane::platform::services::RestRequest;
namespace ui = orvane::platform::ui;
namespace op = VQSoundCloudOperation;

// The one status that startTracks repeats; other failures go straight to the delegate.
constexpr long kServiceUnavailable = 503;
// Compared with the counter before it is raised, so the limit is one less than kMaxRetries:
// counter values 0 to kMaxRetries - 1 each allow one retry, which makes kMaxRetries in all.
constexpr int kRetryWhileCounterAtMost = VQSoundCloudExecutor::kMaxRetries - 1;

// Process-wide retry state of getTracks (main thread only).
int g_retryCounter = 0;
// Holds the last wait used, not the next one: startTracks multiplies it by the raised counter just
// before it sets the timer. Both variables are shared by all getTracks calls in progress, so a
// final answer to one of them also resets the count for the others.
double g_retryDelay = VQSoundCloudExecutor::kFirstRetryDelaySeconds;

std::string decimal(std::uint64_t value) {
    return std::to_string(value);
}

// The origin (scheme and authority) of an address, lower-cased scheme; empty when there is none.
std::string originOf(const std::string& url) {
    // An address without "://" has no origin. Callers must treat the empty result as a refusal,
    // since two such addresses would otherwise compare equal.
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) {
        return {};
    }
    // The search starts behind the "://", as its own slashes would end the origin too early. With
    // no path, query or fragment, end is npos and substr keeps the whole address.
    const std::size_t end = url.find_first_of("/?#", scheme + 3);
    std::string origin = url.substr(0, end);
    // Only the scheme is lowered, so HTTPS and https match, while host and port are compared as
    // written: a host in other capitals, or a port spelled out on one side only, counts as another
    // origin. The unsigned char parameter matters because tolower is undefined for negative char
    // values.
    std::transform(origin.begin(), origin.begin() + static_cast<long>(scheme), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

// Works on its own copy, so the caller's list stays as it was. A range of length 20 at location 40
// gives limit=20 and offset=40. The pair is appended without looking for existing entries, so
// callers should not put their own limit or offset in the list.
VQSoundCloudParameters withRange(VQSoundCloudParameters parameters, VQSoundCloudExecutor::Range range) {
    parameters.push_back({"limit", decimal(range.length), {}});
    parameters.push_back({"offset", decimal(range.location), {}});
    return parameters;
}

bool hasKey(const VQSoundCloudParameters& parameters, const std::string& key) {
    return std::any_of(parameters.begin(), parameters.end(),
                       [&](const VQSoundCloudParameter& p) { return p.name == key; });
}

// With skipScopeForIds set, a request that names its items through "ids" gets the consumer key but
// no app scope. The handler-style getTracks calls use this; context-style getTracks and
// getActivities pass false, so their requests are scoped even when "ids" is present.
VQSoundCloudParameters scoped(const VQSoundCloudParameters& parameters, bool skipScopeForIds) {
    if (skipScopeForIds && hasKey(parameters, "ids")) {
        return VQSoundCloudExecutor::appendConsumerKey(parameters);
    }
    return VQSoundCloudExecutor::appendConsumerKey(VQSoundCloudExecutor::appendAppScope(parameters));
}

// Looked up anew for each request and not kept, because cleanup() can drop the shared object and
// its client with it. The lookup creates the shared object when there is none.
orvane::platform::services::OAuthRestClient& client() {
    return VQSoundCloudAPI::sharedInstance().client();
}

// Starts (or restarts, on `request`) one request under the current account.
void perform(const VQSoundCloudConnection& request, RestMethod method, const std::string& url,
             const VQSoundCloudParameters& parameters,
             orvane::platform::services::OAuthRestClient::Progress progress,
             VQSoundCloudExecutor::Handler handler) {
    // The account is read at send time, so a getTracks retry goes out under the account that is
    // current after the wait, not the one of the first attempt.
    auto& c = client();
    c.performRequest(request, method, url, parameters, c.account(), std::move(progress), std::move(handler));
}

// The handler gets failed and successful responses alike, so it has to test failed() before it
// uses the body.
VQSoundCloudConnection run(RestMethod method, const std::string& url,
                           const VQSoundCloudParameters& parameters, VQSoundCloudExecutor::Handler handler) {
    auto request = std::make_shared<RestRequest>();
    perform(request, method, url, parameters, nullptr, std::move(handler));
    return request;
}

// A paging link outside the API's own origin is refused: the account's token goes to the service only.
VQSoundCloudConnection runHref(const std::string& address, VQSoundCloudExecutor::Handler handler) {
    // The origin is checked on the final URL, after hrefURL has changed it, so what is compared is
    // exactly what would be sent. An empty address becomes ".json", which has no origin and is
    // refused.
    const std::string url = VQSoundCloudExecutor::hrefURL(address);
    // The test for empty is needed on its own: without it, a link with no origin would equal an
    // API root with no origin and be let through.
    if (originOf(url).empty() || originOf(url) != originOf(VQSCUtil::apiURL())) {
        auto request = std::make_shared<RestRequest>();
        // The refusal is queued and not delivered at once, so the caller already holds the handle
        // when the handler runs, as with a real request. The cancel test is made when the queued
        // block runs, so a cancel in between silences the handler.
        ui::MainQueue::async([request, handler = std::move(handler)] {
            if (!request->isCancelled() && handler) {
                VQSoundCloudResponse response;
                response.errorCode = orvane::platform::net::UrlError::kUnsupportedURL;
                response.errorText = "the address is not one of the service's";
                handler(response);
            }
        });
        return request;
    }
    return run(RestMethod::Get, url, {}, std::move(handler));
}

// Captures copies of the delegate and the context, because the answer arrives after the starting
// call has returned. A null delegate is allowed and drops the answer; otherwise exactly one of the
// two callbacks is called per response.
VQSoundCloudExecutor::Handler toDelegate(const VQSoundCloudExecutor::Delegate& delegate,
                                         const VQSoundCloudContext& context) {
    return [delegate, context](const VQSoundCloudResponse& response) {
        if (!delegate) {
            return;
        }
        if (response.failed()) {
            delegate->soundCloudAPIDidFailWithError({response.errorCode, response.errorText}, context);
        } else {
            delegate->soundCloudAPIDidFinishWithData(response.body, context);
        }
    };
}

VQSoundCloudConnection runContext(RestMethod method, const std::string& url,
                                  const VQSoundCloudParameters& parameters,
                                  const VQSoundCloudContext& context,
                                  const VQSoundCloudExecutor::Delegate& delegate, bool reportsProgress) {
    auto request = std::make_shared<RestRequest>();
    orvane::platform::services::OAuthRestClient::Progress progress;
    // Without reportsProgress the callback stays empty, so the delegate gets no byte counts.
    // postTrack and postAttachment are the calls that ask for them.
    if (reportsProgress) {
        progress = [delegate, context](std::uint64_t sent, std::uint64_t total) {
            if (delegate) {
                delegate->soundCloudAPIDidSendBytes(sent, total, context);
            }
        };
    }
    perform(request, method, url, parameters, std::move(progress), toDelegate(delegate, context));
    return request;
}

// Plain concatenation: path must have no leading slash, as the API root already ends with one, and
// must bring its own ".json".
std::string resource(const std::string& path) {
    return VQSCUtil::apiURL() + path;
}

// getTracks (context style) with its 503 retry on the same handle.
void startTracks(const VQSoundCloudConnection& request, const std::string& url,
                 const VQSoundCloudParameters& parameters, const VQSoundCloudContext& context,
                 const VQSoundCloudExecutor::Delegate& delegate) {
    perform(request, RestMethod::Get, url, parameters, nullptr,
            [request, url, parameters, context, delegate](const VQSoundCloudResponse& response) {
                // A 503 is repeated only while the shared counter allows it. Once the retries are
                // used up, the next 503 falls through to the reset below and reaches the delegate
                // as an ordinary failure.
                if (response.failed() && response.errorCode == kServiceUnavailable &&
                    g_retryCounter <= kRetryWhileCounterAtMost) {
                    // The counter must rise before the multiplication: multiplying by 0 first
                    // would make this wait and all later ones zero. Starting from a first delay d,
                    // the waits are d x 1 = d, then d x 2 = 2d, then 2d x 3 = 6d, as far as
                    // kMaxRetries permits.
                    ++g_retryCounter;
                    g_retryDelay *= g_retryCounter;
                    auto timer =
                        ui::MainQueue::after(g_retryDelay, [request, url, parameters, context, delegate] {
                            // The wait is over, so the closure that stops the timer is removed
                            // before the request restarts. This also breaks the ownership ring in
                            // which the request holds the timer and the timer's callback holds the
                            // request.
                            request->setPendingCancel(nullptr);
                            startTracks(request, url, parameters, context, delegate);
                        });
                    // During the wait there is no network request to stop, so the handle gets a
                    // way to stop the timer instead. The caller can therefore keep using the
                    // handle it got from getTracks across all attempts.
                    request->setPendingCancel([timer] { timer->invalidate(); });
                    return;
                }
                // Reset before the delegate is told, so code run from its callback finds the
                // counter at 0 and the first delay restored. This covers success, other errors and
                // a last 503 alike.
                VQSoundCloudExecutor::resetRetryState();
                toDelegate(delegate, context)(response);
            });
}

} // namespace

// For paths relative to the API root. One trailing slash is removed, so "me/tracks/" and
// "me/tracks" both end in "me/tracks.json". The extension goes at the very end, so path must not
// carry a query; those belong in the parameters, or in hrefURL for complete links.
std::string VQSoundCloudExecutor::resourceURL(const std::string& path) {
    std::string trimmed = path;
    if (!trimmed.empty() && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    return VQSCUtil::apiURL() + trimmed + ".json";
}

std::string VQSoundCloudExecutor::hrefURL(const std::string& address) {
    // The query or fragment is split off first, so the extension lands on the path and a ".json"
    // or slash inside the query is not mistaken for part of it: "list?next=x.json" becomes
    // "list.json?next=x.json".
    const std::size_t split = address.find_first_of("?#");
    const std::string path = address.substr(0, split);
    const std::string rest = split == std::string::npos ? std::string() : address.substr(split);
    constexpr std::string_view extension = ".json";
    const std::size_t lastSlash = path.rfind('/');
    const std::string lastComponent = lastSlash == std::string::npos ? path : path.substr(lastSlash + 1);
    // The size test keeps the unsigned subtraction from wrapping on short names. As it is strict,
    // a component that is nothing but ".json" does not count as having the extension.
    if (lastComponent.size() > extension.size() &&
        lastComponent.compare(lastComponent.size() - extension.size(), extension.size(), extension) == 0) {
        return address;
    }
    return path + std::string(extension) + rest;
}

int VQSoundCloudExecutor::retryCounter() {
    return g_retryCounter;
}
double VQSoundCloudExecutor::retryDelaySeconds() {
    return g_retryDelay;
}
// Called by startTracks at each final answer. It does not stop a timer that is already waiting;
// that retry still runs, and then counts from 0 again.
void VQSoundCloudExecutor::resetRetryState() {
    g_retryCounter = 0;
    g_retryDelay = kFirstRetryDelaySeconds;
}

// Context style.

VQSoundCloudConnection VQSoundCloudExecutor::postTrack(const VQSoundCloudParameters& parameters,
                                                       Delegate delegate) {
    return runContext(RestMethod::Post, resource("tracks.json"), parameters, {{"name", op::kPostTrack}},
                      delegate, true);
}

// The context repeats the track id, since the delegate gets only the body or error and the context
// and could not otherwise tell which track was meant. The other calls on a single item do the same
// with track_id or user_id.
VQSoundCloudConnection VQSoundCloudExecutor::putTrack(const VQSoundCloudParameters& parameters,
                                                      std::uint64_t trackId, Delegate delegate) {
    return runContext(RestMethod::Put, resource("tracks/" + decimal(trackId) + ".json"), parameters,
                      {{"name", op::kPutTrack}, {"track_id", decimal(trackId)}}, delegate, false);
}

// The id goes into the path as given, so it must be a bare id: "123" gives "tracks/123.json".
VQSoundCloudConnection VQSoundCloudExecutor::getTrack(const std::string& trackId, Delegate delegate) {
    return runContext(RestMethod::Get, resource("tracks/" + trackId + ".json"), {},
                      {{"name", op::kGetTrack}, {"track_id", trackId}}, delegate, false);
}

// Makes its own handle instead of using runContext, because a retry must restart the very request
// the caller holds. Range, scope and key are added once here, and the retries send the same list
// again.
VQSoundCloudConnection VQSoundCloudExecutor::getTracks(const VQSoundCloudParameters& parameters,
                                                       const std::string& path, Range range,
                                                       Delegate delegate) {
    auto request = std::make_shared<RestRequest>();
    startTracks(request, resourceURL(path), scoped(withRange(parameters, range), false),
                {{"name", op::kGetTracks}}, delegate);
    return request;
}

VQSoundCloudConnection VQSoundCloudExecutor::getUserWithContext(Delegate delegate) {
    return runContext(RestMethod::Get, resource("me.json"), {}, {{"name", op::kGetMe}}, delegate, false);
}

VQSoundCloudConnection VQSoundCloudExecutor::getUserConnectionWithContext(Delegate delegate) {
    return runContext(RestMethod::Get, resource("me/connections.json"), {}, {{"name", op::kGetMyConnection}},
                      delegate, false);
}

VQSoundCloudConnection VQSoundCloudExecutor::postUserConnection(const VQSoundCloudParameters& parameters,
                                                                Delegate delegate) {
    return runContext(RestMethod::Post, resource("me/connections.json"), parameters,
                      {{"name", op::kPostMyConnection}}, delegate, false);
}

VQSoundCloudConnection VQSoundCloudExecutor::getFollowingUser(const std::string& userId, Delegate delegate) {
    return runContext(RestMethod::Get, resource("me/followings/" + userId + ".json"), {},
                      {{"name", op::kGetAFollowing}, {"user_id", userId}}, delegate, false);
}

VQSoundCloudConnection VQSoundCloudExecutor::getComments(std::int32_t trackId, Range range,
                                                         Delegate delegate) {
    return runContext(RestMethod::Get, resource("tracks/" + std::to_string(trackId) + "/comments.json"),
                      withRange({}, range),
                      {{"name", op::kGetComments}, {"track_id", std::to_string(trackId)}}, delegate, false);
}

VQSoundCloudConnection VQSoundCloudExecutor::postComment(std::int32_t trackId,
                                                         const VQSoundCloudParameters& parameters,
                                                         Delegate delegate) {
    return runContext(RestMethod::Post, resource("tracks/" + std::to_string(trackId) + "/comments.json"),
                      parameters, {{"name", op::kPostComment}, {"track_id", std::to_string(trackId)}},
                      delegate, false);
}

VQSoundCloudConnection VQSoundCloudExecutor::postAttachment(const VQSoundCloudParameters& parameters,
                                                            std::int32_t trackId, Delegate delegate) {
    return runContext(RestMethod::Post, resource("tracks/" + std::to_string(trackId) + "/attachments.json"),
                      parameters, {{"name", op::kPostAttachment}, {"track_id", std::to_string(trackId)}},
                      delegate, true);
}

VQSoundCloudConnection VQSoundCloudExecutor::getAttachments(std::int64_t trackId, Delegate delegate) {
    return runContext(RestMethod::Get, resource("tracks/" + std::to_string(trackId) + "/attachments.json"),
                      {}, {{"name", op::kGetAttachments}, {"track_id", std::to_string(trackId)}}, delegate,
                      false);
}

VQSoundCloudConnection VQSoundCloudExecutor::getUser(std::int64_t userId, Delegate delegate) {
    return runContext(RestMethod::Get, resource("users/" + std::to_string(userId) + ".json"), {},
                      {{"name", op::kGetUser}, {"user_id", std::to_string(userId)}}, delegate, false);
}

// Sends a limit but no offset; further pages are fetched by link through getActivitiesWithHref.
// The limit is passed on as given, without a range check.
VQSoundCloudConnection VQSoundCloudExecutor::getActivities(const VQSoundCloudParameters& parameters,
                                                           const std::string& path, std::int64_t limit,
                                                           Delegate delegate) {
    VQSoundCloudParameters all = parameters;
    all.push_back({"limit", std::to_string(limit), {}});
    return runContext(RestMethod::Get, resourceURL(path), scoped(all, false),
                      {{"name", op::kGetAllActivities}}, delegate, false);
}

// Handler style.

VQSoundCloudConnection VQSoundCloudExecutor::deleteTrack(const std::string& trackId, Handler handler) {
    return run(RestMethod::Delete, resource("tracks/" + trackId + ".json"), {}, std::move(handler));
}

VQSoundCloudConnection VQSoundCloudExecutor::putTrackWithHandler(const VQSoundCloudParameters& parameters,
                                                                 const std::string& trackId,
                                                                 Handler handler) {
    return run(RestMethod::Put, resource("tracks/" + trackId + ".json"), parameters, std::move(handler));
}

VQSoundCloudConnection VQSoundCloudExecutor::getTrackWithHandler(const std::string& trackId,
                                                                 Handler handler) {
    return run(RestMethod::Get, resource("tracks/" + trackId + ".json"), {}, std::move(handler));
}

// Unlike the context-style getTracks, this makes a single attempt: a 503 goes straight to the
// handler and leaves the shared retry state alone.
VQSoundCloudConnection VQSoundCloudExecutor::getTracksWithHandler(const VQSoundCloudParameters& parameters,
                                                                  const std::string& path, Range range,
                                                                  Handler handler) {
    return run(RestMethod::Get, resourceURL(path), scoped(withRange(parameters, range), true),
               std::move(handler));
}

// Adds no limit or offset, so paging is whatever the caller puts in parameters.
VQSoundCloudConnection VQSoundCloudExecutor::getTracksWithHandler(const VQSoundCloudParameters& parameters,
                                                                  const std::string& path, Handler handler) {
    return run(RestMethod::Get, resourceURL(path), scoped(parameters, true), std::move(handler));
}

// Missing parameters count as an empty list, so limit and offset are sent in either case. Neither
// app scope nor consumer key is added here.
VQSoundCloudConnection VQSoundCloudExecutor::getUsers(const std::optional<VQSoundCloudParameters>& parameters,
                                                      const std::string& path, Range range, Handler handler) {
    return run(RestMethod::Get, resourceURL(path),
               withRange(parameters.value_or(VQSoundCloudParameters{}), range), std::move(handler));
}

// Takes a complete paging link, not a path: its own query carries the position, so no parameters
// are added. A link to another origin reaches the handler as a kUnsupportedURL error.
VQSoundCloudConnection VQSoundCloudExecutor::getUsersWithHref(const std::string& address, Handler handler) {
    return runHref(address, std::move(handler));
}

VQSoundCloudConnection VQSoundCloudExecutor::getMyFollowers(Range range, Handler handler) {
    return run(RestMethod::Get, resource("me/followers.json"), withRange({}, range), std::move(handler));
}

VQSoundCloudConnection VQSoundCloudExecutor::putFollowing(const std::string& userId, Handler handler) {
    return run(RestMethod::Put, resource("me/followings/" + userId + ".json"), {}, std::move(handler));
}

VQSoundCloudConnection VQSoundCloudExecutor::deleteFollowing(const std::string& userId, Handler handler) {
    return run(RestMethod::Delete, resource("me/followings/" + userId + ".json"), {}, std::move(handler));
}

// Sent as a POST despite the name; deleteFavorite undoes it with a DELETE on the same path.
VQSoundCloudConnection VQSoundCloudExecutor::putFavorite(std::int64_t trackId, Handler handler) {
    return run(RestMethod::Post, resource("likes/tracks/" + std::to_string(trackId) + ".json"), {},
               std::move(handler));
}

VQSoundCloudConnection VQSoundCloudExecutor::deleteFavorite(std::int64_t trackId, Handler handler) {
    return run(RestMethod::Delete, resource("likes/tracks/" + std::to_string(trackId) + ".json"), {},
               std::move(handler));
}

VQSoundCloudConnection VQSoundCloudExecutor::getAttachmentsWithHandler(std::int64_t trackId,
                                                                       Handler handler) {
    return run(RestMethod::Get, resource("tracks/" + std::to_string(trackId) + "/attachments.json"), {},
               std::move(handler));
}

VQSoundCloudConnection VQSoundCloudExecutor::getUserWithHandler(std::int64_t userId, Handler handler) {
    return run(RestMethod::Get, resource("users/" + std::to_string(userId) + ".json"), {},
               std::move(handler));
}

VQSoundCloudConnection VQSoundCloudExecutor::getActivitiesWithHref(const std::string& address,
                                                                   Handler handler) {
    return runHref(address, std::move(handler));
}

VQSoundCloudConnection VQSoundCloudExecutor::getLikee(const std::string& trackId, Handler handler) {
    return run(RestMethod::Get, resource("tracks/" + trackId + "/favoriters.json"), {}, std::move(handler));
}

VQSoundCloudConnection VQSoundCloudExecutor::getStreamURL(const std::string& trackId, Handler handler) {
    return run(RestMethod::Get, resource("tracks/" + trackId + "/stream.json"), {}, std::move(handler));
}

// The alert.

VQShowError::Texts VQShowError::textsFor(long code) {
    constexpr const char* kCannotConnect = "Cannot Connect to SoundCloud";
    // Tested first, because the general cases below split all codes at 500 and would take this one
    // too.
    if (code == orvane::platform::net::UrlError::kNotConnectedToInternet) {
        return {kCannotConnect,
                "This app cannot connect to SoundCloud because it is not connected to the internet"};
    }
    const std::string number = std::to_string(code);
    // Takes everything below 500, negative codes included: 404 gives the title "Error Occurred
    // (404)". From 500 up the title says that the service cannot be reached, and the number
    // appears only in the message, as with 503.
    if (code < 500) {
        return {"Error Occurred (" + number + ")",
                "Oops, something went wrong, please try again. (" + number + ")"};
    }
    return {kCannotConnect, "Oops, something went wrong, please try again. (" + number + ")"};
}

// Only the code of the error decides the texts; its own error text is not shown. With neither a
// presenter nor a root view controller, the call returns without an alert.
void VQShowError::show(const VQSoundCloudError& error, const VQSoundCloudContext& /*userInfo*/,
                       std::shared_ptr<ui::ViewController> presenter) {
    if (!presenter) {
        presenter = VQSoundCloudAPI::sharedInstance().rootViewController();
    }
    if (!presenter) {
        return;
    }
    // Over whatever is on top, so the alert is seen.
    ui::ViewController* top = presenter.get();
    // Follows the chain to its end: if the presenter shows a sheet that shows another, the alert
    // goes on the second sheet. The presenter parameter keeps the first controller alive while the
    // raw pointer walks on.
    while (top->presentedViewController() != nullptr) {
        top = top->presentedViewController();
    }
    const Texts texts = textsFor(error.code);
    top->present(ui::AlertController::plain(texts.title, texts.message), true);
}

} // namespace vesk::bramel
