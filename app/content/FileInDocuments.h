// The list model behind every screen that shows the user's files: a flat, sorted snapshot of the files
// with given extensions in one or more folders (by default Documents), with each row's URL, display name
// and modification date, and row-wise rename and delete that tell their observers before they return.
// Also the import of an outside file into Documents under a free name, which the pickers share.
//
// Main thread only; no locks. The list is a snapshot: files that appear or vanish on disk are seen only
// at the next fetch.
#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vesk::morv {

// One listed file: its URL and the modification date read whenever the URL is set.
class FileInDocuments {
public:
    using Date = std::chrono::system_clock::time_point;

    // A file object for a path only when `isValid` holds for it.
    static std::optional<FileInDocuments> fileWithURL(const std::filesystem::path& url);
    // Something exists at the path and it is not a folder.
    static bool isValid(const std::filesystem::path& url);

    explicit FileInDocuments(std::filesystem::path url) { setURL(std::move(url)); }
    void setURL(std::filesystem::path url);

    const std::filesystem::path& URL() const { return url_; }
    // The last path component, with its extension.
    std::string fileName() const { return url_.filename().string(); }
    // The last path component without its extension: what every list shows.
    std::string name() const { return url_.stem().string(); }
    // None when the file's attributes could not be read.
    const std::optional<Date>& modifiedDate() const { return modified_; }

private:
    std::filesystem::path url_;
    std::optional<Date> modified_;
};

// The row of a change, as the notifications carry it under kIndexPathKey.
struct FileIndexPath {
    long section = 0;
    long row = 0;
    friend bool operator==(const FileIndexPath&, const FileIndexPath&) = default;
};

// Hears the changes of one context, synchronously, before the changing call returns.
class FileInDocumentsObserver {
public:
    virtual ~FileInDocumentsObserver() = default;
    virtual void fileInDocumentsFileWasUpdated(const orvane::platform::foundation::Notification&) {}
    virtual void fileInDocumentsFileWasRemoved(const orvane::platform::foundation::Notification&) {}
};

class FileInDocumentsManagedContext {
public:
    static constexpr const char* kFileRemovedNotification = "file_remove";
    static constexpr const char* kFileUpdatedNotification = "file_updated";
    static constexpr const char* kIndexPathKey = "FIDDUIIndexPath";

    // Sort values of `fetch`.
    static constexpr int kSortByDate = 0; // newest first
    static constexpr int kSortByName = 1; // by file name, case-sensitive byte order
    // Any other value keeps the reading order.

    // Over the app's Documents folder.
    explicit FileInDocumentsManagedContext(std::vector<std::string> extensions);
    // Over `folder` when it exists and is a folder, else over Documents.
    FileInDocumentsManagedContext(std::vector<std::string> extensions, const std::filesystem::path& folder);
    // Over these folders, in this order, unchecked.
    FileInDocumentsManagedContext(std::vector<std::string> extensions,
                                  std::vector<std::filesystem::path> folders);
    FileInDocumentsManagedContext(const FileInDocumentsManagedContext&) = delete;
    FileInDocumentsManagedContext& operator=(const FileInDocumentsManagedContext&) = delete;

    const std::vector<std::string>& extensions() const { return extensions_; }
    const std::vector<std::filesystem::path>& locations() const { return locations_; }

    // Rebuilds the list from every location (direct entries only) and sorts it. The query is trimmed of
    // blanks and line breaks; empty matches everything.
    void fetch(const std::string& query, int sort);
    long count() const { return static_cast<long>(files_.size()); }
    const FileInDocuments& fileObjectAt(long row) const { return files_.at(static_cast<std::size_t>(row)); }
    const std::filesystem::path& fileUrlAt(long row) const { return fileObjectAt(row).URL(); }
    std::string fileNameAt(long row) const { return fileObjectAt(row).name(); }
    std::optional<FileInDocuments::Date> fileModifiedAt(long row) const {
        return fileObjectAt(row).modifiedDate();
    }
    // The first row whose file has the same last path component (folders are not compared); -1 if none.
    long indexForFileURL(const std::filesystem::path& url) const;

    // Deletes the row's file. On success the row goes and "file_remove" is posted; on failure (the file
    // is gone already, the folder is read-only) nothing changes.
    bool removeFileAt(long row);
    // Renames the row's file within its folder to `newFileName` (with extension), never replacing a
    // file. On success the row keeps its index, takes the new URL, "file_updated" is posted and the new
    // full path is returned; on failure (a taken name, a name with "/" or NUL, "." or "..") nothing
    // changes and the row's current display name is returned.
    std::string renameFileAt(long row, const std::string& newFileName);

    // Observers are not owned; each must be removed before it goes away.
    void addObserver(FileInDocumentsObserver* observer);
    void removeObserver(FileInDocumentsObserver* observer);

    // The filters of the fetch.
    static bool isOk(const std::string& fileName, const std::string& query);
    bool isValidType(const std::string& fileNameOrPath) const;
    void fetchFileAt(const std::filesystem::path& folder, const std::string& query,
                     std::vector<FileInDocuments>& into) const;

private:
    void post_(const char* name, long row);

    std::vector<std::string> extensions_;
    std::vector<std::filesystem::path> locations_;
    std::vector<FileInDocuments> files_;
    std::vector<FileInDocumentsObserver*> observers_;
};

// Names a file may be renamed to or imported under: not empty, ".", ".." and without "/" or NUL.
bool isAcceptableFileName(const std::string& name);

// Moves `from` to `to` unless something exists at `to` (never replaces); false with errno set otherwise.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the regular file `picked` into `documents` as "base.ext", or else "base N.ext" for the first
// free N up to 100. The copy goes to a temporary name first and is renamed into place without replacing,
// so a failed copy leaves nothing behind and no existing file is touched. The new path, or none with
// `error` saying why.
std::optional<std::filesystem::path> importFileIntoDocuments(const std::filesystem::path& picked,
                                                             const std::filesystem::path& documents,
                                                             std::string& error);

} // namespace vesk::morv
