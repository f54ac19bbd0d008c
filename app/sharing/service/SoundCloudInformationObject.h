// The details of one track to upload (title, description, genre, tempo, sharing, ...): the track
// details editor fills it, checks it with isValid and turns it into the upload fields with output. Also
// the tables of track types and licences that the editor's pages show.
#pragma once

#include "app/sharing/service/VQSoundCloudTypes.h"

#include "platform/ui/Image.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace vesk::bramel {

class SoundCloudInformationObject {
public:
    static constexpr std::size_t kMaxTitleLength = 100; // UTF-16 code units
    static constexpr std::size_t kMaxGenreLength = 40;
    static constexpr double kMinimumTempo = 0.01;
    static constexpr int kTrackTypeCount = 14;
    static constexpr int kLicenseTypeCount = 8;
    static constexpr int kRemixTrackType = 12;

    SoundCloudInformationObject(bool trackUpload, bool attachOption);

    // Checks the file (when uploading one) and adjusts title and genre; false when the file is missing.
    // `now` stamps a title without any ASCII letter or digit (the current time when not given).
    bool isValid(std::optional<std::time_t> now = std::nullopt);
    // The upload fields, in order.
    VQSoundCloudParameters output() const;

    static std::optional<std::string> translateTrackTypeIntoStringForDisplay(int index);
    static std::optional<std::string> translateTrackTypeIntoString(int index);
    static std::optional<std::string> translateLicenseTypeIntoString(int index);
    static std::optional<std::string> translateLicenseTypeIntoValue(int index);
    static int translateStringIntoTrackType(const std::string& value);
    static int translateStringIntoLicenseType(const std::string& value);
    static int translateStringIntoSharingType(const std::string& value);

    // Dates as pages show them ("yyyy-MM-dd").
    static std::string formatDate(std::time_t time);
    // "yyyy-MM-dd HH:mm:ss +hhmm" in local time.
    static std::string stampText(std::time_t time);

    std::int64_t index = 0;
    std::uint64_t track_id = 0;
    std::filesystem::path fileURL;                    // empty: none
    std::optional<std::string> title = std::string(); // nothing: becomes "Untitled"
    std::string description;
    std::string genre;
    std::string tags;
    std::optional<double> tempo; // nothing: the null object
    std::int32_t trackType = 0;
    std::int32_t licenseType = 1;
    std::int32_t shareType = 0; // 0 public, else private
    std::optional<std::string> username;
    std::optional<std::string> updatedDate;
    orvane::platform::ui::Image userPicture;
    std::filesystem::path dataURL; // empty: none
    std::uint16_t version = 0;
    bool enabledToAttach = false;
    bool sharing = false;
    bool enabledToTrackUpload = false;
    bool dataTranslated = false;
    std::optional<std::int64_t> remix_track_id;
};

} // namespace vesk::bramel
