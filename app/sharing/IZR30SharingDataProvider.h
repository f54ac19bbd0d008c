// The session package attached to an uploaded track: packs the record's data file with the track's
// details into a keyed archive inside a zip (one entry, named by a fresh UUID), and reads such a
// package back. Reading unpacks into a private temporary folder under the zip helper's limits and
// takes only the expected keys with their expected types.
#pragma once

#include "app/sharing/SessionKeyedArchive.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::bramel {

class SoundCloudInformationObject;

// What `parse` read, in the order of the archive's details.
struct IZR30SessionInfo {
    std::string name;   // "Untitled" when missing
    std::string author; // the others "" when missing
    std::string genre;
    std::string tags;
    std::string description;
    SessionKeyedArchive::Date created; // now when missing
    std::uint16_t version = 0;
    std::optional<std::int64_t> parentTrack; // nothing (the null object) when missing
};

class IZR30SharingDataProvider {
public:
    // Keys of the session archive.
    static constexpr const char* kSessionDataKey = "session_data";
    static constexpr const char* kSessionNameKey = "session_name";
    static constexpr const char* kAuthorKey = "author";
    static constexpr const char* kGenreKey = "genre";
    static constexpr const char* kTagsKey = "tags";
    static constexpr const char* kDescKey = "desc";
    static constexpr const char* kCreatedKey = "created";
    static constexpr const char* kVersionKey = "version";
    static constexpr const char* kParentTrackKey = "parent_track";
    static constexpr const char* kUntitled = "Untitled";
    static constexpr const char* kPackageExtension = "zip";
    // Limits of a package read back: one small archive inside.
    static constexpr std::uint64_t kMaxPackageEntryBytes = SessionKeyedArchive::kMaxArchiveBytes;
    static constexpr std::size_t kMaxPackageEntries = 16;

    explicit IZR30SharingDataProvider(std::shared_ptr<SoundCloudInformationObject> information);
    explicit IZR30SharingDataProvider(std::vector<std::uint8_t> rawData);

    // The package to upload (in `directory`, the temporary folder when empty), the record's own data
    // URL when it is one already, nothing when the record or its data file is missing or packing failed.
    std::optional<std::filesystem::path> provide(const std::filesystem::path& directory = {});
    // Reads `rawData`: true when it held a readable session archive (zipped or not).
    bool parse();

    const std::optional<std::vector<std::uint8_t>>& sessionData() const { return sessionData_; }
    const std::optional<IZR30SessionInfo>& sessionInfo() const { return sessionInfo_; }
    const std::shared_ptr<SoundCloudInformationObject>& information() const { return information_; }

    // The archive's bytes for a record and a data file's bytes; `createdSeconds` since 2001-01-01.
    static std::string archiveBytes(const SoundCloudInformationObject& information,
                                    SessionKeyedArchive::Data data, double createdSeconds);

private:
    bool readArchive_(std::string_view bytes);

    std::shared_ptr<SoundCloudInformationObject> information_;
    std::optional<std::vector<std::uint8_t>> rawData_;
    std::optional<std::vector<std::uint8_t>> sessionData_;
    std::optional<IZR30SessionInfo> sessionInfo_;
};

} // namespace vesk::bramel
