/*
 * Turns key indexes into notes and chords through two tables built from the current scale, and
 * passes setting changes through one save-and-tell step. The tables are relative to the scale's
 * root, so only the scale type and the step count call for a rebuild; key and octave are added at
 * lookup. Each setter brings its argument into range, stores it, rebuilds where needed and ends in
 * changed_. Without a listener changed_ does nothing, and the constructor relies on that while it
 * loads.
 */
#include "app/widgets/ScaleHost.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace vesk::zx9app::scale {

using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::UserDefaults;

namespace {

constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// C++ division truncates toward zero, so one is taken off when there is a remainder and the signs
// differ: -1 / 7 gives 0 and becomes -1, while -7 / 7 stays -1. b must not be zero.
constexpr int floorDiv(int a, int b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// A stored integer, clamped into int; nothing when the key is absent or holds no number.
std::optional<int> storedInt(UserDefaults& defaults, const char* key) {
    const auto value = defaults.objectForKey(key);
    if (!value)
        return std::nullopt;
    const auto number = value->toInteger();
    if (!number)
        return std::nullopt;
    return static_cast<int>(
        std::clamp<std::int64_t>(*number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

ScaleHostEventListener::ScaleHostEventListener() : m_center(&NotificationCenter::defaultCenter()) {}
void ScaleHostEventListener::OnScaleChanged() {
    m_center->post(kScaleScaleChangedNotification);
}
void ScaleHostEventListener::OnKeyChanged() {
    m_center->post(kScaleKeyChangedNotification);
}
void ScaleHostEventListener::OnOctPositionChanged() {
    m_center->post(kScaleOctPositionChangedNotification);
}
void ScaleHostEventListener::OnOctRangeChanged() {
    m_center->post(kScaleOctRangeChangedNotification);
}
void ScaleHostEventListener::OnScaleStepChanged() {
    m_center->post(kScaleScaleStepChangedNotification);
}
void ScaleHostEventListener::OnChordModeChanged() {
    m_center->post(kScaleChordModeChangedNotification);
}

const char* GetNoteName(int note) {
    return kNoteNames[std::clamp(note, 0, 11)];
}

const char* GetScaleName(int scaleType) {
    return ScaleDisplayName(std::clamp(scaleType, 0, kScaleCount - 1));
}

ScaleHost::ScaleHost(ScaleHostListener* listener) : ScaleHost(listener, UserDefaults::standard()) {}

ScaleHost::ScaleHost(ScaleHostListener* listener, UserDefaults& defaults)
    : m_defaults(defaults), m_scales(CreateAllScales()) {
    // m_listener is still null here, which makes changed_ return early for the setters that
    // LoadSettings calls. Attaching the listener first would save and notify in the middle of the
    // load.
    LoadSettings();
    m_listener = listener;
}

int ScaleHost::GetNotesPerOctave() const {
    return current_().GetNotesPerOctave();
}

// Keys past the end of the table go on in the next octave. With a table of 0, 2, 4, 5, 7, 9, 11,
// key 0 and octave 4, index 9 gives q 1 and r 2, so 5 * 12 + 4 = 64; index -1 gives q -1 and r 6,
// so 3 * 12 + 11 = 47. The octave comes from the caller, not from m_octavePosition.
int ScaleHost::GetNoteForKey(int keyIndex, int octave) const {
    const int s = static_cast<int>(m_noteTable.size());
    if (s == 0)
        return -1;
    // Floor division keeps the table index in range for negative key indexes too (the same as the
    // truncating form for every index the pads pass).
    const int q = floorDiv(keyIndex, s);
    const int r = keyIndex - q * s;
    return (octave + q) * 12 + m_noteTable[static_cast<std::size_t>(r)] + m_key;
}

Chord ScaleHost::GetChordNotes(int keyIndex, int octave) const {
    const int s = static_cast<int>(m_chordTable.size());
    if (s == 0)
        return Chord{{-1, -1, -1, -1}, 4, -1};
    const int q = floorDiv(keyIndex, s);
    const int r = keyIndex - q * s;
    Chord c = m_chordTable[static_cast<std::size_t>(r)];
    for (auto& note : c.Notes)
        note = static_cast<std::int16_t>(note + m_key);
    c.Key += m_key;
    const std::uint8_t* fixed = current_().GetFixedVoiceFlags();
    const int shift = 12 * (octave + q);
    c.Count = std::clamp(c.Count, 0, 4);
    // The flags are indexed by voice in the scale's own order, so the shift has to come before the
    // sort. A flagged voice takes the key but not the octave: with key 2, octave 4 and q 0, a
    // plain voice 7 becomes 57 and a flagged one 9.
    for (int v = 0; v < c.Count; ++v)
        if (fixed[v] == 0)
            c.Notes[v] = static_cast<std::int16_t>(c.Notes[v] + shift);
    c.Key += shift;
    // std::unique drops only equal neighbours, hence the sort first. 50, 54, 54, 57 ends with
    // Count 3, and entries from Count on are leftovers.
    std::sort(c.Notes, c.Notes + c.Count);
    c.Count = static_cast<std::int32_t>(std::unique(c.Notes, c.Notes + c.Count) - c.Notes);
    return c;
}

void ScaleHost::changed_(void (ScaleHostListener::*callback)()) {
    if (!m_listener)
        return;
    // Saved before the callback, so a listener that reads the defaults finds the new value there.
    SaveSettings();
    (m_listener->*callback)();
}

// An unknown type falls back to 0 instead of the nearest one. The step count is taken again from
// the requested one, which stays untouched: with 7 requested, a five-note scale uses 5 steps and a
// later seven-note scale gets 7 back.
void ScaleHost::SetScaleType(int type) {
    m_scaleType = type >= 0 && type < kScaleCount ? type : 0;
    m_scaleSteps = std::min(m_requestedScaleSteps, GetNotesPerOctave());
    RebuildTables();
    changed_(&ScaleHostListener::OnScaleChanged);
}

// No rebuild is needed, because the tables leave the key out and the lookups add it.
void ScaleHost::SetKey(int key) {
    m_key = key >= 0 && key <= 11 ? key : 0;
    changed_(&ScaleHostListener::OnKeyChanged);
}

void ScaleHost::SetOctavePosition(int position) {
    m_octavePosition = std::clamp(position, kMinOctavePosition, kMaxOctavePosition);
    changed_(&ScaleHostListener::OnOctPositionChanged);
}

void ScaleHost::SetOctaveRange(int range) {
    m_octaveRange = std::clamp(range, kMinOctaveRange, kMaxOctaveRange);
    changed_(&ScaleHostListener::OnOctRangeChanged);
}

void ScaleHost::SetScaleSteps(int steps) {
    const int v = std::clamp(steps, 1, GetNotesPerOctave());
    m_scaleSteps = v;
    m_requestedScaleSteps = v;
    RebuildTables();
    changed_(&ScaleHostListener::OnScaleStepChanged);
}

void ScaleHost::SetChordMode(bool chordMode) {
    if (chordMode == m_chordMode)
        return;
    m_chordMode = chordMode;
    changed_(&ScaleHostListener::OnChordModeChanged);
}

// The scale's degree orders act as priorities: the first s entries decide which notes and chords
// stay when the step count is below the full scale. Sorting afterwards makes pitch rise with the
// key index.
void ScaleHost::RebuildTables() {
    const ScaleConcept& scale = current_();
    const int s = std::clamp(m_scaleSteps, 1, scale.GetNotesPerOctave());
    m_noteTable.resize(static_cast<std::size_t>(s));
    m_chordTable.resize(static_cast<std::size_t>(s));
    for (int i = 0; i < s; ++i) {
        m_noteTable[static_cast<std::size_t>(i)] = scale.GetSemitone(scale.GetNoteDegreeOrder()[i]);
        m_chordTable[static_cast<std::size_t>(i)] = scale.GetChord(scale.GetChordDegreeOrder()[i]);
    }
    std::sort(m_noteTable.begin(), m_noteTable.end());
    std::stable_sort(m_chordTable.begin(), m_chordTable.end(),
                     [](const Chord& a, const Chord& b) { return a.Key < b.Key; });
}

// All values are read before the first setter runs, since with a listener attached each save
// writes all six keys and would overwrite those not yet read. The scale type must be set before
// the steps, whose upper limit is the note count of the current scale.
void ScaleHost::LoadSettings() {
    const auto chordMode = m_defaults.objectForKey(kChordModeKey);
    const auto type = storedInt(m_defaults, kScaleTypeKey);
    const auto key = storedInt(m_defaults, kScaleKeyKey);
    const auto position = storedInt(m_defaults, kOctavePositionKey);
    const auto range = storedInt(m_defaults, kOctaveRangeKey);
    const auto steps = storedInt(m_defaults, kScaleStepsKey);
    SetScaleType(type.value_or(m_scaleType));
    SetKey(key.value_or(m_key));
    SetOctavePosition(position.value_or(m_octavePosition));
    SetOctaveRange(range.value_or(m_octaveRange));
    SetScaleSteps(steps.value_or(m_scaleSteps));
    SetChordMode(chordMode ? chordMode->toBool().value_or(true) : true);
}

void ScaleHost::SaveSettings() {
    m_defaults.setBool(kChordModeKey, m_chordMode);
    m_defaults.setInteger(kScaleTypeKey, m_scaleType);
    m_defaults.setInteger(kScaleKeyKey, m_key);
    m_defaults.setInteger(kOctavePositionKey, m_octavePosition);
    m_defaults.setInteger(kOctaveRangeKey, m_octaveRange);
    m_defaults.setInteger(kScaleStepsKey, m_scaleSteps);
    m_defaults.synchronize();
}

} // namespace vesk::zx9app::scale
