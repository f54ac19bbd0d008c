/*
 * Copies four texts out of the user defaults, so later changes there show only after another read.
 */
#include "app/shell/HostedServiceSettings.h"

#include "platform/foundation/UserDefaults.h"

namespace vesk::morv {

HostedServiceSettings HostedServiceSettings::read(orvane::platform::foundation::UserDefaults& defaults) {
    // The empty fallback is what makes backendConfigured and ratingConfigured answer false for an
    // unset key.
    auto text = [&](const char* key) { return defaults.stringForKey(key).value_or(std::string()); };
    HostedServiceSettings settings;
    settings.backendApplicationId = text(kBackendApplicationIdKey);
    settings.backendClientKey = text(kBackendClientKeyKey);
    settings.backendServerAddress = text(kBackendServerAddressKey);
    settings.ratingStoreId = text(kRatingStoreIdKey);
    return settings;
}

} // namespace vesk::morv
