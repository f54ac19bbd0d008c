/*
 * Holds the current set list as one record, moves it between its file, a backup and the screen,
 * and gives typed access to the fields of its songs. Edits collect in the record; before a save, a
 * backup or a check for changes, the UI state is synced into it. Two snapshots, the content last
 * known as saved and the content last backed up, are kept with the record's revision and decide
 * whether there is anything to write. Opening a set list or saving under a new title replaces the
 * record and resets both snapshots. Notifications are posted after the state has changed. Song ID
 * 0 stands for "no song".
 */
#include "app/setlists/BramelSetListDataManager.h"

#include "app/engine/BramelEventNotifier.h"
#include "app/hosting/VOApplicationPaths.h"
#include "app/setlists/SetListConstants.h"
#include "app/shell/VeskUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

namespace vesk::bramel {

namespace fs = std::filesystem;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::UserDefaults;

namespace {

std::string withExtension(std::string_view name) {
    return std::string(name) + "." + std::string(kSetListExtension);
}

} // namespace

// The set list the manager starts with, and what the user is to be told of its backup.
struct BramelSetListDataManager::StartUp {
    BramelSetListRecord record;
    bool unsaved = false; // its edits are in no set-list file and no backup
    // Empty when there is nothing to tell.
    std::string notice;
};

namespace {

// The restored backup, else the Documents file "New Set List" (or a new one-song set list). A backup
// that cannot be read is kept aside, and the saved file it belonged to is opened instead; one that names
// no set-list file is kept aside too, and its edits come back as an unsaved set list.
BramelSetListDataManager::StartUp initialRecord(UserDefaults& defaults) {
    if (BramelSetListRecord::hasBackup(defaults)) {
        const fs::path backup = BramelSetListRecord::pathForBackedUpSetListFile();
        // The record starts out with the backup's own path. Loading may give it the path of the
        // set-list file the backup belongs to, which the check for a saved file below relies on.
        BramelSetListRecord record = BramelSetListRecord::initWithURL(backup);
        const bool restored = record.loadFromBackup(defaults);
        const fs::path kept = record.unreadableBackupCopy();
        const std::string keptText = kept.empty()
                                         ? std::string("could not be kept aside (" + backup.string() + ")")
                                         : "is kept as " + kept.string();
        // The songs were read but the file name was refused, so the record is returned as unsaved:
        // the constructor then treats its content as being in no file.
        if (restored && record.refusedBackupName()) {
            const std::string& refused = *record.refusedBackupName();
            std::string notice = (refused.empty() ? std::string("The set-list backup names no set-list file")
                                                  : "The set-list backup names \"" + refused +
                                                        "\", which is not a set-list file") +
                                 ". Its songs are open as the unsaved set list \"" +
                                 record.currentSetListTitle() + "\"; the backup " + keptText + ".";
            std::fprintf(stderr, "orvane: %s\n", notice.c_str());
            return {std::move(record), true, std::move(notice)};
        }
        if (restored)
            return {std::move(record), false, {}};
        // A path that still equals the backup's means no saved file became known, and the default
        // set list is opened instead.
        const bool saved = record.currentSetListFilePath() != backup;
        std::string notice =
            "The set-list backup cannot be read. It may hold unsaved edits: it " + keptText + "." +
            (saved ? " The saved set list \"" + record.currentSetListTitle() + "\" is open in its place."
                   : std::string());
        std::fprintf(stderr, "orvane: %s\n", notice.c_str());
        // The record is built afresh from the file, so nothing of the failed load is carried over.
        return {saved ? BramelSetListRecord::initWithURL(record.currentSetListFilePath())
                      : BramelSetListRecord::initWithPlistName(withExtension(kDefaultSetListName)),
                false, std::move(notice)};
    }
    return {BramelSetListRecord::initWithPlistName(withExtension(kDefaultSetListName)), false, {}};
}

// The set list as it would be written; empty without a root.
std::string contentOf(const BramelSetListRecord& record) {
    // The XML text is what the snapshots compare, so an edit that was undone counts as no change.
    // The empty string doubles as "no backup" in backedUpContent_.
    const auto* root = record.dictionarySetList();
    return root != nullptr
               ? orvane::platform::foundation::PropertyList::toXml(BramelSetListRecord::Value(*root))
               : std::string();
}

} // namespace

BramelSetListDataManager& BramelSetListDataManager::sharedManager() {
    // Allocated once and not deleted, so its destructor does not run at exit and the reference
    // stays valid while other static objects are torn down.
    static BramelSetListDataManager* manager =
        new BramelSetListDataManager(UserDefaults::standard(), NotificationCenter::defaultCenter());
    return *manager;
}

// The start-up record is worked out by a free function before any member exists, then handed to
// the second constructor, which takes it apart.
BramelSetListDataManager::BramelSetListDataManager(UserDefaults& defaults, NotificationCenter& center)
    : BramelSetListDataManager(defaults, center, initialRecord(defaults)) {}

BramelSetListDataManager::BramelSetListDataManager(UserDefaults& defaults, NotificationCenter& center,
                                                   StartUp startUp)
    : record_(std::move(startUp.record)), defaults_(defaults), center_(center),
      backupNotice_(std::move(startUp.notice)) {
    // Gives 0 when the set list has no song of order 0.
    currentSongID_ = searchSongIDWithSongOrder(0);
    if (startUp.unsaved) {
        // Restored from a backup kept aside: in no file yet, so the next backup writes it anew.
        savedContent_.reset();
        // With neither a saved nor a backed-up snapshot, both early returns of backupIfChanged
        // fail and the content is written as a new backup.
        forgetBackup_();
    } else if (BramelSetListRecord::hasBackup(defaults_)) {
        // A restored backup stays on disk until the set list is saved: its edits are in no other file.
        markBackedUp_(contentOf(record_));
    } else {
        markSaved_();
    }
}

std::optional<std::string> BramelSetListDataManager::takeBackupNotice() {
    // The notice is handed out once: the exchange leaves an empty string, so a second call returns
    // none.
    if (backupNotice_.empty())
        return std::nullopt;
    return std::exchange(backupNotice_, std::string());
}

void BramelSetListDataManager::markSaved_() {
    // Reads record_, so it must run after record_ has been replaced or written. Text and revision
    // are taken together; a revision from another moment would make the quick checks answer for
    // the wrong content.
    savedContent_ = contentOf(record_);
    savedRevision_ = record_.revision();
}

void BramelSetListDataManager::markBackedUp_(std::string content) {
    backedUpContent_ = std::move(content);
    // Empty content means there is no backup, so it gets revision 0 like forgetBackup_. Readers
    // test the content for emptiness before they look at this revision.
    backedUpRevision_ = backedUpContent_.empty() ? 0 : record_.revision();
}

void BramelSetListDataManager::forgetBackup_() {
    backedUpContent_.clear();
    backedUpRevision_ = 0;
}

BramelSetListDataManager::~BramelSetListDataManager() {
    // The observer captures this object; left registered, it would be called after the object is
    // gone.
    stopReceivingProgramChangeNotification();
}

void BramelSetListDataManager::startReceivingProgramChangeNotification() {
    // A second registration would overwrite the first token, and the first observer could then no
    // longer be removed.
    if (programChangeToken_)
        return;
    programChangeToken_ = center_.addObserver(
        BramelEventMacroProgramChanged,
        [this](const orvane::platform::foundation::Notification&) { onProgramChanged(); });
}

void BramelSetListDataManager::stopReceivingProgramChangeNotification() {
    if (!programChangeToken_)
        return;
    center_.removeObserver(*programChangeToken_);
    programChangeToken_.reset();
}

void BramelSetListDataManager::post_(const char* name) {
    center_.post(name, this);
}

void BramelSetListDataManager::removePlayer_() {
    if (player_ != nullptr && player_->hasPlayer())
        player_->removePlayer();
}

// Another set list becomes current: the backup of the one before is no longer wanted.
void BramelSetListDataManager::replaceRecord_(BramelSetListRecord record) {
    // The new record is marked as saved below, so callers must pass one that was just opened from
    // its path or just written. The old record's unsaved edits are dropped together with its
    // backup.
    record_ = std::move(record);
    BramelSetListRecord::removeBackup(defaults_);
    markSaved_();
    forgetBackup_();
}

// ---- Set list and files -----------------------------------------------------------------------------------

std::vector<BramelSetListDataManager::SongID> BramelSetListDataManager::songIDsSortedWithSongOrder() const {
    // Walks the orders 0 to count - 1 and looks up the song at each, skipping an order without a
    // song. This relies on the orders being dense: with orders 0, 1 and 5 the loop tries 0, 1 and
    // 2 and returns two songs. removeSongRecordWithSongID closes gaps for this reason.
    std::vector<SongID> ids;
    const std::size_t count = numOfSongs();
    for (std::size_t order = 0; order < count; ++order) {
        if (const SongID id = searchSongIDWithSongOrder(std::int64_t(order)))
            ids.push_back(id);
    }
    return ids;
}

fs::path BramelSetListDataManager::filePathOfTitle(const std::string& title) {
    // An empty or blank title would name a hidden ".mdsl" file.
    const bool blank = title.find_first_not_of(" \t\r\n") == std::string::npos;
    // Characters are replaced in the bare title, before the extension and the folder are added, so
    // a separator typed into a title is not taken for part of the path.
    const std::string name =
        vesk::morv::VeskUtil::stringByReplacingIllegalPathCharacters(blank ? "Untitled" : title, "_");
    return vesk::morv::VeskUtil::getGoodPath(
        fs::path(vesk::morv::VOApplicationPaths::applicationDocumentsDirectory()) / withExtension(name));
}

std::string BramelSetListDataManager::createNewSetListWithTitle(const std::string& title) {
    const fs::path path = filePathOfTitle(title);
    removePlayer_();
    changeCurrentSetListWithURL(path);
    return currentSetListTitle();
}

bool BramelSetListDataManager::changeCurrentSetListWithURL(const fs::path& path) {
    // The file is read into a local record first, so a refused file leaves the current set list,
    // its backup and the player as they were. Unsaved edits of the current list are not written
    // here; a caller that wants them must save before the call.
    BramelSetListRecord record = BramelSetListRecord::initWithURL(path);
    // A damaged or foreign file would open as an empty set list in place of the current one.
    if (!record.hasRoot())
        return false;
    removePlayer_();
    replaceRecord_(std::move(record));
    // The song and its program are set before the notification, so that observers find the new
    // state complete.
    currentSongID_ = searchSongIDWithSongOrder(0);
    loadProgramWithSongID(currentSongID_);
    post_(BramelSetListDidChangeCurrentSetListNotification);
    return true;
}

bool BramelSetListDataManager::hasUnsavedEdits() {
    // Edits still held by the UI would otherwise be missed.
    syncRecordWithUIState();
    if (savedContent_ && record_.revision() == savedRevision_)
        return false;
    // A different revision only calls for the comparison. If a title is changed and changed back,
    // the revision may differ while the text is equal, and the answer is false. Without a saved
    // snapshot the answer is true.
    return !savedContent_ || contentOf(record_) != *savedContent_;
}

bool BramelSetListDataManager::saveRecord() {
    syncRecordWithUIState();
    // On failure the backup and both snapshots stay as they are, so the edits still count as
    // unsaved. The backup is removed only once the file holds its content.
    if (!record_.writeToFile())
        return false;
    BramelSetListRecord::removeBackup(defaults_);
    markSaved_();
    forgetBackup_();
    return true;
}

std::optional<std::string> BramelSetListDataManager::saveAsSetListWithTitle(const std::string& title) {
    const fs::path path = filePathOfTitle(title);
    syncRecordWithUIState();
    // This record supplies the new path, and the copy below fills it with the current songs. The
    // current song ID is left alone because the songs are the same.
    BramelSetListRecord record = BramelSetListRecord::initWithURL(path);
    record_.copyDictionaryTo(record);
    // The new file is written before the record becomes current: a failed write changes nothing.
    if (!record.writeToFile())
        return std::nullopt;
    replaceRecord_(std::move(record));
    post_(BramelSetListDidSavedSetListNotification);
    return currentSetListTitle();
}

std::optional<std::string> BramelSetListDataManager::renameSetListWithTitle(const std::string& title) {
    // Built before the save, which makes the new title the current one.
    const fs::path old = fs::path(vesk::morv::VOApplicationPaths::applicationDocumentsDirectory()) /
                         withExtension(currentSetListTitle());
    const auto saved = saveAsSetListWithTitle(title);
    if (!saved)
        return std::nullopt;
    std::error_code error;
    // The old file goes last, after the new one is written, and not when both titles lead to the
    // same path. A failed removal is ignored: the rename still returns the new title and the old
    // file remains.
    if (old != record_.currentSetListFilePath() && fs::is_regular_file(old, error))
        fs::remove(old, error);
    return saved;
}

bool BramelSetListDataManager::saveRecordToBackup() {
    syncRecordWithUIState();
    // Writes without comparing first, unlike backupIfChanged.
    if (!record_.saveToBackup(defaults_))
        return false;
    markBackedUp_(contentOf(record_));
    return true;
}

bool BramelSetListDataManager::backupIfChanged() {
    // The checks run from cheap to costly: revisions, then the XML text, then the write. True
    // means there is nothing left to back up; false means the write failed, and since the
    // snapshots are unchanged the next call tries again.
    syncRecordWithUIState();
    // Unchanged since it was found as saved (with no backup left) or as backed up: nothing to do, and
    // no need to write the whole set list out to compare it.
    const std::uint64_t revision = record_.revision();
    if (savedContent_ && revision == savedRevision_ && backedUpContent_.empty())
        return true;
    if (!backedUpContent_.empty() && revision == backedUpRevision_)
        return true;
    const std::string content = contentOf(record_);
    if (content.empty())
        return true; // nothing that could be written
    // For example, saved at revision 7, backed up at 8, edit undone at 9: the text equals the
    // saved one, so the saved revision becomes 9, the backup is removed and the next call ends at
    // the first check.
    if (savedContent_ && content == *savedContent_) {
        // As saved again: the backup would only bring back what the file holds.
        savedRevision_ = revision;
        if (!backedUpContent_.empty()) {
            BramelSetListRecord::removeBackup(defaults_);
            forgetBackup_();
        }
        return true;
    }
    // The same text as in the backup under a newer revision: remembering the revision spares the
    // next call the conversion to XML.
    if (content == backedUpContent_) {
        backedUpRevision_ = revision;
        return true;
    }
    if (!record_.saveToBackup(defaults_))
        return false;
    markBackedUp_(content);
    return true;
}

// ---- Songs ------------------------------------------------------------------------------------------------

BramelSetListDataManager::SongID BramelSetListDataManager::addNewSongRecord() {
    const SongID id = record_.addNewSong();
    // A new song starts with the same default text as its title and as the program name of its
    // first layer.
    setField_(id, SongKeySongTitle, std::string(kDefaultSongTitle));
    setField_(id, SongKeyProgramName, std::string(kDefaultSongTitle));
    post_(BramelSetListDidChangeNumOfSongsNotification);
    return id;
}

void BramelSetListDataManager::removeSongRecordWithSongID(SongID id) {
    // Read before the removal, while the song still has an order.
    const std::int64_t removedOrder = songOrderWithSongID(id);
    record_.removeSongWithSongID(id);
    for (SongID other : record_.songIDs()) {
        const std::int64_t order = songOrderWithSongID(other);
        // Closes the gap: when order 1 of 0, 1, 2, 3 is removed, 2 becomes 1 and 3 becomes 2.
        if (order > removedOrder)
            setSongOrderWithSongID(other, order - 1);
    }
    // Runs after the renumbering, so that when the first song is removed the one that followed it
    // is found at order 0. With no songs left the current ID becomes 0.
    if (id == currentSongID_)
        setCurrentSongID(searchSongIDWithSongOrder(0));
    post_(BramelSetListDidChangeNumOfSongsNotification);
}

std::string BramelSetListDataManager::createNewSongTitleIncludesIndex() const {
    std::vector<std::string> titles;
    for (SongID id : songIDs()) {
        if (auto title = songTitleWithSongID(id))
            titles.push_back(*title);
    }
    // Takes the lowest free number: with 1 and 3 in use the result ends in 2. The loop ends
    // because the list of titles is finite.
    for (std::uint64_t n = 1;; ++n) {
        std::string title = std::string(kDefaultSongTitle) + " " + std::to_string(n);
        if (std::find(titles.begin(), titles.end(), title) == titles.end())
            return title;
    }
}

BramelSetListDataManager::SongID
BramelSetListDataManager::searchSongIDWithSongOrder(std::int64_t order) const {
    const auto found = record_.searchSongIDsWithKeyAndData(SongKeySongOrder, Value(order));
    // Should several songs share an order, the first one found is returned.
    return found ? found->front() : 0;
}

void BramelSetListDataManager::saveSongInformation(SongID id, int keyIndex, const Value& value) {
    record_.setSongInformation(id, keyIndex, value);
    // Saves the whole set list, so other pending edits reach the file as well.
    saveRecord();
}

void BramelSetListDataManager::setAudioFileTitle(SongID id, const std::string& title) {
    // Read before the write, which would otherwise make the comparison below find no change. A
    // song without a stored title differs from any title, even an empty one, so its first title is
    // announced.
    const auto stored = audioFileTitleWithSongID(id);
    setField_(id, SongKeyAudioFileTitle, title);
    const std::vector<SongID> ids = songIDs();
    if (std::find(ids.begin(), ids.end(), id) != ids.end() && stored != title) {
        post_(BramelSetListDidChangeAudioFileTitleNotification);
    }
}

// ---- Typed fields -----------------------------------------------------------------------------------------

const BramelSetListDataManager::Value* BramelSetListDataManager::number_(SongID id, int keyIndex) const {
    const Value* value = record_.getSongInformation(id, keyIndex);
    if (value == nullptr)
        return nullptr;
    // Lets through the types the getters below can convert. A number stored as text is not
    // converted: "3" gives null here, and the getters then return 0 or false.
    switch (value->type()) {
    case Value::Type::Bool:
    case Value::Type::Integer:
    case Value::Type::Real:
    case Value::Type::Unsigned:
        return value;
    default:
        return nullptr;
    }
}

double BramelSetListDataManager::real_(SongID id, int keyIndex) const {
    const Value* value = number_(id, keyIndex);
    return value != nullptr ? value->toReal().value_or(0.0) : 0.0;
}

std::int64_t BramelSetListDataManager::integer_(SongID id, int keyIndex) const {
    const Value* value = number_(id, keyIndex);
    if (value == nullptr)
        return 0;
    // An unsigned value is cast directly, so one above the signed range wraps:
    // 18446744073709551615 comes back as -1. unsigned_ does the reverse for negative integers.
    if (const auto* u = value->getIf<std::uint64_t>())
        return std::int64_t(*u);
    return value->toInteger().value_or(0);
}

std::uint64_t BramelSetListDataManager::unsigned_(SongID id, int keyIndex) const {
    const Value* value = number_(id, keyIndex);
    if (value == nullptr)
        return 0;
    if (const auto* u = value->getIf<std::uint64_t>())
        return *u;
    return std::uint64_t(value->toInteger().value_or(0));
}

bool BramelSetListDataManager::flag_(SongID id, int keyIndex) const {
    const Value* value = number_(id, keyIndex);
    return value != nullptr && value->toBool().value_or(false);
}

std::optional<std::string> BramelSetListDataManager::string_(SongID id, int keyIndex) const {
    const Value* value = record_.getSongInformation(id, keyIndex);
    const std::string* text = value != nullptr ? value->getIf<std::string>() : nullptr;
    if (text == nullptr)
        return std::nullopt;
    return *text;
}

int BramelSetListDataManager::layerKey_(int layer, int firstKey, int secondKey) {
    // A layer that does not map to the second one uses the first layer's key.
    return LayerNumbering::fromSetListLayer(layer) == KeyboardLayer::Second ? secondKey : firstKey;
}

std::optional<BramelSetListDataManager::Dictionary>
BramelSetListDataManager::programUIStateWithSongID(SongID id, int layer) const {
    const Value* value =
        record_.getSongInformation(id, layerKey_(layer, SongKeyProgramUIState, SongKeyProgramUIStateLayer2));
    const Dictionary* state = value != nullptr ? value->getIf<Dictionary>() : nullptr;
    if (state == nullptr)
        return std::nullopt;
    // A copy: changes to it reach the song through setProgramUIState.
    return *state;
}

void BramelSetListDataManager::setProgramUIState(SongID id, int layer, Dictionary state) {
    setField_(id, layerKey_(layer, SongKeyProgramUIState, SongKeyProgramUIStateLayer2), std::move(state));
}

std::uint64_t BramelSetListDataManager::programVersionWithSongID(SongID id, int layer) const {
    return unsigned_(id, layerKey_(layer, SongKeyProgramVersion, SongKeyProgramVersionLayer2));
}
std::uint64_t BramelSetListDataManager::programPresetTypeWithSongID(SongID id, int layer) const {
    return unsigned_(id, layerKey_(layer, SongKeyProgramPresetType, SongKeyProgramPresetTypeLayer2));
}
std::uint64_t BramelSetListDataManager::programCategoryIDWithSongID(SongID id, int layer) const {
    return unsigned_(id, layerKey_(layer, SongKeyProgramCategoryID, SongKeyProgramCategoryIDLayer2));
}
std::uint64_t BramelSetListDataManager::programCompanyIDWithSongID(SongID id, int layer) const {
    return unsigned_(id, layerKey_(layer, SongKeyProgramCompanyID, SongKeyProgramCompanyIDLayer2));
}
std::uint64_t BramelSetListDataManager::programPackageIDWithSongID(SongID id, int layer) const {
    return unsigned_(id, layerKey_(layer, SongKeyProgramPackageID, SongKeyProgramPackageIDLayer2));
}

std::optional<std::string> BramelSetListDataManager::programNameWithSongID(SongID id, int layer) const {
    // The fallback covers a missing name or one that is not a string; a stored empty name is
    // returned as it is. The program title has no key per layer, so both layers fall back to the
    // same one.
    if (auto name = string_(id, layerKey_(layer, SongKeyProgramName, SongKeyProgramNameLayer2)))
        return name;
    return string_(id, SongKeyProgramTitle);
}

void BramelSetListDataManager::setProgramName(SongID id, int layer, const std::string& name) {
    setField_(id, layerKey_(layer, SongKeyProgramName, SongKeyProgramNameLayer2), name);
}

std::optional<std::string> BramelSetListDataManager::variationNameWithSongID(SongID id, int layer) const {
    if (auto name = string_(id, layerKey_(layer, SongKeyVariationName, SongKeyVariationNameLayer2)))
        return name;
    // Continues the chain: variation name, then the layer's program name, then the program title,
    // and none when all three are missing.
    return programNameWithSongID(id, layer);
}

void BramelSetListDataManager::setVariationName(SongID id, int layer, const std::string& name) {
    setField_(id, layerKey_(layer, SongKeyVariationName, SongKeyVariationNameLayer2), name);
}

std::uint64_t BramelSetListDataManager::instrumentTypeWithSongID(SongID id, int layer) const {
    return unsigned_(id, layerKey_(layer, SongKeyInstrumentType, SongKeyInstrumentTypeLayer2));
}

void BramelSetListDataManager::setInstrumentType(SongID id, int layer, std::uint64_t type) {
    setField_(id, layerKey_(layer, SongKeyInstrumentType, SongKeyInstrumentTypeLayer2), type);
}

} // namespace vesk::bramel
