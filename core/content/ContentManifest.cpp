#include "core/content/ContentManifest.h"

#include <picojson.h>

namespace orvane::content {

const ContentManifest& ContentManifest::Shared() {
    static const ContentManifest manifest = Parse(kOrvaneContentManifestJson);
    return manifest;
}

ContentManifest ContentManifest::Parse(std::string_view json) {
    ContentManifest manifest;
    picojson::value root;
    std::string error;
    picojson::parse(root, json.begin(), json.end(), &error);
    if (!error.empty()) {
        manifest.error_ = error;
        return manifest;
    }
    if (!root.get("packages").is<picojson::array>()) {
        manifest.error_ = "no packages array";
        return manifest;
    }
    // "packages" first (the packages of stored program names), then "extraPackages".
    picojson::array entries = root.get("packages").get<picojson::array>();
    if (root.get("extraPackages").is<picojson::array>()) {
        const picojson::array& extra = root.get("extraPackages").get<picojson::array>();
        entries.insert(entries.end(), extra.begin(), extra.end());
    }
    for (const picojson::value& entry : entries) {
        if (!entry.is<picojson::object>()) {
            continue;
        }
        ManifestPackage package;
        if (entry.get("companyId").is<double>()) {
            package.companyId = static_cast<std::int32_t>(entry.get("companyId").get<double>());
        }
        if (entry.get("packageId").is<double>()) {
            package.packageId = static_cast<std::int32_t>(entry.get("packageId").get<double>());
        }
        if (entry.get("title").is<std::string>()) {
            package.title = entry.get("title").get<std::string>();
        }
        if (entry.get("pcmIndex").is<double>()) {
            package.pcmIndex = static_cast<std::int64_t>(entry.get("pcmIndex").get<double>());
        }
        if (entry.get("fileStem").is<std::string>()) {
            package.fileStem = entry.get("fileStem").get<std::string>();
        }
        manifest.packages_.push_back(std::move(package));
    }
    return manifest;
}

const ManifestPackage* ContentManifest::FindByPcmIndex(std::int64_t pcmIndex) const {
    for (const ManifestPackage& package : packages_) {
        if (package.pcmIndex == pcmIndex) {
            return &package;
        }
    }
    return nullptr;
}

const ManifestPackage* ContentManifest::FindByTitle(std::string_view title) const {
    for (const ManifestPackage& package : packages_) {
        if (package.title == title) {
            return &package;
        }
    }
    return nullptr;
}

} // namespace orvane::content
