/*
 * Makes a track's details fit for upload and turns them into form fields. isValid goes first
 * because it changes title and genre in place; output then only reads the object and repeats none
 * of the length checks. The static functions translate between a row number in the two tables, the
 * text shown for it and its value string.
 */
#include "app/sharing/service/SoundCloudInformationObject.h"

#include <array>
#include <cstdio>

namespace vesk::bramel {

namespace {

struct TrackType {
    const char* display;
    const char* value;
};

// A row's position is its index, so rows can't be moved freely: kRemixTrackType is 12 and has to
// land on the remix row. One row fewer than the count would still compile and leave null pointers
// at the end.
constexpr std::array<TrackType, SoundCloudInformationObject::kTrackTypeCount> kTrackTypes{{
    {"", ""},
    {"Other", "other"},
    {"One Shot Sample", "sample"},
    {"Sound Effect", "sound effect"},
    {"Loop", "loop"},
    {"Stem", "stem"},
    {"Work in progress", "in progress"},
    {"Demo", "demo"},
    {"Podcast", "podcast"},
    {"Spoken", "spoken"},
    {"Recording", "recording"},
    {"Live", "live"},
    {"Remix", "remix"},
    {"Original", "original"},
}};

constexpr std::array<TrackType, SoundCloudInformationObject::kLicenseTypeCount> kLicenses{{
    {"No Rights Reserved", "no-rights-reserved"},
    {"All Rights Reserved", "all-rights-reserved"},
    {"Some Rights Reserved  (Creative Commons : CC BY)", "cc-by"},
    {"Some Rights Reserved  (Creative Commons : CC BY NC)", "cc-by-nc"},
    {"Some Rights Reserved  (Creative Commons : CC BY ND)", "cc-by-nd"},
    {"Some Rights Reserved  (Creative Commons : CC BY SA)", "cc-by-sa"},
    {"Some Rights Reserved  (Creative Commons : CC BY NC ND)", "cc-by-nc-nd"},
    {"Some Rights Reserved  (Creative Commons : CC BY NC SA)", "cc-by-nc-sa"},
}};

// Row 1 is All Rights Reserved, so a value the table doesn't know is not read as a licence that
// grants more.
constexpr int kDefaultLicense = 1;

bool hasAsciiLetterOrDigit(const std::string& text) {
    // Bytes of multi-byte UTF-8 characters are 0x80 or more and match none of the ranges, so a
    // title in Japanese script alone counts as having no letter.
    for (unsigned char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            return true;
        }
    }
    return false;
}

// The first `limit` UTF-16 code units of a UTF-8 text (a character that would not fit whole is left
// out, so no sequence is cut).
std::string prefixUtf16(const std::string& text, std::size_t limit) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 1;
        const std::size_t width = length == 4 ? 2 : 1;
        // A four-byte character takes a surrogate pair in UTF-16: with 99 units used and a limit
        // of 100 it would make 101, so the text ends before it. A sequence broken off at the end
        // of the text is dropped too.
        if (units + width > limit || i + length > text.size()) {
            break;
        }
        units += width;
        i += length;
    }
    return text.substr(0, i);
}

std::size_t utf16Length(const std::string& text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        // Continuation bytes (10xxxxxx) are skipped, so a character counts once, at its lead byte;
        // a four-byte lead counts as two.
        if ((c & 0xC0) != 0x80) {
            units += (c >> 3) == 0x1E ? 2 : 1;
        }
    }
    return units;
}

} // namespace

SoundCloudInformationObject::SoundCloudInformationObject(bool trackUpload, bool attachOption)
    : enabledToAttach(attachOption), enabledToTrackUpload(trackUpload) {}

std::string SoundCloudInformationObject::formatDate(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::string SoundCloudInformationObject::stampText(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
    return text;
}

bool SoundCloudInformationObject::isValid(std::optional<std::time_t> now) {
    if (enabledToTrackUpload) {
        std::error_code ec;
        // The overload with an error code reports a failed lookup as missing instead of throwing.
        // This check comes first, so a false result leaves title and genre untouched.
        if (fileURL.empty() || !std::filesystem::exists(fileURL, ec)) {
            return false;
        }
    }
    // An empty title is stamped here too and becomes a space and the time; only a title that is
    // not set becomes "Untitled".
    if (title && !hasAsciiLetterOrDigit(*title)) {
        *title += " " + stampText(now.value_or(std::time(nullptr)));
    }
    if (!title) {
        title = "Untitled";
    }
    // Cut after the stamp, which lengthens the title: 90 units plus a space and 25 for the stamp
    // make 116, of which the last 16 go.
    if (utf16Length(*title) > kMaxTitleLength) {
        title = prefixUtf16(*title, kMaxTitleLength);
    }
    if (utf16Length(genre) > kMaxGenreLength) {
        genre = prefixUtf16(genre, kMaxGenreLength);
    }
    return true;
}

VQSoundCloudParameters SoundCloudInformationObject::output() const {
    VQSoundCloudParameters fields;
    if (enabledToTrackUpload) {
        fields.push_back({"track[asset_data]", {}, fileURL});
    }
    fields.push_back({"track[streamable]", "true", {}});
    fields.push_back({"track[title]", title.value_or(std::string()), {}});
    fields.push_back({"track[description]", description, {}});
    fields.push_back({"track[genre]", genre, {}});
    fields.push_back({"track[sharing]", shareType == 0 ? "public" : "private", {}});
    // An unset tempo, or one of 0.01 or less, leaves the field out.
    if (tempo && *tempo > kMinimumTempo) {
        char text[64];
        std::snprintf(text, sizeof text, "%0.1f", *tempo);
        fields.push_back({"track[bpm]", text, {}});
    }
    // Attached data makes the upload a remix, whatever trackType says; an id of 0 counts as no id
    // and adds no tag.
    if (!dataURL.empty()) {
        fields.push_back({"track[track_type]", kTrackTypes[kRemixTrackType].value, {}});
        if (remix_track_id && *remix_track_id != 0) {
            fields.push_back({"track[tag_list]", "veskquenta:remix=" + std::to_string(*remix_track_id), {}});
        }
    }
    return fields;
}

std::optional<std::string> SoundCloudInformationObject::translateTrackTypeIntoStringForDisplay(int index) {
    // Out of range gives nothing, while row 0 gives an empty string that is set, so callers can
    // tell the two apart.
    if (index < 0 || index >= kTrackTypeCount) {
        return std::nullopt;
    }
    return kTrackTypes[static_cast<std::size_t>(index)].display;
}

std::optional<std::string> SoundCloudInformationObject::translateTrackTypeIntoString(int index) {
    if (index < 0 || index >= kTrackTypeCount) {
        return std::nullopt;
    }
    return kTrackTypes[static_cast<std::size_t>(index)].value;
}

std::optional<std::string> SoundCloudInformationObject::translateLicenseTypeIntoString(int index) {
    if (index < 0 || index >= kLicenseTypeCount) {
        return std::nullopt;
    }
    return kLicenses[static_cast<std::size_t>(index)].display;
}

std::optional<std::string> SoundCloudInformationObject::translateLicenseTypeIntoValue(int index) {
    if (index < 0 || index >= kLicenseTypeCount) {
        return std::nullopt;
    }
    return kLicenses[static_cast<std::size_t>(index)].value;
}

int SoundCloudInformationObject::translateStringIntoTrackType(const std::string& value) {
    for (int i = 0; i < kTrackTypeCount; ++i) {
        if (value == kTrackTypes[static_cast<std::size_t>(i)].value) {
            return i;
        }
    }
    return 0;
}

int SoundCloudInformationObject::translateStringIntoLicenseType(const std::string& value) {
    for (int i = 0; i < kLicenseTypeCount; ++i) {
        if (value == kLicenses[static_cast<std::size_t>(i)].value) {
            return i;
        }
    }
    return kDefaultLicense;
}

int SoundCloudInformationObject::translateStringIntoSharingType(const std::string& value) {
    // Anything but the exact word "public" counts as private, so an unknown value doesn't make a
    // track public. 0 is the public type that output tests for.
    return value == "public" ? 0 : 1;
}

} // namespace vesk::bramel
