// The downloadable content packages and their three download routes: the platform store's hosted
// content (route 0, observed through HostedContentService), tagged asset packs (route 1) and package
// archives from the content server over HTTPS (route 2). Every route checks what it got, installs it
// into the app-group container that both deliverables read and posts "finished" or "failed". One
// installation runs at a time, whatever route calls it. The shared list lives in BramelStoreItemState.
#pragma once

#include "app/content/HostedContentService.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/net/UrlSession.h"

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::foundation {
class NotificationCenter;
class UserDefaults;
} // namespace orvane::platform::foundation

namespace vesk::morv {

class OrvaneAssetPackStore;
class OrvaneParse;
class PXStoreItemList;

class PXStoreItem {
public:
    PXStoreItem(std::string identifier, std::string itemName, std::uint32_t storageType)
        : identifier_(std::move(identifier)), itemName_(std::move(itemName)), storageType_(storageType) {}
    const std::string& identifier() const { return identifier_; }
    const std::string& itemName() const { return itemName_; }
    std::uint32_t storageType() const { return storageType_; }

private:
    std::string identifier_;
    std::string itemName_;
    std::uint32_t storageType_;
};

// An installation's failure, as the error report receives it.
struct DeployError {
    static constexpr const char* kDomain = "Orvane deployContent error";
    static constexpr int kPathIsNil = -1000;
    static constexpr int kBadArchive = -1001;
    static constexpr int kPlacingFailed = -1002;
    int code = 0;
    std::string description;
};

class PXStoreItemList : public HostedContentObserver {
public:
    static constexpr const char* kRouteFolder = "orvane";
    static constexpr const char* kPackTagPrefix = "Sound_";
    static constexpr const char* kContentInfoName = "ContentInfo.plist";
    static constexpr const char* kContentsName = "Contents";
    static constexpr const char* kContentNamesKey = "ContentNames";

    // Items of the catalogue's listed packages that have an identifier.
    PXStoreItemList(orvane::platform::foundation::UserDefaults& defaults,
                    orvane::platform::foundation::NotificationCenter& center, OrvaneParse& errors,
                    OrvaneAssetPackStore& packs);
    // A list of the given items (tests).
    PXStoreItemList(orvane::platform::foundation::UserDefaults& defaults,
                    orvane::platform::foundation::NotificationCenter& center, OrvaneParse& errors,
                    OrvaneAssetPackStore& packs, std::vector<PXStoreItem> items);
    ~PXStoreItemList() override;

    const PXStoreItem* storeItemByItemName(const std::string& name) const;
    const PXStoreItem* storeItemByProductIdentifier(const std::string& identifier) const;
    std::optional<std::string> itemNameByIdentifier(const std::string& identifier) const;
    std::vector<std::string> itemNames() const;

    // Route 2: true when a download was started; false (after a "failed" report when the package is
    // known) when none could be.
    bool downloadPackageArchive(const std::string& name);
    // Route 1: installs from the pack "Sound_<name>"; `handler` gets whether the request was cancelled.
    void deployContentViaODR(const PXStoreItem& item, std::function<void(bool cancelled)> handler);

    // Route 0.
    void setHostedContentService(HostedContentService* service);
    void storeDownloadUpdated(const HostedContentDownload& download) override;
    void storeDownloadFinished(const HostedContentDownload& download) override;
    void storeDownloadFailed(const HostedContentDownload& download) override;
    void storeDownloadPaused(const HostedContentDownload& download) override;
    void storeDownloadCanceled(const HostedContentDownload& download) override;
    bool wasContentDeployed(const std::string& identifier) override;
    // The hosted content's version and first length of an item; "" and 0 without a record.
    std::string version(const PXStoreItem& item) const;
    std::int64_t size(const PXStoreItem& item) const;

    // Installation: checks the downloaded package first, then replaces the package's previous items.
    std::optional<DeployError> deployContent(const std::string& identifier,
                                             const std::filesystem::path& contents,
                                             const std::filesystem::path& info);
    // Installs an archive's top folder `root` (which holds "ContentInfo.plist" and "Contents").
    std::optional<DeployError> deployPackageFolder(const std::string& identifier,
                                                   const std::filesystem::path& root);
    // "ContentInfo.plist" in the item's package folder reads as a dictionary.
    bool isContentAllSet(const PXStoreItem& item) const;
    // The package folder of an item by its storage type; none for another type or no container.
    static std::optional<std::filesystem::path> packageFolder(const PXStoreItem& item);

    // Cancels the transfers in flight and waits for them (tests, shutdown).
    void cancelAll();

private:
    void postProgress_(const std::string& name, const std::string& identifier, float progress,
                       std::any download);
    void postFinished_(const std::string& name, const std::string& identifier);
    void postFailed_(const std::string& name, const std::string& identifier, const std::string& error);
    std::string installArchive_(const std::string& identifier, const std::filesystem::path& archive,
                                const std::string& rootName, const std::filesystem::path& scratch);
    std::string nameOf_(const std::string& identifier) const;

    orvane::platform::foundation::UserDefaults& defaults_;
    orvane::platform::foundation::NotificationCenter& center_;
    OrvaneParse& errors_;
    OrvaneAssetPackStore& packs_;
    std::vector<PXStoreItem> items_; // read-only after construction
    HostedContentService* hosted_ = nullptr;
    std::unique_ptr<orvane::platform::net::UrlSession> session_;
};

// The shared holder of the program's list.
class BramelStoreItemState {
public:
    static BramelStoreItemState& sharedInstance();
    PXStoreItemList& storeKit() { return *storeKit_; }

private:
    BramelStoreItemState();
    std::unique_ptr<PXStoreItemList> storeKit_;
};

} // namespace vesk::morv
