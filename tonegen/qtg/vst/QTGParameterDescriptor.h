// Static descriptor tables of the sample-based instrument's parameters (timbre, miscellaneous, global,
// host, editor, general, category names) with their value texts, and the kind rules that turn a
// normalised value into a parameter's integer.
#pragma once

#include <cstdint>

namespace vesk::bramel::plugin::QTG {

// One parameter description. Only kind, steps, range and default drive sound; the rest is editor data.
struct QTGParamDesc {
    std::uint32_t kind;
    char name[44];
    const char* const* values; // value texts, or null
    std::int32_t steps;
    float minimum;
    float maximum;
    float defaultValue;
    char defaultText[32]; // kind 28 only
    std::uint8_t flags[4];
    float editStep; // normalised increment of one edit step
};

// Tables ConvertFloatToIntValue chooses from.
enum QTGParamTable : int {
    kParamTableTimbre = 0,
    kParamTableMisc = 4,
    kParamTableGlobal = 5,
};

namespace QTGParamCount {
inline constexpr int kTimbre = 82;
inline constexpr int kMisc = 94;
inline constexpr int kGlobal = 23;
inline constexpr int kGlobalHost = 8;
inline constexpr int kGlobalEditor = 8;
inline constexpr int kGeneral = 32;
inline constexpr int kCategoryName = 16;
} // namespace QTGParamCount

// Timbre parameter indexes (rows of sm_amProgParamDesc). The host parameters hold the two timbres one
// after the other (timbre 2 at + QTGParamCount::kTimbre).
namespace TimbreParam {
inline constexpr int kTriggerMode = 0;
inline constexpr int kBendRange = 4;
// The four multisounds: wave select, bottom velocity and level, three rows each from kMs1WaveSelect.
inline constexpr int kMsCount = 4;
inline constexpr int kMs1WaveSelect = 6;
inline constexpr int kMsStride = 3;
inline constexpr int kMsWaveSelect = 0;
inline constexpr int kMsBottomVelo = 1;
inline constexpr int kMsLevel = 2;
inline constexpr int kFineTune = 19;
inline constexpr int kTranspose = 20;
inline constexpr int kFilterCutoff = 21;
inline constexpr int kFilterVelInt = 22;
inline constexpr int kFilterEgInt = 23;
inline constexpr int kFilterEgVelInt = 24;
inline constexpr int kFilterKeyTrk = 25;
inline constexpr int kFilterEgAttack = 26; // attack, top hold, decay, sustain, release
inline constexpr int kFilterEgRelease = 30;
inline constexpr int kFilterEgHoldKeyTrk = 31; // hold, decay and release key tracking
inline constexpr int kFilterEgReleaseKeyTrk = 33;
inline constexpr int kAmpVelSens = 34;
inline constexpr int kAmpKeyTrk = 35;
inline constexpr int kAmpEgAttack = 36; // attack, top hold, decay, sustain, release
inline constexpr int kAmpEgRelease = 40;
inline constexpr int kAmpEgHoldKeyTrk = 41;
inline constexpr int kEgKeyTrkCenter = 44;
inline constexpr int kEgKeyTrkLower = 46;
inline constexpr int kMgWaveform = 47;
inline constexpr int kMgFrequency = 48;
inline constexpr int kOutputVolume = 53;
inline constexpr int kSoundEnable = 57;
inline constexpr int kFilterResonance = 58;
inline constexpr int kMgDest = 59;
inline constexpr int kMgDepth = 60;
inline constexpr int kPcmFileIndex = 61;
// Row `offset` of multisound `ms` (0..3).
constexpr int Ms(int ms, int offset) {
    return kMs1WaveSelect + ms * kMsStride + offset;
}
} // namespace TimbreParam

// Miscellaneous parameter indexes.
namespace MiscParam {
inline constexpr int kLevel = 0;
inline constexpr int kAssignCount = 15;
inline constexpr int kAssignStride = 5;
inline constexpr int kAssignUiSrc = 1; // + 5a
inline constexpr int kAssignDest = 2;
inline constexpr int kAssignMin = 3;
inline constexpr int kAssignMid = 4;
inline constexpr int kAssignMax = 5;
inline constexpr int kKnobFirst = 76; // .. 90
inline constexpr int kKnobCount = 15;
inline constexpr int kReservedFirst = 91;
} // namespace MiscParam

// Destination numbers of a knob assignment: host parameter groups.
namespace AssignDest {
inline constexpr int kTimbreEnd = 164;
inline constexpr int kInsertFirst = 164;
inline constexpr int kModFxFirst = 176;
inline constexpr int kAmbiFxFirst = 188;
inline constexpr int kLevel = 200;
} // namespace AssignDest

// Rows of initial micro-tunes (cents, C..B) of the 16 tuning rows.
inline constexpr int kMicroTuneRowCount = 16;
inline constexpr int kMicroTuneNotes = 12;

class QTGParameterDescriptor {
public:
    static const QTGParamDesc sm_amProgParamDesc[QTGParamCount::kTimbre];
    static const QTGParamDesc sm_amProgMiscParamDesc[QTGParamCount::kMisc];
    static const QTGParamDesc sm_amGlobalParamDesc[QTGParamCount::kGlobal];
    static const QTGParamDesc sm_amGlobalHostParamDesc[QTGParamCount::kGlobalHost];
    static const QTGParamDesc sm_amGlobalEditorParamDesc[QTGParamCount::kGlobalEditor];
    static const QTGParamDesc sm_amGeneralParamDesc[QTGParamCount::kGeneral];
    static const QTGParamDesc sm_amGlobalCategoryNameParamDesc[QTGParamCount::kCategoryName];
    static const std::int8_t m_aiTuningScaleInitMicroTunes[kMicroTuneRowCount][kMicroTuneNotes];

    // Titles of the kPackageCount sound-data packages in package-index order (from the content
    // manifest): the value texts of timbre parameter 61 "PCM File Index". The parameter keeps its range
    // 0..255, so values 26..255 have no text. (Bound left to the definition, which checks the count.)
    static const char* const sm_asPcmFileIndexString[];

    // The integer of a parameter by its descriptor's kind. For the timbre wave selects (6, 9, 12, 15)
    // `multisounds` is the multisound count N of the timbre's package (range -1..N-1); 0 for a table
    // other than timbre, miscellaneous or global or an index outside it.
    static int ConvertFloatToIntValue(int table, int index, float normalised, int multisounds = 0);

    // The value text of a parameter's integer value (as ConvertFloatToIntValue gives it), or null when
    // the parameter has no value texts or the value has none (outside the list). A list's first text
    // belongs to the parameter's minimum; a controller list is indexed by the controller number, and its
    // "none" (-1) is the last text.
    static const char* ValueText(int table, int index, int value);

    // The descriptor of a table entry, or null.
    static const QTGParamDesc* Find(int table, int index);

    static bool IsWaveSelect(int timbreIndex);
};

} // namespace vesk::bramel::plugin::QTG
