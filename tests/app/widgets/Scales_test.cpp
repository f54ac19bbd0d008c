// The scale catalogue and the scale host: every scale's degrees, orders and chords against the
// catalogue's own text, the placed notes and chords of the host, its settings in the user defaults
// (clamped on loading), and the six notifications it posts.
#include "app/widgets/ScaleHost.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace vesk::zx9app::scale;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::UserDefaults;
using orvane::testing::TemporaryDirectory;
using orvane::testing::UiTestClock;

namespace {

// One row per scale. type serves both as index into the vector from CreateAllScales and as
// argument of GetScaleName. n has to equal the count of numbers in semitones, noteOrder and
// chordOrder, because the catalogue test indexes the parsed semitones up to n - 1.
struct CatalogueRow {
    int type;
    const char* name;
    int n;
    const char* semitones;
    const char* noteOrder;
    const char* chordOrder;
    const char* chords; // per degree "semitone [(root r)] shape", or "shape on every degree"
};

// The catalogue as it is written down for players.
const CatalogueRow kRows[] = {
    {0, "Chromatic", 12, "0 1 2 3 4 5 6 7 8 9 10 11", "0 7 2 9 4 11 6 1 8 3 10 5",
     "0 7 2 9 4 11 6 1 8 3 10 5", "maj7 on every degree"},
    {1, "Ionian", 7, "0 2 4 5 7 9 11", "0 4 5 2 1 6 3", "0 3 4 5 2 1 6",
     "0 maj7; 2 min7; 4 min7; 5 maj7; 7 dom7; 9 min7; 11 m7b5"},
    {2, "Dorian", 7, "0 2 3 5 7 9 10", "0 4 6 2 3 1 5", "0 3 4 6 2 1 5",
     "0 min7; 2 min7; 3 maj7; 5 dom7; 7 min7; 9 m7b5; 10 maj7"},
    {3, "Phrygian", 7, "0 1 3 5 7 8 10", "0 4 6 2 3 1 5", "0 3 6 2 1 5 4",
     "0 min7; 1 maj7; 3 dom7; 5 min7; 7 m7b5; 8 maj7; 10 min7"},
    {4, "Lydian", 7, "0 2 4 6 7 9 11", "0 4 5 2 1 6 3", "0 4 5 2 1 6 3",
     "0 maj7; 2 dom7; 4 min7; 6 m7b5; 7 maj7; 9 min7; 11 min7"},
    {5, "Mixolydian", 7, "0 2 4 5 7 9 10", "0 4 6 2 1 5 3", "0 3 4 6 1 5 2",
     "0 dom7; 2 min7; 4 m7b5; 5 maj7; 7 min7; 9 min7; 10 maj7"},
    {6, "Aeolian", 7, "0 2 3 5 7 8 10", "0 4 6 2 3 1 5", "0 3 4 6 2 5 1",
     "0 min7; 2 m7b5; 3 maj7; 5 min7; 7 min7; 8 maj7; 10 dom7"},
    {7, "Locrian", 7, "0 1 3 5 6 8 10", "0 2 4 6 3 1 5", "0 3 2 4 6 1 5",
     "0 m7b5; 1 maj7; 3 min7; 5 min7; 6 maj7; 8 dom7; 10 min7"},
    {8, "minor Harmo", 7, "0 2 3 5 7 8 11", "0 4 5 2 3 1 6", "0 3 4 5 2 1 6",
     "0 min7; 2 m7b5; 3 maj7; 5 min7; 7 dom7; 8 maj7; 11 dim7"},
    {9, "minor Melod", 7, "0 2 3 5 7 9 11", "0 4 5 2 3 1 6", "0 3 4 5 2 1 6",
     "0 min7; 2 min7; 3 maj7; 5 dom7; 7 dom7; 9 m7b5; 11 m7b5"},
    {10, "Major Blues", 6, "0 2 3 4 7 9", "0 4 5 3 1 2", "0 2 4 5 1 3",
     "0 dom7; 2 min7; 3 (root 5) dom7; 4 (root 6) dim7; 7 dom7; 9 dom7"},
    {11, "minor Blues", 6, "0 3 5 6 7 10", "0 4 5 1 2 3", "0 3 4 5 1 2",
     "0 min7; 3 (root 2) m7b5; 5 (root 3) dom7; 6 (root 5) min7; 7 dom7; 10 (root 8) dom7"},
    {12, "Diminish", 8, "0 2 3 5 6 8 9 11", "0 2 4 6 1 3 5 7", "0 2 4 6 1 3 5 7", "dim7 on every degree"},
    {13, "Com.Dim", 8, "0 1 3 4 6 7 9 10", "0 2 4 6 1 3 5 7", "0 2 4 6 1 3 5 7", "dim7 on every degree"},
    {14, "Major Penta", 5, "0 2 4 7 9", "0 3 4 2 1", "0 3 4 2 1", "0 maj7; 2 min7; 4 min7; 7 dom7; 9 min7"},
    {15, "minor Penta", 5, "0 3 5 7 10", "0 3 4 1 2", "0 3 4 1 2", "0 min7; 3 maj7; 5 min7; 7 min7; 10 dom7"},
    {16, "Raga 1", 7, "0 1 4 5 7 8 11", "0 4 5 2 1 6 3", "0 4 5 2 1 6 3", "drone on every degree"},
    {17, "Raga 2", 7, "0 1 4 6 7 9 11", "0 4 5 2 1 6 3", "0 4 5 2 1 6 3", "drone on every degree"},
    {18, "Raga 3", 7, "0 1 3 6 7 8 11", "0 4 5 2 1 6 3", "0 4 5 2 1 6 3", "drone on every degree"},
    {19, "Arabic", 7, "0 2 4 5 6 8 10", "0 4 6 2 1 5 3", "0 4 6 2 1 5 3", "drone on every degree"},
    {20, "Spanish", 8, "0 1 3 4 5 7 8 10", "0 5 7 2 4 1 6 3", "0 4 5 7 2 1 6 3",
     "0 dom7; 1 maj7; 3 dom7; 4 dim7; 5 min7; 7 m7b5; 8 maj7; 10 min7"},
    {21, "Gypsy", 7, "0 2 3 6 7 8 11", "0 4 5 2 1 6 3", "0 3 4 5 1 2 6",
     "0 min7; 2 m7b5; 3 maj7; 6 (root 5) min7; 7 dom7; 8 dom7; 11 dim7"},
    {22, "Egyptian", 5, "0 2 5 7 10", "0 3 4 2 1", "0 2 3 4 1", "0 min7; 2 min7; 5 dom7; 7 min7; 10 maj7"},
    {23, "Hawaiian", 5, "0 2 3 7 9", "0 3 4 2 1", "0 3 4 2 1", "0 min7; 2 min7; 3 maj7; 7 min7; 9 m7b5"},
    {24, "Bali Pelog", 5, "0 1 3 7 8", "0 3 4 2 1", "0 3 4 2 1", "0 min7; 1 maj7; 3 dom7; 7 m7b5; 8 maj7"},
    {25, "Japanese", 5, "0 1 5 7 8", "0 3 4 2 1", "0 3 4 2 1", "0 min7; 1 maj7; 5 min7; 7 m7b5; 8 maj7"},
    {26, "Ryukyu", 5, "0 4 5 7 11", "0 3 4 1 2", "0 2 3 4 1",
     "0 maj7; 4 min7; 5 maj7; 7 dom7; 11 (root 9) min7"},
    {27, "Chinese", 5, "0 4 6 7 11", "0 3 4 1 2", "0 3 4 1 2", "0 maj7; 4 min7; 6 m7b5; 7 maj7; 11 min7"},
    {28, "Bass Line", 3, "0 7 10", "0 1 2", "0 1 2", "0 min7; 7 (root 5) dom7; 10 (root 7) min7"},
    {29, "Wholetone", 6, "0 2 4 6 8 10", "0 2 4 5 1 3", "0 2 4 5 1 3", "aug on every degree"},
    {30, "minor 3rd", 4, "0 3 6 9", "0 1 2 3", "0 1 2 3", "dim7 on every degree"},
    {31, "Major 3rd", 3, "0 4 8", "0 1 2", "0 1 2", "aug on every degree"},
    {32, "4th", 3, "0 5 10", "0 1 2", "0 1 2", "fourths on every degree"},
    {33, "5th", 2, "0 7", "0 1", "0 1", "fifths on every degree"},
    {34, "Octave", 1, "0", "0", "0", "octaves"},
};

// Reads numbers until the first extraction fails, so a stray word would not raise an error but
// shorten the list.
std::vector<int> ints(const std::string& text) {
    std::istringstream in(text);
    std::vector<int> v;
    for (int x; in >> x;)
        v.push_back(x);
    return v;
}

// The spread voicings, relative to the root, in stored voice order.
const std::map<std::string, std::vector<int>> kShapeVoices = {
    {"maj7", {0, 16, 7, 23}},     {"min7", {0, 15, 7, 22}},   {"dom7", {0, 16, 7, 22}},
    {"m7b5", {0, 15, 6, 22}},     {"dim7", {0, 15, 6, 21}},   {"aug", {0, 16, 20, 12}},
    {"fourths", {0, 17, 19, 12}}, {"fifths", {0, 7, 14, 21}}, {"octaves", {0, 12, 24, 36}},
};

// The chord the catalogue text gives for `degree` (with semitone `semitone`).
std::vector<int> expectedChord(const CatalogueRow& row, int degree, int semitone, int& root) {
    // Returns the four voices in stored order and hands back the chord's root through root. "4
    // (root 6) dim7" at Major Blues degree 3 gives root 6 and voices 6, 21, 12, 27, while the
    // degree itself stays at semitone 4.
    std::string text = row.chords;
    std::string shape;
    // The root is the degree's own semitone unless a "(root r)" entry replaces it below.
    root = semitone;
    // For "maj7 on every degree" the text before the match, "maj7", is the shape, and no
    // per-degree list is parsed.
    if (auto every = text.find(" on every degree"); every != std::string::npos) {
        shape = text.substr(0, every);
    } else if (text == "octaves") {
        // This text has neither the suffix nor a leading semitone, so the list branch would fail
        // on it when std::stoi meets a word.
        shape = "octaves";
    } else {
        std::istringstream parts(text);
        std::string part;
        // Parts after the first begin with a space, which the word extraction skips. If the degree
        // has no part, shape stays empty and the at() lookup further down throws, so an incomplete
        // row cannot pass unnoticed.
        for (int d = 0; std::getline(parts, part, ';'); ++d) {
            if (d != degree)
                continue;
            std::istringstream words(part);
            std::string word;
            words >> word; // the degree's semitone
            // Checks the table against itself: the semitone written in the chord text must agree
            // with the one in the semitones column.
            EXPECT_EQ(std::stoi(word), semitone) << row.name << " degree " << degree;
            words >> word;
            // Extraction splits at spaces, so "(root 5)" arrives as "(root" and "5)". std::stoi
            // stops at the closing bracket and yields 5.
            if (word == "(root") {
                words >> word;
                root = std::stoi(word);
                words >> shape;
            } else {
                shape = word;
            }
        }
    }
    // Only the first voice follows the degree; 36, 43 and 52 are the same for each degree. This
    // has to come before the lookup, since "drone" has no entry in kShapeVoices and at() would
    // throw.
    if (shape == "drone")
        return {semitone, 36, 43, 52};
    // A copy, so that adding the root leaves the shared shape table untouched.
    std::vector<int> voices = kShapeVoices.at(shape);
    for (int& v : voices)
        v += root;
    return voices;
}

// Takes only the first Count entries, so chords with fewer than four voices compare without their
// unused slots.
std::vector<int> notesOf(const Chord& c) {
    return std::vector<int>(c.Notes, c.Notes + c.Count);
}

// A user-defaults store of its own in a temporary folder.
struct Store {
    // The member order matters: file is built from dir, and defaults from file. Destruction runs
    // in reverse, so the store object is gone before its folder.
    TemporaryDirectory dir;
    std::filesystem::path file = dir.path() / "standard.plist";
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>("standard", file);
    // The store as the next start of the program reads it.
    UserDefaults& reopened() {
        // The old object is destroyed by this assignment, so references and pointers taken from
        // defaults earlier are no longer valid. Use the returned reference from here on.
        defaults = std::make_unique<UserDefaults>("standard", file);
        return *defaults;
    }
};

// Records every callback in order.
struct Recorder : ScaleHostListener {
    // The list holds one short tag per callback, so comparing it as a whole checks the order and
    // also that no extra callback came.
    std::vector<std::string> calls;
    void OnScaleChanged() override { calls.push_back("scale"); }
    void OnKeyChanged() override { calls.push_back("key"); }
    void OnOctPositionChanged() override { calls.push_back("position"); }
    void OnOctRangeChanged() override { calls.push_back("range"); }
    void OnScaleStepChanged() override { calls.push_back("steps"); }
    void OnChordModeChanged() override { calls.push_back("chord"); }
};

} // namespace

TEST(ScaleCatalogue, EveryScaleMatchesItsDegreesOrdersAndChords) {
    const auto scales = CreateAllScales();
    // Stops the test on a wrong size, because the rows index this vector directly with types 0 to
    // 34.
    ASSERT_EQ(scales.size(), 35u);
    for (const CatalogueRow& row : kRows) {
        SCOPED_TRACE(row.name);
        const ScaleConcept& s = *scales[static_cast<std::size_t>(row.type)];
        EXPECT_STREQ(GetScaleName(row.type), row.name);
        // Also an assertion that stops the test: the pointer ranges below are n entries long and
        // would run past a shorter table.
        ASSERT_EQ(s.GetNotesPerOctave(), row.n);
        EXPECT_EQ(s.GetChordVoiceCount(), 4);
        const auto semis = ints(row.semitones);
        EXPECT_EQ(std::vector<int>(s.GetNoteDegreeOrder(), s.GetNoteDegreeOrder() + row.n),
                  ints(row.noteOrder));
        EXPECT_EQ(std::vector<int>(s.GetChordDegreeOrder(), s.GetChordDegreeOrder() + row.n),
                  ints(row.chordOrder));
        const bool drone = std::string(row.chords).starts_with("drone");
        const std::uint8_t* flags = s.GetFixedVoiceFlags();
        // A 1 marks a voice that does not move with the degree. In the drone scales that is each
        // voice but the first.
        EXPECT_EQ(std::vector<int>(flags, flags + 4),
                  drone ? std::vector<int>({0, 1, 1, 1}) : std::vector<int>({0, 0, 0, 0}));
        for (int d = 0; d < row.n; ++d) {
            EXPECT_EQ(s.GetSemitone(d), semis[static_cast<std::size_t>(d)]) << "degree " << d;
            int root = 0;
            const auto want = expectedChord(row, d, semis[static_cast<std::size_t>(d)], root);
            const Chord c = s.GetChord(d);
            EXPECT_EQ(c.Count, 4);
            // Key is the chord's root, which can differ from the degree's semitone: minor Blues
            // degree 1 has semitone 3 but root 2.
            EXPECT_EQ(c.Key, drone ? semis[static_cast<std::size_t>(d)] : root) << "degree " << d;
            // Compared unsorted on purpose, since the catalogue keeps the voices in stored order,
            // such as 0, 16, 20, 12 for aug.
            EXPECT_EQ(notesOf(c), want) << "degree " << d;
        }
    }
}

TEST(ScaleCatalogue, CloseChordsInvertWithFloorDivisionAndRagasKeepTheirDrone) {
    const auto scales = CreateAllScales();
    // firstStep numbers the chord tones upwards from the root, going on into the next octave after
    // the last tone, and count says how many successive tones are taken.
    struct Case {
        int type, degree, firstStep, count;
        std::vector<int> notes;
        int key;
    };
    // With the four tones 0, 4, 7, 11, step -5 has floor quotient -2 and remainder 3, giving 11 -
    // 24 = -13. Division truncating towards zero would give quotient -1 and a negative remainder,
    // which is no valid tone index. The single-voice cases move the degree's semitone by whole
    // octaves instead: 4 + 2 * 12 = 28 and 4 + 3 * 12 = 40.
    const Case cases[] = {
        {1, 0, 0, 4, {0, 4, 7, 11}, 0},       // Ionian I, close
        {1, 0, -1, 4, {-1, 0, 4, 7}, 0},      // a negative first step goes below the root
        {1, 0, 1, 4, {4, 7, 11, 12}, 0},      // first inversion
        {1, 0, -5, 4, {-13, -12, -8, -5}, 0}, // more than one octave down
        {1, 6, 0, 3, {11, 14, 17}, 11},       // B dim triad wraps into the next octave
        {32, 0, 0, 4, {0, 5, 10, 12}, 0},     // "4th" over scale steps 0..3
        {34, 0, 0, 4, {0, 12, 24, 36}, 0},    // "Octave"
        {8, 6, 0, 4, {11, 14, 17, 20}, 11},   // minor Harmo dim7, close
        {10, 3, 0, 4, {6, 9, 12, 15}, 6},     // Major Blues degree 3 on its own root (6)
        {10, 3, 2, 1, {28}, 4},               // one voice: the degree's semitone, by octaves
        {0, 3, 0, 4, {3, 7, 10, 14}, 3},      // chromatic maj7 above the degree
        {13, 1, 1, 4, {4, 7, 10, 13}, 1},     // Com.Dim above its semitone
        {16, 2, 0, 4, {4, 36, 43, 52}, 4},    // "Raga 1": drone row 4
        {16, 2, -4, 3, {4, 19, 28}, 4},       // drone row 0, no inversion
        {16, 2, 3, 1, {40}, 4},
    };
    for (const Case& c : cases) {
        const Chord got =
            scales[static_cast<std::size_t>(c.type)]->GetStepChord(c.degree, c.firstStep, c.count);
        EXPECT_EQ(notesOf(got), c.notes)
            << GetScaleName(c.type) << " degree " << c.degree << " first " << c.firstStep;
        EXPECT_EQ(got.Count, c.count);
        // The one-voice cases in the table are of types 10 and 16, so the key is compared for each
        // present case. A one-voice case of another type would have only its notes and count
        // checked.
        if (c.count > 1 || c.type == 10 || c.type == 16) {
            EXPECT_EQ(got.Key, c.key) << GetScaleName(c.type) << " degree " << c.degree;
        }
    }
    // Degrees outside the scale read inside its tables.
    EXPECT_EQ(scales[1]->GetSemitone(-3), 0);
    // Ionian's last degree is 6 with semitone 11, so a degree that is too high is held at the end
    // and not wrapped round.
    EXPECT_EQ(scales[1]->GetSemitone(99), 11);
    EXPECT_STREQ(GetScaleName(-1), "Chromatic");
    EXPECT_STREQ(GetScaleName(99), "Octave");
    EXPECT_STREQ(GetNoteName(-3), "C");
    EXPECT_STREQ(GetNoteName(1), "C#");
    // Held at the last name as well: wrapping 12 by the octave would give "C".
    EXPECT_STREQ(GetNoteName(12), "B");
}

TEST(ScaleHostTables, NotesAndChordsArePlacedByKeyIndex) {
    Store store;
    // A host without a listener is allowed, and its setters work the same.
    ScaleHost host(nullptr, *store.defaults);
    host.SetScaleType(1);
    host.SetScaleSteps(7);
    EXPECT_EQ(host.noteTable(), (std::vector<int>{0, 2, 4, 5, 7, 9, 11}));
    // With 7 steps per octave, index 28 is 4 * 7 + 0, so the note is 4 * 12 + 0 = 48. Index 30
    // adds degree 2 (semitone 4) for 52, and 35 begins the next octave at 60.
    EXPECT_EQ(host.GetNoteForKey(28, 0), 48);
    EXPECT_EQ(host.GetNoteForKey(30, 0), 52);
    EXPECT_EQ(host.GetNoteForKey(35, 0), 60);
    // The stored maj7 shape 0, 16, 7, 23 on 48 gives 48, 64, 55, 71, which comes back in ascending
    // order.
    Chord c = host.GetChordNotes(28, 0);
    EXPECT_EQ(notesOf(c), (std::vector<int>{48, 55, 64, 71}));
    EXPECT_EQ(c.Key, 48);
    // Index 32 is 4 * 7 + 4, so degree 4 with root 48 + 7 = 55 carries the dom7 shape.
    c = host.GetChordNotes(32, 0);
    EXPECT_EQ(notesOf(c), (std::vector<int>{55, 62, 71, 77}));
    EXPECT_EQ(c.Key, 55);
    host.SetKey(2);
    EXPECT_EQ(host.GetNoteForKey(28, 0), 50);
    // Back to key 0, because the tables and notes expected below are counted from C.
    host.SetKey(0);
    // Five steps keep the pentatonic notes and the principal chords.
    host.SetScaleSteps(5);
    // The first five entries of Ionian's note order are degrees 0, 4, 5, 2, 1. Sorted by pitch
    // they are the semitones 0, 2, 4, 7, 9.
    EXPECT_EQ(host.noteTable(), (std::vector<int>{0, 2, 4, 7, 9}));
    std::vector<int> roots;
    for (const Chord& ch : host.chordTable())
        roots.push_back(ch.Key);
    // Chords are chosen by their own order, 0, 3, 4, 5, 2, so the chord table keeps the degree at
    // 5 where the note table keeps the one at 2.
    EXPECT_EQ(roots, (std::vector<int>{0, 4, 5, 7, 9}));
    // The drone stays where it is and merges with a degree it meets.
    host.SetScaleType(16);
    host.SetScaleSteps(7);
    // The degree sounds at 48, between the drone's 43 and 52. Key stays 48 although it is no
    // longer the lowest note.
    c = host.GetChordNotes(28, 0);
    EXPECT_EQ(notesOf(c), (std::vector<int>{36, 43, 48, 52}));
    EXPECT_EQ(c.Key, 48);
    // Index 21 puts the degree at 3 * 12 = 36, which is already a drone note. The duplicate is
    // dropped, hence three voices.
    c = host.GetChordNotes(21, 0);
    EXPECT_EQ(notesOf(c), (std::vector<int>{36, 43, 52}));
    EXPECT_EQ(c.Count, 3);
    EXPECT_EQ(c.Key, 36);
    // Whole tone chords are stored unsorted and handed out sorted.
    host.SetScaleType(29);
    EXPECT_EQ(notesOf(host.chordTable()[0]), (std::vector<int>{0, 16, 20, 12}));
    EXPECT_EQ(notesOf(host.GetChordNotes(0, 0)), (std::vector<int>{0, 12, 16, 20}));
}

TEST(ScaleHostSettings, NothingSavedGivesTheDefaultsAndWritesNothing) {
    Store store;
    Recorder listener;
    // Construction loads the settings. It must neither call the listener nor write defaults back,
    // which the last three checks confirm.
    ScaleHost host(&listener, *store.defaults);
    EXPECT_EQ(host.scaleType(), 0);
    EXPECT_EQ(host.key(), 0);
    EXPECT_EQ(host.octavePosition(), 4);
    EXPECT_EQ(host.octaveRange(), 1);
    EXPECT_EQ(host.scaleSteps(), 12);
    EXPECT_TRUE(host.chordMode());
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_FALSE(std::filesystem::exists(store.file));
    EXPECT_TRUE(store.defaults->dictionaryRepresentation().empty());
}

TEST(ScaleHostSettings, StepCountsFollowTheRequestAcrossScaleChangesAndRestarts) {
    Store store;
    Recorder listener;
    {
        // The inner scope ends this host before reopened() replaces the store object it was given.
        ScaleHost host(&listener, *store.defaults);
        host.SetScaleType(1);
        EXPECT_EQ(host.scaleSteps(), 7); // requested 12, cut to Ionian's 7
        host.SetScaleType(0);
        // The cut to 7 did not overwrite the requested 12, so the wider scale gets all its steps
        // back.
        EXPECT_EQ(host.scaleSteps(), 12);
        host.SetScaleType(1);
        host.SetScaleSteps(5);
        host.SetScaleType(0);
        // An explicit step count replaces the earlier request, so Chromatic now takes 5 and not
        // 12.
        EXPECT_EQ(host.scaleSteps(), 5);
        // Chromatic's note order begins 0, 7, 2, 9, 4, so five steps of it give a pentatonic
        // scale, not the lowest five semitones.
        EXPECT_EQ(host.noteTable(), (std::vector<int>{0, 2, 4, 7, 9})); // C D E G A
        // A scale change tells only of the scale, never of the steps.
        EXPECT_EQ(listener.calls, (std::vector<std::string>{"scale", "scale", "scale", "steps", "scale"}));
        host.SetScaleType(1);
        host.SetScaleSteps(7);
    }
    // The next start reads Ionian with 7 steps; Chromatic then keeps 7.
    ScaleHost host(nullptr, store.reopened());
    EXPECT_EQ(host.scaleType(), 1);
    EXPECT_EQ(host.scaleSteps(), 7);
    host.SetScaleType(0);
    EXPECT_EQ(host.scaleSteps(), 7);
}

TEST(ScaleHostSettings, SettersClampSaveAllSixKeysAndNotify) {
    Store store;
    Recorder listener;
    ScaleHost host(&listener, *store.defaults);
    // A key outside 0 to 11 becomes 0; it is neither held at the nearest end nor wrapped, as -1
    // shows below.
    host.SetKey(12);
    EXPECT_EQ(host.key(), 0);
    host.SetKey(-1);
    EXPECT_EQ(host.key(), 0);
    host.SetScaleType(35);
    EXPECT_EQ(host.scaleType(), 0);
    // Octave position is held within 0 to 7 and octave range within 1 to 4, each at the nearer
    // end. Step counts have a lower limit of 1.
    host.SetOctavePosition(9);
    EXPECT_EQ(host.octavePosition(), 7);
    host.SetOctavePosition(-2);
    EXPECT_EQ(host.octavePosition(), 0);
    host.SetOctaveRange(0);
    EXPECT_EQ(host.octaveRange(), 1);
    host.SetOctaveRange(8);
    EXPECT_EQ(host.octaveRange(), 4);
    host.SetScaleSteps(0);
    EXPECT_EQ(host.scaleSteps(), 1);
    host.SetChordMode(true); // unchanged: nothing at all
    // Both key calls and the scale call notify although the value stayed 0. Only the repeated
    // chord mode is silent.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"key", "key", "scale", "position", "position",
                                                        "range", "range", "steps"}));
    host.SetChordMode(false);
    EXPECT_EQ(listener.calls.back(), "chord");
    const auto saved = store.reopened().dictionaryRepresentation();
    // Counting the stored entries shows that settings are saved even when they equal their
    // defaults, which reading a 0 alone would not prove.
    EXPECT_EQ(saved.size(), 6u);
    // Bound only after reopened(), since that call replaces the object behind store.defaults.
    UserDefaults& d = *store.defaults;
    EXPECT_FALSE(d.boolForKey(kChordModeKey));
    EXPECT_EQ(d.integerForKey(kScaleTypeKey), 0);
    EXPECT_EQ(d.integerForKey(kScaleKeyKey), 0);
    EXPECT_EQ(d.integerForKey(kOctavePositionKey), 0);
    EXPECT_EQ(d.integerForKey(kOctaveRangeKey), 4);
    EXPECT_EQ(d.integerForKey(kScaleStepsKey), 1);
}

TEST(ScaleHostSettings, BrokenStoredValuesAreClampedOnLoadingAndStillPlay) {
    Store store;
    store.defaults->setInteger(kScaleTypeKey, 1);
    store.defaults->setInteger(kScaleStepsKey, 0);
    store.defaults->setInteger(kOctaveRangeKey, -1);
    // Too large for a 32-bit int. Narrowed before clamping it would typically turn negative and
    // end at 0, so the expected 7 requires clamping at full width.
    store.defaults->setInteger(kOctavePositionKey, 4000000000LL);
    store.defaults->setInteger(kScaleKeyKey, 77);
    // A value that cannot be read as a flag leaves chord mode at its default, on.
    store.defaults->setString(kChordModeKey, "not a flag");
    ScaleHost host(nullptr, store.reopened());
    EXPECT_EQ(host.scaleSteps(), 1);
    EXPECT_EQ(host.octaveRange(), 1);
    EXPECT_EQ(host.octavePosition(), 7);
    EXPECT_EQ(host.key(), 0);
    EXPECT_TRUE(host.chordMode());
    // With a single step per octave, index 4 is octave 4, so the note is 4 * 12 = 48. A step count
    // of 0 would leave no octave length to divide the index by.
    EXPECT_EQ(host.GetNoteForKey(4, 0), 48); // one C per octave
    EXPECT_EQ(notesOf(host.GetChordNotes(4, 0)), (std::vector<int>{48, 55, 64, 71}));
}

TEST(ScaleHostSettings, TheEventListenerPostsOneNotificationPerChange) {
    std::vector<std::string> seen;
    // The delivery function runs each notification at once, so seen is complete when a setter
    // returns and the test needs no waiting.
    NotificationCenter center([](std::function<void()> delivery) { delivery(); });
    center.addObserver("", [&](const auto& n) {
        // Each notification carries its name alone, without the new value or the host.
        EXPECT_EQ(n.object, nullptr);
        EXPECT_TRUE(n.userInfo.empty());
        seen.push_back(n.name);
    });
    Store store;
    // Declared before the host, which receives its address, so the listener outlives it.
    ScaleHostEventListener listener(center);
    ScaleHost host(&listener, *store.defaults);
    EXPECT_TRUE(seen.empty());
    // Each value set from here on differs from its default. Dorian also cuts the steps from 12 to
    // 7, yet only the scale notification is expected for it.
    host.SetScaleType(2);
    host.SetKey(3);
    host.SetOctavePosition(2);
    host.SetOctaveRange(2);
    host.SetScaleSteps(4);
    host.SetChordMode(false);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        kScaleScaleChangedNotification, kScaleKeyChangedNotification,
                        kScaleOctPositionChangedNotification, kScaleOctRangeChangedNotification,
                        kScaleScaleStepChangedNotification, kScaleChordModeChangedNotification}));
}
