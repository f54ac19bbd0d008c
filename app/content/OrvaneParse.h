// The app's client of its hosted backend: reports the audio set-up once per installation to "DSP",
// stores internal-error reports in "Error" (both only while analytics is on), and keeps local copies of
// the wanted "Resource" files in Library/Resource ("name.ext.version", zip archives unpacked beside
// them in "name.ext.version.dir"). Off until configured with a complete set of backend settings. The
// backend work runs on the client's own queue, never on the main thread.
#pragma once

#include "platform/services/BackendClient.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::platform::foundation {
class NotificationCenter;
class UserDefaults;
} // namespace orvane::platform::foundation

namespace vesk::morv {

class OrvaneParse {
public:
    static constexpr const char* kResourceFileDidUpdate = "ParseResourceFileDidUpdate";
    static constexpr const char* kEnableAnalyticsKey = "enable_analytics";
    static constexpr const char* kInstallationIdKey = "backend_installation_id";
    static constexpr const char* kDSPClass = "DSP";
    static constexpr const char* kErrorClass = "Error";
    static constexpr const char* kResourceClass = "Resource";
    using Wanted = std::vector<std::pair<std::string, std::string>>;
    static const Wanted& wantedResources(); // ("info", "json"), ("info-icon", "zip")

    // The single client of the program (standard user defaults, Library/Resource, default center).
    static OrvaneParse& sharedInstance();
    OrvaneParse(orvane::platform::foundation::UserDefaults& defaults, std::filesystem::path resourceDirectory,
                orvane::platform::foundation::NotificationCenter& center);
    ~OrvaneParse();

    // Off unless the address, application id and key are all set; a new configuration replaces the old.
    void configure(orvane::platform::services::BackendSettings settings);
    bool isConfigured() const;

    // False only when "enable_analytics" is stored and false.
    bool analyticsEnabled() const;
    // The installation's identifier, made (a random UUID) and stored on first use.
    std::string installationId();

    // Start-up: once per client, on the backend queue.
    void fetch();
    bool isFetched() const { return fetched_.load(); }
    // The whole fetch on the calling thread (the backend queue runs it); true when the query succeeded.
    bool fetchNow();

    void reportDSPSettings(std::int32_t bufferFrames, std::int64_t voices);
    void reportDSPSelection(std::int64_t latency, std::int64_t voices, const std::string& device,
                            const std::string& version, const std::string& installation,
                            const std::string& appIdentifier);
    void reportInternalError(const std::string& name, std::int32_t code,
                             const std::optional<std::string>& info, const std::string& version);
    // Download and installation errors are accepted and not sent.
    void reportNSError(const std::string&) {}

    // 2 to the power of round(log2(frames)), halves away from zero; 0 for a length of 0 or less.
    static std::int64_t latencyForBufferLength(std::int32_t frames);
    // The device's model name (the machine's product name, else its architecture).
    static std::string deviceModelName();

    // Local files.
    void removeUnusedResourceFiles(const Wanted& wanted);
    std::optional<std::string> versionOfResourceFile(const std::string& name, const std::string& ext) const;
    std::optional<std::string> getResourceFilePath(const std::string& name, const std::string& ext) const;
    std::optional<std::string> getResourceDirPath(const std::string& name, const std::string& ext) const;
    // A version may be stored as a file name part: not empty, ".", "..", and no "/" or NUL.
    static bool isAcceptableVersion(const std::string& version);

    const std::filesystem::path& resourceDirectory() const { return resourceDirectory_; }
    // Waits until the backend queue has run everything queued so far (tests, shutdown).
    void drain();

private:
    std::shared_ptr<orvane::platform::services::BackendClient> client_() const;
    void updateResource_(orvane::platform::services::BackendClient& client,
                         const orvane::platform::services::BackendObject& object);
    void removeResourceFile_(const std::string& name, const std::string& ext, const std::string& keep);
    void prepareResourceFiles_(const Wanted& wanted);

    orvane::platform::foundation::UserDefaults& defaults_;
    const std::filesystem::path resourceDirectory_;
    orvane::platform::foundation::NotificationCenter& center_;
    mutable std::mutex mutex_;
    std::shared_ptr<orvane::platform::services::BackendClient> client_ptr_;
    std::atomic<bool> fetched_{false};
};

} // namespace vesk::morv
