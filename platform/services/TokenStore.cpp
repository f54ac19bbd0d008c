#include "platform/services/TokenStore.h"

#include <libsecret/secret.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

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

class SecretServiceStore final : public TokenStore {
public:
    std::optional<std::string> load(const std::string& account) override {
        GError* error = nullptr;
        gchar* secret =
            secret_password_lookup_sync(schema(), nullptr, &error, "account", account.c_str(), nullptr);
        if (error != nullptr) {
            g_error_free(error);
            return std::nullopt;
        }
        if (secret == nullptr) {
            return std::nullopt;
        }
        std::string value(secret);
        secret_password_free(secret);
        return value;
    }
    bool save(const std::string& account, const std::string& secret) override {
        GError* error = nullptr;
        const gboolean ok =
            secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, kLabel, secret.c_str(), nullptr,
                                       &error, "account", account.c_str(), nullptr);
        if (error != nullptr) {
            g_error_free(error);
            return false;
        }
        return ok != FALSE;
    }
    void remove(const std::string& account) override {
        GError* error = nullptr;
        secret_password_clear_sync(schema(), nullptr, &error, "account", account.c_str(), nullptr);
        if (error != nullptr) {
            g_error_free(error);
        }
    }
    std::string kind() const override { return "secret-service"; }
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

std::unique_ptr<TokenStore> TokenStore::makeSecretService() {
    if (!sessionBusPresent()) {
        return nullptr;
    }
    // A lookup that comes back without an error means a service answered.
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "account", "probe", nullptr);
    if (secret != nullptr) {
        secret_password_free(secret);
    }
    if (error != nullptr) {
        g_error_free(error);
        return nullptr;
    }
    return std::make_unique<SecretServiceStore>();
}

std::unique_ptr<TokenStore> TokenStore::makeFile(const fs::path& folder) {
    return std::make_unique<FileStore>(folder);
}

std::unique_ptr<TokenStore> TokenStore::makeDefault(const fs::path& folder) {
    if (auto store = makeSecretService()) {
        return store;
    }
    return makeFile(folder);
}

} // namespace orvane::platform::services
