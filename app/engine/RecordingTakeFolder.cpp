#include "app/engine/RecordingTakeFolder.h"

#include "core/macro/ProgramUuid.h"
#include "platform/foundation/Paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace vesk::morv {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kLockFileMode = 0600;
// A folder being made: the lock goes in before it gets its name, so no other instance sees it unlocked.
constexpr const char* kPendingPrefix = ".pending-";

struct TakeFolderState {
    std::mutex mutex;
    fs::path own;
    int lockFd = -1;
    std::function<void(const fs::path&)> keeper;
    pid_t owner = ::getpid();
    bool exitWorkRegistered = false;
    bool ended = false;
};

// Never destroyed: the work at exit still reads it.
TakeFolderState& takeFolderState() {
    static TakeFolderState* const s = new TakeFolderState;
    return *s;
}

bool isTakeFile(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_regular_file(ec) && !entry.is_symlink(ec) &&
           entry.path().extension() == RecordingTakeFolder::kTakeExtension;
}

std::vector<fs::path> takesInFolder(const fs::path& folder) {
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isTakeFile(*it))
            continue;
        std::error_code timeError;
        found.emplace_back(it->last_write_time(timeError), it->path());
    }
    std::sort(found.begin(), found.end());
    std::vector<fs::path> takes;
    for (auto& [time, path] : found)
        takes.push_back(std::move(path));
    return takes;
}

// A lock on `folder`'s lock file, or -1 when a running instance holds it. A folder without a lock file
// is one whose owner has gone; one whose lock is no plain file is no folder of ours and is left alone.
int lockTakeFolder(const fs::path& folder, bool& held) {
    held = false;
    const int fd = ::open((folder / RecordingTakeFolder::kLockFileName).c_str(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kLockFileMode);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    held = true;
    return fd;
}

void keepTakesAtExit() {
    TakeFolderState& s = takeFolderState();
    if (::getpid() != s.owner)
        return; // a child made by fork() leaves the folder alone
    std::lock_guard lock(s.mutex);
    if (s.own.empty() || s.ended)
        return;
    s.ended = true;
    if (s.keeper) {
        for (const fs::path& take : takesInFolder(s.own))
            s.keeper(take);
    }
    if (!takesInFolder(s.own).empty())
        return; // left for the next start
    std::error_code ec;
    fs::remove_all(s.own, ec);
}

// Moves `take` into `folder` under its own name or, when that is taken, "<stem>-<n><extension>"; never
// replaces a file. False when it could not be moved.
bool moveInWithoutReplacing(const fs::path& take, const fs::path& folder) {
    constexpr int kMaxNumber = 100000;
    const std::string stem = take.stem().string(), extension = take.extension().string();
    for (int n = 1; n <= kMaxNumber; ++n) {
        const fs::path to =
            folder / (n == 1 ? take.filename().string() : stem + "-" + std::to_string(n) + extension);
        if (::renameat2(AT_FDCWD, take.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the flag: a hard link fails on a taken name just the same.
            if (::link(take.c_str(), to.c_str()) == 0) {
                ::unlink(take.c_str());
                return true;
            }
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Goes through the folder of a run that ended (its lock held); true when it was removed.
bool adoptFolder(const fs::path& folder, const fs::path& mine,
                 const RecordingTakeFolder::LeftOverCheck& check, std::vector<fs::path>* leftBehind) {
    for (const fs::path& take : takesInFolder(folder)) {
        const auto verdict = check ? check(take) : RecordingTakeFolder::LeftOver::Adopt;
        std::error_code ec;
        if (verdict == RecordingTakeFolder::LeftOver::Delete)
            fs::remove(take, ec);
        else if (verdict == RecordingTakeFolder::LeftOver::Adopt)
            moveInWithoutReplacing(take, mine);
    }
    // What is left: the lock, the take editor's scratch (gone with its run) and whatever else stays.
    bool onlyTheLock = true;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == RecordingTakeFolder::kLockFileName)
            continue;
        std::error_code typeError;
        if (name.rfind(RecordingTakeFolder::kScratchPrefix, 0) == 0 && it->is_directory(typeError) &&
            !it->is_symlink(typeError)) {
            std::error_code removeError;
            fs::remove_all(it->path(), removeError);
            if (!removeError)
                continue;
        }
        onlyTheLock = false;
        if (leftBehind != nullptr)
            leftBehind->push_back(it->path());
    }
    if (ec || !onlyTheLock)
        return false;
    std::error_code removeError;
    fs::remove(folder / RecordingTakeFolder::kLockFileName, removeError);
    return fs::remove(folder, removeError);
}

} // namespace

fs::path RecordingTakeFolder::root() {
    return orvane::platform::foundation::Paths::libraryDirectory() / kFolderName;
}

fs::path RecordingTakeFolder::own() {
    TakeFolderState& s = takeFolderState();
    std::lock_guard lock(s.mutex);
    const fs::path base = root();
    std::error_code ec;
    // Made again when the Library moved (tests move it between cases) or the folder was removed.
    if (!s.own.empty() && s.own.parent_path() == base && fs::is_directory(s.own, ec))
        return s.own;
    if (s.lockFd >= 0)
        ::close(s.lockFd);
    s.lockFd = -1;
    s.own.clear();
    const std::string id = ProgramUuid::generateText();
    const fs::path pending = base / (kPendingPrefix + id);
    fs::create_directories(pending, ec);
    if (ec)
        return {};
    fs::permissions(pending, fs::perms::owner_all, ec);
    bool held = false;
    const int fd = lockTakeFolder(pending, held);
    const fs::path folder = base / id;
    if (!held || ::rename(pending.c_str(), folder.c_str()) != 0) {
        if (fd >= 0)
            ::close(fd);
        fs::remove_all(pending, ec);
        return {};
    }
    s.own = folder;
    s.lockFd = fd; // held until the process ends
    if (!s.exitWorkRegistered)
        s.exitWorkRegistered = std::atexit(&keepTakesAtExit) == 0;
    return s.own;
}

std::vector<fs::path> RecordingTakeFolder::adoptLeftOvers(const LeftOverCheck& check,
                                                          std::vector<fs::path>* leftBehind) {
    const fs::path mine = own();
    if (mine.empty())
        return {};
    std::error_code ec;
    for (fs::directory_iterator it(root(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        std::error_code typeError;
        if (folder == mine || !it->is_directory(typeError) || it->is_symlink(typeError) ||
            folder.filename().string().rfind('.', 0) == 0)
            continue;
        bool held = false;
        const int fd = lockTakeFolder(folder, held);
        if (!held)
            continue; // a running instance's
        adoptFolder(folder, mine, check, leftBehind);
        ::close(fd);
    }
    return takes();
}

std::vector<fs::path> RecordingTakeFolder::takes() {
    const fs::path mine = own();
    return mine.empty() ? std::vector<fs::path>{} : takesInFolder(mine);
}

void RecordingTakeFolder::endRun() {
    keepTakesAtExit();
}

void RecordingTakeFolder::setKeeperAtExit(std::function<void(const fs::path& take)> keep) {
    own();
    TakeFolderState& s = takeFolderState();
    std::lock_guard lock(s.mutex);
    s.keeper = std::move(keep);
}

} // namespace vesk::morv
