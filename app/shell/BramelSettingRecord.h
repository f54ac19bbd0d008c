// The app's global settings as one dictionary kept in the user defaults under "Orvane Settings": the
// table of eleven keys, their defaults, the default CC assignment table, and the completion and repair
// of a stored dictionary that an older version or a damaged file left behind. Main thread only.
#pragma once

#include "app/engine/SettingRanges.h"
#include "platform/foundation/PropertyValue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane::platform::foundation {
class UserDefaults;
}

namespace vesk::bramel {

using SettingValue = orvane::platform::foundation::PropertyValue;
using SettingDictionary = orvane::platform::foundation::PropertyValue::Dictionary;
using SettingArray = orvane::platform::foundation::PropertyValue::Array;

// The user-defaults key of the whole dictionary.
inline constexpr const char* kOrvaneSettingsKey = "Orvane Settings";

// Indices into the key table.
enum BramelSettingKeyIndex : int {
    BramelSettingVelocityCurvePoint = 0,
    BramelSettingMonoMix = 1,
    BramelSettingKeyboardAnimation = 2,
    BramelSettingOrganPedalRotary = 3,
    BramelSettingMidiChannel = 4,
    BramelSettingTranspose = 5,
    BramelSettingMasterTune = 6,
    BramelSettingMidiCCSettings = 7,
    BramelSettingTempo = 8,
    BramelSettingMidiSyncMode = 9,
    BramelSettingSSTOn = 10,
};
inline constexpr int kBramelSettingKeyCount = 11;

// The key table, built once at program start.
extern const std::array<std::string, kBramelSettingKeyCount> BramelSettingKeys;

// Defaults of the plain settings.
inline constexpr double kDefaultVelocityCurveX = 0.5;
inline constexpr double kDefaultVelocityCurveY = 0.5;
inline constexpr bool kDefaultMonoMix = false;
inline constexpr bool kDefaultKeyboardAnimation = true;
inline constexpr bool kDefaultOrganPedalRotary = true;
inline constexpr std::int64_t kDefaultMidiChannel = 0;   // omni
inline constexpr std::int64_t kDefaultTranspose = 0;     // semitones
inline constexpr std::int64_t kDefaultMasterTune = 4400; // tenths of a hertz
inline constexpr double kDefaultTempo = 128.0;           // beats per minute
inline constexpr std::int64_t kDefaultSyncMode = 0;      // Internal
inline constexpr std::int64_t kSyncModeMin = 0;          // Internal, External, Auto
inline constexpr std::int64_t kSyncModeMax = 2;
inline constexpr bool kDefaultSSTOn = true;

// The CC table: seven sections of rows, each row a dictionary of a display name and a CC number.
inline constexpr const char* kCCEntryNameKey = "Name";
inline constexpr const char* kCCEntryValueKey = "Value";
inline constexpr int kCCSectionCount = 7;
inline constexpr int kCCDefaultEntryCount = 50;
// A stored section longer than this is taken as damaged and replaced by its default rows.
inline constexpr std::size_t kCCSectionMaxRows = 64;
inline constexpr std::int64_t kCCNumberMax = 127;
// The number of a row without an assignment.
inline constexpr std::int64_t kCCNoAssign = -1;

// Section keys in section order (acoustic piano, electric piano, organ, clav, sample, synthesizer,
// effects).
inline constexpr std::array<const char*, kCCSectionCount> kCCSectionKeys = {
    "BramelMidiSettingsAPiano", "BramelMidiSettingsEPiano", "BramelMidiSettingsOrgan",
    "BramelMidiSettingsClav",   "BramelMidiSettingsSample", "BramelMidiSettingsVA",
    "BramelMidiSettingsEffect"};

struct CCDefaultEntry {
    int section;
    const char* name;
    int cc;
};

// The 50 default rows in section order, rows in order within each section.
extern const std::array<CCDefaultEntry, kCCDefaultEntryCount> kCCDefaultEntries;

// A point of the velocity curve.
struct SettingPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const SettingPoint&, const SettingPoint&) = default;
};

// The stored text form of a point: "{x, y}". Parsing answers nothing for text of another form or with a
// coordinate that is not a finite number.
std::string StringFromSettingPoint(SettingPoint point);
// The point with each coordinate brought into 0..1 (the curve's points lie in the unit square).
SettingPoint ClampSettingPoint(SettingPoint point);
std::optional<SettingPoint> SettingPointFromString(const std::string& text);

class BramelSettingRecord {
public:
    // Reads the stored dictionary and completes (or creates) it; see setupRecords_.
    explicit BramelSettingRecord(orvane::platform::foundation::UserDefaults& defaults);

    static SettingDictionary createDefaultSetting();
    static SettingDictionary createDefaultMidiCCSettings();

    // The value under the key of the index; nothing for a missing key or an index outside the table.
    std::optional<SettingValue> getSettingInformation(int index) const;
    // Stores the value under the key of the index; nothing removes the key.
    void setSettingInformation(int index, std::optional<SettingValue> value);

    // Writes the dictionary to the user defaults; true when it reached the file.
    bool saveData();
    // Replaces the dictionary with the stored one, completed and repaired (and written back when that
    // changed anything); false when none is stored.
    bool loadData();

    // Adds every missing key and CC section with its default, brings each number into its key's range
    // (transpose -24..24, MIDI channel 0..16, master tune 4200..4600, tempo 20..1000, both coordinates
    // of the velocity-curve point 0..1; a fractional integer setting drops its fraction), and replaces
    // values that cannot be what the key holds with the default (a wrong type, a number that is not
    // finite, point text that does not parse, a master tune of 0, a sync mode other than 0..2, a CC
    // section that is not a list or is longer than kCCSectionMaxRows, a row without a text name and a CC
    // number 0..127 or kCCNoAssign). Good values and unknown keys are kept. Answers whether anything changed.
    static bool migrateSettings(SettingDictionary& settings);

    void resetAllRecords();
    int numOfSettings() const { return kBramelSettingKeyCount; }
    const SettingDictionary& dictionarySetting() const { return dictionary_; }
    void setDictionarySetting(SettingDictionary dictionary) { dictionary_ = std::move(dictionary); }

    orvane::platform::foundation::UserDefaults& userDefaults() { return defaults_; }

private:
    void setupRecords_();

    orvane::platform::foundation::UserDefaults& defaults_;
    SettingDictionary dictionary_;
};

} // namespace vesk::bramel
