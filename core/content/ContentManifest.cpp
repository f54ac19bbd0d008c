/*
 * Turns the manifest's JSON text into lists of packages, companies and catalogue rows, and answers
 * lookups on them by linear search. Shared parses the built-in text on its first call; Parse does
 * the work, reading members through small typed helpers that give a default in place of a missing
 * or mistyped member. Unreadable text or a missing packages array ends Parse early with the error
 * set and the lists empty, whereas bad entries further in are skipped or defaulted without an
 * error. Lookups return the first match, so entry order decides between duplicates.
 */
#include "core/content/ContentManifest.h"

#include <picojson.h>

#include <cmath>
#include <exception>
#include <limits>

namespace orvane::content {

namespace {

// The member `key` of an object; a null value for anything else (picojson's get throws on non-objects).
const picojson::value& Field(const picojson::value& entry, const char* key) {
    // Static because a reference to it is returned and callers go on using that reference after
    // the call.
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

// A JSON number as an integer of type T: only a finite number within T's range converts (truncated);
// anything else gives the fallback.
template <typename T> T Integer(double x, T fallback) {
    // The bounds are open and one wider than T on each side because the cast truncates toward
    // zero: for a signed 32-bit T, 2147483647.9 passes and becomes 2147483647, while 2147483648
    // gives the fallback. The test must come before the cast, since converting a double outside
    // T's range is undefined.
    const bool inRange = std::isfinite(x) && x > static_cast<double>(std::numeric_limits<T>::min()) - 1.0 &&
                         x < static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    return inRange ? static_cast<T>(x) : fallback;
}

// The fallback serves twice: Number gives it for a missing or non-number member, and Integer for a
// number that T cannot hold.
template <typename T> T IntegerField(const picojson::value& entry, const char* key, T fallback) {
    return Integer<T>(Number(entry, key, static_cast<double>(fallback)), fallback);
}

// A JSON number as a float; a number beyond the float range gives the fallback.
float RealField(const picojson::value& entry, const char* key, float fallback) {
    const double x = Number(entry, key, fallback);
    return std::isfinite(x) && std::fabs(x) <= std::numeric_limits<float>::max() ? static_cast<float>(x)
                                                                                 : fallback;
}

bool Flag(const picojson::value& entry, const char* key) {
    const picojson::value& v = Field(entry, key);
    return v.is<bool>() && v.get<bool>();
}

CatalogueRow ParseRow(const picojson::value& entry) {
    CatalogueRow row;
    row.title = Text(entry, "title");
    row.identifier = Text(entry, "identifier");
    row.companyId = IntegerField<std::int32_t>(entry, "companyId", 0);
    row.packageId = IntegerField<std::int32_t>(entry, "packageId", 0);
    // Defaults to -1 rather than 0, so a row without an index stays apart from one whose index is
    // 0.
    row.pcmIndex = IntegerField<std::int32_t>(entry, "pcmIndex", -1);
    row.storageType = IntegerField<std::uint32_t>(entry, "storageType", 0);
    row.tag = Text(entry, "tag");
    row.isNew = Flag(entry, "new");
    // "listed": true for both package lists, "app" for the app's alone.
    row.listedInAppOnly = Text(entry, "listed") == "app";
    // A string is not a bool, so Flag alone would miss "app". The value true sets listed only,
    // "app" sets both flags, and any other string sets neither.
    row.listed = Flag(entry, "listed") || row.listedInAppOnly;
    row.discontinued = Flag(entry, "discontinued");
    row.essential = Flag(entry, "essential");
    row.preferredDownload = IntegerField<std::int32_t>(entry, "preferredDownload", 0);
    // The inner Field gives null when there is no description, and the outer lookup accepts that
    // null, so the text ends up empty without a separate check.
    row.descriptionEn = Text(Field(entry, "description"), "en");
    row.descriptionJa = Text(Field(entry, "description"), "ja");
    row.contentsEn = Text(Field(entry, "contents"), "en");
    row.contentsJa = Text(Field(entry, "contents"), "ja");
    row.sizeText = Text(entry, "sizeText");
    row.leastRequiredStorage = RealField(entry, "leastRequiredStorage", 0.0f);
    row.warningSize = Text(entry, "warningSize");
    row.installedSizeText = Text(entry, "installedSizeText");
    // The type is tested first so that a row without the member keeps an empty optional instead of
    // a depth of 0.
    if (Field(entry, "boxDepth").is<double>()) {
        row.boxDepth = RealField(entry, "boxDepth", 0.0f);
    }
    return row;
}

} // namespace

const ContentManifest& ContentManifest::Shared() {
    // Built by the first call, and only once even when several threads arrive together.
    static const ContentManifest manifest = Parse(kOrvaneContentManifestJson);
    return manifest;
}

ContentManifest ContentManifest::Parse(std::string_view json) {
    ContentManifest manifest;
    picojson::value root;
    std::string error;
    try {
        picojson::parse(root, json.begin(), json.end(), &error);
    } catch (const std::exception& e) {
        // picojson throws for a number it cannot hold (1e999): the text is unreadable, not fatal.
        manifest.error_ = std::string("unreadable manifest: ") + e.what();
        return manifest;
    }
    // A syntax error comes back through this string and not as an exception, so both ways of
    // failing need handling.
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
    // Optional, unlike "packages": anything but an array adds nothing and sets no error. Appending
    // keeps the main packages ahead, so they win a lookup when an index or title occurs in both
    // lists.
    if (Field(root, "extraPackages").is<picojson::array>()) {
        const picojson::array& extra = root.get("extraPackages").get<picojson::array>();
        entries.insert(entries.end(), extra.begin(), extra.end());
    }
    for (const picojson::value& entry : entries) {
        // Must precede the direct get calls below: they throw on a non-object, and here no try
        // block would catch it.
        if (!entry.is<picojson::object>()) {
            continue;
        }
        ManifestPackage package;
        package.companyId = IntegerField<std::int32_t>(entry, "companyId", package.companyId);
        package.packageId = IntegerField<std::int32_t>(entry, "packageId", package.packageId);
        if (entry.get("title").is<std::string>()) {
            package.title = entry.get("title").get<std::string>();
        }
        if (entry.get("pcmIndex").is<double>()) {
            // A package index that no integer holds leaves the package without one.
            constexpr double kLimit = 9.0e18; // inside the 64-bit range
            const double index = entry.get("pcmIndex").get<double>();
            // The limit lies below 2^63, about 9.22e18, so the cast always fits; 12.7 becomes 12.
            if (std::isfinite(index) && std::fabs(index) < kLimit) {
                package.pcmIndex = static_cast<std::int64_t>(index);
            }
        }
        if (entry.get("fileStem").is<std::string>()) {
            package.fileStem = entry.get("fileStem").get<std::string>();
        }
        manifest.packages_.push_back(std::move(package));
    }
    if (Field(root, "companies").is<picojson::array>()) {
        for (const picojson::value& entry : root.get("companies").get<picojson::array>()) {
            // Entries are not filtered by kind here: one that is not an object becomes id 0 with
            // an empty name.
            manifest.companies_.emplace_back(IntegerField<std::int32_t>(entry, "companyId", 0),
                                             Text(entry, "name"));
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
        // An empty optional equals no number, so a package without an index is never found,
        // whatever value is asked for.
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

// The pointer refers to an element of this manifest's own list, so it is valid only as long as the
// manifest is.
const ManifestPackage* ContentManifest::FindByTitle(std::string_view title) const {
    for (const ManifestPackage& package : packages_) {
        if (package.title == title) {
            return &package;
        }
    }
    return nullptr;
}

} // namespace orvane::content
