/*
 * Keeps each settings suite as a dictionary in memory, backed by one property-list file. Lookups
 * first compare the file's stamp with the one last loaded and reread it when they differ, then
 * fall back to the registered defaults. Setters lock the folder, reread, change the dictionary and
 * write it whole, so changes by several processes are merged. After a successful write a second
 * copy is saved, from which a damaged file is restored. mutex_ guards a suite's state, and the
 * private helpers that touch it expect the caller to hold it.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::platform::foundation {

namespace fs = std::filesystem;

namespace {

// An exclusive lock on the suite's folder for one read-modify-write, so that two processes (the app and
// the plug-in share the group suite) never lose each other's changes. Without a folder there is nothing
// to guard yet.
class FolderLock {
public:
    // A folder that can't be opened leaves fd_ negative and nothing locked. The lock belongs to
    // this one open descriptor, so a second FolderLock on the same folder in the same thread would
    // wait forever. O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and
    // holding the lock on.
    explicit FolderLock(const fs::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0) {
            // Tries again only when a signal interrupted the wait.
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            ::close(fd_); // closing releases the lock
        }
    }
    // A copy would close the same descriptor twice and release the lock early.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

std::mutex& handlerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Read or replace the handler only with handlerMutex() held.
UserDefaults::WriteFailureHandler& writeFailureHandler() {
    static UserDefaults::WriteFailureHandler handler;
    return handler;
}

} // namespace

void UserDefaults::setWriteFailureHandler(WriteFailureHandler handler) {
    std::lock_guard lock(handlerMutex());
    writeFailureHandler() = std::move(handler);
}

// The handler is copied under its lock and called outside it, so it may install another handler.
// The setters call this after releasing mutex_, which leaves the handler free to query the suite.
void UserDefaults::reportWriteFailure_(const std::error_code& error) const {
    WriteFailureHandler handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = writeFailureHandler();
    }
    if (handler) {
        handler(suiteName_, file_, error);
    } else {
        std::fprintf(stderr, "%s: the settings file %s cannot be written: %s\n",
                     program_invocation_short_name, file_.c_str(), error.message().c_str());
    }
}

// Each write replaces the stored error, so a later successful one empties this text.
std::string UserDefaults::lastWriteError() {
    std::lock_guard lock(mutex_);
    return lastWriteError_ ? lastWriteError_.message() : std::string();
}

UserDefaults& UserDefaults::standard() {
    return suite(kStandardSuiteName);
}

// Entries aren't removed and each object sits behind its own pointer, so a returned reference
// stays good as the registry grows. The lock covers construction too, so two first callers get the
// same object.
UserDefaults& UserDefaults::suite(const std::string& suiteName) {
    static std::mutex registryMutex;
    static std::map<std::string, std::unique_ptr<UserDefaults>> registry;
    std::lock_guard lock(registryMutex);
    auto& slot = registry[suiteName];
    if (!slot) {
        slot = std::make_unique<UserDefaults>(suiteName);
    }
    return *slot;
}

UserDefaults::UserDefaults(const std::string& suiteName)
    : UserDefaults(suiteName,
                   Paths::configDirectory() / (fileNameForSuite(suiteName) + kSuiteFileExtension)) {}

UserDefaults::UserDefaults(const std::string& suiteName, fs::path file)
    : suiteName_(suiteName), file_(std::move(file)) {
    std::lock_guard lock(mutex_);
    reloadIfChanged_();
}

// Keeps a suite inside the configuration folder and its file visible: "group/a" becomes "group_a",
// ".x" becomes "_.x" and an empty name becomes "_". Each byte of a non-ASCII character turns into
// its own underscore.
std::string UserDefaults::fileNameForSuite(std::string_view suiteName) {
    std::string name;
    for (char c : suiteName) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == '-';
        name.push_back(plain ? c : '_');
    }
    if (name.empty() || name.front() == '.') {
        name.insert(name.begin(), '_');
    }
    return name;
}

UserDefaults::FileStamp UserDefaults::stamp_(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return FileStamp{};
    }
    // Size and inode back up the time: a file renamed into place normally has another inode, even
    // when its time and size are equal.
    return FileStamp{static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino)};
}

void UserDefaults::reloadIfChanged_() {
    const FileStamp now = stamp_(file_);
    if (now == loadedStamp_) {
        return;
    }
    // Stored before reading, so a write that lands during the read shows as a change next time. It
    // also means that a damaged file is dealt with once and not on each lookup.
    loadedStamp_ = now;
    if (now.mtimeNs < 0) {
        // The file is gone (or never existed): the suite is empty.
        values_.clear();
        return;
    }
    if (auto read = readDictionary_(file_)) {
        values_ = std::move(*read);
        return;
    }
    // A damaged or foreign file: its bytes are kept beside it, and the values of the last good write
    // come back and are written in its place (nothing without such a write).
    const fs::path kept = keepUnreadable_();
    auto lastGood = readDictionary_(lastGoodPath_());
    values_ = lastGood ? std::move(*lastGood) : PropertyValue::Dictionary{};
    std::fprintf(stderr, "%s: the settings file %s cannot be read%s%s; %s\n", program_invocation_short_name,
                 file_.c_str(), kept.empty() ? "" : ", a copy of it is kept as ", kept.c_str(),
                 lastGood ? "the settings of its last good save are used" : "the default settings are used");
    if (lastGood) {
        write_(); // a failure is kept in lastWriteError_ and reported by the next setter's write
    }
}

// A readable property list whose root isn't a dictionary counts as unreadable too.
std::optional<PropertyValue::Dictionary> UserDefaults::readDictionary_(const fs::path& file) {
    auto root = PropertyList::readFile(file);
    const PropertyValue::Dictionary* dict = root ? root->getIf<PropertyValue::Dictionary>() : nullptr;
    if (dict == nullptr) {
        return std::nullopt;
    }
    return *dict;
}

fs::path UserDefaults::lastGoodPath_() const {
    return file_.string() + ".last-good";
}

// Takes the first free name: ".unreadable", then "-1" up to "-999" after it. The result is empty
// when all are taken or the copy fails.
fs::path UserDefaults::keepUnreadable_() const {
    std::error_code ec;
    for (int n = 0; n < 1000; ++n) {
        const fs::path copy =
            file_.string() + ".unreadable" + (n == 0 ? std::string() : "-" + std::to_string(n));
        // Looks at the link itself, so a dangling symbolic link also counts as a taken name.
        if (fs::exists(fs::symlink_status(copy, ec))) {
            continue;
        }
        if (fs::copy_file(file_, copy, fs::copy_options::none, ec)) {
            return copy;
        }
        return {};
    }
    return {};
}

// The order matters: the last-good copy is touched only once the main file is written, so a failed
// save leaves the earlier copy in place.
std::error_code UserDefaults::write_() {
    const std::string text = PropertyList::toXml(PropertyValue(values_));
    lastWriteError_ = FileManager::writeFileAtomically(file_, text);
    if (lastWriteError_) {
        return lastWriteError_;
    }
    // Taking over the new stamp keeps the next lookup from rereading what was just written.
    loadedStamp_ = stamp_(file_);
    // The copy a damaged file is replaced from.
    FileManager::writeFileAtomically(lastGoodPath_(), text);
    return {};
}

// A saved value hides a registered one. The result is a copy, since a later reload may replace the
// dictionary.
std::optional<PropertyValue> UserDefaults::lookup_(const std::string& key) {
    reloadIfChanged_();
    if (auto it = values_.find(key); it != values_.end()) {
        return it->second;
    }
    if (auto it = registered_.find(key); it != registered_.end()) {
        return it->second;
    }
    return std::nullopt;
}

// These stay in memory: write_ saves values_ alone. Registering a key again replaces its earlier
// default.
void UserDefaults::registerDefaults(const PropertyValue::Dictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) {
        registered_.insert_or_assign(key, value);
    }
}

std::optional<PropertyValue> UserDefaults::objectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    return lookup_(key);
}

// A missing key and a value that doesn't convert both give false; integerForKey and doubleForKey
// give zero in the same way.
bool UserDefaults::boolForKey(const std::string& key) {
    auto v = objectForKey(key);
    return v ? v->toBool().value_or(false) : false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) {
    auto v = objectForKey(key);
    return v ? v->toInteger().value_or(0) : 0;
}

double UserDefaults::doubleForKey(const std::string& key) {
    auto v = objectForKey(key);
    return v ? v->toReal().value_or(0.0) : 0.0;
}

// Only signed integers are turned into text, so 42 gives "42"; booleans, reals and large unsigned
// numbers give nothing.
std::optional<std::string> UserDefaults::stringForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (!v) {
        return std::nullopt;
    }
    if (const auto* s = v->getIf<std::string>()) {
        return *s;
    }
    if (const auto* i = v->getIf<std::int64_t>()) {
        return std::to_string(*i);
    }
    return std::nullopt;
}

std::optional<PropertyValue::Data> UserDefaults::dataForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (const auto* d = v ? v->getIf<PropertyValue::Data>() : nullptr) {
        return *d;
    }
    return std::nullopt;
}

std::optional<PropertyValue::Array> UserDefaults::arrayForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (const auto* a = v ? v->getIf<PropertyValue::Array>() : nullptr) {
        return *a;
    }
    return std::nullopt;
}

std::optional<PropertyValue::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (const auto* d = v ? v->getIf<PropertyValue::Dictionary>() : nullptr) {
        return *d;
    }
    return std::nullopt;
}

PropertyValue::Dictionary UserDefaults::dictionaryRepresentation() {
    std::lock_guard lock(mutex_);
    reloadIfChanged_();
    // Starts from the defaults so that saved values overwrite them, matching the precedence in
    // lookup_.
    PropertyValue::Dictionary all = registered_;
    for (const auto& [key, value] : values_) {
        all.insert_or_assign(key, value);
    }
    return all;
}

bool UserDefaults::setObject(const std::string& key, PropertyValue value) {
    // A refusal here changes nothing and doesn't reach the failure handler or lastWriteError().
    if (!PropertyList::isText(key) || !PropertyList::isWritable(value)) {
        return false;
    }
    std::error_code error;
    {
        std::lock_guard lock(mutex_);
        std::error_code ec;
        // Must come before the lock, which needs an existing folder to open.
        fs::create_directories(file_.parent_path(), ec);
        FolderLock folderLock(file_.parent_path());
        // Reread under the folder lock: if another process has just saved key A, writing B from
        // the older dictionary would drop A.
        reloadIfChanged_();
        values_.insert_or_assign(key, std::move(value));
        // If this fails, the new value still stays in memory and is served until the file's stamp
        // changes.
        error = write_();
    }
    if (error) {
        reportWriteFailure_(error);
    }
    return !error;
}

bool UserDefaults::removeObject(const std::string& key) {
    std::error_code error;
    {
        std::lock_guard lock(mutex_);
        FolderLock folderLock(file_.parent_path());
        reloadIfChanged_();
        // An absent key needs no write and counts as success. A registered default isn't removed
        // and shows through again afterwards.
        if (values_.erase(key) == 0) {
            return true;
        }
        error = write_();
    }
    if (error) {
        reportWriteFailure_(error);
    }
    return !error;
}

// Setters write at once, so nothing is waiting to be saved; this only picks up outside changes.
// False means the file changed again during the call.
bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    reloadIfChanged_();
    return loadedStamp_ == stamp_(file_);
}

} // namespace orvane::platform::foundation
