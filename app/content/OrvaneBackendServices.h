// The hosted services this program has a client for: the backend client (OrvaneParse). Configuring
// the backend points the client at the settings' server, makes it the receiver of internal-error
// reports and of the downloaded-resource lookups, and starts its fetch on its own queue. The rating
// prompt has no client here and stays off.
#pragma once

#include "app/shell/HostedServiceSettings.h"

#include <cstdint>

namespace orvane::platform::foundation {
class UserDefaults;
}

namespace vesk::morv {

class OrvaneParse;

class OrvaneBackendServices final : public AppHostedServices {
public:
    OrvaneBackendServices(OrvaneParse& parse, orvane::platform::foundation::UserDefaults& defaults);
    ~OrvaneBackendServices() override;

    void configureBackend(const HostedServiceSettings& settings) override;
    void configureRatingPrompt(const HostedServiceSettings&) override {}
    void enteredForeground() override {}

    // The audio set-up, once the instruments play (nothing while the backend is off).
    void reportAudioSetUp(std::int32_t bufferFrames, std::int64_t voices);

private:
    OrvaneParse& parse_;
    orvane::platform::foundation::UserDefaults& defaults_;
    bool bound_ = false;
};

} // namespace vesk::morv
