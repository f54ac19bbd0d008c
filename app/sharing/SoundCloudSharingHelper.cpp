/*
 * Deletes the files a track record points at through one shared helper, so both classes treat
 * paths alike and differ only in whether the data file needs `dataTranslated` set.
 */
#include "app/sharing/SoundCloudSharingHelper.h"

#include <filesystem>
#include <system_error>

namespace vesk::bramel {

namespace {

// Removes a plain file (never a folder, nor what a link points at); true when one was removed.
bool removeFileAt(const std::filesystem::path& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    // Looks at a link itself, so a link to a folder is not taken for a folder and only the link is
    // removed.
    const auto status = std::filesystem::symlink_status(path, ec);
    if (ec || std::filesystem::is_directory(status) || !std::filesystem::exists(status))
        return false;
    // A file that vanished since the check gives false here without an error.
    return std::filesystem::remove(path, ec) && !ec;
}

} // namespace

bool SoundCloudSharingHelper::removeAudioFile(const SoundCloudInformationObject& track) {
    return removeFileAt(track.fileURL);
}

bool SoundCloudSharingHelper::removeSongDataFile(const SoundCloudInformationObject& track) {
    return track.dataTranslated && removeFileAt(track.dataURL);
}

bool VQSoundCloudSharingHelper::removeAudioFile(const SoundCloudInformationObject& track) {
    return removeFileAt(track.fileURL);
}

bool VQSoundCloudSharingHelper::removeSongDataFile(const SoundCloudInformationObject& track) {
    return removeFileAt(track.dataURL);
}

} // namespace vesk::bramel
