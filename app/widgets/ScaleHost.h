// The one source of truth of the scaled keyboards: scale type, key, octave position and range, step
// count and chord mode, kept in the standard user defaults under six "2DKeyboard:" keys. It derives a
// note table and a chord table from the current scale and hands out MIDI notes and placed chords by key
// index. Every setter saves all six keys and tells the listener; the event listener turns that into
// six in-process notifications without object or user info. Main thread only.
#pragma once

#include "app/widgets/ScaleConcept.h"

#include <memory>
#include <vector>

namespace orvane::platform::foundation {
class UserDefaults;
class NotificationCenter;
} // namespace orvane::platform::foundation

namespace vesk::zx9app::scale {

inline constexpr const char* kScaleScaleChangedNotification = "ScaleScaleChangedNotification";
inline constexpr const char* kScaleKeyChangedNotification = "ScaleKeyChangedNotification";
inline constexpr const char* kScaleOctPositionChangedNotification = "ScaleOctPositionChangedNotification";
inline constexpr const char* kScaleOctRangeChangedNotification = "ScaleOctRangeChangedNotification";
inline constexpr const char* kScaleScaleStepChangedNotification = "ScaleScaleStepChangedNotification";
inline constexpr const char* kScaleChordModeChangedNotification = "ScaleChordModeChangedNotification";

inline constexpr const char* kChordModeKey = "2DKeyboard:ChordMode";
inline constexpr const char* kScaleTypeKey = "2DKeyboard:ScaleType";
inline constexpr const char* kScaleKeyKey = "2DKeyboard:ScaleKey";
inline constexpr const char* kOctavePositionKey = "2DKeyboard:OctavePosition";
inline constexpr const char* kOctaveRangeKey = "2DKeyboard:OctaveRange";
inline constexpr const char* kScaleStepsKey = "2DKeyboard:ScaleSteps";

// What the chooser and the octave control offer; stored values are kept inside these.
inline constexpr int kMinOctavePosition = 0;
inline constexpr int kMaxOctavePosition = 7;
inline constexpr int kMinOctaveRange = 1;
inline constexpr int kMaxOctaveRange = 4;

class ScaleHostListener {
public:
    virtual ~ScaleHostListener() = default;
    virtual void OnScaleChanged() = 0;
    virtual void OnKeyChanged() = 0;
    virtual void OnOctPositionChanged() = 0;
    virtual void OnOctRangeChanged() = 0;
    virtual void OnScaleStepChanged() = 0;
    virtual void OnChordModeChanged() = 0;
};

// Posts one notification per callback on a notification centre (the default one unless given).
class ScaleHostEventListener final : public ScaleHostListener {
public:
    ScaleHostEventListener();
    explicit ScaleHostEventListener(orvane::platform::foundation::NotificationCenter& center)
        : m_center(&center) {}
    void OnScaleChanged() override;
    void OnKeyChanged() override;
    void OnOctPositionChanged() override;
    void OnOctRangeChanged() override;
    void OnScaleStepChanged() override;
    void OnChordModeChanged() override;

private:
    orvane::platform::foundation::NotificationCenter* m_center;
};

// "C" .. "B" for 0..11; below gives "C", above gives "B".
const char* GetNoteName(int note);
// The display name of scale type 0..34; below gives "Chromatic", above gives "Octave".
const char* GetScaleName(int scaleType);

class ScaleHost {
public:
    // Loads the settings from `defaults` (the standard store unless given) without saving or
    // notifying, then attaches `listener` (not owned; may be null: then nothing is saved or told).
    explicit ScaleHost(ScaleHostListener* listener);
    ScaleHost(ScaleHostListener* listener, orvane::platform::foundation::UserDefaults& defaults);

    int GetNotesPerOctave() const;
    // The MIDI note of key index i (0 = the lowest key of the whole keyboard).
    int GetNoteForKey(int keyIndex, int octave) const;
    // The placed chord of chord key i: MIDI notes sorted ascending without repeats.
    Chord GetChordNotes(int keyIndex, int octave) const;

    void SetScaleType(int type);
    void SetKey(int key);
    void SetOctavePosition(int position);
    void SetOctaveRange(int range);
    void SetScaleSteps(int steps);
    void SetChordMode(bool chordMode);

    void RebuildTables();
    void LoadSettings();
    void SaveSettings();

    int scaleType() const { return m_scaleType; }
    int key() const { return m_key; }
    int octavePosition() const { return m_octavePosition; }
    int octaveRange() const { return m_octaveRange; }
    int scaleSteps() const { return m_scaleSteps; }
    int requestedScaleSteps() const { return m_requestedScaleSteps; }
    bool chordMode() const { return m_chordMode; }
    const std::vector<int>& noteTable() const { return m_noteTable; }
    const std::vector<Chord>& chordTable() const { return m_chordTable; }

private:
    const ScaleConcept& current_() const { return *m_scales[static_cast<std::size_t>(m_scaleType)]; }
    void changed_(void (ScaleHostListener::*callback)());

    ScaleHostListener* m_listener = nullptr;
    orvane::platform::foundation::UserDefaults& m_defaults;
    std::vector<std::unique_ptr<ScaleConcept>> m_scales;
    int m_scaleType = 0;
    int m_key = 0;
    int m_octavePosition = 4;
    int m_octaveRange = 1;
    int m_scaleSteps = 12;
    int m_requestedScaleSteps = 12;
    bool m_chordMode = false;
    std::vector<int> m_noteTable;
    std::vector<Chord> m_chordTable;
};

} // namespace vesk::zx9app::scale
