// Tagged asset packs: a pack is a folder named by its tag, either shipped in the app's resources
// ("AssetPacks/<tag>") or fetched from the content server as "<tag>.zip" into a cache in Library
// ("AssetPacks/<tag>"). One request runs at a time; later ones wait for it. Package downloads and the
// demo songs take their packs from here.
#pragma once

#include "platform/dispatch/DispatchQueue.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvane::platform::foundation {
class UserDefaults;
}

namespace vesk::morv {

// One request; the progress fraction and the cancel flag are read and written from any thread.
class AssetPackRequest {
public:
    explicit AssetPackRequest(std::string tag) : tag_(std::move(tag)) {}
    AssetPackRequest(const AssetPackRequest&) = delete;
    AssetPackRequest& operator=(const AssetPackRequest&) = delete;
    const std::string& tag() const { return tag_; }
    float fractionCompleted() const { return fraction_.load(); }
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

private:
    friend class OrvaneAssetPackStore;
    std::string tag_;
    std::atomic<float> fraction_{0.0f};
    std::atomic<bool> cancelled_{false};
};

class OrvaneAssetPackStore {
public:
    static constexpr const char* kPackFolder = "AssetPacks";
    // (the pack's folder or none, the error text when none) on the store's queue.
    using Completion = std::function<void(const std::optional<std::filesystem::path>&, const std::string&)>;
    using Progress = std::function<void(float)>;

    // The program's store: the bundle's and Library's "AssetPacks", the standard user defaults.
    static OrvaneAssetPackStore& shared();
    OrvaneAssetPackStore(orvane::platform::foundation::UserDefaults& defaults, std::filesystem::path shipped,
                         std::filesystem::path cache);

    // The pack's folder when it is on the device (shipped or cached), without fetching.
    std::optional<std::filesystem::path> conditionallyAvailable(const std::string& tag) const;
    // Makes the request's pack available, fetching it when needed; after the requests before it.
    void beginAccessing(std::shared_ptr<AssetPackRequest> request, Progress progress, Completion completion);
    // Waits for every request queued so far.
    void drain() {
        queue_.sync([] {});
    }

    // A tag is one plain folder name.
    static bool isAcceptableTag(const std::string& tag);

private:
    void fetch_(AssetPackRequest& request, const Progress& progress, const Completion& completion);

    orvane::platform::foundation::UserDefaults& defaults_;
    const std::filesystem::path shipped_;
    const std::filesystem::path cache_;
    orvane::platform::dispatch::DispatchQueue queue_{"orvane.assetpacks"};
};

} // namespace vesk::morv
