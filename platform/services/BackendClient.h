// The hosted backend's REST client: classes of JSON objects under "<server>/classes/<class>" (equality
// queries as a JSON "where" parameter, creation, updates and deletions by object id), file fields as
// {name, url}, and the download of a file field restricted to https on the backend's own host. Every
// request carries the application id, the client key and the installation id as headers; none of them
// is ever written to a log or an error text. Requests run on worker threads; answers are delivered on
// the client's own serial queue.
#pragma once

#include "platform/dispatch/DispatchQueue.h"
#include "platform/net/UrlSession.h"

#include <picojson.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::services {

struct BackendSettings {
    std::string serverAddress; // https://host[:port][/path]
    std::string applicationId;
    std::string clientKey;
    std::string installationId;
    std::string caFile; // extra certificate authorities (PEM); empty: the system's only
};

using BackendObject = picojson::object;

struct BackendQueryResult {
    std::string error; // empty on success
    std::vector<BackendObject> objects;
    bool ok() const { return error.empty(); }
};

class BackendClient {
public:
    static constexpr const char* kApplicationIdHeader = "X-Orvane-Application-Id";
    static constexpr const char* kClientKeyHeader = "X-Orvane-Client-Key";
    static constexpr const char* kInstallationIdHeader = "X-Orvane-Installation-Id";
    static constexpr std::uint64_t kMaxAnswerBytes = 4ull << 20;
    static constexpr std::uint64_t kMaxFileBytes = 32ull << 20;
    static constexpr long kTimeoutSeconds = 60;

    explicit BackendClient(BackendSettings settings);
    ~BackendClient();

    const BackendSettings& settings() const { return settings_; }
    // The serial queue that query answers are delivered on; work queued here runs in order.
    dispatch::DispatchQueue& queue() { return queue_; }

    // Objects of `className`, all or those whose `key` equals `value`; on the calling thread.
    BackendQueryResult
    query(const std::string& className,
          const std::optional<std::pair<std::string, picojson::value>>& equalTo = std::nullopt);
    // The same in the background; `completion` runs on queue().
    void queryInBackground(const std::string& className,
                           std::optional<std::pair<std::string, picojson::value>> equalTo,
                           std::function<void(const BackendQueryResult&)> completion);
    // Background saves and deletions: nothing is waited for and no answer is read.
    void createInBackground(const std::string& className, const BackendObject& fields);
    void updateInBackground(const std::string& className, const std::string& objectId,
                            const BackendObject& fields);
    void deleteInBackground(const std::string& className, const std::string& objectId);

    // Downloads a file field's URL into `file` (a new file) on the calling thread: refused unless it is
    // https on the backend's host; capped in size and time. The error text, empty on success.
    std::string downloadFile(const std::string& url, const std::filesystem::path& file) const;

    // Field readers; empty or none when the field is missing or of another type.
    static std::string text(const BackendObject& object, const std::string& key);
    static std::string objectId(const BackendObject& object) { return text(object, "objectId"); }
    // The URL of a file field ({name, url}); empty when the field or its URL is missing.
    static std::string fileURL(const BackendObject& object, const std::string& key);
    // "createdAt" (ISO 8601, UTC) as milliseconds since 1970; none when missing or unreadable.
    static std::optional<std::int64_t> createdAt(const BackendObject& object);

    net::HttpRequest makeRequest(const std::string& method, const std::string& path,
                                 const std::string& body) const;

private:
    net::TransferOptions answerOptions_() const;

    BackendSettings settings_;
    dispatch::DispatchQueue queue_;
    std::unique_ptr<net::UrlSession> session_;
};

} // namespace orvane::platform::services
