// Small types the sharing service's classes pass around: request handles, parameters, answers, errors
// and the context that names an operation.
#pragma once

#include "platform/services/OAuthRestClient.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vesk::bramel {

// A running request of the service; keep it to cancel it (VQSoundCloudAPI::cancelConnection).
using VQSoundCloudConnection = std::shared_ptr<orvane::platform::services::RestRequest>;
using VQSoundCloudParameter = orvane::platform::services::RestParameter;
using VQSoundCloudParameters = orvane::platform::services::RestParameters;
// The whole answer of a handler-style operation: status, body, error code (0 none).
using VQSoundCloudResponse = orvane::platform::services::RestResponse;

// A failed request: the HTTP status (400 and above) or a URL error code (-1009 no connection,
// -999 cancelled, ...).
struct VQSoundCloudError {
    long code = 0;
    std::string text;
};

// The context handed back with a delegate's answer: "name", and "track_id" / "user_id" where the
// operation names one (as decimal text).
using VQSoundCloudContext = std::map<std::string, std::string>;

// Names of the operations (the context's "name").
namespace VQSoundCloudOperation {
inline constexpr const char* kPostTrack = "post_track";
inline constexpr const char* kPutTrack = "put_track";
inline constexpr const char* kGetTrack = "get_track";
inline constexpr const char* kGetTracks = "get_tracks";
inline constexpr const char* kGetMe = "get_me";
inline constexpr const char* kGetMyConnection = "get_myconnection";
inline constexpr const char* kPostMyConnection = "post_myconnection";
inline constexpr const char* kGetAFollowing = "get_a_following";
inline constexpr const char* kGetComments = "get_comments";
inline constexpr const char* kPostComment = "post_comment";
inline constexpr const char* kPostAttachment = "post_attachment";
inline constexpr const char* kGetAttachments = "get_attachments";
inline constexpr const char* kGetUser = "get_user";
inline constexpr const char* kGetAllActivities = "get_all_activities";
} // namespace VQSoundCloudOperation

// Answers of context-style operations. Every method is optional (does nothing unless overridden).
// The request holds its delegate until the answer has been delivered.
class VQSoundCloudAPIConnectionDelegate {
public:
    virtual ~VQSoundCloudAPIConnectionDelegate() = default;
    virtual void soundCloudAPIDidFinishWithData(const std::string& /*data*/,
                                                const VQSoundCloudContext& /*userInfo*/) {}
    virtual void soundCloudAPIDidFailWithError(const VQSoundCloudError& /*error*/,
                                               const VQSoundCloudContext& /*userInfo*/) {}
    virtual void soundCloudAPIDidSendBytes(std::uint64_t /*sent*/, std::uint64_t /*total*/,
                                           const VQSoundCloudContext& /*userInfo*/) {}
};

} // namespace vesk::bramel
