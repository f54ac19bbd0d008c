/*
 * Starts the package downloads named at launch and prints how they end. start registers the two
 * observers, then asks the store for one download per known title; pending_ goes up with each
 * request and down in the handlers, whether the package was installed or failed.
 */
#include "app/content/OrvaneContentStartUp.h"

#include "app/content/OrvaneParse.h"
#include "app/content/PXStoreItemList.h"
#include "app/content/StoreItemReports.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdio>

namespace vesk::morv {

using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;

OrvaneContentStartUp::OrvaneContentStartUp(orvane::platform::foundation::UserDefaults& defaults)
    : services_(OrvaneParse::sharedInstance(), defaults) {}

OrvaneContentStartUp::~OrvaneContentStartUp() {
    // The handlers capture this object, so they must be gone before it is.
    for (auto token : observers_) {
        NotificationCenter::defaultCenter().removeObserver(token);
    }
}

void OrvaneContentStartUp::start(const std::vector<std::string>& packages) {
    // Fetched before the empty check, so the shared store is created even when no package was
    // asked for.
    PXStoreItemList& store = BramelStoreItemState::sharedInstance().storeKit();
    if (packages.empty()) {
        return;
    }
    NotificationCenter& center = NotificationCenter::defaultCenter();
    auto name = [](const Notification& n) {
        const auto* text = n.value<std::string>(kBramelStoreItemName);
        return text != nullptr ? *text : std::string();
    };
    // Both observers are in place before the first download starts, so even one that ends at once
    // is seen.
    observers_.push_back(
        center.addObserver(kBramelStoreItemDownloadFinished, [this, name](const Notification& n) {
            std::printf("orvane: package \"%s\" is installed\n", name(n).c_str());
            std::fflush(stdout);
            --pending_;
        }));
    observers_.push_back(
        center.addObserver(kBramelStoreItemDownloadFailed, [this, name](const Notification& n) {
            const auto* error = n.value<std::string>(kBramelStoreItemError);
            std::fprintf(stderr, "orvane: package \"%s\" was not installed: %s\n", name(n).c_str(),
                         error != nullptr ? error->c_str() : "");
            --pending_;
        }));
    for (const std::string& package : packages) {
        if (store.storeItemByItemName(package) == nullptr) {
            std::fprintf(stderr, "orvane: no downloadable package is named \"%s\"\n", package.c_str());
            continue;
        }
        // Counted before the call: an end reported during it takes the count from 1 back to 0, not
        // to -1.
        ++pending_;
        store.downloadPackageArchive(package);
    }
}

} // namespace vesk::morv
