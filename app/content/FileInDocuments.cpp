/*
 * Keeps a list of the user's files in step with the disk. A fetch walks each location, keeps the
 * entries that pass the text filter, the extension filter and the check against folders, sorts
 * them, and then swaps the whole row list. Deleting and renaming change the disk first and the
 * rows only after that succeeded, and observers are told last, so they already see the new list.
 * Renaming and importing share one move that refuses a taken name; the import reads the errno it
 * leaves to decide whether another name is worth trying.
 */
#include "app/content/FileInDocuments.h"

#include "app/hosting/VOApplicationPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::morv {

namespace fs = std::filesystem;
using orvane::platform::foundation::Notification;

namespace {

// Folds only ASCII letters, whatever the locale, so the bytes of a multi-byte UTF-8 character pass
// through unharmed; accented letters therefore still compare by case.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), lower);
    return s;
}

std::string trimmed(const std::string& s) {
    const char* blanks = " \t\n\r\v\f";
    const auto first = s.find_first_not_of(blanks);
    // A string of blanks only must leave here, because substr throws when its start is npos.
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

fs::path documentsFolder() {
    return fs::path(VOApplicationPaths::applicationDocumentsDirectory());
}

// Copies the bytes of `from` into the open descriptor; false on any read or write error.
bool copyInto(int in, int out) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take fewer bytes than asked. If 65536 were read and 40000 written, the next
        // turn writes the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
    }
}

} // namespace

// ---- FileInDocuments ----

std::optional<FileInDocuments> FileInDocuments::fileWithURL(const fs::path& url) {
    if (!isValid(url))
        return std::nullopt;
    return FileInDocuments(url);
}

// The status follows symbolic links, so a link to a file counts and a link to a folder or to
// nothing does not. Errors give false instead of an exception.
bool FileInDocuments::isValid(const fs::path& url) {
    std::error_code ec;
    const auto status = fs::status(url, ec);
    return !ec && fs::exists(status) && !fs::is_directory(status);
}

void FileInDocuments::setURL(fs::path url) {
    url_ = std::move(url);
    // Cleared first, so that a failed stat leaves no date rather than the date of the previous
    // URL.
    modified_.reset();
    struct stat st {};
    if (::stat(url_.c_str(), &st) == 0)
        modified_ = Date(std::chrono::duration_cast<Date::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// ---- FileInDocumentsManagedContext ----

FileInDocumentsManagedContext::FileInDocumentsManagedContext(std::vector<std::string> extensions)
    : extensions_(std::move(extensions)), locations_{documentsFolder()} {}

FileInDocumentsManagedContext::FileInDocumentsManagedContext(std::vector<std::string> extensions,
                                                             const fs::path& folder)
    : extensions_(std::move(extensions)) {
    std::error_code ec;
    // An error while checking the folder also falls back to Documents, since the error_code
    // overload then returns false instead of throwing.
    locations_ = {fs::is_directory(folder, ec) ? folder : documentsFolder()};
}

FileInDocumentsManagedContext::FileInDocumentsManagedContext(std::vector<std::string> extensions,
                                                             std::vector<fs::path> folders)
    : extensions_(std::move(extensions)), locations_(std::move(folders)) {}

// Matches anywhere in the name, extension included: "so" finds "MySong.txt", and "txt" finds it
// too.
bool FileInDocumentsManagedContext::isOk(const std::string& fileName, const std::string& query) {
    if (query.empty())
        return true;
    return lowered(fileName).find(lowered(query)) != std::string::npos;
}

bool FileInDocumentsManagedContext::isValidType(const std::string& fileNameOrPath) const {
    // The extension comes with its dot, so "Song.PDF" gives ".PDF" and is compared as "pdf". A
    // name whose only dot is the first character has no extension and is refused.
    std::string ext = fs::path(fileNameOrPath).extension().string();
    if (ext.empty())
        return false;
    ext = lowered(ext.substr(1));
    return std::any_of(extensions_.begin(), extensions_.end(),
                       [&](const std::string& e) { return lowered(e) == ext; });
}

void FileInDocumentsManagedContext::fetchFileAt(const fs::path& folder, const std::string& query,
                                                std::vector<FileInDocuments>& into) const {
    std::error_code ec;
    // A folder that cannot be opened adds no rows, and an error midway ends the walk but keeps
    // what was found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (!isOk(entry, query) || !isValidType(entry))
            continue;
        if (auto file = FileInDocuments::fileWithURL(folder / entry))
            into.push_back(std::move(*file));
    }
}

void FileInDocumentsManagedContext::fetch(const std::string& query, int sort) {
    const std::string q = trimmed(query);
    std::vector<FileInDocuments> found;
    for (const fs::path& location : locations_)
        fetchFileAt(location, q, found);
    if (sort == kSortByDate) {
        // The operands are swapped to put the newest first. A file without a date counts as the
        // clock's epoch, which places it after files with later dates; equal dates keep their
        // reading order.
        std::stable_sort(found.begin(), found.end(), [](const FileInDocuments& a, const FileInDocuments& b) {
            return b.modifiedDate().value_or(FileInDocuments::Date{}) <
                   a.modifiedDate().value_or(FileInDocuments::Date{});
        });
    } else if (sort == kSortByName) {
        std::stable_sort(found.begin(), found.end(), [](const FileInDocuments& a, const FileInDocuments& b) {
            return a.fileName() < b.fileName();
        });
    }
    files_ = std::move(found);
}

long FileInDocumentsManagedContext::indexForFileURL(const fs::path& url) const {
    const fs::path last = url.filename();
    for (std::size_t i = 0; i < files_.size(); ++i)
        if (files_[i].URL().filename() == last)
            return static_cast<long>(i);
    return -1;
}

bool FileInDocumentsManagedContext::removeFileAt(long row) {
    // A copy, because the erase below destroys the row that owns the path. The checked access also
    // throws for a row out of range, negative ones included, before anything is deleted.
    const fs::path url = fileUrlAt(row);
    if (::unlink(url.c_str()) != 0)
        return false;
    files_.erase(files_.begin() + row);
    post_(kFileRemovedNotification, row);
    return true;
}

std::string FileInDocumentsManagedContext::renameFileAt(long row, const std::string& newFileName) {
    // Throws for a row out of range. The reference stays good through the call because no row is
    // added or removed before the notification.
    FileInDocuments& file = files_.at(static_cast<std::size_t>(row));
    if (!isAcceptableFileName(newFileName))
        return file.name();
    const fs::path to = file.URL().parent_path() / newFileName;
    // The file's own current name counts as taken too, so renaming a file to the name it already
    // has ends here without a notification.
    if (!renameWithoutReplacing(file.URL(), to))
        return file.name();
    file.setURL(to);
    post_(kFileUpdatedNotification, row);
    return to.string();
}

void FileInDocumentsManagedContext::addObserver(FileInDocumentsObserver* observer) {
    // Refusing duplicates means an observer hears each change once, and a single removal is
    // enough.
    if (observer != nullptr && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void FileInDocumentsManagedContext::removeObserver(FileInDocumentsObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void FileInDocumentsManagedContext::post_(const char* name, long row) {
    Notification n{name, this, {{kIndexPathKey, FileIndexPath{0, row}}}};
    // An observer may remove itself (or another) while it hears the change.
    const std::vector<FileInDocumentsObserver*> observers = observers_;
    for (FileInDocumentsObserver* o : observers) {
        // The copy may hold an observer that an earlier one has just removed and perhaps
        // destroyed, so the pointer is looked up in the live list before it is called. One added
        // during the round hears only later changes.
        if (std::find(observers_.begin(), observers_.end(), o) == observers_.end())
            continue;
        if (n.name == kFileRemovedNotification)
            o->fileInDocumentsFileWasRemoved(n);
        else
            o->fileInDocumentsFileWasUpdated(n);
    }
}

// ---- Helpers ----

bool isAcceptableFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean the flag or the call is not supported; other errors, such as EEXIST
    // for a taken name, are final and stay in errno for the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails on a taken name just the same.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

std::optional<fs::path> importFileIntoDocuments(const fs::path& picked, const fs::path& documents,
                                                std::string& error) {
    std::error_code ec;
    // Checked before opening, since opening a named pipe for reading would wait for a writer.
    if (!fs::is_regular_file(picked, ec)) {
        error = "\"" + picked.filename().string() + "\" is not a file that can be imported.";
        return std::nullopt;
    }
    const int in = ::open(picked.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = "\"" + picked.filename().string() + "\" could not be read: " + std::strerror(errno);
        return std::nullopt;
    }
    // The temporary file sits in the target folder because neither a rename nor a hard link can
    // cross file systems. Its only dot is the leading one, so it has no extension and a fetch
    // skips it.
    std::string temp = (documents / ".import-XXXXXX").string();
    // Replaces the X characters in place, so temp holds the real name from here on. The file
    // starts out readable by its owner only, hence the wider mode set after the copy.
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        error = "The file could not be copied into Documents: " + std::string(std::strerror(errno));
        ::close(in);
        return std::nullopt;
    }
    bool copied = copyInto(in, out);
    // Saved at once, because the calls that follow may overwrite errno before the message is
    // built.
    int savedErrno = errno;
    ::close(in);
    ::fchmod(out, 0644);
    // Closing can report a write error that was held back until now. The descriptor is closed in
    // either case, but an earlier copy error keeps its own errno.
    if (::close(out) != 0 && copied) {
        copied = false;
        savedErrno = errno;
    }
    if (!copied) {
        ::unlink(temp.c_str());
        error = "The file could not be copied into Documents: " + std::string(std::strerror(savedErrno));
        return std::nullopt;
    }
    const fs::path name = picked.filename();
    // Only the last extension is split off: a second "a.tar.gz" becomes "a.tar 1.gz".
    const std::string base = name.stem().string();
    const std::string ext = name.extension().string();
    // Tries 101 names: "Song.txt" itself, then "Song 1.txt" up to "Song 100.txt".
    for (int n = 0; n <= 100; ++n) {
        const fs::path candidate =
            documents / (n == 0 ? name.string() : base + " " + std::to_string(n) + ext);
        if (renameWithoutReplacing(temp, candidate))
            return candidate;
        // Only a taken name justifies another try; a full disk or a read-only folder would fail
        // for every number.
        if (errno != EEXIST) {
            savedErrno = errno;
            ::unlink(temp.c_str());
            error = "The file could not be copied into Documents: " + std::string(std::strerror(savedErrno));
            return std::nullopt;
        }
    }
    ::unlink(temp.c_str());
    error = "Documents already holds \"" + name.string() + "\" and 100 numbered copies of it.";
    return std::nullopt;
}

} // namespace vesk::morv
