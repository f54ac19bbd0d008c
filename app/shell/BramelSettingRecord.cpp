/*
 * Keeps the global settings as one dictionary under a single user-defaults key and repairs what it
 * reads. Construction loads the stored dictionary or, if there is none, writes the defaults. A
 * stored dictionary passes through migrateSettings(), which adds absent keys, brings numbers into
 * range and replaces unusable values; it is written back only if something changed. Callers
 * address settings by index into BramelSettingKeys. setSettingInformation() does not check values,
 * so range checks belong to the caller or wait for the next load.
 */
#include "app/shell/BramelSettingRecord.h"

#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vesk::bramel {

using orvane::platform::foundation::PropertyValue;

// The order must match the index constants. The strings are also the keys in the stored file:
// after a rename the old value is no longer found, and migration puts the default in its place.
const std::array<std::string, kBramelSettingKeyCount> BramelSettingKeys = {"Velocity Curve Point",
                                                                           "Mono Mix",
                                                                           "Keyboard Animation",
                                                                           "Organ Pedal Rotary",
                                                                           "Midi Channel",
                                                                           "Transpose",
                                                                           "Master Tune",
                                                                           "MIDI CC Settings",
                                                                           "Tempo",
                                                                           "MIDI Sync Mode",
                                                                           "SST On"};

// Each entry is a section, a row name and a CC number. Order within a section matters, because
// defaultSection() keeps it and repairSection() replaces a damaged row by position. Numbers repeat
// between sections, as 11 does for Output in sections 0 to 5, but not within one.
const std::array<CCDefaultEntry, kCCDefaultEntryCount> kCCDefaultEntries = {{
    {0, "Equalizer - Low", 100},
    {0, "Equalizer - Mid", 101},
    {0, "Equalizer - High", 102},
    {0, "Release Time", 72},
    {0, "Damper/Layer Level", 71},
    {0, "Output", 11},
    {1, "Key-off Noise", 71},
    {1, "Release Time", 72},
    {1, "High", 100},
    {1, "Low", 101},
    {1, "Tremolo - On", 102},
    {1, "Tremolo - Depth", 103},
    {1, "Tremolo - Speed", 104},
    {1, "Amp - On", 105},
    {1, "Drive", 106},
    {1, "Output", 11},
    {2, "Rotation - Slow/Fast", 100},
    {2, "Vibration & Chorus - On", 101},
    {2, "Vibration & Chorus - V-C", 102},
    {2, "Overdrive", 103},
    {2, "Output", 11},
    {3, "Filter - Presence", 100},
    {3, "Filter - Treble", 101},
    {3, "Filter - Medium", 102},
    {3, "Filter - Bass", 103},
    {3, "Pickup - C/D", 69},
    {3, "Pickup - A/B", 70},
    {3, "Keyoff Noise", 71},
    {3, "Output", 11},
    {3, "Mute", 104},
    {4, "Edit 1", 100},
    {4, "Edit 2", 101},
    {4, "Edit 3", 102},
    {4, "Edit 4", 103},
    {4, "Amplifier - Attack Time", 73},
    {4, "Amplifier - Release Time", 72},
    {4, "Output", 11},
    {5, "Edit 1", 20},
    {5, "Edit 2", 21},
    {5, "Edit 3", 22},
    {5, "Edit 4", 23},
    {5, "Edit 5", 24},
    {5, "Edit 6", 25},
    {5, "Edit 7", 26},
    {5, "Edit 8", 27},
    {5, "Output", 11},
    {6, "Modulation Edit 1", 12},
    {6, "Modulation Edit 2", 13},
    {6, "Ambience Edit 1", 16},
    {6, "Ambience Edit 2", 17},
}};

namespace {

// Without a precision, std::to_chars writes the shortest text that reads back as the same double,
// so 0.1 stays 0.1. It ignores the locale, so a decimal comma can never be confused with the comma
// between coordinates. The buffer is larger than any double needs in this form, so the error code
// is not checked.
std::string formatCoordinate(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void skipBlanks(const char*& p, const char* end) {
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n'))
        ++p;
}

// Reads one number and moves p past it and the blanks around it. After a failure p may already
// have moved, so the caller has to give up on the text.
bool parseCoordinate(const char*& p, const char* end, double& out) {
    skipBlanks(p, end);
    // std::from_chars does not accept a leading plus sign, so it is stepped over here.
    if (p != end && *p == '+')
        ++p;
    const auto result = std::from_chars(p, end, out);
    // std::from_chars also reads inf and nan as numbers, so the error code alone is not enough.
    if (result.ec != std::errc() || !std::isfinite(out))
        return false;
    p = result.ptr;
    skipBlanks(p, end);
    return true;
}

// Builds fresh rows in table order on each call; a section without entries gives an empty array.
SettingArray defaultSection(int section) {
    SettingArray rows;
    for (const auto& entry : kCCDefaultEntries) {
        if (entry.section != section)
            continue;
        SettingDictionary row;
        row.emplace(kCCEntryNameKey, std::string(entry.name));
        row.emplace(kCCEntryValueKey, std::int64_t(entry.cc));
        rows.emplace_back(std::move(row));
    }
    return rows;
}

bool isFiniteNumber(const SettingValue& value) {
    switch (value.type()) {
    case SettingValue::Type::Bool:
    case SettingValue::Type::Integer:
        return true;
    case SettingValue::Type::Real:
        return std::isfinite(*value.getIf<double>());
    default:
        return false;
    }
}

// A CC number 0..127, or -1 for a row without an assignment.
bool isCCNumber(const SettingValue& value) {
    if (const auto* i = value.getIf<std::int64_t>())
        return *i >= kCCNoAssign && *i <= kCCNumberMax;
    if (const auto* d = value.getIf<double>()) {
        // A real number passes only if it is whole: 64.0 is accepted, 64.5 is not.
        return std::isfinite(*d) && *d >= double(kCCNoAssign) && *d <= double(kCCNumberMax) &&
               std::floor(*d) == *d;
    }
    return false;
}

// A good row has a text name and a valid CC number. Other keys in the row are ignored and survive
// the repair.
bool isGoodRow(const SettingValue& row) {
    const auto* entry = row.getIf<SettingDictionary>();
    if (entry == nullptr)
        return false;
    const auto name = entry->find(kCCEntryNameKey);
    const auto value = entry->find(kCCEntryValueKey);
    return name != entry->end() && name->second.type() == SettingValue::Type::String &&
           value != entry->end() && isCCNumber(value->second);
}

// Completes and repairs one section in place; answers whether anything changed.
bool repairSection(SettingValue& stored, int section) {
    auto* rows = stored.getIf<SettingArray>();
    // A section that is no list, or is too long, is replaced as a whole. The assignment destroys
    // the array rows points to, so the function must return without touching it again.
    if (rows == nullptr || rows->size() > kCCSectionMaxRows) {
        stored = SettingValue(defaultSection(section));
        return true;
    }
    const SettingArray defaults = defaultSection(section);
    bool changed = false;
    SettingArray kept;
    kept.reserve(rows->size());
    // Take section 6, which has four default rows, with five stored rows of which those at index 1
    // and 4 are damaged. Index 1 becomes the default Modulation Edit 2 and index 4 is dropped,
    // leaving four. A shorter list of good rows is not filled up.
    for (std::size_t i = 0; i < rows->size(); ++i) {
        if (isGoodRow((*rows)[i])) {
            // Good rows are moved out of the old array, so it has to be refilled from kept even
            // when nothing changed.
            kept.push_back(std::move((*rows)[i]));
            continue;
        }
        // A damaged row takes the default row of its place; one past the default rows is dropped.
        changed = true;
        if (i < defaults.size())
            kept.push_back(defaults[i]);
    }
    *rows = std::move(kept);
    return changed;
}

bool repairCCTable(SettingValue& stored) {
    auto* table = stored.getIf<SettingDictionary>();
    // A value that is no dictionary holds nothing to save, so the full default table replaces it.
    if (table == nullptr) {
        stored = SettingValue(BramelSettingRecord::createDefaultMidiCCSettings());
        return true;
    }
    bool changed = false;
    for (int section = 0; section < kCCSectionCount; ++section) {
        auto it = table->find(kCCSectionKeys[std::size_t(section)]);
        if (it == table->end()) {
            table->emplace(kCCSectionKeys[std::size_t(section)], SettingValue(defaultSection(section)));
            changed = true;
        } else {
            // The |= always calls repairSection(). A short-circuiting || would skip the remaining
            // sections after the first change.
            changed |= repairSection(it->second, section);
        }
    }
    return changed;
}

// A stored integer setting brought into [low, high]: a whole or fractional number (fractions drop
// toward zero) beyond a bound takes the bound; anything else (text, a flag, NaN, infinity) has no value.
std::optional<std::int64_t> clampedInteger(const SettingValue& value, std::int64_t low, std::int64_t high) {
    if (const auto* i = value.getIf<std::int64_t>())
        return std::clamp(*i, low, high);
    if (const auto* d = value.getIf<double>()) {
        if (!std::isfinite(*d))
            return std::nullopt;
        // Clamped before the conversion, because converting a double beyond the 64-bit range is
        // undefined. With bounds -12 and 12, -3.7 gives -3 and 1e30 gives 12.
        return std::int64_t(std::trunc(std::clamp(*d, double(low), double(high))));
    }
    return std::nullopt;
}

std::optional<double> clampedReal(const SettingValue& value, double low, double high) {
    // A whole number is accepted too and comes back as a double, so an integer 120 inside the
    // bounds becomes 120.0.
    if (const auto* i = value.getIf<std::int64_t>())
        return std::clamp(double(*i), low, high);
    if (const auto* d = value.getIf<double>()) {
        if (!std::isfinite(*d))
            return std::nullopt;
        return std::clamp(*d, low, high);
    }
    return std::nullopt;
}

// The value the key holds for a stored value: the value itself when it is good, the value brought into
// the key's range, or nothing when it cannot be what the key holds (the CC table is repaired on its own).
std::optional<SettingValue> repairedValue(int index, const SettingValue& value) {
    switch (index) {
    case BramelSettingVelocityCurvePoint: {
        const auto* text = value.getIf<std::string>();
        const auto point = text != nullptr ? SettingPointFromString(*text) : std::nullopt;
        if (!point)
            return std::nullopt;
        const SettingPoint inside = ClampSettingPoint(*point);
        // A point already inside is returned as stored, so its spacing stays and no rewrite
        // follows. {1.2, 0.5} becomes {1, 0.5}.
        return inside == *point ? value : SettingValue(StringFromSettingPoint(inside));
    }
    case BramelSettingMidiChannel:
        return clampedInteger(value, kMidiChannelMin, kMidiChannelMax);
    case BramelSettingTranspose:
        return clampedInteger(value, kTransposeMin, kTransposeMax);
    case BramelSettingMasterTune: {
        // 0 stands for the default tuning.
        const auto tune = clampedInteger(value, std::numeric_limits<std::int64_t>::min() / 2,
                                         std::numeric_limits<std::int64_t>::max() / 2);
        // Fractions are already dropped, so 0.4 counts as 0 and also leads to the default.
        if (!tune || *tune == 0)
            return std::nullopt;
        return std::clamp<std::int64_t>(*tune, kMasterTuneMin, kMasterTuneMax);
    }
    case BramelSettingMidiSyncMode: {
        // A mode that does not exist is Internal.
        const auto mode = clampedInteger(value, std::numeric_limits<std::int64_t>::min() / 2,
                                         std::numeric_limits<std::int64_t>::max() / 2);
        // The wide clamp above leaves a wrong mode recognisable here. Clamping to the mode range
        // would turn it into the nearest real mode.
        if (!mode || *mode < kSyncModeMin || *mode > kSyncModeMax)
            return std::nullopt;
        return *mode;
    }
    case BramelSettingTempo:
        return clampedReal(value, kTempoMin, kTempoMax);
    default: // the flags
        // A flag stored as a number is kept as that number; the reader converts it to a bool.
        return isFiniteNumber(value) ? std::optional<SettingValue>(value) : std::nullopt;
    }
}

} // namespace

std::string StringFromSettingPoint(SettingPoint point) {
    return "{" + formatCoordinate(point.x) + ", " + formatCoordinate(point.y) + "}";
}

SettingPoint ClampSettingPoint(SettingPoint point) {
    return {std::clamp(point.x, 0.0, 1.0), std::clamp(point.y, 0.0, 1.0)};
}

// Reads the form StringFromSettingPoint() writes, with blanks allowed around the braces and
// numbers. The whole text must match: { 0.5 , +1 } is read as (0.5, 1), while {0.5, 1}x gives
// nothing. Coordinates outside 0 to 1 are accepted, and clamping is left to the caller.
std::optional<SettingPoint> SettingPointFromString(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    SettingPoint point;
    skipBlanks(p, end);
    // The end test comes first so that p is never read at the end; the increment then steps over
    // the brace.
    if (p == end || *p++ != '{')
        return std::nullopt;
    if (!parseCoordinate(p, end, point.x))
        return std::nullopt;
    if (p == end || *p++ != ',')
        return std::nullopt;
    if (!parseCoordinate(p, end, point.y))
        return std::nullopt;
    if (p == end || *p++ != '}')
        return std::nullopt;
    skipBlanks(p, end);
    if (p != end)
        return std::nullopt;
    return point;
}

BramelSettingRecord::BramelSettingRecord(orvane::platform::foundation::UserDefaults& defaults)
    : defaults_(defaults) {
    setupRecords_();
}

// Every key in BramelSettingKeys needs an entry here, because migrateSettings() fetches defaults
// with at(), which throws for a missing key.
SettingDictionary BramelSettingRecord::createDefaultSetting() {
    SettingDictionary settings;
    settings.emplace(BramelSettingKeys[BramelSettingVelocityCurvePoint],
                     SettingValue(StringFromSettingPoint({kDefaultVelocityCurveX, kDefaultVelocityCurveY})));
    settings.emplace(BramelSettingKeys[BramelSettingMonoMix], SettingValue(kDefaultMonoMix));
    settings.emplace(BramelSettingKeys[BramelSettingKeyboardAnimation],
                     SettingValue(kDefaultKeyboardAnimation));
    settings.emplace(BramelSettingKeys[BramelSettingOrganPedalRotary],
                     SettingValue(kDefaultOrganPedalRotary));
    settings.emplace(BramelSettingKeys[BramelSettingMidiChannel], SettingValue(kDefaultMidiChannel));
    settings.emplace(BramelSettingKeys[BramelSettingTranspose], SettingValue(kDefaultTranspose));
    settings.emplace(BramelSettingKeys[BramelSettingMasterTune], SettingValue(kDefaultMasterTune));
    settings.emplace(BramelSettingKeys[BramelSettingMidiCCSettings],
                     SettingValue(createDefaultMidiCCSettings()));
    settings.emplace(BramelSettingKeys[BramelSettingTempo], SettingValue(kDefaultTempo));
    settings.emplace(BramelSettingKeys[BramelSettingMidiSyncMode], SettingValue(kDefaultSyncMode));
    settings.emplace(BramelSettingKeys[BramelSettingSSTOn], SettingValue(kDefaultSSTOn));
    return settings;
}

SettingDictionary BramelSettingRecord::createDefaultMidiCCSettings() {
    SettingDictionary table;
    for (int section = 0; section < kCCSectionCount; ++section) {
        table.emplace(kCCSectionKeys[std::size_t(section)], SettingValue(defaultSection(section)));
    }
    return table;
}

// Answers a copy. An index out of range and an absent key look the same to the caller.
std::optional<SettingValue> BramelSettingRecord::getSettingInformation(int index) const {
    if (index < 0 || index >= kBramelSettingKeyCount)
        return std::nullopt;
    const auto it = dictionary_.find(BramelSettingKeys[std::size_t(index)]);
    if (it == dictionary_.end())
        return std::nullopt;
    return it->second;
}

// Changes memory only. An empty value removes the key, and if that is saved, the next load puts
// the default back.
void BramelSettingRecord::setSettingInformation(int index, std::optional<SettingValue> value) {
    if (index < 0 || index >= kBramelSettingKeyCount)
        return;
    const std::string& key = BramelSettingKeys[std::size_t(index)];
    if (value) {
        dictionary_.insert_or_assign(key, std::move(*value));
    } else {
        dictionary_.erase(key);
    }
}

bool BramelSettingRecord::saveData() {
    // Synchronizing is tried only after the dictionary was accepted, and true needs both steps to
    // succeed.
    return defaults_.setDictionary(kOrvaneSettingsKey, dictionary_) && defaults_.synchronize();
}

bool BramelSettingRecord::loadData() {
    auto stored = defaults_.objectForKey(kOrvaneSettingsKey);
    // dictionary_ is left untouched here, so a reload that finds nothing keeps the values in
    // memory.
    if (!stored)
        return false;
    // Points into stored, which therefore has to live until the dictionary is moved out below.
    auto* dictionary = stored->getIf<SettingDictionary>();
    if (dictionary == nullptr) {
        // Something of another kind sits under the key: start over from the defaults.
        dictionary_ = createDefaultSetting();
        saveData();
        return true;
    }
    const bool changed = migrateSettings(*dictionary);
    dictionary_ = std::move(*dictionary);
    // The result of this save does not affect the answer: the repaired values are already in
    // memory, and a load from an unrepaired file would repair them again.
    if (changed)
        saveData();
    return true;
}

// Goes through the known keys only, so entries under other keys stay in the dictionary and are
// saved with it.
bool BramelSettingRecord::migrateSettings(SettingDictionary& settings) {
    const SettingDictionary defaults = createDefaultSetting();
    bool changed = false;
    for (int index = 0; index < kBramelSettingKeyCount; ++index) {
        const std::string& key = BramelSettingKeys[std::size_t(index)];
        auto it = settings.find(key);
        // The CC table is repaired row by row and must not reach repairedValue(), whose default
        // branch accepts only flags and would have the whole table replaced by the defaults.
        if (index == BramelSettingMidiCCSettings) {
            if (it == settings.end()) {
                settings.emplace(key, defaults.at(key));
                changed = true;
            } else {
                changed |= repairCCTable(it->second);
            }
            continue;
        }
        if (it == settings.end()) {
            settings.emplace(key, defaults.at(key));
            changed = true;
            continue;
        }
        std::optional<SettingValue> repaired = repairedValue(index, it->second);
        if (!repaired)
            repaired = defaults.at(key);
        // Only a real difference counts as a change, so good settings do not cause a write at each
        // load.
        if (!(*repaired == it->second)) {
            it->second = std::move(*repaired);
            changed = true;
        }
    }
    return changed;
}

void BramelSettingRecord::resetAllRecords() {
    // Resets memory only; the stored settings stay as they were until a save.
    dictionary_ = createDefaultSetting();
}

void BramelSettingRecord::setupRecords_() {
    if (loadData())
        return;
    // First run: the defaults, written at once.
    dictionary_ = createDefaultSetting();
    saveData();
}

} // namespace vesk::bramel
