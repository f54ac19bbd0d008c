/*
 * Resolves resource names to paths, asking an installed lookup first and falling back to the app's
 * resources. Both lookups live in one process-wide object guarded by a mutex. The two getters go
 * through ask and differ in which lookup they choose and how they build the final path.
 */
#include "app/hosting/OrvaneCloudResource.h"

#include <mutex>

#include "app/hosting/AppPathResolver.h"

namespace vesk::morv {

namespace {

struct Lookups {
    std::mutex mutex;
    OrvaneCloudResource::Lookup file;
    OrvaneCloudResource::Lookup folder;
};

Lookups& lookups() {
    static Lookups shared;
    return shared;
}

std::optional<std::string> ask(OrvaneCloudResource::Lookup Lookups::*which, const std::string& name,
                               const std::string& extension) {
    OrvaneCloudResource::Lookup lookup;
    {
        std::lock_guard lock(lookups().mutex);
        // Copied under the lock and called after it is released, so a slow lookup does not hold up
        // setDownloadLookups and one that calls back into this class does not deadlock.
        lookup = lookups().*which;
    }
    return lookup ? lookup(name, extension) : std::nullopt;
}

} // namespace

void OrvaneCloudResource::setDownloadLookups(Lookup file, Lookup folder) {
    std::lock_guard lock(lookups().mutex);
    lookups().file = std::move(file);
    lookups().folder = std::move(folder);
}

std::string OrvaneCloudResource::getResourceFilePath(const std::string& name, const std::string& extension) {
    if (auto downloaded = ask(&Lookups::file, name, extension)) {
        return *downloaded;
    }
    const std::string fileName = name + "." + extension;
    return vesk::bramel::PCM::AppPathResolver::ResolveBundleResourcePath(fileName.c_str());
}

std::string OrvaneCloudResource::getCompressedResourceFilePath(const std::string& name,
                                                               const std::string& extension,
                                                               const std::string& item) {
    if (auto folder = ask(&Lookups::folder, name, extension)) {
        // The item plays no part in the lookup: a folder "/d" and the item "x.png" give
        // "/d/x.png".
        return *folder + "/" + item;
    }
    return vesk::bramel::PCM::AppPathResolver::ResolveBundleResourcePath(item.c_str());
}

} // namespace vesk::morv
