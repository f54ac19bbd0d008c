// BramelSetListRecord: one set-list file in memory. A set list is a property list whose root dictionary
// maps "Songs" to the songs by decimal ID; each song holds the fields of the song key table. The record
// reads any property-list encoding (upgrading older songs and renumbering the song order), gives every
// song field by key index, adds and removes songs, writes the file as XML (atomically), and keeps a
// backup copy of the current set list so unsaved edits survive a restart.
//
// Files come from outside: every entry is read typed. A root, "Songs" entry, song or field of another
// type than expected, and an ID key that is not a plain decimal number, read as missing. Entries the
// record does not know are written back unchanged. Main thread only.
#pragma once

#include "platform/foundation/PropertyValue.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::foundation {
class UserDefaults;
}

namespace vesk::bramel {

class BramelSetListRecord {
public:
    using Value = orvane::platform::foundation::PropertyValue;
    using Dictionary = Value::Dictionary;
    using SongID = std::uint64_t;

    // The record of the file `name` (with extension) in the Documents directory.
    static BramelSetListRecord initWithPlistName(const std::string& name);
    // The record of the file at `path`.
    static BramelSetListRecord initWithURL(const std::filesystem::path& path);

    const std::string& currentSetListTitle() const { return title_; }
    const std::filesystem::path& currentSetListFilePath() const { return path_; }
    // False when the file could not be read as a dictionary: no songs, and nothing can be written.
    bool hasRoot() const { return root_.has_value(); }
    const Dictionary* dictionarySetList() const { return root_ ? &*root_ : nullptr; }
    // A number that changes with every change of the set list's content: two equal revisions (of this
    // record or its copies) mean equal content, without comparing it.
    std::uint64_t revision() const { return revision_; }

    // ---- Songs ----
    std::size_t numOfSongs() const { return songIDs().size(); }
    // IDs of the readable songs, ascending.
    std::vector<SongID> songIDs() const;
    Dictionary createDefaultSong() const;
    // One default song, ID 1, order 0.
    void resetAllRecords();
    SongID createUnusedSongID() const;
    // Adds a default song last; 0 (nothing added) without a root.
    SongID addNewSong();
    void removeSongWithSongID(SongID id);
    // Does nothing when the song does not exist or the key index is outside the table.
    void setSongInformation(SongID id, int keyIndex, Value value);
    // Takes the field out of the song (a missing value).
    void removeSongInformation(SongID id, int keyIndex);
    // Null when the song or the field is missing.
    const Value* getSongInformation(SongID id, int keyIndex) const;
    // IDs of the songs whose field equals `value` (numbers compare by value), in stored order; none
    // when no song matches.
    std::optional<std::vector<SongID>> searchSongIDsWithKeyAndData(int keyIndex, const Value& value) const;

    // ---- File ----
    bool writeToFile() const;
    // Gives `other` this record's root entries (Save As).
    void copyDictionaryTo(BramelSetListRecord& other) const;
    static Dictionary updateSetListDataIfNeeded(const Dictionary& songs);
    static void migrateDataFromV2ToV3(Dictionary& song);
    void repairSongOrder();

    // ---- Backup ----
    // A backup file is there (readable or not, whatever it names).
    static bool hasBackup(orvane::platform::foundation::UserDefaults& defaults);
    static std::filesystem::path pathForBackedUpSetListFile();
    // Writes the backup, which names its Documents file in itself as well as in the user default: a
    // settings file that cannot be written never gives the backup another set list's name.
    bool saveToBackup(orvane::platform::foundation::UserDefaults& defaults) const;
    // Restores the set list from the backup under the Documents file name it carries (else, for a backup
    // that carries none, the user default's). Only a set-list file name is taken: under any other name
    // (or none) the set list comes back unsaved, as the free set-list file of the title that name gives,
    // and the backup is moved aside (refusedBackupName()). The backup stays until it is no longer needed
    // (removeBackup); an unreadable one is moved aside (unreadableBackupCopy()) and its name forgotten.
    bool loadFromBackup(orvane::platform::foundation::UserDefaults& defaults);
    static void removeBackup(orvane::platform::foundation::UserDefaults& defaults);
    // Where loadFromBackup kept a backup it moved aside; empty when it kept none.
    const std::filesystem::path& unreadableBackupCopy() const { return unreadableBackupCopy_; }
    // The name loadFromBackup refused (empty text: the backup named nothing); none when it took the name.
    const std::optional<std::string>& refusedBackupName() const { return refusedBackupName_; }

    // The song's dictionary; null when missing or not a dictionary.
    static std::string songKey(SongID id) { return std::to_string(id); }
    // The ID a "Songs" key names; none unless it is a plain decimal number from 1 up.
    static std::optional<SongID> songIDOfKey(const std::string& key);
    // Numbers (booleans, integers, reals) compare by value; anything else as stored.
    static bool sameValue(const Value& a, const Value& b);

private:
    BramelSetListRecord() = default;
    void setupRecordWithPath_(const std::filesystem::path& path);
    // Reads the root at `path` into the record and upgrades and renumbers its songs; false when none.
    bool readRoot_(const std::filesystem::path& path);
    Dictionary* songs_();
    const Dictionary* songs_() const;
    Dictionary* song_(SongID id);
    const Dictionary* song_(SongID id) const;
    // Gives the content a new revision.
    void touch_();

    std::string title_;
    std::filesystem::path path_;
    std::optional<Dictionary> root_;
    std::uint64_t revision_ = 0;
    std::filesystem::path unreadableBackupCopy_;
    std::optional<std::string> refusedBackupName_;
};

} // namespace vesk::bramel
