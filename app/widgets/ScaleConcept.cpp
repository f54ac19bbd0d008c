/*
 * Answers degree, chord and ordering questions for 35 scales from constant tables. Most scales are
 * a small class bound by number to one row of kCatalogue: the Table classes hand out that row's
 * data, and the base class methods further down turn it into chords. The chromatic and the two
 * diminished scales build their chords directly and take just their tables from the catalogue.
 * Spread chords are a shape plus a root; close chords go through invertClose, except for the drone
 * scales and single voices. CreateAllScales puts the objects in row order, so one scale type
 * selects both the object and its display name.
 */
#include "app/widgets/ScaleConcept.h"

#include <algorithm>

namespace vesk::zx9app::scale {

namespace {

// The values are row indices into kShapes, and the first five also into kCloseShapes, so the order
// must match both tables. Drone has no row in either; it marks rows served by TableRagaScale,
// which does not read shapes.
enum Shape { Maj7, Min7, Dom7, M7b5, Dim7, Aug, Fourths, Fifths, Octaves, Drone };

// The voices of each shape relative to its root, in the order the chords store them.
constexpr std::int16_t kShapes[][4] = {
    {0, 16, 7, 23},  // maj7
    {0, 15, 7, 22},  // min7
    {0, 16, 7, 22},  // dom7
    {0, 15, 6, 22},  // m7b5
    {0, 15, 6, 21},  // dim7
    {0, 16, 20, 12}, // aug
    {0, 17, 19, 12}, // fourths
    {0, 7, 14, 21},  // fifths
    {0, 12, 24, 36}, // octaves
};

// The close form of a shape: its second and fourth voices an octave lower, ascending.
constexpr std::int16_t kCloseShapes[][4] = {
    {0, 4, 7, 11}, {0, 3, 7, 10}, {0, 4, 7, 10}, {0, 3, 6, 10}, {0, 3, 6, 9},
};

// The raga drones by 4 + firstStep; row 4 is the drone of GetChord.
constexpr std::int16_t kDroneRows[9][3] = {
    {19, 28, 36}, {24, 31, 40}, {28, 36, 43}, {31, 40, 48}, {36, 43, 52},
    {40, 48, 55}, {43, 52, 60}, {48, 55, 64}, {52, 60, 67},
};

constexpr std::uint8_t kNoFixedVoices[4] = {0, 0, 0, 0};
// Voice 0 is the degree's own note and may move by octaves; the three drone voices stay put. This
// matches the voice order in RagaScale::GetChord.
constexpr std::uint8_t kDroneFixedVoices[4] = {0, 1, 1, 1};

// Every second degree, which stacks thirds in a seven-note scale.
constexpr int kSevenSteps[4] = {0, 2, 4, 6};
// Neighbouring degrees, for the scales of one to four notes, where each step is already a wide
// interval.
constexpr int kIntervalSteps[4] = {0, 1, 2, 3};

// Rounds towards minus infinity, where the built-in division rounds towards zero. Negative
// inversions depend on it: floorDiv(-1, 4) is -1 and floorMod(-1, 4) is 3, so step -1 is the top
// voice one octave down.
constexpr int floorDiv(int a, int b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
constexpr int floorMod(int a, int b) {
    return a - floorDiv(a, b) * b;
}

// Moves a shape to its root and keeps the voice order, which is not ascending for the spread
// shapes: dom7 on 7 gives 7, 23, 14, 29.
Chord shapeChord(const std::int16_t (&voices)[4], int root) {
    Chord c;
    for (int v = 0; v < 4; ++v)
        c.Notes[v] = static_cast<std::int16_t>(voices[v] + root);
    c.Count = 4;
    c.Key = root;
    return c;
}

// Voice j of the result is close voice (firstStep + j) mod count, raised by 12 x floor((firstStep + j) /
// count).
Chord invertClose(const int (&close)[4], int count, int firstStep, int root) {
    Chord c;
    for (int j = 0; j < count; ++j) {
        // With close {0, 4, 7, 11} and count 3, firstStep 1 gives 4, 7, 12 and firstStep -1 gives
        // -5, 0, 4. The fourth close voice takes no part, and the unused note stays 0.
        const int step = firstStep + j;
        c.Notes[j] = static_cast<std::int16_t>(close[floorMod(step, count)] + 12 * floorDiv(step, count));
    }
    c.Count = count;
    c.Key = root;
    return c;
}

// Besides limiting the voices to the array size, this keeps count from being 0, which invertClose
// divides by.
int clampCount(int count) {
    return std::clamp(count, 1, 4);
}

// One row of the catalogue. Just the first n entries of each array mean something; the scales
// reach them through clampDegree_, so shorter initializers may leave the rest at zero.
struct ScaleData {
    const char* name;
    int n;
    // Ascending semitones above the key, starting with 0.
    int semitones[12];
    // Degrees by importance. The first five of Ionian's order, 0, 4, 5, 2, 1, are semitones 0, 7,
    // 9, 4, 2, the same notes as Major Penta.
    int noteOrder[12];
    // The same idea for chords, kept apart because it can differ: Ionian keeps degree 3 second
    // here but last in noteOrder.
    int chordOrder[12];
    Shape shapes[12];
    int roots[12]; // the semitone a degree's chord is built on; -1 = the degree's own
};

#define ALL(s)                                                                                               \
    { s, s, s, s, s, s, s, s, s, s, s, s }
// Fills all twelve entries with -1, since 0 would be a real root: the key itself.
#define OWN                                                                                                  \
    { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 }

// The catalogue, by scale type.
const ScaleData kCatalogue[kScaleCount] = {
    {"Chromatic",
     12,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
     {0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5},
     {0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5},
     ALL(Maj7),
     OWN},
    {"Ionian",
     7,
     {0, 2, 4, 5, 7, 9, 11},
     {0, 4, 5, 2, 1, 6, 3},
     {0, 3, 4, 5, 2, 1, 6},
     {Maj7, Min7, Min7, Maj7, Dom7, Min7, M7b5},
     OWN},
    {"Dorian",
     7,
     {0, 2, 3, 5, 7, 9, 10},
     {0, 4, 6, 2, 3, 1, 5},
     {0, 3, 4, 6, 2, 1, 5},
     {Min7, Min7, Maj7, Dom7, Min7, M7b5, Maj7},
     OWN},
    {"Phrygian",
     7,
     {0, 1, 3, 5, 7, 8, 10},
     {0, 4, 6, 2, 3, 1, 5},
     {0, 3, 6, 2, 1, 5, 4},
     {Min7, Maj7, Dom7, Min7, M7b5, Maj7, Min7},
     OWN},
    {"Lydian",
     7,
     {0, 2, 4, 6, 7, 9, 11},
     {0, 4, 5, 2, 1, 6, 3},
     {0, 4, 5, 2, 1, 6, 3},
     {Maj7, Dom7, Min7, M7b5, Maj7, Min7, Min7},
     OWN},
    {"Mixolydian",
     7,
     {0, 2, 4, 5, 7, 9, 10},
     {0, 4, 6, 2, 1, 5, 3},
     {0, 3, 4, 6, 1, 5, 2},
     {Dom7, Min7, M7b5, Maj7, Min7, Min7, Maj7},
     OWN},
    {"Aeolian",
     7,
     {0, 2, 3, 5, 7, 8, 10},
     {0, 4, 6, 2, 3, 1, 5},
     {0, 3, 4, 6, 2, 5, 1},
     {Min7, M7b5, Maj7, Min7, Min7, Maj7, Dom7},
     OWN},
    {"Locrian",
     7,
     {0, 1, 3, 5, 6, 8, 10},
     {0, 2, 4, 6, 3, 1, 5},
     {0, 3, 2, 4, 6, 1, 5},
     {M7b5, Maj7, Min7, Min7, Maj7, Dom7, Min7},
     OWN},
    {"minor Harmo",
     7,
     {0, 2, 3, 5, 7, 8, 11},
     {0, 4, 5, 2, 3, 1, 6},
     {0, 3, 4, 5, 2, 1, 6},
     {Min7, M7b5, Maj7, Min7, Dom7, Maj7, Dim7},
     OWN},
    {"minor Melod",
     7,
     {0, 2, 3, 5, 7, 9, 11},
     {0, 4, 5, 2, 3, 1, 6},
     {0, 3, 4, 5, 2, 1, 6},
     {Min7, Min7, Maj7, Dom7, Dom7, M7b5, M7b5},
     OWN},
    {"Major Blues",
     6,
     {0, 2, 3, 4, 7, 9},
     {0, 4, 5, 3, 1, 2},
     {0, 2, 4, 5, 1, 3},
     {Dom7, Min7, Dom7, Dim7, Dom7, Dom7},
     {-1, -1, 5, 6, -1, -1}},
    {"minor Blues",
     6,
     {0, 3, 5, 6, 7, 10},
     {0, 4, 5, 1, 2, 3},
     {0, 3, 4, 5, 1, 2},
     {Min7, M7b5, Dom7, Min7, Dom7, Dom7},
     {-1, 2, 3, 5, -1, 8}},
    {"Diminish",
     8,
     {0, 2, 3, 5, 6, 8, 9, 11},
     {0, 2, 4, 6, 1, 3, 5, 7},
     {0, 2, 4, 6, 1, 3, 5, 7},
     ALL(Dim7),
     OWN},
    {"Com.Dim",
     8,
     {0, 1, 3, 4, 6, 7, 9, 10},
     {0, 2, 4, 6, 1, 3, 5, 7},
     {0, 2, 4, 6, 1, 3, 5, 7},
     ALL(Dim7),
     OWN},
    {"Major Penta",
     5,
     {0, 2, 4, 7, 9},
     {0, 3, 4, 2, 1},
     {0, 3, 4, 2, 1},
     {Maj7, Min7, Min7, Dom7, Min7},
     OWN},
    {"minor Penta",
     5,
     {0, 3, 5, 7, 10},
     {0, 3, 4, 1, 2},
     {0, 3, 4, 1, 2},
     {Min7, Maj7, Min7, Min7, Dom7},
     OWN},
    {"Raga 1", 7, {0, 1, 4, 5, 7, 8, 11}, {0, 4, 5, 2, 1, 6, 3}, {0, 4, 5, 2, 1, 6, 3}, ALL(Drone), OWN},
    {"Raga 2", 7, {0, 1, 4, 6, 7, 9, 11}, {0, 4, 5, 2, 1, 6, 3}, {0, 4, 5, 2, 1, 6, 3}, ALL(Drone), OWN},
    {"Raga 3", 7, {0, 1, 3, 6, 7, 8, 11}, {0, 4, 5, 2, 1, 6, 3}, {0, 4, 5, 2, 1, 6, 3}, ALL(Drone), OWN},
    {"Arabic", 7, {0, 2, 4, 5, 6, 8, 10}, {0, 4, 6, 2, 1, 5, 3}, {0, 4, 6, 2, 1, 5, 3}, ALL(Drone), OWN},
    {"Spanish",
     8,
     {0, 1, 3, 4, 5, 7, 8, 10},
     {0, 5, 7, 2, 4, 1, 6, 3},
     {0, 4, 5, 7, 2, 1, 6, 3},
     {Dom7, Maj7, Dom7, Dim7, Min7, M7b5, Maj7, Min7},
     OWN},
    {"Gypsy",
     7,
     {0, 2, 3, 6, 7, 8, 11},
     {0, 4, 5, 2, 1, 6, 3},
     {0, 3, 4, 5, 1, 2, 6},
     {Min7, M7b5, Maj7, Min7, Dom7, Dom7, Dim7},
     {-1, -1, -1, 5, -1, -1, -1}},
    {"Egyptian", 5, {0, 2, 5, 7, 10}, {0, 3, 4, 2, 1}, {0, 2, 3, 4, 1}, {Min7, Min7, Dom7, Min7, Maj7}, OWN},
    {"Hawaiian", 5, {0, 2, 3, 7, 9}, {0, 3, 4, 2, 1}, {0, 3, 4, 2, 1}, {Min7, Min7, Maj7, Min7, M7b5}, OWN},
    {"Bali Pelog", 5, {0, 1, 3, 7, 8}, {0, 3, 4, 2, 1}, {0, 3, 4, 2, 1}, {Min7, Maj7, Dom7, M7b5, Maj7}, OWN},
    {"Japanese", 5, {0, 1, 5, 7, 8}, {0, 3, 4, 2, 1}, {0, 3, 4, 2, 1}, {Min7, Maj7, Min7, M7b5, Maj7}, OWN},
    {"Ryukyu",
     5,
     {0, 4, 5, 7, 11},
     {0, 3, 4, 1, 2},
     {0, 2, 3, 4, 1},
     {Maj7, Min7, Maj7, Dom7, Min7},
     {-1, -1, -1, -1, 9}},
    {"Chinese", 5, {0, 4, 6, 7, 11}, {0, 3, 4, 1, 2}, {0, 3, 4, 1, 2}, {Maj7, Min7, M7b5, Maj7, Min7}, OWN},
    {"Bass Line", 3, {0, 7, 10}, {0, 1, 2}, {0, 1, 2}, {Min7, Dom7, Min7}, {-1, 5, 7}},
    {"Wholetone", 6, {0, 2, 4, 6, 8, 10}, {0, 2, 4, 5, 1, 3}, {0, 2, 4, 5, 1, 3}, ALL(Aug), OWN},
    {"minor 3rd", 4, {0, 3, 6, 9}, {0, 1, 2, 3}, {0, 1, 2, 3}, ALL(Dim7), OWN},
    {"Major 3rd", 3, {0, 4, 8}, {0, 1, 2}, {0, 1, 2}, ALL(Aug), OWN},
    {"4th", 3, {0, 5, 10}, {0, 1, 2}, {0, 1, 2}, ALL(Fourths), OWN},
    {"5th", 2, {0, 7}, {0, 1}, {0, 1}, ALL(Fifths), OWN},
    {"Octave", 1, {0}, {0}, {0}, ALL(Octaves), OWN},
};

#undef ALL
#undef OWN

// The table operations of the diatonic and chord scales, answered from a catalogue row.
template <class Base> class CatalogueScale : public Base {
public:
    // The row index is not checked, so type must be a valid catalogue row. The object keeps a
    // reference to the static row, and the table pointers it returns stay valid after the object
    // is gone.
    explicit CatalogueScale(int type) : m_data(kCatalogue[type]) {}
    int GetNotesPerOctave() const override { return m_data.n; }
    const int* GetSemitoneTable() const override { return m_data.semitones; }
    const int* GetNoteOrderTable() const override { return m_data.noteOrder; }
    const int* GetChordOrderTable() const override { return m_data.chordOrder; }
    // Built on root 0; the base class's GetChord adds the real root. The row must not use Drone,
    // which would index past kShapes.
    Chord GetChordShape(int degree) const override { return shapeChord(kShapes[shapeOf(degree)], 0); }

protected:
    // The explicit this-> is needed because clampDegree_ comes from a base that depends on the
    // template parameter.
    Shape shapeOf(int degree) const { return m_data.shapes[this->clampDegree_(degree)]; }
    const ScaleData& m_data;
};

// Adds the step table from which DiatonicScale::GetStepChord builds close chords out of the
// scale's own notes. That is why these rows may use shapes without a close form, such as Aug or
// Fourths.
class TableDiatonicScale : public CatalogueScale<DiatonicScale> {
public:
    TableDiatonicScale(int type, const int* steps) : CatalogueScale(type), m_steps(steps) {}
    const int* GetStepTable() const override { return m_steps; }

private:
    // Points at one of the static four-entry step tables; not owned.
    const int* m_steps;
};

// For scales whose close chords come from a fixed shape instead of scale steps.
class TableChordScale : public CatalogueScale<ChordScale> {
public:
    explicit TableChordScale(int type) : CatalogueScale(type) {}
    // Some degrees borrow a chord built on another note. In Major Blues, degree 3 is semitone 4
    // but its chord stands on 6; an entry of -1 falls back to the degree's semitone.
    int GetChordRoot(int degree) const override {
        const int root = m_data.roots[clampDegree_(degree)];
        return root >= 0 ? root : GetSemitone(degree);
    }
    const std::int16_t* GetCloseChordShape(int degree) const override {
        // kCloseShapes has five rows, so a row used with CHORD may name only Maj7, Min7, Dom7,
        // M7b5 or Dim7.
        return kCloseShapes[shapeOf(degree)];
    }
};

// Stands apart from CatalogueScale because a drone scale has no chord shapes. RagaScale fixes the
// octave at seven notes, so the row must have seven degrees. noteOrder serves for both notes and
// chords.
class TableRagaScale : public RagaScale {
public:
    explicit TableRagaScale(int type) : m_data(kCatalogue[type]) {}
    const int* GetSemitoneTable() const override { return m_data.semitones; }
    const int* GetDegreeOrderTable() const override { return m_data.noteOrder; }

private:
    const ScaleData& m_data;
};

// Generates a class with a default constructor, so that CreateAllScales can build it without
// arguments.
#define DIATONIC(Class, type, steps)                                                                         \
    class Class final : public TableDiatonicScale {                                                          \
    public:                                                                                                  \
        Class() : TableDiatonicScale(type, steps) {}                                                         \
    };
#define CHORD(Class, type)                                                                                   \
    class Class final : public TableChordScale {                                                             \
    public:                                                                                                  \
        Class() : TableChordScale(type) {}                                                                   \
    };
#define RAGA(Class, type)                                                                                    \
    class Class final : public TableRagaScale {                                                              \
    public:                                                                                                  \
        Class() : TableRagaScale(type) {}                                                                    \
    };

// Each number is the row in kCatalogue and must equal the class's position in CreateAllScales.
// Types 0, 12 and 13 are missing because their classes are declared in the header.
DIATONIC(IonianScale, 1, kSevenSteps)
DIATONIC(DorianScale, 2, kSevenSteps)
DIATONIC(PhrygianScale, 3, kSevenSteps)
DIATONIC(LydianScale, 4, kSevenSteps)
DIATONIC(MixolydianScale, 5, kSevenSteps)
DIATONIC(AeolianScale, 6, kSevenSteps)
DIATONIC(LocrianScale, 7, kSevenSteps)
CHORD(HarmonicMinorScale, 8)
CHORD(MelodicMinorScale, 9)
CHORD(MajorBluesScale, 10)
CHORD(MinorBluesScale, 11)
CHORD(MajorPentatonicScale, 14)
CHORD(MinorPentatonicScale, 15)
RAGA(RagaBhairavScale, 16)
RAGA(RagaGamanasramaScale, 17)
RAGA(RagaTodiScale, 18)
RAGA(ArabicScale, 19)
CHORD(SpanishScale, 20)
CHORD(GypsyScale, 21)
CHORD(EgyptianScale, 22)
CHORD(HawaiianScale, 23)
CHORD(BaliIslandPelogScale, 24)
CHORD(JapaneseScale, 25)
CHORD(RyukyuScale, 26)
CHORD(ChineseScale, 27)
CHORD(BassLineScale, 28)
DIATONIC(WholeToneScale, 29, kSevenSteps)
DIATONIC(Minor3rdScale, 30, kIntervalSteps)
DIATONIC(Major3rdScale, 31, kIntervalSteps)
DIATONIC(Interval4thScale, 32, kIntervalSteps)
DIATONIC(Interval5thScale, 33, kIntervalSteps)
DIATONIC(OctaveScale, 34, kIntervalSteps)

#undef DIATONIC
#undef CHORD
#undef RAGA

} // namespace

// --- ScaleConcept ---

const std::uint8_t* ScaleConcept::GetFixedVoiceFlags() const {
    return kNoFixedVoices;
}

// Clamps and does not wrap: in a seven-note scale degree 9 becomes 6, with no octave added. The
// inner max keeps the bounds valid for std::clamp even if a scale reported no notes.
int ScaleConcept::clampDegree_(int degree) const {
    return std::clamp(degree, 0, std::max(0, GetNotesPerOctave() - 1));
}

// --- DiatonicScale ---

int DiatonicScale::GetSemitone(int degree) const {
    return GetSemitoneTable()[clampDegree_(degree)];
}

// Dorian degree 3 has semitone 5 and a dom7 shape {0, 16, 7, 22}, which gives 5, 21, 12, 27 with
// Key 5.
Chord DiatonicScale::GetChord(int degree) const {
    const Chord shape = GetChordShape(degree);
    Chord c = shape;
    const int root = GetSemitone(degree);
    for (auto& note : c.Notes)
        note = static_cast<std::int16_t>(note + root);
    c.Key = shape.Key + root;
    return c;
}

Chord DiatonicScale::GetStepChord(int degree, int firstStep, int count) const {
    count = clampCount(count);
    // Clamped before the steps are added, so a step past the last degree wraps into the next
    // octave instead of sticking at the top.
    const int d = clampDegree_(degree);
    const int n = GetNotesPerOctave();
    int close[4];
    for (int k = 0; k < 4; ++k) {
        const int v = GetStepTable()[k] + d;
        // Ionian degree 4 reaches degrees 4, 6, 8 and 10, which become 7, 11, 14 and 17. The plain
        // / and % suffice because v is not negative.
        close[k] = 12 * (v / n) + GetSemitone(v % n);
    }
    // Both step tables begin with 0, so close[0] is the degree's own semitone and serves as Key.
    return invertClose(close, count, firstStep, close[0]);
}

// --- ChordScale ---

int ChordScale::GetSemitone(int degree) const {
    return GetSemitoneTable()[clampDegree_(degree)];
}

// Adds the chord root, not the degree's semitone. Gypsy degree 3 is semitone 6, but its min7
// stands on 5: 5, 20, 12, 27.
Chord ChordScale::GetChord(int degree) const {
    Chord c = GetChordShape(degree);
    const int root = GetChordRoot(degree);
    for (auto& note : c.Notes)
        note = static_cast<std::int16_t>(note + root);
    c.Key += root;
    return c;
}

Chord ChordScale::GetStepChord(int degree, int firstStep, int count) const {
    count = clampCount(count);
    // A single voice plays the degree itself, not the root of its chord, which can be another
    // note: Major Blues degree 3 gives 4 here, while its chords are built on 6. Each inversion
    // step is then a whole octave, as it would be in invertClose with count 1.
    if (count == 1) {
        Chord c;
        c.Notes[0] = static_cast<std::int16_t>(GetSemitone(degree) + 12 * firstStep);
        c.Count = 1;
        c.Key = GetSemitone(degree);
        return c;
    }
    const int root = GetChordRoot(degree);
    const std::int16_t* shape = GetCloseChordShape(degree);
    int close[4];
    for (int k = 0; k < 4; ++k)
        close[k] = shape[k] + root;
    return invertClose(close, count, firstStep, root);
}

// --- RagaScale ---

int RagaScale::GetSemitone(int degree) const {
    return GetSemitoneTable()[clampDegree_(degree)];
}

// The melody note changes with the degree, while the other three voices are the middle drone row,
// 36, 43 and 52 semitones above the key for any degree.
Chord RagaScale::GetChord(int degree) const {
    Chord c;
    c.Notes[0] = static_cast<std::int16_t>(GetSemitone(degree));
    for (int v = 0; v < 3; ++v)
        c.Notes[v + 1] = kDroneRows[4][v];
    c.Count = 4;
    c.Key = GetSemitone(degree);
    return c;
}

// Here firstStep moves the drone and leaves the degree's note in place, unless that note is alone;
// then it moves by octaves.
Chord RagaScale::GetStepChord(int degree, int firstStep, int count) const {
    count = clampCount(count);
    Chord c;
    c.Count = count;
    c.Key = GetSemitone(degree);
    if (count == 1) {
        c.Notes[0] = static_cast<std::int16_t>(GetSemitone(degree) + 12 * firstStep);
        return c;
    }
    c.Notes[0] = static_cast<std::int16_t>(GetSemitone(degree));
    // Steps -4 to 4 pick the nine rows and larger ones stay at the end rows. With firstStep -1 and
    // count 3 the chord is the degree's note, 31 and 40.
    const auto& row = kDroneRows[std::clamp(4 + firstStep, 0, 8)];
    for (int v = 1; v < count; ++v)
        c.Notes[v] = row[v - 1];
    return c;
}

const std::uint8_t* RagaScale::GetFixedVoiceFlags() const {
    return kDroneFixedVoices;
}

// --- the scales without a base of their own ---

Chord ChromaticScale::GetChord(int degree) const {
    return shapeChord(kShapes[Maj7], GetSemitone(degree));
}

Chord ChromaticScale::GetStepChord(int degree, int firstStep, int count) const {
    const int d = GetSemitone(degree);
    // The close maj7 on the degree; its offsets match the first row of kCloseShapes.
    const int close[4] = {d, d + 4, d + 7, d + 11};
    return invertClose(close, clampCount(count), firstStep, d);
}

const int* ChromaticScale::GetNoteDegreeOrder() const {
    return kCatalogue[0].noteOrder;
}

// Virtual, and the chord methods below go through it, so CombinationDiminishScale gets chords on
// its own degrees by replacing this one method.
int DiminishScale::GetSemitone(int degree) const {
    return kCatalogue[12].semitones[clampDegree_(degree)];
}

Chord DiminishScale::GetChord(int degree) const {
    return shapeChord(kShapes[Dim7], GetSemitone(degree));
}

Chord DiminishScale::GetStepChord(int degree, int firstStep, int count) const {
    const int d = GetSemitone(degree);
    // A close dim7, a minor third between neighbours, so an inversion continues the same spacing
    // into the next octave.
    const int close[4] = {d, d + 3, d + 6, d + 9};
    return invertClose(close, clampCount(count), firstStep, d);
}

// Also serves CombinationDiminishScale, whose own row 13 holds the same order.
const int* DiminishScale::GetNoteDegreeOrder() const {
    return kCatalogue[12].noteOrder;
}

int CombinationDiminishScale::GetSemitone(int degree) const {
    return kCatalogue[13].semitones[clampDegree_(degree)];
}

// The position in the vector is the scale type, so the order has to follow kCatalogue. An
// insertion in the middle shifts the types after it and needs the same change in the catalogue,
// the class numbers and kScaleCount.
std::vector<std::unique_ptr<ScaleConcept>> CreateAllScales() {
    std::vector<std::unique_ptr<ScaleConcept>> s;
    s.reserve(kScaleCount);
    s.push_back(std::make_unique<ChromaticScale>());
    s.push_back(std::make_unique<IonianScale>());
    s.push_back(std::make_unique<DorianScale>());
    s.push_back(std::make_unique<PhrygianScale>());
    s.push_back(std::make_unique<LydianScale>());
    s.push_back(std::make_unique<MixolydianScale>());
    s.push_back(std::make_unique<AeolianScale>());
    s.push_back(std::make_unique<LocrianScale>());
    s.push_back(std::make_unique<HarmonicMinorScale>());
    s.push_back(std::make_unique<MelodicMinorScale>());
    s.push_back(std::make_unique<MajorBluesScale>());
    s.push_back(std::make_unique<MinorBluesScale>());
    s.push_back(std::make_unique<DiminishScale>());
    s.push_back(std::make_unique<CombinationDiminishScale>());
    s.push_back(std::make_unique<MajorPentatonicScale>());
    s.push_back(std::make_unique<MinorPentatonicScale>());
    s.push_back(std::make_unique<RagaBhairavScale>());
    s.push_back(std::make_unique<RagaGamanasramaScale>());
    s.push_back(std::make_unique<RagaTodiScale>());
    s.push_back(std::make_unique<ArabicScale>());
    s.push_back(std::make_unique<SpanishScale>());
    s.push_back(std::make_unique<GypsyScale>());
    s.push_back(std::make_unique<EgyptianScale>());
    s.push_back(std::make_unique<HawaiianScale>());
    s.push_back(std::make_unique<BaliIslandPelogScale>());
    s.push_back(std::make_unique<JapaneseScale>());
    s.push_back(std::make_unique<RyukyuScale>());
    s.push_back(std::make_unique<ChineseScale>());
    s.push_back(std::make_unique<BassLineScale>());
    s.push_back(std::make_unique<WholeToneScale>());
    s.push_back(std::make_unique<Minor3rdScale>());
    s.push_back(std::make_unique<Major3rdScale>());
    s.push_back(std::make_unique<Interval4thScale>());
    s.push_back(std::make_unique<Interval5thScale>());
    s.push_back(std::make_unique<OctaveScale>());
    return s;
}

// The range check comes before the table access. The returned name is a string literal, so the
// caller must not free it.
const char* ScaleDisplayName(int scaleType) {
    return scaleType >= 0 && scaleType < kScaleCount ? kCatalogue[scaleType].name : nullptr;
}

} // namespace vesk::zx9app::scale
