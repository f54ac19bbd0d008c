// Clearing an upload's files: the audio file of a track record and the song data file that went with
// it. Main thread only.
#pragma once

#include "app/sharing/service/SoundCloudInformationObject.h"

namespace vesk::bramel {

class SoundCloudSharingHelper {
public:
    // Deletes the file at the record's `fileURL` when one is there; true when a file was deleted.
    static bool removeAudioFile(const SoundCloudInformationObject& track);
    // Deletes the file at the record's `dataURL` when one is there and the record's data was translated
    // for the upload; true when a file was deleted.
    static bool removeSongDataFile(const SoundCloudInformationObject& track);
};

class VQSoundCloudSharingHelper {
public:
    // As SoundCloudSharingHelper::removeAudioFile.
    static bool removeAudioFile(const SoundCloudInformationObject& track);
    // Deletes the file at the record's `dataURL` when one is there, translated or not.
    static bool removeSongDataFile(const SoundCloudInformationObject& track);
};

} // namespace vesk::bramel
