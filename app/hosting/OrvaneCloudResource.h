// Resource files the hosted backend may have replaced: a downloaded version (kept in Library/Resource)
// wins over the file shipped in the app's resources. The backend client tells where its downloads
// are through the lookup it installs; without one, the shipped files are used.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vesk::morv {

class OrvaneCloudResource {
public:
    // (name, extension) -> the downloaded file, or the unpacked folder of a downloaded archive.
    using Lookup = std::function<std::optional<std::string>(const std::string&, const std::string&)>;

    // Installed by the backend client (main thread, before the screens ask); empty ones remove them.
    static void setDownloadLookups(Lookup file, Lookup folder);

    // The downloaded "name.ext", else the app's resource folder + "/name.ext" (whether or not it is
    // there).
    static std::string getResourceFilePath(const std::string& name, const std::string& extension);
    // The downloaded archive's folder + "/item", else the app's resource folder + "/item".
    static std::string getCompressedResourceFilePath(const std::string& name, const std::string& extension,
                                                     const std::string& item);
};

} // namespace vesk::morv
