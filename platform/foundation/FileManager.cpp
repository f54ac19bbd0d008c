/*
 * Writes, copies, moves and removes files so that a destination never shows a half-written state.
 * New content goes into a temporary file beside the target and is renamed over it, or, where
 * replacing is not wanted, renamed only if the name is free. Removal walks the tree through open
 * directory descriptors. A backup-exclusion mark is kept as an extended attribute. Failures come
 * back as error codes built from errno or the filesystem library.
 */
#include "platform/foundation/FileManager.h"

#include "platform/foundation/FoundationConstants.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace orvane::platform::foundation {

namespace fs = std::filesystem;

namespace {

// Call it straight after the failing call, before anything else can overwrite errno.
std::error_code lastError() {
    return std::error_code(errno, std::system_category());
}

// A name beside `target` that no other writer in this or another process picks.
fs::path temporarySibling(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    // The process id separates processes and the counter separates calls within one: "take.wav" in
    // process 4242 first gives ".take.wav.tmp.4242.0".
    std::string name = "." + target.filename().string() + ".tmp." + std::to_string(::getpid()) + "." +
                       std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
    // The same folder keeps the later rename within one file system, which rename() requires.
    return target.parent_path() / name;
}

std::error_code writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // write() may accept fewer bytes than asked: if 4096 of 10000 are taken, the loop goes on
        // with the remaining 5904.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

// Renames without replacing; where the file system lacks that, links and unlinks instead.
std::error_code renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    // Only these two errors mean that the flag or the call is unsupported; others, such as an
    // existing target, are final.
    if (errno != EINVAL && errno != ENOSYS) {
        return lastError();
    }
    // link() fails when the target name exists, so the fallback does not replace either.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return lastError();
    }
    ::unlink(from.c_str());
    return {};
}

// Removes the entry `name` inside the open directory `dirFd`, descending into directories without ever
// following a symbolic link.
std::error_code removeAt(int dirFd, const char* name) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return lastError();
    }
    if (!S_ISDIR(st.st_mode)) {
        return ::unlinkat(dirFd, name, 0) == 0 ? std::error_code() : lastError();
    }
    // If the entry was swapped for a symbolic link since the check above, O_NOFOLLOW makes the
    // open fail instead of leaving the tree.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    // On success the stream owns fd, and closedir() closes it; only the failure branch closes fd
    // itself.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        std::error_code ec = lastError();
        ::close(fd);
        return ec;
    }
    std::error_code result;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view child = entry->d_name;
        if (child == "." || child == "..") {
            continue;
        }
        // The first failure ends the walk; entries already removed stay removed.
        if (std::error_code ec = removeAt(fd, entry->d_name)) {
            result = ec;
            break;
        }
    }
    ::closedir(dir);
    if (result) {
        return result;
    }
    // A directory can be removed only when empty, hence after its children.
    return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 ? std::error_code() : lastError();
}

} // namespace

std::error_code FileManager::writeFileAtomically(const fs::path& path, std::string_view bytes) {
    const fs::path temp = temporarySibling(path);
    // O_EXCL refuses a name that already exists, so no other file is overwritten; the mode is
    // narrowed by the process umask.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return lastError();
    }
    std::error_code ec = writeAll(fd, bytes);
    // Flushed before the rename, or a crash could leave the final name on a file whose data never
    // reached the disk.
    if (!ec && ::fsync(fd) != 0) {
        ec = lastError();
    }
    // close() comes first in the condition so that it runs even after an earlier error, which is
    // then kept as the one to report.
    if (::close(fd) != 0 && !ec) {
        ec = lastError();
    }
    if (!ec && ::rename(temp.c_str(), path.c_str()) != 0) {
        ec = lastError();
    }
    if (ec) {
        ::unlink(temp.c_str());
    }
    return ec;
}

// An existing destination is replaced in one step by the rename; until then it keeps its old
// content.
std::error_code FileManager::replaceWithCopy(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    const fs::path temp = temporarySibling(destination);
    fs::copy_file(source, temp, fs::copy_options::none, ec);
    if (!ec) {
        fs::rename(temp, destination, ec);
    }
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
    }
    return ec;
}

std::error_code FileManager::copyFile(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    // symlink_status() looks at the link itself, so even a dangling link counts as an existing
    // destination.
    if (fs::exists(fs::symlink_status(destination, ec))) {
        return std::make_error_code(std::errc::file_exists);
    }
    const fs::path temp = temporarySibling(destination);
    fs::copy_file(source, temp, fs::copy_options::none, ec);
    if (!ec) {
        // Something may have taken the name during the copy, so the rename checks again.
        ec = renameNoReplace(temp, destination);
    }
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
    }
    return ec;
}

std::error_code FileManager::moveFile(const fs::path& source, const fs::path& destination) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    const int err = errno;
    // EXDEV means two different file systems, where a rename is impossible; this and an
    // unsupported flag lead to copying.
    if (err != EXDEV && err != EINVAL && err != ENOSYS) {
        return std::error_code(err, std::system_category());
    }
    if (std::error_code ec = copyFile(source, destination)) {
        return ec;
    }
    // The source goes only after the copy stands under its final name, so a failed copy leaves it
    // in place.
    return ::unlink(source.c_str()) == 0 ? std::error_code() : lastError();
}

std::error_code FileManager::removeItem(const fs::path& path) {
    if (path.empty()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    fs::path parent = path.parent_path();
    const fs::path name = path.filename();
    // Refuses paths that name no entry of their own, such as "/", "..", or "takes/" with its
    // trailing slash.
    if (name.empty() || name == "." || name == "..") {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (parent.empty()) {
        // A bare name such as "take.wav" is looked up in the current directory.
        parent = ".";
    }
    const int dirFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return lastError();
    }
    std::error_code ec = removeAt(dirFd, name.c_str());
    ::close(dirFd);
    return ec;
}

std::error_code FileManager::setExcludedFromBackup(const fs::path& path, bool excluded) {
    if (excluded) {
        const char value = '1';
        // Flag 0 creates or replaces the attribute, so marking a file twice succeeds.
        return ::setxattr(path.c_str(), kExcludeFromBackupAttribute, &value, 1, 0) == 0 ? std::error_code()
                                                                                        : lastError();
    }
    // ENODATA means the mark was not there, which is already the wanted state.
    if (::removexattr(path.c_str(), kExcludeFromBackupAttribute) == 0 || errno == ENODATA) {
        return {};
    }
    return lastError();
}

std::optional<bool> FileManager::isExcludedFromBackup(const fs::path& path) {
    char value = 0;
    const ssize_t n = ::getxattr(path.c_str(), kExcludeFromBackupAttribute, &value, 1);
    // Presence alone decides: an empty value counts as well, and the byte read is not looked at.
    if (n >= 0) {
        return true;
    }
    if (errno == ENODATA) {
        return false;
    }
    return std::nullopt;
}

} // namespace orvane::platform::foundation
