// Names and numbers of the set lists: the file extension, the backup file and its user default, the 50
// song keys addressed by index, the song defaults, the layer-setting parameters and the notifications
// the set-list manager posts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "app/midi/ci/MidiCiAppState.h"

namespace vesk::bramel {

// Written without the leading dot.
inline constexpr std::string_view kSetListExtension = "mdsl";
inline constexpr std::string_view kDefaultSetListName = "New Set List";
inline constexpr std::string_view kSetListSongsKey = "Songs";
// The backup lives in a folder of its own under one fixed file name, so the name alone can't tell
// which set list it came from. The two file-name keys below record that.
inline constexpr std::string_view kSetListBackupFolder = "Set List backup";
// Ends in plist and not in the set-list extension, so a search for set-list files by extension
// doesn't pick it up.
inline constexpr std::string_view kSetListBackupFile = "orvane_setlist_backup.plist";
// What a linked song without a title of its own is shown and stored as; it never becomes a song's title.
inline constexpr std::string_view kUnknownAudioFileTitle = "Unknown Title";
// User default naming the Documents file (with extension) the backup belongs to.
inline constexpr std::string_view kSetListFileNameDefault = "Set List file name";
// The same name kept in the backup's own root, so the backup names its file also where the settings
// cannot be written; taken out again when the backup is read.
inline constexpr std::string_view kSetListBackupFileNameKey = kSetListFileNameDefault;
// Suffix of the copy an unreadable backup (or one naming no set-list file) is kept as beside it.
inline constexpr std::string_view kUnreadableBackupSuffix = ".unreadable";
// Title of the alert that says where such a backup was kept.
inline constexpr std::string_view kSetListBackupKeptAsideTitle = "Set List Backup Kept Aside";

// Song key indexes.
enum SongKeyIndex : int {
    // Each number is a position in kSongKeys, so this enum and that table must change together. A
    // key inserted in the middle would shift all the later ones and pair them with the wrong
    // stored names. The enum is unscoped, so its values convert to int without a cast, as
    // kLayerSettingKeys relies on.
    SongKeySelected = 0,
    SongKeyCurrentSong = 1,
    // The position within the set list. A received MIDI program change n selects the song at order
    // n, so a new order also changes which program number reaches a song.
    SongKeySongOrder = 2,
    SongKeySongTitle = 3,
    SongKeyProgramTitle = 4,
    SongKeyProgramVolumedB = 5,
    SongKeyProgramBoost = 6,
    SongKeyComment = 7,
    // Decides how the path that follows is read: kDocumentTypeFile (2) is a file, and the
    // screenshot samples use 3 for a picture and 0 for no document.
    SongKeyDocumentType = 8,
    // The form depends on the type. The samples store a file as "/Scores/Etude.pdf", relative to
    // the documents folder, and a picture as the bare name "lead-sheet.png".
    SongKeyDocumentPath = 9,
    SongKeyDocumentCurrentPage = 10,
    SongKeyAudioFileLinkError = 11,
    SongKeyAudioFilePID = 12,
    SongKeyAudioFileArtist = 13,
    SongKeyAudioFileAlbum = 14,
    SongKeyAudioFileTitle = 15,
    SongKeyPlayerVolumedB = 16,
    SongKeyMarkPosition = 17,
    SongKeyTimePitchRate = 18,
    SongKeyTimePitchType = 19,
    // Layer 1's UI state stands just before its descriptor fields, while layer 2's comes after its
    // own at 39. The two are therefore 19 apart and not 10 like the fields that follow.
    SongKeyProgramUIState = 20,
    // Start of the first layer's program descriptor, 21 to 28. The second layer repeats these
    // eight fields in the same order at 31 to 38, so adding 10 gives the counterpart: ProgramName
    // 26 becomes ProgramNameLayer2 36.
    SongKeyProgramVersion = 21,
    SongKeyProgramPresetType = 22,
    SongKeyProgramCategoryID = 23,
    SongKeyProgramCompanyID = 24,
    SongKeyProgramPackageID = 25,
    SongKeyProgramName = 26,
    SongKeyVariationName = 27,
    SongKeyInstrumentType = 28,
    // Has no second-layer counterpart: 29 plus 10 would land on layer 2's UI state.
    SongKeyProgramDescriptorInitialized = 29,
    // Belongs to the song as a whole; new songs take kSongDataVersion as its default. It also sits
    // between the two descriptor blocks, so the offset of 10 doesn't apply to it.
    SongKeyDataVersion = 30,
    SongKeyProgramVersionLayer2 = 31,
    SongKeyProgramPresetTypeLayer2 = 32,
    SongKeyProgramCategoryIDLayer2 = 33,
    SongKeyProgramCompanyIDLayer2 = 34,
    SongKeyProgramPackageIDLayer2 = 35,
    SongKeyProgramNameLayer2 = 36,
    SongKeyVariationNameLayer2 = 37,
    SongKeyInstrumentTypeLayer2 = 38,
    // The last of the keys whose stored name ends in "_Layer2", a run that starts at 31.
    SongKeyProgramUIStateLayer2 = 39,
    // The ten keys from here to the end are the layer settings. Each appears once in
    // kLayerSettingKeys, though in a different order.
    SongKeyLayerMode = 40,
    // From here to 48 the two layers alternate, so the second layer's key is the first layer's
    // plus 1: level 41 and 42, octave 47 and 48.
    SongKeyLayer1Level = 41,
    SongKeyLayer2Level = 42,
    // Holds a channel rule from 0 to kMaxLayerMidiChannel and not a plain channel number, so 0 is
    // a valid setting meaning every channel.
    SongKeyLayer1MidiChannel = 43,
    SongKeyLayer2MidiChannel = 44,
    SongKeyLayer1MidiFilter = 45,
    SongKeyLayer2MidiFilter = 46,
    SongKeyLayer1Octave = 47,
    SongKeyLayer2Octave = 48,
    // The last index, one less than kSongKeyCount. A key added after it needs a higher count and a
    // new entry at the end of kSongKeys.
    SongKeySplitPoint = 49,
};
// Sets the length of kSongKeys. Too many names there fail to compile, but too few compile and
// leave empty names at the end, so the count and the list have to be checked together.
inline constexpr int kSongKeyCount = 50;

// The names songs are stored under, so changing a spelling would leave the values in existing
// files unfound. Most match the enumerator without its prefix. Layer 2's descriptor names add an
// underscore before "Layer2", and the last entry is a longer name that follows neither pattern; it
// has to stay as it is.
inline constexpr std::array<std::string_view, kSongKeyCount> kSongKeys = {"Selected",
                                                                          "CurrentSong",
                                                                          "SongOrder",
                                                                          "SongTitle",
                                                                          "ProgramTitle",
                                                                          "ProgramVolumedB",
                                                                          "ProgramBoost",
                                                                          "Comment",
                                                                          "DocumentType",
                                                                          "DocumentPath",
                                                                          "DocumentCurrentPage",
                                                                          "AudioFileLinkError",
                                                                          "AudioFilePID",
                                                                          "AudioFileArtist",
                                                                          "AudioFileAlbum",
                                                                          "AudioFileTitle",
                                                                          "PlayerVolumedB",
                                                                          "MarkPosition",
                                                                          "TimePitchRate",
                                                                          "TimePitchType",
                                                                          "ProgramUIState",
                                                                          "ProgramVersion",
                                                                          "ProgramPresetType",
                                                                          "ProgramCategoryID",
                                                                          "ProgramCompanyID",
                                                                          "ProgramPackageID",
                                                                          "ProgramName",
                                                                          "VariationName",
                                                                          "InstrumentType",
                                                                          "ProgramDescriptorInitialized",
                                                                          "DataVersion",
                                                                          "ProgramVersion_Layer2",
                                                                          "ProgramPresetType_Layer2",
                                                                          "ProgramCategoryID_Layer2",
                                                                          "ProgramCompanyID_Layer2",
                                                                          "ProgramPackageID_Layer2",
                                                                          "ProgramName_Layer2",
                                                                          "VariationName_Layer2",
                                                                          "InstrumentType_Layer2",
                                                                          "ProgramUIState_Layer2",
                                                                          "LayerMode",
                                                                          "Layer1Level",
                                                                          "Layer2Level",
                                                                          "Layer1MidiChannel",
                                                                          "Layer2MidiChannel",
                                                                          "Layer1MidiFilter",
                                                                          "Layer2MidiFilter",
                                                                          "Layer1Octave",
                                                                          "Layer2Octave",
                                                                          "SongKeyIndexSplitModeSplitPoint"};

// Song defaults.
inline constexpr std::int64_t kSongDataVersion = 0x30000;
// These three are ordinary text and not markers, so a song that a user really named "Untitled"
// looks the same as one that was never named.
inline constexpr std::string_view kDefaultSongTitle = "Untitled";
inline constexpr std::string_view kDefaultProgramName = "Untitled Program";
inline constexpr std::string_view kDefaultVariationName = "Untitled Variation";
// Levels are fractions of full scale, so this is step 100 on the 0 to 127 MIDI scale, about 0.787.
// The float literals matter: integer division would give 0.
inline constexpr float kDefaultLayerLevel = 100.0f / 127.0f;
// Equals kMaxLayerMidiChannel, the rule for the global channel, so a new song's layers follow the
// global setting until a channel is chosen.
inline constexpr std::int64_t kDefaultLayerMidiChannel = 17;
// A MIDI note number, the B just below middle C (60).
inline constexpr std::int64_t kDefaultSplitPoint = 59;
inline constexpr double kDefaultTimePitchRate = 1.0;
// Score document types.
inline constexpr std::int64_t kDocumentTypeFile = 2;

// Layer settings by parameter number, and their song keys.
inline constexpr int kLayerSettingCount = 10;
// The position is the parameter number and the value is the song key. The parameter order isn't
// the key order, so an offset can't replace the table: parameter 3 gives SongKeyLayer1Octave (47),
// parameter 5 SongKeySplitPoint (49) and parameter 8 SongKeyLayer1MidiChannel (43). Moving an
// entry changes what a parameter number means to callers.
inline constexpr std::array<int, kLayerSettingCount> kLayerSettingKeys = {
    SongKeyLayerMode,         SongKeyLayer1Level,      SongKeyLayer2Level,      SongKeyLayer1Octave,
    SongKeyLayer2Octave,      SongKeySplitPoint,       SongKeyLayer1MidiFilter, SongKeyLayer2MidiFilter,
    SongKeyLayer1MidiChannel, SongKeyLayer2MidiChannel};
enum LayerMode : int { LayerModeSingle = 0, LayerModeLayer = 1, LayerModeSplit = 2 };
// Channel rules: 0 every channel, 1..16 one channel, 17 the global channel.
inline constexpr int kMaxLayerMidiChannel = 17;
// Top of the 7-bit MIDI note range, 0x7F in the two key ranges below.
inline constexpr int kHighestNote = 127;
// A key range packs the highest note into the upper byte and the lowest into the lower byte.
// 0x7F00 therefore runs from 0 to 127, and notes 0 to 59 would be 0x3B00.
inline constexpr std::uint16_t kFullKeyRange = 0x7F00;
// The full range with its bytes swapped: highest note 0 and lowest 127, which no note can satisfy.
// Zero wouldn't do for this, as it would still admit note 0.
inline constexpr std::uint16_t kNoKeyRange = 0x007F;
inline constexpr int kPresetSongCount = 5;

// Notifications besides the four MIDI-CI observes (declared with it), the misspelt layer-mode one
// under its exact name.
inline constexpr const char* BramelSetListDidChangeAudioFileTitleNotification =
    "BramelSetListDidChangeAudioFileTitleNotification";
// The constant's name and its text are the same. Observers are matched by the text, so a rename
// has to change both together with any place that spells the text out.
inline constexpr const char* BramelSetListDidSavedSetListNotification =
    "BramelSetListDidSavedSetListNotification";
inline constexpr const char* BramelSetListDidChnageLayerModeSettingsNotification =
    "BramelSetListDidChnageLayerModeSettingsNotification";

} // namespace vesk::bramel
