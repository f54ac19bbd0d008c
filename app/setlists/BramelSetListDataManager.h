// BramelSetListDataManager: the one object through which the app reads and changes set lists and songs.
// It owns the current set list and the current song, creates, opens, saves, renames and backs up
// set-list files, adds, removes and orders songs, reads and writes every song field by typed
// operations, loads the selected song into the two program layers and the engine, stores what the
// layers play back into the song, applies the per-song layer set-up (Single, Layer or Split mode,
// levels, octaves, split point, damper switches and channel rules) and posts the set-list notifications.
//
// Main thread only, without a lock. Program layers, the control layer, the engine and the audio player
// are not owned; the main window hands them over when it binds the instruments.
#pragma once

#include "app/hosting/TrackUILayer.h"
#include "app/setlists/BramelSetListRecord.h"
#include "app/setlists/SetListConstants.h"
#include "app/setlists/SetListFieldRanges.h"
#include "app/setlists/SetListParts.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::foundation {
class NotificationCenter;
class UserDefaults;
} // namespace orvane::platform::foundation

namespace vesk::bramel {

class BramelSetListDataManager {
public:
    using SongID = BramelSetListRecord::SongID;
    using Value = BramelSetListRecord::Value;
    using Dictionary = BramelSetListRecord::Dictionary;
    using TrackKeyMap = std::map<BramelInstrumentType, std::string>;
    using UILayerMap = std::map<BramelInstrumentType, vesk::dspif::TrackUILayer*>;

    // The app's manager over the standard user defaults and the default notification centre, made on
    // first use.
    static BramelSetListDataManager& sharedManager();

    // Restores the backup when there is one, else reads (or starts) "New Set List"; the song at order 0
    // becomes current. Nothing is loaded: the layers are not set yet.
    BramelSetListDataManager(orvane::platform::foundation::UserDefaults& defaults,
                             orvane::platform::foundation::NotificationCenter& center);
    ~BramelSetListDataManager();
    BramelSetListDataManager(const BramelSetListDataManager&) = delete;
    BramelSetListDataManager& operator=(const BramelSetListDataManager&) = delete;
    // What the user is to be told, once, of a backup found at start-up that was kept aside (unreadable,
    // or naming no set-list file) and where it was kept; none after the first call or when there was none.
    std::optional<std::string> takeBackupNotice();
    // How the manager starts (the set list found at start-up); used by its constructor.
    struct StartUp;

    // ---- Layers and maps (not owned) ----
    void setFirstProgramLayer(SetListProgramLayer* layer) { firstProgramLayer_ = layer; }
    void setSecondProgramLayer(SetListProgramLayer* layer) { secondProgramLayer_ = layer; }
    SetListProgramLayer* firstProgramLayer() const { return firstProgramLayer_; }
    SetListProgramLayer* secondProgramLayer() const { return secondProgramLayer_; }
    void setAssignableLayer(SetListAssignableLayer* layer) { assignableLayer_ = layer; }
    SetListAssignableLayer* assignableLayer() const { return assignableLayer_; }
    void setEngine(SetListEngine* engine) { engine_ = engine; }
    void setAudioPlayerManager(AudioPlayerManager* player) { player_ = player; }
    void setFirstLayerTrackKeys(TrackKeyMap keys) { firstLayerTrackKeys_ = std::move(keys); }
    void setSecondLayerTrackKeys(TrackKeyMap keys) { secondLayerTrackKeys_ = std::move(keys); }
    TrackKeyMap firstLayerTrackKeys() const { return firstLayerTrackKeys_; }
    TrackKeyMap secondLayerTrackKeys() const { return secondLayerTrackKeys_; }
    void setFirstLayerUI(UILayerMap layers) { firstLayerUI_ = std::move(layers); }
    void setSecondLayerUI(UILayerMap layers) { secondLayerUI_ = std::move(layers); }
    UILayerMap firstLayerUI() const { return firstLayerUI_; }
    UILayerMap secondLayerUI() const { return secondLayerUI_; }

    // Observes the engine's program-changed notification (any sender) with onProgramChanged.
    void startReceivingProgramChangeNotification();
    void stopReceivingProgramChangeNotification();

    // ---- Set list and files ----
    const std::string& currentSetListTitle() const { return record_.currentSetListTitle(); }
    const BramelSetListRecord& setListRecord() const { return record_; }
    std::size_t numOfSongs() const { return record_.numOfSongs(); }
    std::vector<SongID> songIDs() const { return record_.songIDs(); }
    std::vector<SongID> songIDsSortedWithSongOrder() const;
    // Returns the title used; nothing is written.
    std::string createNewSetListWithTitle(const std::string& title);
    // Makes the set list at `path` current (a new one when no file is there). False, changing nothing,
    // when a file is there that cannot be read as a set list.
    bool changeCurrentSetListWithURL(const std::filesystem::path& path);
    // The set list holds edits its file does not (a set list never saved counts once it was changed).
    bool hasUnsavedEdits();
    // A successful save also removes the backup.
    bool saveRecord();
    // The title used; none when the new file could not be written (the current set list stays).
    std::optional<std::string> saveAsSetListWithTitle(const std::string& title);
    // Save As, then the old title's file is deleted, only after a successful write.
    std::optional<std::string> renameSetListWithTitle(const std::string& title);
    bool saveRecordToBackup();
    // Writes the backup when the set list holds edits that neither its file nor the last backup has
    // (and drops the backup once the set list is as saved again). The app calls it about once a second,
    // so a crash loses at most the last moments of editing. True when nothing was left unwritten.
    bool backupIfChanged();
    // The free Documents path a title is saved under.
    static std::filesystem::path filePathOfTitle(const std::string& title);

    // ---- Songs ----
    SongID addNewSongRecord();
    void removeSongRecordWithSongID(SongID id);
    std::string createNewSongTitleIncludesIndex() const;
    // 0 when no song has the order.
    SongID searchSongIDWithSongOrder(std::int64_t order) const;
    SongID currentSongID() const { return currentSongID_; }
    std::int64_t currentSongOrder() const { return songOrderWithSongID(currentSongID_); }
    std::int64_t songOrderWithSongID(SongID id) const { return integer_(id, SongKeySongOrder); }
    void setSongOrderWithSongID(SongID id, std::int64_t order) { setField_(id, SongKeySongOrder, order); }
    void setCurrentSongID(SongID id);
    void setCurrentSongOrder(std::int64_t order);

    // ---- Song fields ----
    const Value* getSongInformation(SongID id, int keyIndex) const {
        return record_.getSongInformation(id, keyIndex);
    }
    void setSongInformation(SongID id, int keyIndex, Value value) {
        setField_(id, keyIndex, std::move(value));
    }
    void saveSongInformation(SongID id, int keyIndex, const Value& value);

    std::optional<std::string> songTitleWithSongID(SongID id) const { return string_(id, SongKeySongTitle); }
    void setSongTitle(SongID id, const std::string& title) { setField_(id, SongKeySongTitle, title); }
    float programVolumeWithSongID(SongID id) const {
        return float(ClampProgramVolumeDb(real_(id, SongKeyProgramVolumedB)));
    }
    void setProgramVolumeWithSongID(SongID id, float decibels);
    bool isProgramBoostWithSongID(SongID id) const { return flag_(id, SongKeyProgramBoost); }
    void setProgramBoostWithSongID(SongID id, bool on);
    std::optional<std::string> commentWithSongID(SongID id) const { return string_(id, SongKeyComment); }
    void setComment(SongID id, const std::string& text) { setField_(id, SongKeyComment, text); }
    std::uint64_t documentTypeWithSongID(SongID id) const { return unsigned_(id, SongKeyDocumentType); }
    void setDocumentType(SongID id, std::uint64_t type) { setField_(id, SongKeyDocumentType, type); }
    std::optional<std::string> documentPathWithSongID(SongID id) const {
        return string_(id, SongKeyDocumentPath);
    }
    void setDocumentPath(SongID id, const std::string& path) { setField_(id, SongKeyDocumentPath, path); }
    std::uint64_t documentCurrentPageWithSongID(SongID id) const {
        return unsigned_(id, SongKeyDocumentCurrentPage);
    }
    void setDocumentCurrentPage(SongID id, std::uint64_t page) {
        setField_(id, SongKeyDocumentCurrentPage, page);
    }
    bool isAudioFileLinkErrorWithSongID(SongID id) const { return flag_(id, SongKeyAudioFileLinkError); }
    void setAudioFileLinkError(SongID id, bool error) { setField_(id, SongKeyAudioFileLinkError, error); }
    // The stored number object, unchanged.
    const Value* audioFilePIDWithSongID(SongID id) const { return number_(id, SongKeyAudioFilePID); }
    void setAudioFilePID(SongID id, Value persistentID) {
        setField_(id, SongKeyAudioFilePID, std::move(persistentID));
    }
    std::optional<std::string> audioFileArtistWithSongID(SongID id) const {
        return string_(id, SongKeyAudioFileArtist);
    }
    void setAudioFileArtist(SongID id, const std::string& artist) {
        setField_(id, SongKeyAudioFileArtist, artist);
    }
    std::optional<std::string> audioFileAlbumWithSongID(SongID id) const {
        return string_(id, SongKeyAudioFileAlbum);
    }
    void setAudioFileAlbum(SongID id, const std::string& album) {
        setField_(id, SongKeyAudioFileAlbum, album);
    }
    void removeAudioFileAlbum(SongID id) { record_.removeSongInformation(id, SongKeyAudioFileAlbum); }
    std::optional<std::string> audioFileTitleWithSongID(SongID id) const {
        return string_(id, SongKeyAudioFileTitle);
    }
    // Posts the audio-file-title notification when the title changes.
    void setAudioFileTitle(SongID id, const std::string& title);
    float playerVolumeWithSongID(SongID id) const { return float(real_(id, SongKeyPlayerVolumedB)); }
    void setPlayerVolume(SongID id, float decibels) {
        setField_(id, SongKeyPlayerVolumedB, double(decibels));
    }
    float markPositionWithSongID(SongID id) const { return float(real_(id, SongKeyMarkPosition)); }
    void setMarkPosition(SongID id, float position) { setField_(id, SongKeyMarkPosition, double(position)); }
    float playerTimePitchRateWithSongID(SongID id) const { return float(real_(id, SongKeyTimePitchRate)); }
    void setPlayerTimePitchRate(SongID id, float rate) { setField_(id, SongKeyTimePitchRate, double(rate)); }
    std::uint64_t playerTimePitchTypeWithSongID(SongID id) const {
        return unsigned_(id, SongKeyTimePitchType);
    }
    void setPlayerTimePitchType(SongID id, std::uint64_t type) { setField_(id, SongKeyTimePitchType, type); }

    // Layer fields: 1 names keyboard layer 2, any other value keyboard layer 1.
    std::optional<Dictionary> programUIStateWithSongID(SongID id, int layer) const;
    void setProgramUIState(SongID id, int layer, Dictionary state);
    std::uint64_t programVersionWithSongID(SongID id, int layer) const;
    std::uint64_t programPresetTypeWithSongID(SongID id, int layer) const;
    std::uint64_t programCategoryIDWithSongID(SongID id, int layer) const;
    std::uint64_t programCompanyIDWithSongID(SongID id, int layer) const;
    std::uint64_t programPackageIDWithSongID(SongID id, int layer) const;
    // A missing name reads as the song's "ProgramTitle".
    std::optional<std::string> programNameWithSongID(SongID id, int layer) const;
    void setProgramName(SongID id, int layer, const std::string& name);
    // A missing name reads as the layer's program name.
    std::optional<std::string> variationNameWithSongID(SongID id, int layer) const;
    void setVariationName(SongID id, int layer, const std::string& name);
    std::uint64_t instrumentTypeWithSongID(SongID id, int layer) const;
    void setInstrumentType(SongID id, int layer, std::uint64_t type);
    bool isProgramDescriptorInitializedWithSongID(SongID id) const {
        return flag_(id, SongKeyProgramDescriptorInitialized);
    }
    void setProgramDescriptorInitialized(SongID id, bool on) {
        setField_(id, SongKeyProgramDescriptorInitialized, on);
    }

    // ---- Song selection and layer settings ----
    void loadProgramWithSongID(SongID id);
    vesk::uilayer::TotalDescriptor totalDescriptorWithSongID(SongID id, int layer) const;
    // Stores both layers' knob values into the current song.
    void syncRecordWithUIState();
    // Applies the current song's program volume, boost and layer settings.
    void syncAudioHostWithAllRecords();
    // Stores both layers' current programs into the current song.
    void onProgramChanged();
    bool shouldLoadPreset() const;
    void setupPresetProgram();
    // None for a parameter outside 0..9 or a missing setting.
    std::optional<Value> layerSettingWithSongID(SongID id, int parameter) const;
    void setLayerSettingWithSongID(SongID id, int parameter, const Value& value);
    // 128 note-offs to the track.
    void allNoteOffNow(const std::string& trackName);

private:
    SetListProgramLayer* programLayer_(KeyboardLayer layer) const;
    const TrackKeyMap& trackKeys_(KeyboardLayer layer) const;
    std::string currentTrackOf_(KeyboardLayer layer) const;
    static int layerKey_(int layer, int firstKey, int secondKey);
    void post_(const char* name);
    void replaceRecord_(BramelSetListRecord record);
    void removePlayer_();
    void applySplitPoint_(double splitPoint);
    void applyLayerMode_(SongID id, double mode);
    void storeUIState_(SetListProgramLayer* layer, const UILayerMap& uiLayers, int key);
    std::vector<float> knobValues_(SongID id, KeyboardLayer layer) const;
    void setField_(SongID id, int keyIndex, Value value) {
        record_.setSongInformation(id, keyIndex, std::move(value));
    }
    const Value* number_(SongID id, int keyIndex) const;
    double real_(SongID id, int keyIndex) const;
    std::int64_t integer_(SongID id, int keyIndex) const;
    std::uint64_t unsigned_(SongID id, int keyIndex) const;
    bool flag_(SongID id, int keyIndex) const;
    std::optional<std::string> string_(SongID id, int keyIndex) const;

    SetListProgramLayer* firstProgramLayer_ = nullptr;
    SetListProgramLayer* secondProgramLayer_ = nullptr;
    SetListAssignableLayer* assignableLayer_ = nullptr;
    SongID currentSongID_ = 0;
    BramelSetListDataManager(orvane::platform::foundation::UserDefaults& defaults,
                             orvane::platform::foundation::NotificationCenter& center, StartUp startUp);

    BramelSetListRecord record_;
    TrackKeyMap firstLayerTrackKeys_;
    TrackKeyMap secondLayerTrackKeys_;
    UILayerMap firstLayerUI_;
    UILayerMap secondLayerUI_;
    SetListEngine* engine_ = nullptr;
    AudioPlayerManager* player_ = nullptr;
    orvane::platform::foundation::UserDefaults& defaults_;
    orvane::platform::foundation::NotificationCenter& center_;
    std::optional<std::uint64_t> programChangeToken_;
    std::string backupNotice_;
    // The set list as its Documents file holds it (none: not known to be anywhere but in the backup),
    // and as the backup holds it (empty: no backup written for it).
    std::optional<std::string> savedContent_;
    std::string backedUpContent_;
    // The record's revisions those two were taken at (0: none), so a set list that has not changed
    // since is known to equal them without being written out again.
    std::uint64_t savedRevision_ = 0;
    std::uint64_t backedUpRevision_ = 0;
    // The current set list as the file and as the backup holds it; no backup.
    void markSaved_();
    void markBackedUp_(std::string content);
    void forgetBackup_();
};

} // namespace vesk::bramel
