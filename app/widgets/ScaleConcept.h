// The scales of the scaled keyboards: 35 stateless scales, each knowing its degrees within one octave
// (semitones above the key), the order in which degrees drop out when fewer steps are asked for, and a
// four-voice chord per degree. Every answer comes from constant tables. Degrees outside 0..n-1 are
// brought into range, so no answer reads outside a table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vesk::zx9app::scale {

// Four voices, how many of them are valid, and the chord's root. In a scale's answer the voices and the
// root are semitones above the key; after the host has placed the chord they are MIDI notes (sorted).
struct Chord {
    std::int16_t Notes[4] = {0, 0, 0, 0};
    std::int32_t Count = 0;
    std::int32_t Key = 0;
};

class ScaleConcept {
public:
    virtual ~ScaleConcept() = default;
    virtual int GetNotesPerOctave() const = 0;
    virtual int GetChordVoiceCount() const { return 4; }
    virtual int GetSemitone(int degree) const = 0;
    // The degree's chord in its spread voicing (Count 4, Key = the chord's root).
    virtual Chord GetChord(int degree) const = 0;
    // The degree's chord in close position, limited to `count` voices (1..4) and inverted by `firstStep`.
    virtual Chord GetStepChord(int degree, int firstStep, int count) const = 0;
    // One flag per voice of GetChord: nonzero voices stay put when the host moves the chord by octaves.
    virtual const std::uint8_t* GetFixedVoiceFlags() const;
    // Permutations of 0..n-1: the first s entries are the degrees a keyboard of s steps plays.
    virtual const int* GetNoteDegreeOrder() const = 0;
    virtual const int* GetChordDegreeOrder() const = 0;

protected:
    // `degree` brought into 0..n-1.
    int clampDegree_(int degree) const;
};

// The seven modes and the interval scales.
class DiatonicScale : public ScaleConcept {
public:
    int GetSemitone(int degree) const override;
    Chord GetChord(int degree) const override;
    Chord GetStepChord(int degree, int firstStep, int count) const override;
    const int* GetNoteDegreeOrder() const override { return GetNoteOrderTable(); }
    const int* GetChordDegreeOrder() const override { return GetChordOrderTable(); }

    virtual const int* GetSemitoneTable() const = 0;
    virtual const int* GetNoteOrderTable() const = 0;
    virtual const int* GetChordOrderTable() const = 0;
    virtual Chord GetChordShape(int degree) const = 0;
    // The scale steps of the close chord's four voices.
    virtual const int* GetStepTable() const = 0;
};

// The minor, blues, pentatonic, ethnic and bass-line scales.
class ChordScale : public ScaleConcept {
public:
    int GetSemitone(int degree) const override;
    Chord GetChord(int degree) const override;
    Chord GetStepChord(int degree, int firstStep, int count) const override;
    const int* GetNoteDegreeOrder() const override { return GetNoteOrderTable(); }
    const int* GetChordDegreeOrder() const override { return GetChordOrderTable(); }

    virtual const int* GetSemitoneTable() const = 0;
    virtual const int* GetNoteOrderTable() const = 0;
    virtual const int* GetChordOrderTable() const = 0;
    // The semitone the degree's chord is built on (its own semitone unless the scale says otherwise).
    virtual int GetChordRoot(int degree) const { return GetSemitone(degree); }
    virtual Chord GetChordShape(int degree) const = 0;
    // The close chord's four offsets from the root, ascending.
    virtual const std::int16_t* GetCloseChordShape(int degree) const = 0;
};

// The ragas and "Arabic": seven degrees over a drone that stays where it is.
class RagaScale : public ScaleConcept {
public:
    int GetNotesPerOctave() const override { return 7; }
    int GetSemitone(int degree) const override;
    Chord GetChord(int degree) const override;
    Chord GetStepChord(int degree, int firstStep, int count) const override;
    const std::uint8_t* GetFixedVoiceFlags() const override;
    const int* GetNoteDegreeOrder() const override { return GetDegreeOrderTable(); }
    const int* GetChordDegreeOrder() const override { return GetDegreeOrderTable(); }

    virtual const int* GetSemitoneTable() const = 0;
    virtual const int* GetDegreeOrderTable() const = 0;
};

class ChromaticScale final : public ScaleConcept {
public:
    int GetNotesPerOctave() const override { return 12; }
    int GetSemitone(int degree) const override { return clampDegree_(degree); }
    Chord GetChord(int degree) const override;
    Chord GetStepChord(int degree, int firstStep, int count) const override;
    const int* GetNoteDegreeOrder() const override;
    const int* GetChordDegreeOrder() const override { return GetNoteDegreeOrder(); }
};

class DiminishScale : public ScaleConcept {
public:
    int GetNotesPerOctave() const override { return 8; }
    int GetSemitone(int degree) const override;
    Chord GetChord(int degree) const override;
    Chord GetStepChord(int degree, int firstStep, int count) const override;
    const int* GetNoteDegreeOrder() const override;
    const int* GetChordDegreeOrder() const override { return GetNoteDegreeOrder(); }
};

class CombinationDiminishScale final : public DiminishScale {
public:
    int GetSemitone(int degree) const override;
};

// Every scale of the catalogue in catalogue order (index = scale type), and the display names.
constexpr int kScaleCount = 35;
std::vector<std::unique_ptr<ScaleConcept>> CreateAllScales();
const char* ScaleDisplayName(int scaleType); // nullptr outside 0..34

} // namespace vesk::zx9app::scale
