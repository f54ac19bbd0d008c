// The hosted backend, the rating prompt and push messages: no client for them is built into this
// program, so they stay off. Their ids, key and address are settings, empty by default; a service is
// configured only when a client is bound and every value it needs is set.
#pragma once

#include <string>

namespace orvane::platform::foundation {
class UserDefaults;
}

namespace vesk::morv {

struct HostedServiceSettings {
    static constexpr const char* kBackendApplicationIdKey = "backend_application_id";
    static constexpr const char* kBackendClientKeyKey = "backend_client_key";
    static constexpr const char* kBackendServerAddressKey = "backend_server_address";
    static constexpr const char* kRatingStoreIdKey = "rating_store_id";

    std::string backendApplicationId;
    std::string backendClientKey;
    std::string backendServerAddress;
    std::string ratingStoreId;

    bool backendConfigured() const {
        return !backendApplicationId.empty() && !backendClientKey.empty() && !backendServerAddress.empty();
    }
    bool ratingConfigured() const { return !ratingStoreId.empty(); }

    // Missing or non-text values read as empty.
    static HostedServiceSettings read(orvane::platform::foundation::UserDefaults& defaults);
};

// A client of the hosted services, bound by a build that has one.
class AppHostedServices {
public:
    virtual ~AppHostedServices() = default;
    virtual void configureBackend(const HostedServiceSettings& settings) = 0;
    virtual void configureRatingPrompt(const HostedServiceSettings& settings) = 0;
    virtual void enteredForeground() = 0;
};

} // namespace vesk::morv
