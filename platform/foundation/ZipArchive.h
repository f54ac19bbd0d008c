// The one zip helper of the system (libzip underneath). Extraction refuses every entry that could
// reach outside its target folder (absolute names, ".." components, links) and archives that declare
// or inflate to more than the limits; creation packs a folder, the folder itself as the archive's top
// level (or one file as its single entry), through a temporary file renamed into place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane::platform::foundation {

struct ZipLimits {
    std::uint64_t maxEntryBytes = 256ull * 1024ull * 1024ull; // one entry, inflated
    std::uint64_t maxTotalBytes = 512ull * 1024ull * 1024ull; // all entries, inflated
    std::size_t maxEntries = 10000;
};

struct ZipResult {
    bool ok = true;
    std::string error;
    explicit operator bool() const { return ok; }
};

class ZipArchive {
public:
    // Extracts every entry into `target`, an existing folder that should be private to the caller (a
    // fresh mkdtemp folder): files are created new (never through a link, never over a file), folders
    // as needed. A refused entry, a limit or a read error stops the extraction with an error; what was
    // extracted before stays for the caller to remove with the folder.
    static ZipResult extract(const std::filesystem::path& archive, const std::filesystem::path& target,
                             const ZipLimits& limits = {});

    // Writes an archive of `folder` to `destination`: the entries are "<folder name>/" and everything
    // below it (links are left out). The archive is written beside the destination and renamed over it.
    // With `entryTime` every entry carries that time (reproducible archives).
    static ZipResult createFromFolder(const std::filesystem::path& folder,
                                      const std::filesystem::path& destination,
                                      std::optional<std::time_t> entryTime = std::nullopt);
    // Writes an archive whose single entry is `file` under its own name, the same way.
    static ZipResult createWithFile(const std::filesystem::path& file,
                                    const std::filesystem::path& destination,
                                    std::optional<std::time_t> entryTime = std::nullopt);
};

} // namespace orvane::platform::foundation
