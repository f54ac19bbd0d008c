// The content manifest (resources/content-manifest.json, compiled into the library as text): the one
// list of content packages (its "packages" and "extraPackages") with their company and package ids,
// titles, and the sound-data fields the engine needs (package index and file stem). Parsed once, on first use; read-only afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::content {

struct ManifestPackage {
    std::int32_t companyId = 0;
    std::int32_t packageId = 0;
    std::string title;
    std::optional<std::int64_t> pcmIndex; // package index of its sample data, when it has one
    std::string fileStem;                 // file stem of its sound-data package files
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

private:
    std::vector<ManifestPackage> packages_;
    std::string error_;
};

} // namespace orvane::content

// The manifest's text, generated at configure time from resources/content-manifest.json.
extern const char* const kOrvaneContentManifestJson;
