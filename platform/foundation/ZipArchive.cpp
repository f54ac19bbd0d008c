/*
 * Unpacks and builds zip archives with libzip, reporting failures as a ZipResult text. Extraction
 * goes over the entries twice: the first pass adds up the declared sizes, the second checks each
 * name, refuses links, makes the parent folders and streams the data out while counting the real
 * bytes. Both create calls check their source and give writeArchive a callback that adds the
 * entries; writeArchive looks after the temporary file, the entry times, the close and the rename.
 * libzip reads the source files during zip_close, so they must still be there after the callback
 * has returned.
 */
#include "platform/foundation/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

namespace orvane::platform::foundation {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyBlockBytes = 64 * 1024;
// The process umask is taken off both modes: 0644 under a umask of 077 gives 0600.
constexpr mode_t kFileMode = 0644;
constexpr mode_t kFolderMode = 0755;

// Used by extraction, which opens the archive read-only: discarding frees the handle and writes
// nothing back.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

ZipResult failure(std::string text) {
    return {false, std::move(text)};
}

// The entry's path components below the target, or an error text for a name that would leave it.
bool entryComponents(const std::string& name, std::vector<std::string>& parts, std::string& error) {
    if (name.empty() || name.front() == '/') {
        error = "entry \"" + name + "\" has an absolute or empty path";
        return false;
    }
    // Splits at '/', dropping empty and "." parts. "a//b/" gives "a", "", "b", "" and leaves {"a",
    // "b"}; the `<=` lets the last, possibly empty, part through, and `end + 1` then passes the
    // size and ends the loop.
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part == "..") {
            error = "entry \"" + name + "\" leaves the target folder";
            return false;
        }
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

bool isLinkEntry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    // On Unix entries the file mode sits in the upper 16 bits: attributes 0xA1FF0000 give mode
    // 0xA1FF, whose type bits 0xA000 are S_IFLNK. Entries from other systems give those bits no
    // such meaning, hence the check of `system`.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Makes each folder of `parts` below `target` (no component may be a link or a file).
bool makeFolders(const fs::path& target, const std::vector<std::string>& parts, std::size_t count,
                 fs::path& out, std::string& error) {
    out = target;
    // `count` lets the caller leave out a file name: for "a/b/c.txt" a count of 2 makes "a" and
    // "a/b", and `out` ends as the folder for the file. With a count of 0 `out` is the target
    // itself.
    for (std::size_t i = 0; i < count; ++i) {
        out /= parts[i];
        struct stat info {};
        // lstat looks at the link itself, so a link to a folder fails the folder test below
        // instead of being walked through.
        if (::lstat(out.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                error = "\"" + out.string() + "\" is in the way";
                return false;
            }
            continue;
        }
        if (::mkdir(out.c_str(), kFolderMode) != 0) {
            error = "can't make \"" + out.string() + "\"";
            return false;
        }
    }
    return true;
}

// `total` is the caller's running sum over all entries, while `written` starts at 0 for each one.
// On failure the partly written file stays on disk.
ZipResult writeEntry(zip_t* archive, zip_uint64_t index, const fs::path& path, std::uint64_t limit,
                     std::uint64_t& total, std::uint64_t totalLimit) {
    EntryPtr entry(zip_fopen_index(archive, index, 0));
    if (!entry) {
        return failure("can't read entry of " + path.filename().string() + ": " + zip_strerror(archive));
    }
    // O_EXCL makes a second entry with the same path fail here instead of overwriting the first.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        return failure("can't create \"" + path.string() + "\"");
    }
    std::array<char, kCopyBlockBytes> buffer{};
    std::uint64_t written = 0;
    ZipResult result;
    for (;;) {
        const zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
        // libzip also reports a checksum mismatch this way, at the end of the data, so an entry
        // can fail after all its bytes were written.
        if (n < 0) {
            result = failure("entry \"" + path.filename().string() + "\" is damaged");
            break;
        }
        if (n == 0) {
            break;
        }
        written += static_cast<std::uint64_t>(n);
        total += static_cast<std::uint64_t>(n);
        // Counts bytes as they inflate, whatever size the entry declared, and tests before
        // writing. With a limit of 100000, a first block of 65536 is written and a second one,
        // making 131072, is refused.
        if (written > limit || total > totalLimit) {
            result = failure("entry \"" + path.filename().string() + "\" inflates past the size limit");
            break;
        }
        // A short write counts as a failure; the rest is not tried again.
        if (::write(fd, buffer.data(), static_cast<std::size_t>(n)) != n) {
            result = failure("can't write \"" + path.string() + "\"");
            break;
        }
    }
    // The descriptor is closed on every way out of the loop. A close error is reported only when
    // nothing failed before it, so the first cause is kept.
    if (::close(fd) != 0 && result.ok) {
        result = failure("can't write \"" + path.string() + "\"");
    }
    return result;
}

// `prefix` must end in '/': with "docs/", a file is named "docs/a.txt" and a subfolder recurses
// with "docs/img/". The folder gets an entry of its own first, so an empty one is kept too.
void addFolder(zip_t* archive, const fs::path& folder, const std::string& prefix, std::string& error) {
    if (zip_dir_add(archive, prefix.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
        error = zip_strerror(archive);
        return;
    }
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        entries.push_back(entry);
    }
    // Directory iteration has no defined order; sorting gives the same tree the same entry order
    // each time.
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& entry : entries) {
        const std::string name = prefix + entry.path().filename().string();
        // This test has to come first, because is_directory and is_regular_file follow links.
        if (entry.is_symlink(ec)) {
            continue;
        }
        if (entry.is_directory(ec)) {
            addFolder(archive, entry.path(), name + "/", error);
        } else if (entry.is_regular_file(ec)) {
            zip_source_t* source = zip_source_file(archive, entry.path().c_str(), 0, -1);
            if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
                // zip_file_add takes over the source only when it succeeds, so after a failure it
                // is still ours to free; freeing null does nothing.
                zip_source_free(source);
                error = zip_strerror(archive);
            }
        }
        // Stops at the first error, also one set in a recursive call, so that its text reaches the
        // caller unchanged.
        if (!error.empty()) {
            return;
        }
    }
}

} // namespace

ZipResult ZipArchive::extract(const fs::path& archivePath, const fs::path& target, const ZipLimits& limits) {
    int code = 0;
    ArchivePtr archive(zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        // There is no archive to ask for a message when opening fails, only the code, which is
        // turned into text here.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        ZipResult result = failure(archivePath.filename().string() +
                                   " is not a readable zip archive: " + zip_error_strerror(&error));
        zip_error_fini(&error);
        return result;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.maxEntries) {
        return failure(archivePath.filename().string() + " has too many entries");
    }
    // The declared sizes are checked before anything is written.
    std::uint64_t declared = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
            return failure("can't read the entries of " + archivePath.filename().string());
        }
        declared += stat.size;
        // Three entries of 200 MiB each pass the default entry limit of 256 MiB, but the third
        // brings the sum to 600 MiB, over the total of 512 MiB.
        if (stat.size > limits.maxEntryBytes || declared > limits.maxTotalBytes) {
            return failure(archivePath.filename().string() + " declares more than the size limit");
        }
    }
    std::uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* rawName = zip_get_name(archive.get(), i, ZIP_FL_ENC_GUESS);
        const std::string name = rawName != nullptr ? rawName : "";
        std::vector<std::string> parts;
        std::string error;
        if (!entryComponents(name, parts, error)) {
            return failure(error);
        }
        if (isLinkEntry(archive.get(), i)) {
            return failure("entry \"" + name + "\" is a link");
        }
        // entryComponents has refused an empty name by now, so back() is valid.
        const bool folderEntry = name.back() == '/';
        // A name such as "./" has no parts left and stands for the target itself. Skipping it here
        // keeps `parts.size() - 1` and `parts.back()` below valid.
        if (parts.empty()) {
            continue;
        }
        fs::path where;
        if (!makeFolders(target, parts, folderEntry ? parts.size() : parts.size() - 1, where, error)) {
            return failure(error);
        }
        if (folderEntry) {
            continue;
        }
        ZipResult written = writeEntry(archive.get(), i, where / parts.back(), limits.maxEntryBytes, total,
                                       limits.maxTotalBytes);
        if (!written) {
            return written;
        }
    }
    return {};
}

namespace {

// Writes an archive through a temporary file beside `destination`, renamed over it: `fill` adds the
// entries and reports an error text; `what` names the source in messages.
ZipResult writeArchive(const fs::path& destination, const std::string& what,
                       std::optional<std::time_t> entryTime,
                       const std::function<void(zip_t*, std::string&)>& fill) {
    std::error_code ec;
    const fs::path temporary = destination.string() + ".partial";
    // A file left by an interrupted run would make the ZIP_EXCL open below fail.
    fs::remove(temporary, ec);
    int code = 0;
    zip_t* archive = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (archive == nullptr) {
        return failure("can't create \"" + temporary.string() + "\"");
    }
    std::string error;
    fill(archive, error);
    // Archives made at build time carry one fixed time, so the same files give the same bytes.
    for (zip_int64_t i = 0; entryTime && error.empty() && i < zip_get_num_entries(archive, 0); ++i)
        if (zip_file_set_mtime(archive, zip_uint64_t(i), *entryTime, 0) != 0)
            error = zip_strerror(archive);
    if (!error.empty()) {
        // Nothing has gone to disk yet, as libzip writes on close, so dropping the handle is
        // enough.
        zip_discard(archive);
        return failure("can't pack \"" + what + "\": " + error);
    }
    // The packing itself happens here. After success the handle is freed and must not be used;
    // after a failure it still exists, so its message is copied first and then it is discarded.
    if (zip_close(archive) != 0) {
        error = zip_strerror(archive);
        zip_discard(archive);
        fs::remove(temporary, ec);
        return failure("can't write \"" + destination.string() + "\": " + error);
    }
    // The temporary file lies in the destination's folder, so the rename stays on one file system
    // and replaces an older archive in a single step.
    fs::rename(temporary, destination, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return failure("can't move the archive to \"" + destination.string() + "\"");
    }
    return {};
}

} // namespace

ZipResult ZipArchive::createFromFolder(const fs::path& folder, const fs::path& destination,
                                       std::optional<std::time_t> entryTime) {
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder is refused as well.
    if (!fs::is_directory(fs::symlink_status(folder, ec))) {
        return failure("\"" + folder.string() + "\" is not a folder");
    }
    // writeArchive runs the callback before it returns, which is why capturing by reference is
    // enough.
    return writeArchive(destination, folder.string(), entryTime, [&](zip_t* archive, std::string& error) {
        addFolder(archive, folder, folder.filename().string() + "/", error);
    });
}

ZipResult ZipArchive::createWithFile(const fs::path& file, const fs::path& destination,
                                     std::optional<std::time_t> entryTime) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) {
        return failure("\"" + file.string() + "\" is not a file");
    }
    return writeArchive(destination, file.string(), entryTime, [&](zip_t* archive, std::string& error) {
        // The offset 0 and length -1 take the file from its start to its end.
        zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
        if (source == nullptr ||
            zip_file_add(archive, file.filename().c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            error = zip_strerror(archive);
        }
    });
}

} // namespace orvane::platform::foundation
