#include "platform/services/TokenStore.h"

#include <libsecret/secret.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace orvane::platform::services {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxSecretBytes = 64 * 1024;
constexpr const char* kSchemaName = "org.orvane.SharingService";
constexpr const char* kLabel = "Orvane sharing service sign-in";
constexpr const char* kFilePrefix = "service-token-";

const SecretSchema* schema() {
    static const SecretSchema s = {
        kSchemaName,
        SECRET_SCHEMA_NONE,
        {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &s;
}

// A session bus is there to ask; without one, libsecret would try to start a bus of its own.
bool sessionBusPresent() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        address != nullptr && *address != '\0') {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime != nullptr && fs::exists(fs::path(runtime) / "bus", ec);
}

// What one request to the Secret Service gave: nothing when it did not end in time or failed.
struct SecretAnswer {
    bool ok = false;
    std::optional<std::string> secret;
};

// Runs `request` (a libsecret call, given a cancellable) on a thread of its own and waits for it at most
// `wait`. libsecret's calls may wait for ever (a prompt nobody answers, a service that never replies), and
// a cancelled prompt still waits for the service to say it ended; so a request still running at the
// deadline is cancelled and left to end by itself, and the caller goes on with a failure.
template <typename Request>
std::optional<SecretAnswer> askSecretService(std::chrono::milliseconds wait, Request request) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        bool finished = false;
        SecretAnswer answer;
        GCancellable* cancellable = g_cancellable_new();
        ~Shared() { g_object_unref(cancellable); }
    };
    auto shared = std::make_shared<Shared>();
    try {
        std::thread([shared, request = std::move(request)] {
            SecretAnswer answer = request(shared->cancellable);
            const std::lock_guard lock(shared->mutex);
            shared->answer = std::move(answer);
            shared->finished = true;
            shared->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock lock(shared->mutex);
    if (!shared->ended.wait_for(lock, wait, [&] { return shared->finished; })) {
        g_cancellable_cancel(shared->cancellable);
        return std::nullopt;
    }
    return std::move(shared->answer);
}

// A lookup that comes back without an error means a service answered.
SecretAnswer lookupSecret(const std::string& account, GCancellable* cancellable) {
    GError* error = nullptr;
    gchar* secret =
        secret_password_lookup_sync(schema(), cancellable, &error, "account", account.c_str(), nullptr);
    SecretAnswer answer;
    answer.ok = error == nullptr;
    if (error != nullptr) {
        g_error_free(error);
    } else if (secret != nullptr) {
        answer.secret = std::string(secret);
    }
    if (secret != nullptr) {
        secret_password_free(secret);
    }
    return answer;
}

class SecretServiceStore final : public TokenStore {
public:
    explicit SecretServiceStore(std::chrono::milliseconds wait) : wait_(wait) {}

    std::optional<std::string> load(const std::string& account) override {
        const auto answer =
            ask_([account](GCancellable* cancellable) { return lookupSecret(account, cancellable); });
        return answer ? answer->secret : std::nullopt;
    }
    bool save(const std::string& account, const std::string& secret) override {
        const auto answer = ask_([account, secret](GCancellable* cancellable) {
            GError* error = nullptr;
            const gboolean stored =
                secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, kLabel, secret.c_str(),
                                           cancellable, &error, "account", account.c_str(), nullptr);
            if (error != nullptr) {
                g_error_free(error);
            }
            return SecretAnswer{error == nullptr && stored != FALSE, std::nullopt};
        });
        return answer && answer->ok;
    }
    void remove(const std::string& account) override {
        ask_([account](GCancellable* cancellable) {
            GError* error = nullptr;
            secret_password_clear_sync(schema(), cancellable, &error, "account", account.c_str(), nullptr);
            if (error != nullptr) {
                g_error_free(error);
            }
            return SecretAnswer{error == nullptr, std::nullopt};
        });
    }
    std::string kind() const override { return "secret-service"; }

private:
    // A service that let one request run out of time is asked nothing more: each request would hold the
    // caller for the whole wait again and leave one more thread waiting on the service.
    template <typename Request> std::optional<SecretAnswer> ask_(Request request) {
        if (silent_) {
            return std::nullopt;
        }
        auto answer = askSecretService(wait_, std::move(request));
        silent_ = !answer.has_value();
        return answer;
    }

    std::chrono::milliseconds wait_;
    bool silent_ = false;
};

class FileStore final : public TokenStore {
public:
    explicit FileStore(fs::path folder) : folder_(std::move(folder)) {}

    std::optional<std::string> load(const std::string& account) override {
        const fs::path file = fileFor_(account);
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            return std::nullopt;
        }
        struct stat info {};
        std::optional<std::string> result;
        // Only a plain file of ours that nobody else may read.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
            (info.st_mode & 077) == 0 && static_cast<std::size_t>(info.st_size) <= kMaxSecretBytes) {
            std::string text(static_cast<std::size_t>(info.st_size), '\0');
            std::size_t got = 0;
            while (got < text.size()) {
                const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
                if (n <= 0) {
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
            if (got == text.size()) {
                result = std::move(text);
            }
        }
        ::close(fd);
        return result;
    }
    bool save(const std::string& account, const std::string& secret) override {
        if (secret.size() > kMaxSecretBytes) {
            return false;
        }
        std::error_code ec;
        if (!fs::exists(folder_, ec)) {
            fs::create_directories(folder_, ec);
            fs::permissions(folder_, fs::perms::owner_all, ec);
        }
        const fs::path file = fileFor_(account);
        const fs::path temporary = file.string() + ".tmp";
        ::unlink(temporary.c_str());
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        std::size_t done = 0;
        bool ok = ::fchmod(fd, 0600) == 0;
        while (ok && done < secret.size()) {
            const ssize_t n = ::write(fd, secret.data() + done, secret.size() - done);
            ok = n > 0;
            done += ok ? static_cast<std::size_t>(n) : 0;
        }
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        if (!ok || ::rename(temporary.c_str(), file.c_str()) != 0) {
            ::unlink(temporary.c_str());
            return false;
        }
        return true;
    }
    void remove(const std::string& account) override { ::unlink(fileFor_(account).c_str()); }
    std::string kind() const override { return "file"; }

private:
    fs::path fileFor_(const std::string& account) const {
        std::string safe;
        for (unsigned char c : account) {
            safe += std::isalnum(c) || c == '-' || c == '_' ? static_cast<char>(c) : '_';
        }
        return folder_ / (kFilePrefix + safe);
    }
    fs::path folder_;
};

} // namespace

std::unique_ptr<TokenStore> TokenStore::makeSecretService(std::chrono::milliseconds wait) {
    if (!sessionBusPresent()) {
        return nullptr;
    }
    const auto answer =
        askSecretService(wait, [](GCancellable* cancellable) { return lookupSecret("probe", cancellable); });
    if (!answer || !answer->ok) {
        return nullptr;
    }
    return std::make_unique<SecretServiceStore>(wait);
}

std::unique_ptr<TokenStore> TokenStore::makeFile(const fs::path& folder) {
    return std::make_unique<FileStore>(folder);
}

std::unique_ptr<TokenStore> TokenStore::makeDefault(const fs::path& folder, std::chrono::milliseconds wait) {
    if (auto store = makeSecretService(wait)) {
        return store;
    }
    return makeFile(folder);
}

} // namespace orvane::platform::services
