// The platform store's hosted-content downloads, as an interface: this system has no such store, so
// nothing implements it in the program and nothing starts it; the store item list observes whatever
// implementation is bound (tests bind a scripted one).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vesk::morv {

// One hosted-content download as the store reports it.
struct HostedContentDownload {
    std::string identifier;              // the package identifier (may be empty)
    float progress = 0.0f;               // 0..1
    std::filesystem::path contentFolder; // the package's top folder, once finished
    std::string error;                   // empty when none
};

// The store's record of a product: its download-content version and lengths.
struct HostedContentProduct {
    std::string version;
    std::optional<std::int64_t> firstLength;
};

class HostedContentObserver {
public:
    virtual ~HostedContentObserver() = default;
    virtual void storeDownloadUpdated(const HostedContentDownload& download) = 0;
    virtual void storeDownloadFinished(const HostedContentDownload& download) = 0;
    virtual void storeDownloadFailed(const HostedContentDownload& download) = 0;
    virtual void storeDownloadPaused(const HostedContentDownload& download) = 0;
    virtual void storeDownloadCanceled(const HostedContentDownload& download) = 0;
    // Asked before a product's downloads are started: true when its sample data is installed.
    virtual bool wasContentDeployed(const std::string& identifier) = 0;
};

class HostedContentService {
public:
    virtual ~HostedContentService() = default;
    virtual void setObserver(HostedContentObserver* observer) = 0;
    virtual std::optional<HostedContentProduct> product(const std::string& identifier) = 0;
};

} // namespace vesk::morv
