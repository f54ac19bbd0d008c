#include "core/content/ContentManifest.h"

#include <picojson.h>

namespace orvane::content {

namespace {

// The member `key` of an object; a null value for anything else (picojson's get throws on non-objects).
const picojson::value& Field(const picojson::value& entry, const char* key) {
    static const picojson::value none;
    return entry.is<picojson::object>() ? entry.get(key) : none;
}

std::string Text(const picojson::value& entry, const char* key) {
    const picojson::value& v = Field(entry, key);
    return v.is<std::string>() ? v.get<std::string>() : std::string();
}

double Number(const picojson::value& entry, const char* key, double fallback) {
    const picojson::value& v = Field(entry, key);
    return v.is<double>() ? v.get<double>() : fallback;
}

bool Flag(const picojson::value& entry, const char* key) {
    const picojson::value& v = Field(entry, key);
    return v.is<bool>() && v.get<bool>();
}

CatalogueRow ParseRow(const picojson::value& entry) {
    CatalogueRow row;
    row.title = Text(entry, "title");
    row.companyId = static_cast<std::int32_t>(Number(entry, "companyId", 0));
    row.packageId = static_cast<std::int32_t>(Number(entry, "packageId", 0));
    row.pcmIndex = static_cast<std::int32_t>(Number(entry, "pcmIndex", -1));
    row.storageType = static_cast<std::uint32_t>(Number(entry, "storageType", 0));
    row.tag = Text(entry, "tag");
    row.isNew = Flag(entry, "new");
    row.listed = Flag(entry, "listed");
    row.discontinued = Flag(entry, "discontinued");
    row.preferredDownload = static_cast<std::int32_t>(Number(entry, "preferredDownload", 0));
    row.descriptionEn = Text(Field(entry, "description"), "en");
    row.descriptionJa = Text(Field(entry, "description"), "ja");
    row.contentsEn = Text(Field(entry, "contents"), "en");
    row.contentsJa = Text(Field(entry, "contents"), "ja");
    row.sizeText = Text(entry, "sizeText");
    row.leastRequiredStorage = static_cast<float>(Number(entry, "leastRequiredStorage", 0));
    row.warningSize = Text(entry, "warningSize");
    row.installedSizeText = Text(entry, "installedSizeText");
    if (Field(entry, "boxDepth").is<double>()) {
        row.boxDepth = static_cast<float>(Field(entry, "boxDepth").get<double>());
    }
    return row;
}

} // namespace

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
    if (!Field(root, "packages").is<picojson::array>()) {
        manifest.error_ = "no packages array";
        return manifest;
    }
    // "packages" first (the packages of stored program names), then "extraPackages".
    picojson::array entries = root.get("packages").get<picojson::array>();
    if (Field(root, "extraPackages").is<picojson::array>()) {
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
    if (Field(root, "companies").is<picojson::array>()) {
        for (const picojson::value& entry : root.get("companies").get<picojson::array>()) {
            manifest.companies_.emplace_back(static_cast<std::int32_t>(Number(entry, "companyId", 0)), Text(entry, "name"));
        }
    }
    if (Field(root, "catalogue").is<picojson::array>()) {
        for (const picojson::value& entry : root.get("catalogue").get<picojson::array>()) {
            if (entry.is<picojson::object>()) {
                manifest.catalogue_.push_back(ParseRow(entry));
            }
        }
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

std::string ContentManifest::CompanyName(std::int32_t companyId) const {
    for (const auto& [id, name] : companies_) {
        if (id == companyId) {
            return name;
        }
    }
    return {};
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
