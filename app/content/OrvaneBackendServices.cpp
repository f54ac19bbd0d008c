/*
 * Ties the backend client to two program-wide hooks, the internal-error receiver and the
 * downloaded-resource lookups. configureBackend sets up the client, installs the hooks and then
 * starts the fetch; bound_ records that this happened, and both the audio report and the clean-up
 * in the destructor depend on it.
 */
#include "app/content/OrvaneBackendServices.h"

#include "app/content/OrvaneParse.h"
#include "app/content/StoreItemReports.h"
#include "app/hosting/OrvaneAppErrorReporting.h"
#include "app/hosting/OrvaneCloudResource.h"
#include "platform/foundation/UserDefaults.h"

#include <filesystem>

namespace vesk::morv {

OrvaneBackendServices::OrvaneBackendServices(OrvaneParse& parse,
                                             orvane::platform::foundation::UserDefaults& defaults)
    : parse_(parse), defaults_(defaults) {}

OrvaneBackendServices::~OrvaneBackendServices() {
    // The hooks hold a plain pointer to the client, so they are emptied here, but only if this
    // object installed them.
    if (bound_) {
        OrvaneAppErrorReporting::install({});
        OrvaneCloudResource::setDownloadLookups({}, {});
    }
}

void OrvaneBackendServices::configureBackend(const HostedServiceSettings& settings) {
    if (!settings.backendConfigured()) {
        return;
    }
    orvane::platform::services::BackendSettings backend;
    backend.serverAddress = settings.backendServerAddress;
    backend.applicationId = settings.backendApplicationId;
    backend.clientKey = settings.backendClientKey;
    backend.caFile = defaults_.stringForKey(kContentCAFileKey).value_or("");
    parse_.configure(std::move(backend));
    // The closures capture the client's address, not this object; the client must live at least
    // until the destructor has emptied the hooks.
    OrvaneParse* parse = &parse_;
    OrvaneAppErrorReporting::install(
        [parse](const std::string& name, std::int32_t code, const std::string& info,
                const std::string& version) { parse->reportInternalError(name, code, info, version); });
    OrvaneCloudResource::setDownloadLookups(
        [parse](const std::string& name, const std::string& ext) {
            return parse->getResourceFilePath(name, ext);
        },
        [parse](const std::string& name, const std::string& ext) -> std::optional<std::string> {
            // A folder that could not be unpacked leaves the shipped files in use.
            auto folder = parse->getResourceDirPath(name, ext);
            std::error_code ec;
            // getResourceDirPath only forms the name, so the folder's presence is tested here.
            return folder && std::filesystem::is_directory(*folder, ec) ? folder : std::nullopt;
        });
    bound_ = true;
    // Has to follow configure, because fetch does nothing without a client.
    parse_.fetch();
}

void OrvaneBackendServices::reportAudioSetUp(std::int32_t bufferFrames, std::int64_t voices) {
    if (bound_) {
        parse_.reportDSPSettings(bufferFrames, voices);
    }
}

} // namespace vesk::morv
