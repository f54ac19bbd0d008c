/*
 * Keeps the numbers of a song inside what their fields allow, using one table of limits, and
 * offers separate clamps for single values as they are applied. ClampSongFields looks up each
 * table row in the song and rewrites the value in place when it is NaN or out of range, then
 * treats the macro values of both layers the same way. Fields the song lacks are not added, and
 * values of other kinds are left alone. Nothing is kept between calls.
 */
#include "app/setlists/SetListFieldRanges.h"

#include "app/setlists/SetListConstants.h"
#include "core/program/BramelInstrumentType.h"
#include "platform/audio/AudioFilePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace vesk::bramel {

namespace {

using Value = BramelSetListRecord::Value;
using Dictionary = BramelSetListRecord::Dictionary;

struct FieldRange {
    // Index into kSongKeys, which gives the name the field has in the dictionary.
    int key;
    double lowest;
    double highest;
    double fallback;     // for NaN, and for any value outside the range of a choice
    bool integer;        // an out-of-range value is stored back as an integer
    bool choice = false; // a kind (instrument, mode, document type): outside the range means no kind
};

constexpr double kInt32Lowest = double(std::numeric_limits<std::int32_t>::min());
constexpr double kInt32Highest = double(std::numeric_limits<std::int32_t>::max());
// The largest real below 2^63: a persistent ID stored as a real is kept below the signed range.
constexpr double kLargestIdReal = 9223372036854774784.0;

// ClampSongFields walks this table, so a new field needs just a row here. The audio file ID is
// marked as a choice because an ID clamped to the nearest end would name some other item: 1e300
// becomes 0, not the largest ID.
constexpr FieldRange kRanges[] = {
    {SongKeySongOrder, 0.0, kInt32Highest, 0.0, true},
    {SongKeyProgramVolumedB, kLowestProgramVolumeDb, kHighestProgramVolumeDb, 0.0, false},
    {SongKeyDocumentType, 0.0, 3.0, 0.0, true, true},
    {SongKeyDocumentCurrentPage, 0.0, kInt32Highest, 0.0, true},
    {SongKeyAudioFilePID, 0.0, kLargestIdReal, 0.0, true, true},
    {SongKeyPlayerVolumedB, -30.0, 0.0, 0.0, false},
    {SongKeyMarkPosition, 0.0, 1.0, 0.0, false},
    {SongKeyTimePitchRate, 0.25, 1.5, kDefaultTimePitchRate, false},
    {SongKeyTimePitchType, 0.0,
     double(unsigned(orvane::platform::audio::AudioFilePlayer::Algorithm::Varispeed)), 0.0, true, true},
    {SongKeyProgramVersion, kInt32Lowest, kInt32Highest, 0.0, true},
    {SongKeyProgramPresetType, kInt32Lowest, kInt32Highest, 0.0, true},
    {SongKeyProgramCategoryID, kInt32Lowest, kInt32Highest, 0.0, true},
    {SongKeyProgramCompanyID, kInt32Lowest, kInt32Highest, 0.0, true},
    {SongKeyProgramPackageID, kInt32Lowest, kInt32Highest, 0.0, true},
    {SongKeyInstrumentType, 0.0, double(kBramelInstrumentCount - 1), 0.0, true, true},
    {SongKeyProgramVersionLayer2, kInt32Lowest, kInt32Highest, 0.0, true},
    {SongKeyProgramPresetTypeLayer2, kInt32Lowest, kInt32Highest, 0.0, true},
    {SongKeyProgramCategoryIDLayer2, kInt32Lowest, kInt32Highest, 0.0, true},
    {SongKeyProgramCompanyIDLayer2, kInt32Lowest, kInt32Highest, 0.0, true},
    {SongKeyProgramPackageIDLayer2, kInt32Lowest, kInt32Highest, 0.0, true},
    {SongKeyInstrumentTypeLayer2, 0.0, double(kBramelInstrumentCount - 1), 0.0, true, true},
    {SongKeyLayerMode, double(LayerModeSingle), double(LayerModeSplit), double(LayerModeSingle), true, true},
    {SongKeyLayer1Level, 0.0, 1.0, double(kDefaultLayerLevel), false},
    {SongKeyLayer2Level, 0.0, 1.0, double(kDefaultLayerLevel), false},
    {SongKeyLayer1MidiChannel, 0.0, double(kMaxLayerMidiChannel), double(kDefaultLayerMidiChannel), true},
    {SongKeyLayer2MidiChannel, 0.0, double(kMaxLayerMidiChannel), double(kDefaultLayerMidiChannel), true},
    {SongKeyLayer1MidiFilter, 0.0, 1.0, 0.0, true},
    {SongKeyLayer2MidiFilter, 0.0, 1.0, 0.0, true},
    {SongKeyLayer1Octave, double(kLowestLayerOctave), double(kHighestLayerOctave), 0.0, true},
    {SongKeyLayer2Octave, double(kLowestLayerOctave), double(kHighestLayerOctave), 0.0, true},
    {SongKeySplitPoint, 0.0, double(kHighestNote), double(kDefaultSplitPoint), true},
};

// A number (boolean, integer, real) as a real; none for any other kind.
std::optional<double> numberOf(const Value& value) {
    switch (value.type()) {
    case Value::Type::Bool:
    case Value::Type::Integer:
    case Value::Type::Real:
    case Value::Type::Unsigned:
        return value.toReal();
    default:
        return std::nullopt;
    }
}

// The cast is undefined for NaN and for reals beyond 64 bits, so callers pass a fallback or an
// already clamped number, never the raw value.
Value stored(double number, bool integer) {
    return integer ? Value(static_cast<std::int64_t>(number)) : Value(number);
}

// A value inside its range is not rewritten and keeps its type: a real 2.5 in an integer field
// stays 2.5. The integer flag matters just when something is replaced.
void clampField(Value& value, const FieldRange& range) {
    // An unsigned persistent ID above the signed range is a valid ID.
    if (range.key == SongKeyAudioFilePID && value.type() == Value::Type::Unsigned)
        return;
    const auto number = numberOf(value);
    if (!number)
        return;
    // NaN compares false with everything, so it would slip through both range tests below and stay
    // in the song.
    if (std::isnan(*number)) {
        value = stored(range.fallback, range.integer);
    } else if (range.choice && (*number < range.lowest || *number > range.highest)) {
        // For example, document type 7 with the range 0 to 3 becomes 0 and not 3.
        value = stored(range.fallback, range.integer);
    } else if (*number < range.lowest || *number > range.highest) {
        // A program volume of 10 dB becomes 6 and one of -50 becomes -30, while -200 or -500 ends
        // as the mute. The mute test uses the original number, since the clamped one is already
        // -30.
        double clamped = std::clamp(*number, range.lowest, range.highest);
        // Below the pane's range is the mute, which the pane stores as -200 dB.
        if (range.key == SongKeyProgramVolumedB && *number <= kMutedProgramVolumeDb)
            clamped = kMutedProgramVolumeDb;
        value = stored(clamped, range.integer);
    }
}

void clampMacroValues(Value& value) {
    Dictionary* knobs = value.getIf<Dictionary>();
    if (knobs == nullptr)
        return;
    for (auto& [index, knob] : *knobs) {
        // The test is written as "not inside 0 to 1" so that NaN fails it too and becomes 0. A
        // knob at 1.7 becomes 1, while 0.4 is left as it is and is not rounded through float.
        const auto number = numberOf(knob);
        if (number && !(*number >= 0.0 && *number <= 1.0))
            knob = Value(double(ClampKnobValue(*number)));
    }
}

// std::clamp hands NaN back unchanged, so it is caught first; the callers that convert to int
// depend on this.
double clampOr(double value, double lowest, double highest, double fallback) {
    return std::isnan(value) ? fallback : std::clamp(value, lowest, highest);
}

} // namespace

void ClampSongFields(Dictionary& song) {
    for (const FieldRange& range : kRanges) {
        const auto it = song.find(std::string(kSongKeys[std::size_t(range.key)]));
        if (it != song.end())
            clampField(it->second, range);
    }
    for (int key : {SongKeyProgramUIState, SongKeyProgramUIStateLayer2}) {
        const auto it = song.find(std::string(kSongKeys[std::size_t(key)]));
        if (it != song.end())
            clampMacroValues(it->second);
    }
}

// The mute is tested before the clamp, which would otherwise raise it to an audible -30 dB. So
// -200 and below give -200, -100 gives -30, 10 gives 6 and NaN gives 0 dB.
double ClampProgramVolumeDb(double decibels) {
    if (std::isnan(decibels))
        return 0.0;
    if (decibels <= kMutedProgramVolumeDb)
        return kMutedProgramVolumeDb;
    return std::clamp(decibels, kLowestProgramVolumeDb, kHighestProgramVolumeDb);
}

float ClampLayerLevel(double level) {
    return float(clampOr(level, 0.0, 1.0, double(kDefaultLayerLevel)));
}

// Clamping happens before the conversion, which then drops the fraction toward zero: -7 gives -2,
// 1.9 gives 1 and -1.5 gives -1.
int ClampLayerOctave(double octave) {
    return int(clampOr(octave, double(kLowestLayerOctave), double(kHighestLayerOctave), 0.0));
}

int ClampLayerMidiChannel(double channel) {
    return int(clampOr(channel, 0.0, double(kMaxLayerMidiChannel), double(kDefaultLayerMidiChannel)));
}

// Clamped as a real first, because converting something like 1e300 straight to int is undefined.
int ClampSplitPoint(double splitPoint) {
    return int(clampOr(splitPoint, 0.0, double(kHighestNote), double(kDefaultSplitPoint)));
}

float ClampKnobValue(double value) {
    return float(clampOr(value, 0.0, 1.0, 0.0));
}

} // namespace vesk::bramel
