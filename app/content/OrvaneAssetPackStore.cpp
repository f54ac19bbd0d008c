/*
 * Resolves a pack tag to a folder, downloading and unpacking the pack when the device lacks it.
 * beginAccessing queues the request; on the queue the shipped root is searched first, then the
 * cache, and a tag found in neither goes to fetch_. A fetch works in a temporary folder and moves
 * the pack into the cache only as its last step, so a failed download or a bad archive leaves no
 * partial pack there. The request carries the progress out and the cancel flag in, and its
 * completion gets either a folder or an error text.
 */
#include "app/content/OrvaneAssetPackStore.h"

#include "app/content/StoreItemReports.h"
#include "app/hosting/FileNameSafety.h"
#include "app/hosting/PrivateTemporaryFolder.h"
#include "app/hosting/VOApplicationPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/ZipArchive.h"
#include "platform/net/UrlSession.h"

#include <algorithm>
#include <cstdlib>

namespace vesk::morv {

namespace fs = std::filesystem;
using orvane::platform::foundation::FileManager;
using orvane::platform::foundation::UserDefaults;
using orvane::platform::foundation::ZipArchive;
using orvane::platform::net::TransferOptions;
using orvane::platform::net::UrlSession;

namespace {

// symlink_status does not follow links, so a link to a folder is refused here; a path that cannot
// be examined counts as no folder.
bool isRealFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

} // namespace

OrvaneAssetPackStore& OrvaneAssetPackStore::shared() {
    static OrvaneAssetPackStore* store = new OrvaneAssetPackStore(
        UserDefaults::standard(), orvane::platform::foundation::Bundle::resourceDirectory() / kPackFolder,
        fs::path(VOApplicationPaths::applicationHiddenDataDirectory()) / kPackFolder);
    return *store;
}

OrvaneAssetPackStore::OrvaneAssetPackStore(UserDefaults& defaults, fs::path shipped, fs::path cache)
    : defaults_(defaults), shipped_(std::move(shipped)), cache_(std::move(cache)) {}

// The tag becomes a path component under both roots, so it is checked before any path is built
// from it. The leading dot also rules out hidden names.
bool OrvaneAssetPackStore::isAcceptableTag(const std::string& tag) {
    return isPlainFileName(tag) && tag.front() != '.';
}

std::optional<fs::path> OrvaneAssetPackStore::conditionallyAvailable(const std::string& tag) const {
    if (!isAcceptableTag(tag)) {
        return std::nullopt;
    }
    // A shipped pack hides a cached one with the same tag.
    for (const fs::path& root : {shipped_, cache_}) {
        if (isRealFolder(root / tag)) {
            return root / tag;
        }
    }
    return std::nullopt;
}

void OrvaneAssetPackStore::beginAccessing(std::shared_ptr<AssetPackRequest> request, Progress progress,
                                          Completion completion) {
    // The lookup runs on the queue, not at the call, so a second request for a tag finds the
    // folder the first one has just fetched.
    queue_.async([this, request, progress = std::move(progress), completion = std::move(completion)] {
        if (const auto folder = conditionallyAvailable(request->tag())) {
            request->fraction_.store(1.0f);
            completion(folder, {});
            return;
        }
        fetch_(*request, progress, completion);
    });
}

void OrvaneAssetPackStore::fetch_(AssetPackRequest& request, const Progress& progress,
                                  const Completion& completion) {
    const std::string& tag = request.tag();
    // Checked again because conditionallyAvailable returns none both for a missing pack and for an
    // unacceptable tag; here the second case gets its own error text.
    if (!isAcceptableTag(tag)) {
        completion(std::nullopt, "the pack tag \"" + tag + "\" is not a plain name");
        return;
    }
    std::string base = defaults_.stringForKey(kContentServerAddressKey).value_or("");
    // Cuts trailing slashes, since the path added below starts with one; an address of only
    // slashes ends up empty and is reported as not set.
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    if (base.empty()) {
        completion(std::nullopt, "no content server is set (the setting content_server_address is empty)");
        return;
    }
    PrivateTemporaryFolder temporary("orvane-pack");
    if (!temporary.valid()) {
        completion(std::nullopt, "no temporary folder could be made");
        return;
    }
    TransferOptions options;
    options.caFile = defaults_.stringForKey(kContentCAFileKey).value_or("");
    const fs::path archive = fs::path(temporary.path()) / "pack.zip";
    const std::string url = base + "/orvane/packs/" + UrlSession::percentEncode(tag) + ".zip";
    std::string error = UrlSession::performDownload(
        url, archive, options, &request.cancelled_, [&](std::int64_t written, std::int64_t expected) {
            // 50 of 200 bytes gives 0.25. With no expected length the fraction stays 0 until the
            // end.
            const float fraction =
                expected > 0
                    ? std::clamp(static_cast<float>(written) / static_cast<float>(expected), 0.0f, 1.0f)
                    : 0.0f;
            request.fraction_.store(fraction);
            if (progress) {
                progress(fraction);
            }
        });
    const fs::path unpacked = fs::path(temporary.path()) / "unpacked";
    std::error_code ec;
    if (error.empty() && fs::create_directory(unpacked, ec)) {
        // Exactly one top entry is accepted, a real folder named by the tag: for "drums", an
        // archive with "drums" and "readme" counts 2 and is refused.
        if (const auto extracted = ZipArchive::extract(archive, unpacked); !extracted) {
            error = "the pack " + tag + " is not a readable archive: " + extracted.error;
        } else if (std::distance(fs::directory_iterator(unpacked, ec), fs::directory_iterator()) != 1 ||
                   !isRealFolder(unpacked / tag)) {
            error = "the pack archive's top folder is not \"" + tag + "\"";
        }
    } else if (error.empty()) {
        error = "no temporary folder could be made";
    }
    if (error.empty()) {
        fs::create_directories(cache_, ec);
        // A rename cannot replace a filled folder, so whatever holds the name goes first. The
        // rename also overwrites ec, so a cache folder that could not be made shows up as its
        // error.
        FileManager::removeItem(cache_ / tag);
        fs::rename(unpacked / tag, cache_ / tag, ec);
        if (ec) {
            error = "the pack could not be kept: " + ec.message();
        }
    }
    if (!error.empty()) {
        completion(std::nullopt, error);
        return;
    }
    request.fraction_.store(1.0f);
    completion(cache_ / tag, {});
}

} // namespace vesk::morv
