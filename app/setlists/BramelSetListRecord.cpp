#include "app/setlists/BramelSetListRecord.h"

#include "app/hosting/VOApplicationPaths.h"
#include "app/setlists/SetListConstants.h"
#include "app/setlists/SetListFieldRanges.h"
#include "app/shell/VeskUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace vesk::bramel {

namespace fs = std::filesystem;
using orvane::platform::foundation::PropertyList;
using orvane::platform::foundation::UserDefaults;

namespace {

std::string keyOf(int keyIndex) {
    return std::string(kSongKeys[std::size_t(keyIndex)]);
}
bool validKey(int keyIndex) {
    return keyIndex >= 0 && keyIndex < kSongKeyCount;
}

// A stored number (boolean, integer or real) as a real; none for any other value.
std::optional<double> numberOf(const BramelSetListRecord::Value& value) {
    using Type = BramelSetListRecord::Value::Type;
    switch (value.type()) {
    case Type::Bool:
    case Type::Integer:
    case Type::Real:
    case Type::Unsigned:
        return value.toReal();
    default:
        return std::nullopt;
    }
}

// The 32-bit real the song layout stores for a default level.
double storedLevel() {
    return double(kDefaultLayerLevel);
}

} // namespace

BramelSetListRecord BramelSetListRecord::initWithPlistName(const std::string& name) {
    return initWithURL(fs::path(vesk::morv::VOApplicationPaths::applicationDocumentsDirectory()) / name);
}

BramelSetListRecord BramelSetListRecord::initWithURL(const fs::path& path) {
    BramelSetListRecord record;
    record.setupRecordWithPath_(path);
    return record;
}

void BramelSetListRecord::setupRecordWithPath_(const fs::path& path) {
    path_ = path;
    std::error_code error;
    if (fs::exists(path, error)) {
        readRoot_(path);
    } else {
        resetAllRecords();
    }
    title_ = path.stem().string();
}

void BramelSetListRecord::touch_() {
    // Process-wide, so revisions of different records never meet; main thread only, as the record.
    static std::uint64_t lastRevision = 0;
    revision_ = ++lastRevision;
}

bool BramelSetListRecord::readRoot_(const fs::path& path) {
    touch_();
    root_.reset();
    auto read = PropertyList::readFile(path);
    const Dictionary* root = read ? read->getIf<Dictionary>() : nullptr;
    if (root == nullptr)
        return false;
    root_ = *root;
    const auto songs = root_->find(std::string(kSetListSongsKey));
    if (songs != root_->end()) {
        if (const Dictionary* dictionary = songs->second.getIf<Dictionary>()) {
            songs->second = updateSetListDataIfNeeded(*dictionary);
            // Every number a song holds is brought into its field's range (orders before their repair).
            for (auto& [key, entry] : *songs->second.getIf<Dictionary>()) {
                if (Dictionary* song = entry.getIf<Dictionary>())
                    ClampSongFields(*song);
            }
        }
    }
    repairSongOrder();
    return true;
}

// ---- Songs ----------------------------------------------------------------------------------------------

std::optional<BramelSetListRecord::SongID> BramelSetListRecord::songIDOfKey(const std::string& key) {
    SongID id = 0;
    const char* end = key.data() + key.size();
    const auto [rest, error] = std::from_chars(key.data(), end, id);
    if (error != std::errc() || rest != end || id == 0 || songKey(id) != key)
        return std::nullopt;
    return id;
}

BramelSetListRecord::Dictionary* BramelSetListRecord::songs_() {
    if (!root_)
        return nullptr;
    const auto it = root_->find(std::string(kSetListSongsKey));
    return it == root_->end() ? nullptr : it->second.getIf<Dictionary>();
}

const BramelSetListRecord::Dictionary* BramelSetListRecord::songs_() const {
    return const_cast<BramelSetListRecord*>(this)->songs_();
}

BramelSetListRecord::Dictionary* BramelSetListRecord::song_(SongID id) {
    Dictionary* songs = songs_();
    if (songs == nullptr || id == 0)
        return nullptr;
    const auto it = songs->find(songKey(id));
    return it == songs->end() ? nullptr : it->second.getIf<Dictionary>();
}

const BramelSetListRecord::Dictionary* BramelSetListRecord::song_(SongID id) const {
    return const_cast<BramelSetListRecord*>(this)->song_(id);
}

std::vector<BramelSetListRecord::SongID> BramelSetListRecord::songIDs() const {
    std::vector<SongID> ids;
    if (const Dictionary* songs = songs_()) {
        for (const auto& [key, song] : *songs) {
            const auto id = songIDOfKey(key);
            if (id && song.getIf<Dictionary>() != nullptr)
                ids.push_back(*id);
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

BramelSetListRecord::Dictionary BramelSetListRecord::createDefaultSong() const {
    Dictionary song;
    auto set = [&](int key, Value value) { song[keyOf(key)] = std::move(value); };
    set(SongKeySelected, false);
    set(SongKeyCurrentSong, false);
    set(SongKeySongOrder, std::int64_t(numOfSongs()));
    set(SongKeySongTitle, std::string(kDefaultSongTitle));
    set(SongKeyProgramTitle, std::string(kDefaultProgramName));
    set(SongKeyProgramVolumedB, 0.0);
    set(SongKeyProgramBoost, false);
    set(SongKeyComment, std::string());
    set(SongKeyDocumentType, 0);
    set(SongKeyDocumentPath, std::string());
    set(SongKeyDocumentCurrentPage, 0);
    set(SongKeyAudioFileLinkError, false);
    set(SongKeyAudioFilePID, 0);
    set(SongKeyAudioFileArtist, std::string());
    set(SongKeyAudioFileAlbum, std::string());
    set(SongKeyAudioFileTitle, std::string());
    set(SongKeyPlayerVolumedB, 0.0);
    set(SongKeyMarkPosition, 0.0);
    set(SongKeyTimePitchRate, kDefaultTimePitchRate);
    set(SongKeyTimePitchType, 0);
    set(SongKeyProgramUIState, Dictionary{});
    set(SongKeyProgramVersion, 0);
    set(SongKeyProgramPresetType, 0);
    set(SongKeyProgramCategoryID, 0);
    set(SongKeyProgramCompanyID, 0);
    set(SongKeyProgramPackageID, 0);
    set(SongKeyProgramName, std::string(kDefaultProgramName));
    set(SongKeyVariationName, std::string(kDefaultVariationName));
    set(SongKeyInstrumentType, 0);
    set(SongKeyProgramDescriptorInitialized, false);
    migrateDataFromV2ToV3(song);
    return song;
}

void BramelSetListRecord::resetAllRecords() {
    touch_();
    root_ = Dictionary{};
    Dictionary song = createDefaultSong();
    (*root_)[std::string(kSetListSongsKey)] = Dictionary{{songKey(1), Value(std::move(song))}};
}

BramelSetListRecord::SongID BramelSetListRecord::createUnusedSongID() const {
    const std::vector<SongID> ids = songIDs();
    SongID id = 1;
    for (SongID used : ids) {
        if (used != id)
            break;
        ++id;
    }
    return id;
}

BramelSetListRecord::SongID BramelSetListRecord::addNewSong() {
    if (!root_)
        return 0;
    touch_();
    const SongID id = createUnusedSongID();
    Dictionary song = createDefaultSong();
    Dictionary* songs = songs_();
    // A "Songs" entry of another kind reads as no songs; the first song starts a new one.
    if (songs == nullptr) {
        (*root_)[std::string(kSetListSongsKey)] = Dictionary{};
        songs = songs_();
    }
    (*songs)[songKey(id)] = std::move(song);
    return id;
}

void BramelSetListRecord::removeSongWithSongID(SongID id) {
    touch_();
    if (Dictionary* songs = songs_())
        songs->erase(songKey(id));
}

void BramelSetListRecord::setSongInformation(SongID id, int keyIndex, Value value) {
    if (!validKey(keyIndex))
        return;
    Dictionary* song = song_(id);
    if (song == nullptr)
        return;
    // Storing what is there already changes nothing (the screens' state is stored again and again).
    const std::string key = keyOf(keyIndex);
    const auto it = song->find(key);
    if (it != song->end() && it->second == value)
        return;
    touch_();
    (*song)[key] = std::move(value);
}

void BramelSetListRecord::removeSongInformation(SongID id, int keyIndex) {
    if (!validKey(keyIndex))
        return;
    touch_();
    if (Dictionary* song = song_(id))
        song->erase(keyOf(keyIndex));
}

const BramelSetListRecord::Value* BramelSetListRecord::getSongInformation(SongID id, int keyIndex) const {
    if (!validKey(keyIndex))
        return nullptr;
    const Dictionary* song = song_(id);
    if (song == nullptr)
        return nullptr;
    const auto it = song->find(keyOf(keyIndex));
    return it == song->end() ? nullptr : &it->second;
}

bool BramelSetListRecord::sameValue(const Value& a, const Value& b) {
    const auto x = numberOf(a);
    const auto y = numberOf(b);
    if (x || y) {
        if (!x || !y)
            return false;
        // Integers compare exactly (a persistent ID does not fit a real's mantissa).
        const auto i = a.getIf<std::int64_t>();
        const auto j = b.getIf<std::int64_t>();
        if (i != nullptr && j != nullptr)
            return *i == *j;
        const auto u = a.getIf<std::uint64_t>();
        const auto v = b.getIf<std::uint64_t>();
        if (u != nullptr || v != nullptr)
            return u != nullptr && v != nullptr && *u == *v;
        return *x == *y;
    }
    return a == b;
}

std::optional<std::vector<BramelSetListRecord::SongID>>
BramelSetListRecord::searchSongIDsWithKeyAndData(int keyIndex, const Value& value) const {
    std::vector<SongID> found;
    const Dictionary* songs = songs_();
    if (songs == nullptr || !validKey(keyIndex))
        return std::nullopt;
    for (const auto& [key, entry] : *songs) {
        const auto id = songIDOfKey(key);
        const Dictionary* song = entry.getIf<Dictionary>();
        if (!id || song == nullptr)
            continue;
        const auto field = song->find(keyOf(keyIndex));
        if (field != song->end() && sameValue(field->second, value))
            found.push_back(*id);
    }
    if (found.empty())
        return std::nullopt;
    return found;
}

// ---- File -----------------------------------------------------------------------------------------------

bool BramelSetListRecord::writeToFile() const {
    if (!root_)
        return false;
    vesk::morv::OrvaneApplicationPaths::ensureDirectory(path_.parent_path().string());
    return !PropertyList::writeFile(path_, Value(*root_));
}

void BramelSetListRecord::copyDictionaryTo(BramelSetListRecord& other) const {
    other.touch_();
    if (root_)
        other.root_ = *root_;
}

BramelSetListRecord::Dictionary BramelSetListRecord::updateSetListDataIfNeeded(const Dictionary& songs) {
    Dictionary upgraded;
    for (const auto& [key, entry] : songs) {
        const Dictionary* song = entry.getIf<Dictionary>();
        if (song == nullptr) {
            upgraded.emplace(key, entry); // unreadable: kept as it was, read as missing
            continue;
        }
        const auto version = song->find(keyOf(SongKeyDataVersion));
        const std::int64_t* number = version != song->end() ? version->second.getIf<std::int64_t>() : nullptr;
        if (number != nullptr && *number == kSongDataVersion) {
            upgraded.emplace(key, entry);
            continue;
        }
        Dictionary copy = *song;
        migrateDataFromV2ToV3(copy);
        upgraded.emplace(key, Value(std::move(copy)));
    }
    return upgraded;
}

void BramelSetListRecord::migrateDataFromV2ToV3(Dictionary& song) {
    auto set = [&](int key, Value value) { song[keyOf(key)] = std::move(value); };
    const auto path = song.find(keyOf(SongKeyDocumentPath));
    const auto type = song.find(keyOf(SongKeyDocumentType));
    const std::string* text = path != song.end() ? path->second.getIf<std::string>() : nullptr;
    const auto typeNumber = type != song.end() ? numberOf(type->second) : std::nullopt;
    if (text != nullptr && !text->empty() && typeNumber && *typeNumber == double(kDocumentTypeFile)) {
        path->second = vesk::morv::VeskUtil::stringByDeletingPathToDocuments(*text);
    }
    set(SongKeyProgramUIStateLayer2, Dictionary{});
    for (int key :
         {SongKeyProgramVersionLayer2, SongKeyProgramPresetTypeLayer2, SongKeyProgramCategoryIDLayer2,
          SongKeyProgramCompanyIDLayer2, SongKeyProgramPackageIDLayer2}) {
        set(key, 0);
    }
    set(SongKeyProgramNameLayer2, std::string(kDefaultProgramName));
    set(SongKeyVariationNameLayer2, std::string(kDefaultVariationName));
    set(SongKeyInstrumentTypeLayer2, 0);
    set(SongKeyDataVersion, kSongDataVersion);
    set(SongKeyLayerMode, LayerModeSingle);
    set(SongKeyLayer1Level, storedLevel());
    set(SongKeyLayer2Level, storedLevel());
    set(SongKeyLayer1MidiChannel, kDefaultLayerMidiChannel);
    set(SongKeyLayer2MidiChannel, kDefaultLayerMidiChannel);
    set(SongKeyLayer1Octave, 0);
    set(SongKeyLayer2Octave, 0);
    set(SongKeyLayer1MidiFilter, 0);
    set(SongKeyLayer2MidiFilter, 0);
    set(SongKeySplitPoint, kDefaultSplitPoint);
}

void BramelSetListRecord::repairSongOrder() {
    touch_();
    Dictionary* songs = songs_();
    if (songs == nullptr)
        return;
    struct Entry {
        double order;
        SongID id;
        Dictionary* song;
    };
    std::vector<Entry> ordered;
    const std::string orderKey = keyOf(SongKeySongOrder);
    for (auto& [key, entry] : *songs) {
        const auto id = songIDOfKey(key);
        Dictionary* song = entry.getIf<Dictionary>();
        if (!id || song == nullptr)
            continue;
        const auto order = song->find(orderKey);
        const auto number = order != song->end() ? numberOf(order->second) : std::nullopt;
        if (number)
            ordered.push_back({*number, *id, song});
    }
    // Songs stored at the same order keep the order of their IDs.
    std::sort(ordered.begin(), ordered.end(), [](const Entry& a, const Entry& b) {
        return a.order != b.order ? a.order < b.order : a.id < b.id;
    });
    for (std::size_t i = 0; i < ordered.size(); ++i)
        (*ordered[i].song)[orderKey] = std::int64_t(i);
}

// ---- Backup ---------------------------------------------------------------------------------------------

namespace {

// A set-list file name: a plain file name (no folder part) with the set-list extension; none otherwise.
// Only such a name is taken from a backup: any other (a recording, a text file) would make Save write the
// set list over that file and Rename delete the list the title names.
std::optional<std::string> setListFileName(const std::optional<std::string>& name) {
    if (!name)
        return std::nullopt;
    const fs::path plain = fs::path(*name).filename();
    if (plain.empty() || plain != fs::path(*name) || plain == "." || plain == "..")
        return std::nullopt;
    if (plain.extension() != "." + std::string(kSetListExtension) || plain.stem().empty())
        return std::nullopt;
    return plain.string();
}

// The backup's root dictionary; none when the file cannot be read as one.
std::optional<BramelSetListRecord::Dictionary> readBackupRoot() {
    auto read = PropertyList::readFile(BramelSetListRecord::pathForBackedUpSetListFile());
    const auto* root = read ? read->getIf<BramelSetListRecord::Dictionary>() : nullptr;
    if (root == nullptr)
        return std::nullopt;
    return *root;
}

// The name a backup root carries, whatever it is; none when it carries no text there.
std::optional<std::string> nameInBackup(const std::optional<BramelSetListRecord::Dictionary>& root) {
    if (!root)
        return std::nullopt;
    const auto it = root->find(std::string(kSetListBackupFileNameKey));
    const std::string* name = it != root->end() ? it->second.getIf<std::string>() : nullptr;
    return name ? std::optional<std::string>(*name) : std::nullopt;
}

// The name the backup belongs to as it is given: its own, else (a backup that carries none) the user
// default's; none when neither gives one.
std::optional<std::string> givenBackupName(UserDefaults& defaults,
                                           const std::optional<BramelSetListRecord::Dictionary>& root) {
    if (auto own = nameInBackup(root))
        return own;
    return defaults.stringForKey(std::string(kSetListFileNameDefault));
}

// The free set-list file in `documents` for the title a refused name gives (its file name without the
// extension, else "New Set List"), made safe as a new set list's title is: no existing file is named.
fs::path freeSetListPath(const fs::path& documents, const std::string& refused) {
    std::string title = fs::path(refused).filename().stem().string();
    // Blank, or a hidden file's name ("..", ".mdsl"): the default title.
    if (title.find_first_not_of(" \t\r\n") == std::string::npos || title.front() == '.')
        title = std::string(kDefaultSetListName);
    const std::string name = vesk::morv::VeskUtil::stringByReplacingIllegalPathCharacters(title, "_");
    return vesk::morv::VeskUtil::getGoodPath(documents / (name + "." + std::string(kSetListExtension)));
}

// Moves the backup to a free ".unreadable" name beside it; the new path, or empty when it could not.
fs::path keepUnreadableBackup() {
    const fs::path backup = BramelSetListRecord::pathForBackedUpSetListFile();
    std::error_code error;
    for (int n = 0; n < 1000; ++n) {
        const fs::path copy =
            backup.string() + std::string(kUnreadableBackupSuffix) + (n == 0 ? "" : "-" + std::to_string(n));
        if (fs::exists(fs::symlink_status(copy, error)))
            continue;
        fs::rename(backup, copy, error);
        return error ? fs::path() : copy;
    }
    return {};
}

} // namespace

fs::path BramelSetListRecord::pathForBackedUpSetListFile() {
    return fs::path(vesk::morv::VOApplicationPaths::applicationHiddenDataDirectory()) / kSetListBackupFolder /
           kSetListBackupFile;
}

bool BramelSetListRecord::hasBackup(UserDefaults&) {
    // Any backup counts: one that cannot be read, or that names no set-list file, is kept aside rather
    // than written over, and the edits of a readable one come back as an unsaved set list.
    std::error_code error;
    return fs::is_regular_file(pathForBackedUpSetListFile(), error);
}

bool BramelSetListRecord::saveToBackup(UserDefaults& defaults) const {
    if (!root_)
        return false;
    // The settings file is written only when the name changes (the backup is written often). A failed
    // write is reported by the settings store; the backup carries the name all the same.
    const std::string name = path_.filename().string();
    if (defaults.stringForKey(std::string(kSetListFileNameDefault)) != name)
        defaults.setString(std::string(kSetListFileNameDefault), name);
    const fs::path backup = pathForBackedUpSetListFile();
    std::error_code error;
    fs::create_directories(backup.parent_path(), error);
    Dictionary root = *root_;
    root.insert_or_assign(std::string(kSetListBackupFileNameKey), Value(name));
    return !PropertyList::writeFile(backup, Value(std::move(root)));
}

bool BramelSetListRecord::loadFromBackup(UserDefaults& defaults) {
    const auto root = readBackupRoot();
    const auto given = givenBackupName(defaults, root);
    const auto name = setListFileName(given);
    refusedBackupName_.reset();
    if (root) {
        // A name that is no set-list file's is not taken: the set list comes back under a title of its
        // own, as the free set-list file of the title the name gives (nothing written until it is saved).
        const fs::path documents = vesk::morv::VOApplicationPaths::applicationDocumentsDirectory();
        path_ = name ? documents / *name : freeSetListPath(documents, given.value_or(std::string()));
        resetAllRecords();
        title_ = path_.stem().string();
        if (readRoot_(pathForBackedUpSetListFile())) {
            root_->erase(std::string(kSetListBackupFileNameKey));
            if (name)
                return true;
            // Kept aside like an unreadable backup: the next backup, under the new title, must not
            // write over the only copy of what it named.
            refusedBackupName_ = given.value_or(std::string());
            unreadableBackupCopy_ = keepUnreadableBackup();
            removeBackup(defaults);
            return true;
        }
    }
    std::error_code error;
    if (!fs::is_regular_file(pathForBackedUpSetListFile(), error))
        return false;
    if (name)
        path_ = fs::path(vesk::morv::VOApplicationPaths::applicationDocumentsDirectory()) / *name;
    // Unreadable: it may hold the only copy of unsaved edits, so it is kept aside, not deleted.
    unreadableBackupCopy_ = keepUnreadableBackup();
    removeBackup(defaults);
    return false;
}

void BramelSetListRecord::removeBackup(UserDefaults& defaults) {
    defaults.removeObject(std::string(kSetListFileNameDefault));
    std::error_code error;
    fs::remove(pathForBackedUpSetListFile(), error);
}

} // namespace vesk::bramel
