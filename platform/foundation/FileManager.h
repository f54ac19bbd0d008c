// File operations with the guarantees the rest of the system relies on: whole-file writes through a
// temporary file renamed into place, copies and moves that never replace an existing file, recursive
// removal that never follows symbolic links, and the per-file flag that excludes a file from backups.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace orvane::platform::foundation {

class FileManager {
public:
    // Writes the bytes to a temporary file in the same folder, flushes it and renames it over `path`.
    static std::error_code writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

    // Copies a regular file; fails with file_exists when `destination` exists. The copy is made under a
    // temporary name and linked into place, so a failed copy never leaves a partial file at `destination`.
    static std::error_code copyFile(const std::filesystem::path& source,
                                    const std::filesystem::path& destination);
    // Copies a regular file over `destination` (replacing a file there): the copy is made under a
    // temporary name beside it and renamed into place, so readers see the old file or the whole new one.
    static std::error_code replaceWithCopy(const std::filesystem::path& source,
                                           const std::filesystem::path& destination);
    // Moves (renames) a file; fails with file_exists when `destination` exists. Across file systems the
    // file is copied, then the source is removed.
    static std::error_code moveFile(const std::filesystem::path& source,
                                    const std::filesystem::path& destination);

    // Removes a file, a symbolic link (not its target) or a directory with everything in it. Symbolic
    // links met on the way are removed as links; their targets are never entered.
    static std::error_code removeItem(const std::filesystem::path& path);

    static std::error_code setExcludedFromBackup(const std::filesystem::path& path, bool excluded);
    // Nothing when the flag can't be read.
    static std::optional<bool> isExcludedFromBackup(const std::filesystem::path& path);
};

} // namespace orvane::platform::foundation
