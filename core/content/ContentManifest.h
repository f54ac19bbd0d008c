// The content manifest (resources/content-manifest.json, compiled into the library as text): the one
// list of content packages (its "packages" and "extraPackages") with their company and package ids,
// titles, and the sound-data fields the engine needs (package index and file stem). Parsed once, on first
// use; read-only afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::content {

struct ManifestPackage {
    std::int32_t companyId = 0;
    std::int32_t packageId = 0;
    std::string title;
    std::optional<std::int64_t> pcmIndex; // package index of its sample data, when it has one
    std::string fileStem;                 // file stem of its sound-data package files
};

// One row of the package catalogue ("catalogue" of the manifest), in the catalogue's fixed order.
struct CatalogueRow {
    std::string title;
    std::string identifier; // reverse-domain package identifier; empty when not downloadable
    std::int32_t companyId = 0;
    std::int32_t packageId = 0;
    std::int32_t pcmIndex = -1;
    std::uint32_t storageType = 0;
    std::string tag;
    bool isNew = false;
    bool listed = false;          // in the app's package list
    bool listedInAppOnly = false; // listed by the app, not by the plug-in
    bool discontinued = false;
    bool essential = false; // always counted as installed: the complete set and each instrument's own
    std::int32_t preferredDownload = 0;
    std::string descriptionEn, descriptionJa;
    std::string contentsEn, contentsJa;
    std::string sizeText;
    float leastRequiredStorage = 0.0f;
    std::string warningSize;       // size named in the storage warning ("117.5MB"); none without warning
    std::string installedSizeText; // installed size, for a package that needs more room while installing
    std::optional<float> boxDepth; // the fourth value of the package's box size, when not the default
};

class ContentManifest {
public:
    // The manifest compiled into this build.
    static const ContentManifest& Shared();

    // Parses manifest text; an unparsable text gives an empty manifest and `error` set.
    static ContentManifest Parse(std::string_view json);

    const std::vector<ManifestPackage>& Packages() const { return packages_; }
    const std::string& Error() const { return error_; }
    // The package whose sample data has this package index; null when none.
    const ManifestPackage* FindByPcmIndex(std::int64_t pcmIndex) const;
    const ManifestPackage* FindByTitle(std::string_view title) const;
    const std::vector<CatalogueRow>& Catalogue() const { return catalogue_; }
    // Name of a company id; empty when unknown.
    std::string CompanyName(std::int32_t companyId) const;

private:
    std::vector<ManifestPackage> packages_;
    std::vector<CatalogueRow> catalogue_;
    std::vector<std::pair<std::int32_t, std::string>> companies_;
    std::string error_;
};

} // namespace orvane::content

// The manifest's text, generated at configure time from resources/content-manifest.json.
extern const char* const kOrvaneContentManifestJson;
