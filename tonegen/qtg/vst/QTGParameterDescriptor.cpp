/*
 * Describes the instrument's parameters in constant tables and turns normalised values into
 * integers and display texts. A parameter is known by its table and its row, so the order of the
 * rows is part of the contract with stored data and callers. ConvertFloatToIntValue looks the row
 * up with Find and picks a quantisation by the descriptor's kind; ValueText takes an integer on
 * that same scale and finds its text. The small builder functions keep range, step count and edit
 * step of a row consistent with one another.
 */
#include "tonegen/qtg/vst/QTGParameterDescriptor.h"

#include <iterator>

#include "core/param/CParameter.h"
#include "core/pcm/PCMConstants.h"

namespace vesk::bramel::plugin::QTG {

namespace {

// Being constexpr, it lets the tables be built at compile time, which is why the texts are copied
// by hand. At most 43 characters of the name and 31 of the default text are taken, and the rest of
// both arrays stays zero because d starts zeroed. defaultValue is in the parameter's own units,
// not normalised, while editStep is a fraction of the normalised range.
constexpr QTGParamDesc P(std::uint32_t kind, const char* name, const char* const* values, int steps,
                         float minimum, float maximum, float defaultValue, float editStep,
                         const char* defaultText = "") {
    QTGParamDesc d{};
    d.kind = kind;
    for (int i = 0; i < 43 && name[i] != '\0'; ++i) {
        d.name[i] = name[i];
    }
    d.values = values;
    d.steps = steps;
    d.minimum = minimum;
    d.maximum = maximum;
    d.defaultValue = defaultValue;
    for (int i = 0; i < 31 && defaultText[i] != '\0'; ++i) {
        d.defaultText[i] = defaultText[i];
    }
    d.editStep = editStep;
    return d;
}

// Descriptor kinds used below.
constexpr std::uint32_t kKindNone = 0;
constexpr std::uint32_t kKindList = 2;       // QuantizeToInt(x, steps, trunc(minimum))
constexpr std::uint32_t kKindTenth = 5;      // 0..10 in 0.01 steps
constexpr std::uint32_t kKindSwing2 = 6;     // -2..2 in 0.01 steps
constexpr std::uint32_t kKindSwing5 = 9;     // -5..5 in 0.01 steps
constexpr std::uint32_t kKindValueList = 15; // a list of texts
constexpr std::uint32_t kKindHz = 16;        // hundredths of the converted real
// Converted to 0 or 1 by CParameter::SwitchOn and not by quantising.
constexpr std::uint32_t kKindSwitch = 18;
constexpr std::uint32_t kKindSwing10 = 20; // -10..10 in 0.01 steps
// Quantised like a list, but ValueText treats the value as a controller number and not as a
// distance from the minimum.
constexpr std::uint32_t kKindController = 21;
// Carries a default text and no number; ConvertFloatToIntValue has no case for it and gives 0.
constexpr std::uint32_t kKindText = 28;

// A thousandth of the normalised range. Over 0..10 or -5..5 that moves the real value by 0.01 or
// 0.01 as well, since the second range is also 10 wide.
constexpr float kTenthStep = 0.001f;
// A range of n positions has n - 1 gaps, so Step(201) is 1 / 200 = 0.005, one unit of -100..100.
// It needs at least two positions, or it divides by zero.
constexpr float Step(int steps) {
    return 1.0f / static_cast<float>(steps - 1);
}

const char* const kOnOff[] = {"OFF", "ON"};
const char* const kEnableDisable[] = {"DISABLE", "ENABLE"};
const char* const kMgWaveform[] = {"TRIANGLE", "SAW DOWN", "SAW UP", "RECTANGLE", "SAMPLE & HOLD"};
const char* const kMgBaseNote[] = {"1/1", "1/2",  "1/2T", "1/4",   "1/4T",
                                   "1/8", "1/8T", "1/16", "1/16T", "1/32"};
const char* const kTriggerMode[] = {"MULTIPLE", "SINGLE"};
const char* const kKeyAssignMode[] = {"MONO", "POLY"};
const char* const kExtModPolarity[] = {"+", "+-"};
// Same order as the rows of m_aiTuningScaleInitMicroTunes, where positions 2 and 3 hold the
// offsets of the two pure scales.
const char* const kTuningScaleType[] = {
    "Equal Temperament", "Equal Temp Random", "Pure Major",    "Pure Minor",   "User Scale 1", "User Scale 2",
    "User Scale 3",      "User Scale 4",      "User Scale 5",  "User Scale 6", "User Scale 7", "User Scale 8",
    "User Scale 9",      "User Scale 10",     "User Scale 11", "User Scale 12"};
const char* const kTuningScaleKey[] = {"C ", "C#", "D ", "D#", "E ", "F ",
                                       "F#", "G ", "G#", "A ", "A#", "B "};
const char* const kOutputGain[] = {"-12dB", "-6dB", "0dB", "+6dB"};
const char* const kVoiceMode[] = {"MONO", "STEREO"};
const char* const kNoteOnControl[] = {"KeyOn", "Key+Damper", "KeyOff"};
const char* const kMgDest[] = {"Pitch", "Cutoff", "Amp", "Pan"};
// 129 texts for the values -1..127: "OFF" stands first for -1, so key k is at position k + 1. Key
// 60 is at position 61, "C4".
const char* const kHoldKeyZone[] = {
    "OFF", "C-1", "C#-1", "D-1", "D#-1", "E-1", "F-1", "F#-1", "G-1", "G#-1", "A-1", "A#-1", "B-1",
    "C0",  "C#0", "D0",   "D#0", "E0",   "F0",  "F#0", "G0",   "G#0", "A0",   "A#0", "B0",   "C1",
    "C#1", "D1",  "D#1",  "E1",  "F1",   "F#1", "G1",  "G#1",  "A1",  "A#1",  "B1",  "C2",   "C#2",
    "D2",  "D#2", "E2",   "F2",  "F#2",  "G2",  "G#2", "A2",   "A#2", "B2",   "C3",  "C#3",  "D3",
    "D#3", "E3",  "F3",   "F#3", "G3",   "G#3", "A3",  "A#3",  "B3",  "C4",   "C#4", "D4",   "D#4",
    "E4",  "F4",  "F#4",  "G4",  "G#4",  "A4",  "A#4", "B4",   "C5",  "C#5",  "D5",  "D#5",  "E5",
    "F5",  "F#5", "G5",   "G#5", "A5",   "A#5", "B5",  "C6",   "C#6", "D6",   "D#6", "E6",   "F6",
    "F#6", "G6",  "G#6",  "A6",  "A#6",  "B6",  "C7",  "C#7",  "D7",  "D#7",  "E7",  "F7",   "F#7",
    "G7",  "G#7", "A7",   "A#7", "B7",   "C8",  "C#8", "D8",   "D#8", "E8",   "F8",  "F#8",  "G8",
    "G#8", "A8",  "A#8",  "B8",  "C9",   "C#9", "D9",  "D#9",  "E9",  "F9",   "F#9", "G9",
};
// The 49 texts run from the minimum of -24 upwards, which puts "+00" at position 24.
const char* const kTranspose[] = {
    "-24", "-23", "-22", "-21", "-20", "-19", "-18", "-17", "-16", "-15", "-14", "-13", "-12",
    "-11", "-10", "-09", "-08", "-07", "-06", "-05", "-04", "-03", "-02", "-01", "+00", "+01",
    "+02", "+03", "+04", "+05", "+06", "+07", "+08", "+09", "+10", "+11", "+12", "+13", "+14",
    "+15", "+16", "+17", "+18", "+19", "+20", "+21", "+22", "+23", "+24",
};
// Positions 0..126 equal the controller numbers, and "No Assign" must stay last because ValueText
// maps negative values to the last text. Inserting a text in between would shift the names after
// it.
const char* const kCCLong[] = {
    "CC 0:Bank Select",
    "CC 1:Modulation",
    "CC 2:Breath",
    "CC 3",
    "CC 4:Foot Ctrl",
    "CC 5:Porta Time",
    "CC 6:Data Entry",
    "CC 7:Volume",
    "CC 8",
    "CC 9",
    "CC10:Pan",
    "CC11:Expression",
    "CC12:FX 1 Ctrl",
    "CC13:FX 2 Ctrl",
    "CC14",
    "CC15",
    "CC16",
    "CC17",
    "CC18",
    "CC19",
    "CC20",
    "CC21",
    "CC22",
    "CC23",
    "CC24",
    "CC25",
    "CC26",
    "CC27",
    "CC28",
    "CC29",
    "CC30",
    "CC31",
    "CC32",
    "CC33",
    "CC34",
    "CC35",
    "CC36",
    "CC37",
    "CC38",
    "CC39",
    "CC40",
    "CC41",
    "CC42",
    "CC43",
    "CC44",
    "CC45",
    "CC46",
    "CC47",
    "CC48",
    "CC49",
    "CC50",
    "CC51",
    "CC52",
    "CC53",
    "CC54",
    "CC55",
    "CC56",
    "CC57",
    "CC58",
    "CC59",
    "CC60",
    "CC61",
    "CC62",
    "CC63",
    "CC64",
    "CC65",
    "CC66",
    "CC67",
    "CC68",
    "CC69",
    "CC70",
    "CC71",
    "CC72",
    "CC73",
    "CC74",
    "CC75",
    "CC76",
    "CC77",
    "CC78",
    "CC79",
    "CC80",
    "CC81",
    "CC82",
    "CC83",
    "CC84",
    "CC85",
    "CC86",
    "CC87",
    "CC88",
    "CC89",
    "CC90",
    "CC91:FX 1 Depth",
    "CC92:FX 2 Depth",
    "CC93:FX 3 Depth",
    "CC94:FX 4 Depth",
    "CC95:FX 5 Depth",
    "CC96",
    "CC97",
    "CC98",
    "CC99",
    "CC100",
    "CC101",
    "CC102",
    "CC103",
    "CC104",
    "CC105",
    "CC106",
    "CC107",
    "CC108",
    "CC109",
    "CC110",
    "CC111",
    "CC112",
    "CC113",
    "CC114",
    "CC115",
    "CC116",
    "CC117",
    "CC118",
    "CC119",
    "CC120",
    "CC121",
    "CC122",
    "CC123",
    "CC124",
    "CC125",
    "CC126",
    "No Assign",
};
// Runs downwards, so the value is a position and not the multiplier itself: the default of 15
// shows "01".
const char* const kMgTimes[] = {
    "16", "15", "14", "13", "12", "11", "10", "09", "08", "07", "06", "05", "04", "03", "02", "01",
};

// Every value-text list with its length, so a text is never looked up past a list's end (a list may be
// shorter than its parameter's range).
struct ValueList {
    const char* const* texts;
    int count;
};

// Takes the length from the array type, so the count follows the list when texts are added. A bare
// pointer does not compile here.
template <std::size_t N> constexpr ValueList Texts(const char* const (&texts)[N]) {
    return {texts, static_cast<int>(N)};
}

// 1001 positions over 0..10 make steps of 0.01. The default is given in that range, so 8 means
// 8.00, which converts to 800.
constexpr QTGParamDesc Tenth(const char* name, float def) {
    return P(kKindTenth, name, nullptr, 1001, 0, 10, def, kTenthStep);
}
// The range is twice as wide as that of Tenth, so half the edit step gives the same 0.01: 0.0005 *
// 20.
constexpr QTGParamDesc Swing10(const char* name) {
    return P(kKindSwing10, name, nullptr, 2001, -10, 10, 0, kTenthStep / 2);
}
constexpr QTGParamDesc Track(const char* name) {
    return P(kKindList, name, nullptr, 201, -100, 100, 0, Step(201));
}
// Both ends belong to the range, hence the + 1: 0..24 has 25 positions and an edit step of 1 / 24.
// hi must be above lo, as Step divides by their difference.
constexpr QTGParamDesc Int(const char* name, int lo, int hi, float def) {
    return P(kKindList, name, nullptr, hi - lo + 1, static_cast<float>(lo), static_cast<float>(hi), def,
             Step(hi - lo + 1));
}
// The minimum is 0, so value, default and text position are the same number. steps is passed apart
// from the list and may differ from its length; ValueText checks against the real length.
constexpr QTGParamDesc List(const char* name, const char* const* values, int steps, float def) {
    return P(kKindValueList, name, values, steps, 0, static_cast<float>(steps - 1), def, Step(steps));
}
// The 129 positions describe the widest range. ConvertFloatToIntValue does not use them for the
// four wave rows and goes by the number of multisounds it is given.
constexpr QTGParamDesc WaveSelect(const char* name) {
    return P(kKindList, name, nullptr, 129, -1, 127, 0, Step(129));
}
constexpr QTGParamDesc Velo(const char* name, float def) {
    return Int(name, 1, 127, def);
}
// The default is the lower bound and not 0, so a range such as 1..128 starts inside itself.
constexpr QTGParamDesc Reserved(int lo, int hi) {
    return Int("Reserved", lo, hi, static_cast<float>(lo));
}
// Kind 0 has no conversion, so the integer value of such a row is 0 whatever its position.
constexpr QTGParamDesc ReservedReal(float lo, float hi) {
    return P(kKindNone, "Reserved", nullptr, 0, lo, hi, 0, kTenthStep);
}
// Keeps a row's place so that the indices after it do not move. Find still returns a descriptor
// for it, with an empty name and no value texts.
constexpr QTGParamDesc Empty() {
    return P(kKindNone, "", nullptr, 0, 0, 0, 0, 0);
}

} // namespace

// One title per package, in package index order. It is defined ahead of kValueLists, which takes
// its length from the array.
const char* const QTGParameterDescriptor::sm_asPcmFileIndexString[] = {
#include "generated/PcmPackageTitles.inc"
};
static_assert(std::size(QTGParameterDescriptor::sm_asPcmFileIndexString) == vesk::bramel::PCM::kPackageCount,
              "the content manifest must give a title to every package index");

// The row number is the parameter's index. IsWaveSelect relies on the wave rows standing at 6, 9,
// 12 and 15, so inserting a row before them breaks the conversion. The compiler rejects too many
// rows but silently fills missing ones with zeroed descriptors at the end, so a dropped row shows
// up as wrong indices and not as an error.
const QTGParamDesc QTGParameterDescriptor::sm_amProgParamDesc[QTGParamCount::kTimbre] = {
    List("Trigger Mode", kTriggerMode, 2, 0),
    List("Key Assign Mode", kKeyAssignMode, 2, 1),
    List("NoteOn Control", kNoteOnControl, 3, 0),
    P(kKindList, "Hold Key Zone", kHoldKeyZone, 129, -1, 127, 0, Step(129)),
    Int("Bend Range", 0, 24, 2),
    List("Mono/Stereo", kVoiceMode, 2, 0),
    WaveSelect("MS1 Wave Select"),
    Velo("MS1 Bottom Velo", 1),
    Tenth("MS1 Level", 8),
    WaveSelect("MS2 Wave Select"),
    Velo("MS2 Bottom Velo", 30),
    Tenth("MS2 Level", 8),
    WaveSelect("MS3 Wave Select"),
    Velo("MS3 Bottom Velo", 60),
    Tenth("MS3 Level", 8),
    WaveSelect("MS4 Wave Select"),
    Velo("MS4 Bottom Velo", 90),
    Tenth("MS4 Level", 8),
    Tenth("Reserved", 0),
    Track("Fine Tune"),
    P(kKindList, "Transpose", kTranspose, 49, -24, 24, 0, Step(49)),
    Tenth("Filter Cutoff", 10),
    Swing10("Filter Vel Int"),
    Swing10("Filter EG Int"),
    Swing10("Fltr EG Vel Int"),
    P(kKindSwing2, "Filter KeyTrk", nullptr, 401, -2, 2, 0, Step(401)),
    Tenth("Fltr EG Attack", 0),
    Tenth("Fltr EG Top Hold", 0),
    Tenth("Fltr EG Decay", 5),
    Tenth("Fltr EG Sustain", 10),
    Tenth("Fltr EG Release", 0),
    Track("Fltr EG H KeyTrk"),
    Track("Fltr EG D KeyTrk"),
    Track("Fltr EG R KeyTrk"),
    Int("Amp Vel Sens", 0, 127, 64),
    Track("Amp KeyTrk"),
    Tenth("Amp EG Attack", 0),
    Tenth("Amp EG Top Hold", 0),
    Tenth("Amp EG Decay", 5),
    Tenth("Amp EG Sustain", 10),
    Tenth("Amp EG Release", 0),
    Track("Amp EG H KeyTrk"),
    Track("Amp EG D KeyTrk"),
    Track("Amp EG R KeyTrk"),
    Int("EG KeyTrk Center", 0, 127, 0),
    Track("EG KeyTrk Upper"),
    Track("EG KeyTrk Lower"),
    List("MG Waveform", kMgWaveform, 4, 0),
    Tenth("MG Frequency", 2.5f),
    List("MG Key Sync", kOnOff, 2, 0),
    List("MG Tempo Sync", kOnOff, 2, 0),
    List("MG Base Note", kMgBaseNote, 10, 5),
    List("MG Times", kMgTimes, 16, 15),
    Tenth("Output Volume", 8),
    P(kKindSwing5, "Pitch Bend", nullptr, 1001, -5, 5, 0, kTenthStep),
    Tenth("Modulation Wheel", 0),
    Int("Damper", 0, 127, 0),
    List("Sound Enable", kOnOff, 2, 1),
    Tenth("Filter Resonance", 0),
    List("MG Dest", kMgDest, 4, 0),
    Tenth("MG Depth", 0),
    P(kKindList, "PCM File Index", QTGParameterDescriptor::sm_asPcmFileIndexString, 256, 0, 255, 0,
      Step(256)),
    Reserved(0, 159),
    Reserved(0, 159),
    Reserved(0, 159),
    Reserved(0, 35),
    Reserved(0, 35),
    Reserved(0, 35),
    Reserved(0, 35),
    ReservedReal(-1, 1),
    ReservedReal(-1, 1),
    ReservedReal(-1, 1),
    ReservedReal(-1, 1),
    ReservedReal(-1, 1),
    ReservedReal(-1, 1),
    ReservedReal(-1, 1),
    Reserved(1, 128),
    ReservedReal(-1, 1),
    ReservedReal(-1, 1),
    ReservedReal(0, 1),
    Reserved(0, 5),
    Reserved(0, 1),
};

namespace {
constexpr QTGParamDesc MiscTenth(const char* name) {
    return Tenth(name, 0);
}
} // namespace

// Expands to five consecutive rows, with n turned into text and joined into the names. After the
// level in row 0, assignment n starts at row 1 + 5 * (n - 1), so assignment 3 has its source at
// row 11 and its maximum at row 15.
#define QTG_ASSIGN(n)                                                                                        \
    Int("Assign" #n " UI Src", -1, 127, 0), Int("Assign" #n " Dest", -1, 200, 0),                            \
        MiscTenth("Assign" #n " Min"), MiscTenth("Assign" #n " Mid"), MiscTenth("Assign" #n " Max")

// The fifteen assignments take rows 1..75, which puts knob n at row 75 + n. Adding an assignment
// moves the knobs and the reserved rows behind it.
const QTGParamDesc QTGParameterDescriptor::sm_amProgMiscParamDesc[QTGParamCount::kMisc] = {
    MiscTenth("Orvane Level"),
    QTG_ASSIGN(1),
    QTG_ASSIGN(2),
    QTG_ASSIGN(3),
    QTG_ASSIGN(4),
    QTG_ASSIGN(5),
    QTG_ASSIGN(6),
    QTG_ASSIGN(7),
    QTG_ASSIGN(8),
    QTG_ASSIGN(9),
    QTG_ASSIGN(10),
    QTG_ASSIGN(11),
    QTG_ASSIGN(12),
    QTG_ASSIGN(13),
    QTG_ASSIGN(14),
    QTG_ASSIGN(15),
    MiscTenth("Knob 1"),
    MiscTenth("Knob 2"),
    MiscTenth("Knob 3"),
    MiscTenth("Knob 4"),
    MiscTenth("Knob 5"),
    MiscTenth("Knob 6"),
    MiscTenth("Knob 7"),
    MiscTenth("Knob 8"),
    MiscTenth("Knob 9"),
    MiscTenth("Knob 10"),
    MiscTenth("Knob 11"),
    MiscTenth("Knob 12"),
    MiscTenth("Knob 13"),
    MiscTenth("Knob 14"),
    MiscTenth("Knob 15"),
    MiscTenth("reserved"),
    MiscTenth("reserved"),
    MiscTenth("reserved"),
};

#undef QTG_ASSIGN

namespace {
// The two positions have a single gap between them, so the edit step is the whole range. Position
// 0 of the text pair is the off state and position 1 the on state.
constexpr QTGParamDesc Switch(const char* name, float def, const char* const* values = kEnableDisable) {
    return P(kKindSwitch, name, values, 2, 0, 1, def, 1.0f);
}
// 97 positions cover no controller (-1) and controllers 0..95. The default is a controller number,
// so 16 shows "CC16".
constexpr QTGParamDesc PatchCc(const char* name, float def) {
    return P(kKindController, name, kCCLong, 97, -1, 95, def, Step(97));
}
} // namespace

const QTGParamDesc QTGParameterDescriptor::sm_amGlobalParamDesc[QTGParamCount::kGlobal] = {
    P(kKindHz, "Master Tune", nullptr, 0, 420, 460, 440, 0.1f / 40.0f),
    List("Scale Type", kTuningScaleType, 16, 0),
    List("Scale Key", kTuningScaleKey, 12, 0),
    Switch("Control Change", 1),
    Switch("Program Change", 1),
    Switch("After Touch", 1),
    PatchCc("Virtual Patch Src MIDI 1 CC", 1),
    PatchCc("Virtual Patch Src MIDI 2 CC", 2),
    PatchCc("Virtual Patch Src MIDI 3 CC", 16),
    PatchCc("Virtual Patch Src MIDI 4 CC", 17),
    List("Virtual Patch 1 Polarity", kExtModPolarity, 2, 0),
    List("Virtual Patch 2 Polarity", kExtModPolarity, 2, 0),
    List("Virtual Patch 3 Polarity", kExtModPolarity, 2, 1),
    List("Virtual Patch 4 Polarity", kExtModPolarity, 2, 1),
    List("Output Gain", kOutputGain, 4, 2),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
};

// Find has no case for this table, so ValueText and ConvertFloatToIntValue do not reach these
// rows. The same holds for the editor, general and category name tables.
const QTGParamDesc QTGParameterDescriptor::sm_amGlobalHostParamDesc[QTGParamCount::kGlobalHost] = {
    Switch("CC To Automation", 1, kOnOff),
    Switch("Effect 1 Switch", 1, kOnOff),
    Switch("Effect 2 Switch", 1, kOnOff),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
};

const QTGParamDesc QTGParameterDescriptor::sm_amGlobalEditorParamDesc[QTGParamCount::kGlobalEditor] = {
    Switch("Ke Focus", 1, kOnOff),
    Switch("Tool Tip", 1, kOnOff),
    Switch("Tool Tip Fade-Out", 0, kOnOff),
    Switch("Controller Assign", 0, kOnOff),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
};

// Row 1 is an empty placeholder between two live rows, and removing it would shift the file mode
// and the switches after it.
const QTGParamDesc QTGParameterDescriptor::sm_amGeneralParamDesc[QTGParamCount::kGeneral] = {
    Int("Mode", 0, 1, 0),
    Empty(),
    Int("File Mode", 0, 2, 0),
    Switch("Compare", 0, kOnOff),
    Switch("Audition", 0, kOnOff),
    Switch("Audition Riff Edit", 0, kOnOff),
    Switch("Program Info Edit", 0, kOnOff),
    Switch("Chord Memory Edit", 0, kOnOff),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
    Empty(),
};

namespace {
// Range, steps and edit step are all zero, as the content is the text itself. P keeps at most 31
// characters of it.
constexpr QTGParamDesc Category(const char* name, const char* text) {
    return P(kKindText, name, nullptr, 0, 0, 0, 0, 0, text);
}
} // namespace

const QTGParamDesc QTGParameterDescriptor::sm_amGlobalCategoryNameParamDesc[QTGParamCount::kCategoryName] = {
    Category("Category Name 1", "LEAD"),
    Category("Category Name 2", "BASS"),
    Category("Category Name 3", "SYNTH HARD"),
    Category("Category Name 4", "SYNTH SOFT"),
    Category("Category Name 5", "MOTION"),
    Category("Category Name 6", "PAD/STRINGS"),
    Category("Category Name 7", "BELL/DECAY"),
    Category("Category Name 8", "ARP/SEQ"),
    Category("Category Name 9", "HIT/CHORD"),
    Category("Category Name 10", "KEY/PLUCK"),
    Category("Category Name 11", "BRASS/REED"),
    Category("Category Name 12", "SE/COMPLEX"),
    Category("Category Name 13", "DRUM/PERC"),
    Category("Category Name 14", "USER CATEGORY 1"),
    Category("Category Name 15", "USER CATEGORY 2"),
    Category("Category Name 16", "USER CATEGORY 3"),
};

// One row per scale type and one column per note, in units of 1/99 semitone when compared with
// pureMajor_ and pureMinor_: 33 here is 0.33333334 there. Rows 0 and 1 and the twelve user scales
// start with no offsets.
const std::int8_t QTGParameterDescriptor::m_aiTuningScaleInitMicroTunes[kMicroTuneRowCount][kMicroTuneNotes] =
    {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, -30, 4, 15, -14, -2, -32, 2, -28, -16, 17, -12},
        {0, 33, 4, 16, -14, -2, 31, 2, 14, -16, 18, -12},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Negative or too large indices and tables without a case give null, which the callers below test
// before use. The returned pointer refers to a static table, so nobody has to free it.
const QTGParamDesc* QTGParameterDescriptor::Find(int table, int index) {
    switch (table) {
    case kParamTableTimbre:
        return index >= 0 && index < QTGParamCount::kTimbre ? &sm_amProgParamDesc[index] : nullptr;
    case kParamTableMisc:
        return index >= 0 && index < QTGParamCount::kMisc ? &sm_amProgMiscParamDesc[index] : nullptr;
    case kParamTableGlobal:
        return index >= 0 && index < QTGParamCount::kGlobal ? &sm_amGlobalParamDesc[index] : nullptr;
    default:
        return nullptr;
    }
}

namespace {

// A list used by a descriptor must also be entered here. Otherwise ValueTextCount gives 0 and
// ValueText returns null for all its values, with no error at build time.
constexpr ValueList kValueLists[] = {
    Texts(kOnOff),          Texts(kEnableDisable),   Texts(kMgWaveform),
    Texts(kMgBaseNote),     Texts(kTriggerMode),     Texts(kKeyAssignMode),
    Texts(kExtModPolarity), Texts(kTuningScaleType), Texts(kTuningScaleKey),
    Texts(kOutputGain),     Texts(kVoiceMode),       Texts(kNoteOnControl),
    Texts(kMgDest),         Texts(kHoldKeyZone),     Texts(kTranspose),
    Texts(kCCLong),         Texts(kMgTimes),         Texts(QTGParameterDescriptor::sm_asPcmFileIndexString),
};

// Compares addresses and not contents, so a descriptor must point to the very array entered in
// kValueLists; a copy with the same texts is not found.
int ValueTextCount(const char* const* texts) {
    for (const ValueList& list : kValueLists) {
        if (list.texts == texts) {
            return list.count;
        }
    }
    return 0;
}

} // namespace

// value is the integer that ConvertFloatToIntValue gives, not a text position. Subtracting the
// minimum makes the position: a transpose of -12 becomes -12 + 24 = 12, which reads "-12".
// Parameters without texts give null, so a caller has to format those numbers itself.
const char* QTGParameterDescriptor::ValueText(int table, int index, int value) {
    const QTGParamDesc* d = Find(table, index);
    if (d == nullptr || d->values == nullptr) {
        return nullptr;
    }
    const int count = ValueTextCount(d->values);
    // A controller value is the controller number itself; its "none" (-1) is the list's last text.
    int position = value - CParameter::Truncate(d->minimum);
    if (d->kind == kKindController) {
        position = value < 0 ? count - 1 : value;
    }
    // The range can be wider than the list, as with the 256 positions of the PCM file index
    // against one title per package. A value past the last text gives null and not a read beyond
    // the array.
    return position >= 0 && position < count ? d->values[position] : nullptr;
}

// These are row numbers of sm_amProgParamDesc and mean nothing for the other tables, so the caller
// checks the table first.
bool QTGParameterDescriptor::IsWaveSelect(int timbreIndex) {
    return timbreIndex == 6 || timbreIndex == 9 || timbreIndex == 12 || timbreIndex == 15;
}

// x is the normalised position. The result is in whole units for lists and integers and in
// hundredths for the real-valued kinds, so its scale depends on the row. An unknown parameter
// gives 0, which cannot be told from a real 0.
int QTGParameterDescriptor::ConvertFloatToIntValue(int table, int index, float x, int multisounds) {
    const QTGParamDesc* d = Find(table, index);
    if (d == nullptr) {
        return 0;
    }
    // Has to come before the switch, where the row's kind would spread x over its fixed 129
    // positions. With 10 multisounds there are 11 positions starting at -1, so the results are
    // -1..9. The same x therefore selects another wave when the number of multisounds changes.
    if (table == kParamTableTimbre && IsWaveSelect(index)) {
        return CParameter::QuantizeToInt(x, multisounds + 1, -1);
    }
    const auto lowest = CParameter::Truncate(d->minimum);
    // Lower bound for the signed kinds, scaled before truncating so that a fractional minimum
    // would keep its hundredths. A minimum of -2 gives -200.
    const auto lowestHundredths = CParameter::Truncate(d->minimum * 100.0f);
    switch (d->kind) {
    case 2:
    case 15:
    case 21:
    case 29:
    case 30:
        // Step count and lower bound come from the descriptor here, so these kinds fit any integer
        // range, while many of the kinds below have fixed counts.
        return CParameter::QuantizeToInt(x, d->steps, lowest);
    case 5:
    case 10:
    case 17:
    case 19:
        // Hundredths from 0 to 1000, whatever range the descriptor states.
        return CParameter::QuantizeToInt(x, 1001, 0);
    case 6:
        // 401 positions from -200 reach 200, which is -2.00..2.00 for the filter key tracking.
        return CParameter::QuantizeToInt(x, 401, lowestHundredths);
    case 7:
        return CParameter::QuantizeToInt(x, 2401, 0);
    case 8:
        return CParameter::QuantizeToInt(x, 1281, 0);
    case 9:
        // 1001 positions from -500 reach 500, the hundredths of -5..5.
        return CParameter::QuantizeToInt(x, 1001, lowestHundredths);
    case 11:
        return CParameter::QuantizeToInt(x, 2001, 0);
    case 12:
        return CParameter::QuantizeToInt(x, 1201, 0);
    case 16:
        // Truncates instead of quantising to steps, so 440 Hz becomes 44000 and a fraction of a
        // hundredth is cut off.
        return CParameter::Truncate(CParameter::Convert(x, d->minimum, d->maximum) * 100.0f);
    case 18:
        return CParameter::SwitchOn(x) ? 1 : 0;
    case 20:
        // 2001 positions from -1000 reach 1000, the hundredths of -10..10.
        return CParameter::QuantizeToInt(x, 2001, lowestHundredths);
    case 24:
        // Takes the step count from the descriptor but counts from 0, ignoring its minimum.
        return CParameter::QuantizeToInt(x, d->steps, 0);
    case 31:
        return CParameter::QuantizeToInt(x, 1501, 0);
    default:
        // Reached by the empty, reserved real and text rows, which have no integer value.
        return 0;
    }
}

} // namespace vesk::bramel::plugin::QTG
