#include "app/sharing/IZR30SharingDataProvider.h"

#include "app/hosting/FileBytes.h"
#include "app/hosting/PrivateTemporaryFolder.h"
#include "app/sharing/service/SoundCloudInformationObject.h"
#include "core/macro/ProgramUuid.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/ZipArchive.h"

#include <chrono>

namespace vesk::bramel {

namespace fs = std::filesystem;
using orvane::platform::foundation::FileManager;
using orvane::platform::foundation::Paths;
using orvane::platform::foundation::ZipArchive;
using orvane::platform::foundation::ZipLimits;

namespace {

// Seconds from 1970-01-01 to 2001-01-01, the archive's reference date.
constexpr double kReferenceDateOffset = 978307200.0;
// A zip archive starts with a local file header (or is an empty archive's end record).
constexpr std::string_view kZipMagic = "PK";

double nowSinceReferenceDate() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() - kReferenceDateOffset;
}

} // namespace

IZR30SharingDataProvider::IZR30SharingDataProvider(std::shared_ptr<SoundCloudInformationObject> information)
    : information_(std::move(information)) {}

IZR30SharingDataProvider::IZR30SharingDataProvider(std::vector<std::uint8_t> rawData)
    : rawData_(std::move(rawData)) {}

std::string IZR30SharingDataProvider::archiveBytes(const SoundCloudInformationObject& info,
                                                   SessionKeyedArchive::Data data, double createdSeconds) {
    SessionKeyedArchive archive;
    archive.encodeData(kSessionDataKey, std::move(data));
    archive.encodeString(kSessionNameKey, info.title.value_or(std::string()));
    archive.encodeString(kAuthorKey, info.username.value_or(std::string()));
    archive.encodeString(kGenreKey, info.genre);
    archive.encodeString(kTagsKey, info.tags);
    archive.encodeString(kDescKey, info.description);
    archive.encodeDate(kCreatedKey, SessionKeyedArchive::Date{createdSeconds});
    archive.encodeInt32(kVersionKey, std::int32_t(info.version));
    if (info.remix_track_id)
        archive.encodeNumber(kParentTrackKey, *info.remix_track_id);
    return archive.archivedData();
}

std::optional<fs::path> IZR30SharingDataProvider::provide(const fs::path& directory) {
    if (information_ && information_->dataTranslated)
        return information_->dataURL;
    if (!information_ || information_->dataURL.empty())
        return std::nullopt;
    auto bytes = vesk::morv::readFileBytes(information_->dataURL.string(), kMaxPackageEntryBytes);
    if (!bytes)
        return std::nullopt;
    const std::string archive = archiveBytes(
        *information_, SessionKeyedArchive::Data(bytes->begin(), bytes->end()), nowSinceReferenceDate());
    // A text field that no archive holds whole (not UTF-8, or with a NUL character) gives no archive.
    if (archive.empty())
        return std::nullopt;
    const fs::path folder = directory.empty() ? Paths::temporaryDirectory() : directory;
    const std::string uuid = vesk::morv::ProgramUuid::generateText();
    const fs::path archivePath = folder / uuid;
    const fs::path packagePath = folder / (uuid + "." + kPackageExtension);
    if (FileManager::writeFileAtomically(archivePath, archive))
        return std::nullopt;
    // A failed zip leaves the archive where it is (as the upload goes on without an attachment).
    if (!ZipArchive::createWithFile(archivePath, packagePath))
        return std::nullopt;
    std::error_code ec;
    fs::remove(archivePath, ec);
    return packagePath;
}

bool IZR30SharingDataProvider::parse() {
    if (!rawData_)
        return false;
    const std::string_view raw(reinterpret_cast<const char*>(rawData_->data()), rawData_->size());
    if (raw.substr(0, kZipMagic.size()) != kZipMagic)
        return readArchive_(raw);
    // A zip: unpacked in a folder of our own, which goes with everything in it.
    vesk::morv::PrivateTemporaryFolder folder("session-package");
    if (!folder.valid())
        return false;
    const fs::path package = fs::path(folder.path()) / "package.zip";
    const fs::path contents = fs::path(folder.path()) / "contents";
    std::error_code ec;
    if (FileManager::writeFileAtomically(package, raw) || !fs::create_directory(contents, ec))
        return false;
    ZipLimits limits;
    limits.maxEntryBytes = kMaxPackageEntryBytes;
    limits.maxTotalBytes = kMaxPackageEntryBytes;
    limits.maxEntries = kMaxPackageEntries;
    // A zip that can't be unpacked (or is refused) is no package: its bytes are no archive either.
    if (!ZipArchive::extract(package, contents, limits))
        return false;
    std::vector<fs::path> items;
    for (const auto& entry : fs::directory_iterator(contents, ec))
        items.push_back(entry.path());
    if (ec || items.size() != 1 || !fs::is_regular_file(fs::symlink_status(items.front(), ec)))
        return false;
    auto bytes = vesk::morv::readFileBytes(items.front().string(), kMaxPackageEntryBytes);
    return bytes && readArchive_(*bytes);
}

bool IZR30SharingDataProvider::readArchive_(std::string_view bytes) {
    auto archive = SessionKeyedArchive::read(bytes);
    if (!archive)
        return false;
    SessionKeyedArchive::Lookup lookup;
    IZR30SessionInfo info;
    auto data = archive->decodeData(kSessionDataKey, lookup);
    info.name = archive->decodeString(kSessionNameKey, lookup).value_or(kUntitled);
    info.author = archive->decodeString(kAuthorKey, lookup).value_or("");
    info.genre = archive->decodeString(kGenreKey, lookup).value_or("");
    info.tags = archive->decodeString(kTagsKey, lookup).value_or("");
    info.description = archive->decodeString(kDescKey, lookup).value_or("");
    info.created =
        archive->decodeDate(kCreatedKey, lookup).value_or(SessionKeyedArchive::Date{nowSinceReferenceDate()});
    info.version = static_cast<std::uint16_t>(archive->decodeInt32(kVersionKey, lookup).value_or(0));
    info.parentTrack = archive->decodeNumber(kParentTrackKey, lookup);
    // A key of another type than ours means the archive is not a session: nothing is taken from it.
    if (lookup.wrongType)
        return false;
    sessionData_ = data.value_or(SessionKeyedArchive::Data{});
    sessionInfo_ = std::move(info);
    return true;
}

} // namespace vesk::bramel
