/*
 * Finds packages by name or identifier, gets their content by one of three routes and announces
 * progress and outcome as notifications. Content server downloads and asset packs both arrive as
 * zip archives and pass through installArchive_, which unpacks them into a scratch folder before
 * deployment; hosted content arrives as a folder and is deployed directly. The routes share the
 * same three posting helpers, so observers see the same notifications whichever route ran. The
 * callbacks use the list through a plain pointer, so it has to outlive the work it has started.
 */
#include "app/content/PXStoreItemList.h"

#include "app/content/OrvaneAssetPackStore.h"
#include "app/content/OrvaneParse.h"
#include "app/content/StoreItemReports.h"
#include "app/hosting/PrivateTemporaryFolder.h"
#include "core/content/BramelStoreItemDescriptor.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/ZipArchive.h"

#include <algorithm>
#include <cmath>

namespace vesk::morv {

namespace fs = std::filesystem;
using orvane::platform::foundation::FileManager;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::UserDefaults;
using orvane::platform::foundation::ZipArchive;
using orvane::platform::net::DownloadCallbacks;
using orvane::platform::net::DownloadTask;
using orvane::platform::net::TransferOptions;
using orvane::platform::net::UrlSession;

namespace {

std::vector<PXStoreItem> catalogueItems() {
    std::vector<PXStoreItem> items;
    for (const std::string& name : BramelStoreItemDescriptor::allItemNames()) {
        const std::string identifier = BramelStoreItemDescriptor::storeIdentifier(name);
        // A name without an identifier is left out, because lookups, download addresses and
        // notifications all depend on the identifier.
        if (!identifier.empty()) {
            items.emplace_back(identifier, name, BramelStoreItemDescriptor::retrievePcmStorageType(name));
        }
    }
    return items;
}

// A fraction of a known, positive total; 0 while the total is unknown. Always within 0..1.
float fractionOf(std::int64_t done, std::int64_t total) {
    if (total <= 0 || done <= 0) {
        return 0.0f;
    }
    // Divides in double, since a float cannot hold large byte counts exactly: 512 of 2048 gives
    // 0.25, while 3000 of 2048 would give about 1.46 and is cut to 1.
    return std::clamp(static_cast<float>(static_cast<double>(done) / static_cast<double>(total)), 0.0f, 1.0f);
}

} // namespace

PXStoreItemList::PXStoreItemList(UserDefaults& defaults, NotificationCenter& center, OrvaneParse& errors,
                                 OrvaneAssetPackStore& packs)
    : PXStoreItemList(defaults, center, errors, packs, catalogueItems()) {}

PXStoreItemList::PXStoreItemList(UserDefaults& defaults, NotificationCenter& center, OrvaneParse& errors,
                                 OrvaneAssetPackStore& packs, std::vector<PXStoreItem> items)
    : defaults_(defaults), center_(center), errors_(errors), packs_(packs), items_(std::move(items)),
      session_(std::make_unique<UrlSession>()) {}

PXStoreItemList::~PXStoreItemList() {
    // The session's callbacks capture this list, so transfers must end before the members they use
    // are destroyed.
    cancelAll();
}

void PXStoreItemList::cancelAll() {
    session_->cancelAll();
}

// ---- items ----

const PXStoreItem* PXStoreItemList::storeItemByItemName(const std::string& name) const {
    const auto it = std::find_if(items_.begin(), items_.end(),
                                 [&](const PXStoreItem& item) { return item.itemName() == name; });
    // The pointer leads into items_ and stays valid only while that vector is unchanged; with
    // duplicate names the first item wins.
    return it == items_.end() ? nullptr : &*it;
}

const PXStoreItem* PXStoreItemList::storeItemByProductIdentifier(const std::string& identifier) const {
    const auto it = std::find_if(items_.begin(), items_.end(),
                                 [&](const PXStoreItem& item) { return item.identifier() == identifier; });
    return it == items_.end() ? nullptr : &*it;
}

std::optional<std::string> PXStoreItemList::itemNameByIdentifier(const std::string& identifier) const {
    const PXStoreItem* item = storeItemByProductIdentifier(identifier);
    return item != nullptr ? std::optional<std::string>(item->itemName()) : std::nullopt;
}

std::string PXStoreItemList::nameOf_(const std::string& identifier) const {
    // An unknown identifier gives an empty name, so a hosted download outside the catalogue can
    // still be reported under its identifier.
    return itemNameByIdentifier(identifier).value_or(std::string());
}

std::vector<std::string> PXStoreItemList::itemNames() const {
    std::vector<std::string> names;
    for (const PXStoreItem& item : items_) {
        names.push_back(item.itemName());
    }
    return names;
}

// ---- reports ----

void PXStoreItemList::postProgress_(const std::string& name, const std::string& identifier, float progress,
                                    std::any download) {
    // A NaN would pass through std::clamp unchanged, so non-finite values become 0 first. The
    // download entry holds a different type for each route (a DownloadTask pointer, an
    // AssetPackRequest pointer or a HostedContentDownload), and a receiver has to ask the std::any
    // for the right one.
    center_.post(
        kBramelStoreItemDownloadUpdated, nullptr,
        {{kBramelStoreItemProgress, std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f},
         {kBramelStoreItemName, name},
         {kBramelStoreItemNameIdentifier, identifier},
         {kBramelStoreItemSKDownload, std::move(download)}});
}

void PXStoreItemList::postFinished_(const std::string& name, const std::string& identifier) {
    center_.post(kBramelStoreItemDownloadFinished, nullptr,
                 {{kBramelStoreItemName, name}, {kBramelStoreItemNameIdentifier, identifier}});
}

void PXStoreItemList::postFailed_(const std::string& name, const std::string& identifier,
                                  const std::string& error) {
    errors_.reportNSError(error);
    center_.post(kBramelStoreItemDownloadFailed, nullptr,
                 {{kBramelStoreItemName, name},
                  {kBramelStoreItemNameIdentifier, identifier},
                  {kBramelStoreItemError, error}});
}

// ---- route 2: archives from the content server ----

bool PXStoreItemList::downloadPackageArchive(const std::string& name) {
    const PXStoreItem* item = storeItemByItemName(name);
    // An unknown name ends here without a notification, as there is no identifier to report it
    // under.
    if (item == nullptr) {
        return false;
    }
    const std::string identifier = item->identifier();
    std::string base = defaults_.stringForKey(kContentServerAddressKey).value_or("");
    // Removes every trailing slash, because the address built below adds its own. A value made
    // only of slashes becomes empty and is caught by the next check.
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    if (base.empty()) {
        postFailed_(name, identifier,
                    "no content server is set (the setting content_server_address is empty)");
        return false;
    }
    // The address checks come before the temporary folder is made, so a refusal here leaves
    // nothing to delete.
    if (!UrlSession::isHttpsURL(base)) {
        postFailed_(name, identifier, "the content server address must be an https address");
        return false;
    }
    const auto scratch = makePrivateTemporaryFolder("orvane-download");
    if (!scratch) {
        postFailed_(name, identifier, "no temporary folder could be made for the download");
        return false;
    }
    TransferOptions options;
    // The settings are read for each download, so a changed value takes effect with the next one
    // started. They must be on the session before download() is called.
    options.caFile = defaults_.stringForKey(kContentCAFileKey).value_or("");
    session_->setOptions(options);
    // The identifier is percent-encoded so that a slash or a space in it cannot change the path;
    // the result is the base, "/orvane/", the encoded identifier and ".zip".
    const std::string url = base + "/" + kRouteFolder + "/" + UrlSession::percentEncode(identifier) + ".zip";
    const fs::path folder = *scratch;

    DownloadCallbacks callbacks;
    callbacks.progress = [this, name, identifier](const std::shared_ptr<DownloadTask>& task,
                                                  std::int64_t written, std::int64_t expected) {
        postProgress_(name, identifier, fractionOf(written, expected), task);
    };
    // Installs from the downloaded file and returns the error text, empty on success. The
    // archive's top folder must carry the identifier here, whereas an asset pack's archive uses
    // the item name.
    callbacks.finished = [this, identifier, folder](const std::shared_ptr<DownloadTask>& task,
                                                    const fs::path& file) {
        // A cancel that comes in after the last byte still keeps the package from being installed.
        if (task->isCancelled()) {
            return std::string("the download was cancelled");
        }
        return installArchive_(identifier, file, identifier, folder / "unpacked");
    };
    callbacks.completed = [this, name, identifier, folder](const std::shared_ptr<DownloadTask>& task,
                                                           const std::string& error) {
        // The folder holds the unpacked tree as well, so it is deleted on success and on failure
        // alike, before the outcome is posted.
        FileManager::removeItem(folder);
        if (!error.empty()) {
            postFailed_(name, identifier, error);
            return;
        }
        // When the server gave no length, the earlier reports all said 0, so a full 1.0 is posted
        // before "finished".
        postProgress_(name, identifier, 1.0f, task);
        postFinished_(name, identifier);
    };
    session_->download(url, folder, identifier, std::move(callbacks));
    // True says only that the transfer was started; its outcome comes later as a notification.
    return true;
}

// Extracts `archive` into the fresh folder `scratch`, checks that its only top entry is the folder
// `rootName`, and installs that folder. The error text, empty on success.
std::string PXStoreItemList::installArchive_(const std::string& identifier, const fs::path& archive,
                                             const std::string& rootName, const fs::path& scratch) {
    std::error_code ec;
    // create_directory also returns false for a folder that already exists, so extraction starts
    // in an empty one and the entry count below sees only the archive's content.
    if (!fs::create_directory(scratch, ec)) {
        return "no folder could be made to unpack the download";
    }
    if (const auto extracted = ZipArchive::extract(archive, scratch); !extracted) {
        return "the download is not a readable package archive: " + extracted.error;
    }
    const auto count = std::distance(fs::directory_iterator(scratch, ec), fs::directory_iterator());
    // A second top entry makes the count 2 and the archive is refused, even if the right folder is
    // there. symlink_status does not follow links, so a link named like the folder is refused too.
    if (ec || count != 1 || !fs::is_directory(fs::symlink_status(scratch / rootName, ec))) {
        return "the package archive's top folder is not \"" + rootName + "\"";
    }
    if (const auto failure = deployPackageFolder(identifier, scratch / rootName)) {
        return failure->description;
    }
    return {};
}

// ---- route 1: asset packs ----

void PXStoreItemList::deployContentViaODR(const PXStoreItem& item, std::function<void(bool)> handler) {
    const std::string name = item.itemName();
    const std::string identifier = item.identifier();
    // For an item named "Piano" the tag is "Sound_Piano", and the archive expected in the pack is
    // "Piano.zip" with the top folder "Piano".
    const std::string tag = kPackTagPrefix + name;
    // Serves both a pack that is already present and one just fetched. The archive is only read
    // from the pack; unpacking happens in a separate scratch folder, which is deleted before the
    // outcome is posted.
    auto installFrom = [this, name, identifier](const fs::path& pack) {
        const auto scratch = makePrivateTemporaryFolder("orvane-pack-install");
        if (!scratch) {
            postFailed_(name, identifier, "no temporary folder could be made for the installation");
            return;
        }
        const std::string error =
            installArchive_(identifier, pack / (name + ".zip"), name, fs::path(*scratch) / "unpacked");
        FileManager::removeItem(*scratch);
        if (error.empty()) {
            postFinished_(name, identifier);
        } else {
            postFailed_(name, identifier, error);
        }
    };
    // A pack that is already available is installed within this call, and the handler runs before
    // the return. It gets false because no request was made that could be cancelled.
    if (const auto pack = packs_.conditionallyAvailable(tag)) {
        installFrom(*pack);
        if (handler) {
            handler(false);
        }
        return;
    }
    // Both callbacks hold the request, which keeps it alive to be passed along with progress and
    // asked at the end whether it was cancelled.
    auto request = std::make_shared<AssetPackRequest>(tag);
    packs_.beginAccessing(
        request,
        [this, name, identifier, request](float fraction) {
            postProgress_(name, identifier, fraction, request);
        },
        [this, name, identifier, request, installFrom, handler](const std::optional<fs::path>& pack,
                                                                const std::string& error) {
            if (pack) {
                installFrom(*pack);
            } else {
                postFailed_(name, identifier, error);
            }
            // Runs after the outcome was posted. False does not mean success: an installation that
            // failed without a cancel gives false as well, and only the notification tells them
            // apart.
            if (handler) {
                handler(request->isCancelled());
            }
        });
}

// ---- route 0: hosted content ----

void PXStoreItemList::setHostedContentService(HostedContentService* service) {
    // The old service is detached first, so it stops reporting to this list once another takes
    // over; passing null only detaches.
    if (hosted_ != nullptr) {
        hosted_->setObserver(nullptr);
    }
    // The service is not owned: it must stay alive until it is replaced or detached with null.
    hosted_ = service;
    if (hosted_ != nullptr) {
        hosted_->setObserver(this);
    }
}

void PXStoreItemList::storeDownloadUpdated(const HostedContentDownload& download) {
    postProgress_(nameOf_(download.identifier), download.identifier, download.progress, download);
    // An error that comes with a progress update goes to the error report only, as an update is
    // not an outcome and "failed" would end the download for observers.
    if (!download.error.empty()) {
        errors_.reportNSError(download.error);
    }
}

void PXStoreItemList::storeDownloadFinished(const HostedContentDownload& download) {
    const std::string name = nameOf_(download.identifier);
    // Deployment comes before the look at download.error, so when both fail the deployment's text
    // is the one posted.
    const auto failure = deployPackageFolder(download.identifier, download.contentFolder);
    if (failure) {
        postFailed_(name, download.identifier, failure->description);
    } else if (!download.error.empty()) {
        postFailed_(name, download.identifier, download.error);
    } else {
        postFinished_(name, download.identifier);
    }
}

void PXStoreItemList::storeDownloadFailed(const HostedContentDownload& download) {
    // The fallback text keeps the posted error from being empty when the service gives no reason.
    postFailed_(nameOf_(download.identifier), download.identifier,
                download.error.empty() ? std::string("the hosted download failed") : download.error);
}

void PXStoreItemList::storeDownloadPaused(const HostedContentDownload& download) {
    // A pause is not an outcome, so observers are told nothing and only an error, if there is one,
    // is reported.
    if (!download.error.empty()) {
        errors_.reportNSError(download.error);
    }
}

void PXStoreItemList::storeDownloadCanceled(const HostedContentDownload& download) {
    // A cancel is posted as "failed", so observers waiting for the end of a download get one in
    // this case too.
    postFailed_(nameOf_(download.identifier), download.identifier,
                download.error.empty() ? std::string("the hosted download was cancelled") : download.error);
}

std::string PXStoreItemList::version(const PXStoreItem& item) const {
    const auto product = hosted_ != nullptr ? hosted_->product(item.identifier()) : std::nullopt;
    return product ? product->version : std::string();
}

std::int64_t PXStoreItemList::size(const PXStoreItem& item) const {
    const auto product = hosted_ != nullptr ? hosted_->product(item.identifier()) : std::nullopt;
    // 0 stands for no service, no product record or a record without a first length, so callers
    // cannot take it as a real size.
    return product && product->firstLength ? *product->firstLength : 0;
}

bool PXStoreItemList::wasContentDeployed(const std::string& identifier) {
    const std::int32_t index = BramelStoreItemDescriptor::retrievePCMId(nameOf_(identifier));
    // The sign is tested before the cast, because -1 would turn into 18446744073709551615 as an
    // unsigned index.
    return index >= 0 && OrvanePCMFileManager::isSharedPCMInstalled(static_cast<std::uint64_t>(index));
}

// ---- the shared list ----

BramelStoreItemState& BramelStoreItemState::sharedInstance() {
    // Created on first use and never deleted, so the list's destructor does not run at program
    // exit and late callers still find it.
    static BramelStoreItemState* state = new BramelStoreItemState();
    return *state;
}

BramelStoreItemState::BramelStoreItemState()
    : storeKit_(
          std::make_unique<PXStoreItemList>(UserDefaults::standard(), NotificationCenter::defaultCenter(),
                                            OrvaneParse::sharedInstance(), OrvaneAssetPackStore::shared())) {}

} // namespace vesk::morv
