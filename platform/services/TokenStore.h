// Where a service's tokens are kept: the desktop's Secret Service (libsecret) when one answers on the
// session bus, otherwise a file readable by its owner only (mode 0600) in the config folder. A token is
// never written to user defaults, Documents or a log.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orvane::platform::services {

class TokenStore {
public:
    virtual ~TokenStore() = default;
    virtual std::optional<std::string> load(const std::string& account) = 0;
    virtual bool save(const std::string& account, const std::string& secret) = 0;
    virtual void remove(const std::string& account) = 0;
    virtual std::string kind() const = 0; // "secret-service" or "file"

    // How long one request to the Secret Service may take. A service that does not answer by then (a stuck
    // daemon, an unlock prompt nobody answers) fails the request, and the store asks it nothing more: the
    // caller (the screens' thread, mostly) is never held longer than this.
    static constexpr std::chrono::milliseconds kSecretServiceWait{30'000};

    // The Secret Service when it answers, else a file store in `folder`.
    static std::unique_ptr<TokenStore> makeDefault(const std::filesystem::path& folder,
                                                   std::chrono::milliseconds wait = kSecretServiceWait);
    // A Secret Service store, or null when no service answers on the session bus within `wait`.
    static std::unique_ptr<TokenStore> makeSecretService(std::chrono::milliseconds wait = kSecretServiceWait);
    static std::unique_ptr<TokenStore> makeFile(const std::filesystem::path& folder);
};

} // namespace orvane::platform::services
