/*
 * Builds the constant knob tables, one per instrument and one for the master effects, each row
 * holding a name, a step count and a starting value. The instrument tables pass through
 * InstrumentTable, which puts a placeholder in front; the effect table does not, so positions
 * count differently in the two kinds. The tables are filled during static initialisation, so
 * static initialisers in other source files must not rely on them.
 */
#include "core/program/BramelInstrumentLayer.h"

#include <initializer_list>

namespace vesk::uilayer {

namespace {

using vesk::dspif::UIKnobInfo;

constexpr std::int32_t kContinuous = 128;
// Starting values are fractions of 127, so the centre is 64 / 127, about 0.504 and just above one
// half; 103 gives about 0.811 and 89 about 0.701.
constexpr float kCentre = 64.0f / 127.0f;
constexpr float kInstLevel = 103.0f / 127.0f;
constexpr float kVaLevel = 89.0f / 127.0f;
constexpr float kFull = 127.0f / 127.0f;

// A knob the screens show; `fromVariation` for knobs labelled by the program's assignable names.
UIKnobInfo Shown(const char* name, std::int32_t steps, float initial, bool fromVariation = false) {
    return UIKnobInfo{name, steps, initial, false, true, fromVariation};
}

// Every instrument table starts with the placeholder "None", which drives no parameter.
std::vector<UIKnobInfo> InstrumentTable(std::initializer_list<UIKnobInfo> knobs) {
    // The placeholder takes index 0, so in apdesc "EQ Low" is at 1 and "Inst Level" at 6, in a
    // table of seven. A knob inserted in the middle shifts the index of those after it.
    std::vector<UIKnobInfo> table{UIKnobInfo{"None", kContinuous, 0.0f, false, false, false}};
    table.insert(table.end(), knobs);
    return table;
}

} // namespace

const std::vector<UIKnobInfo> BramelInstrumentLayer::apdesc = InstrumentTable({
    Shown("EQ Low", kContinuous, kCentre),
    Shown("EQ Mid", kContinuous, kCentre),
    Shown("EQ High", kContinuous, kCentre),
    Shown("Damper Level", kContinuous, kCentre),
    Shown("Release Time", kContinuous, kCentre),
    Shown("Inst Level", kContinuous, kInstLevel),
});

const std::vector<UIKnobInfo> BramelInstrumentLayer::epdesc = InstrumentTable({
    Shown("Keyoff Noise", 2, kCentre),
    Shown("Release Time", kContinuous, kCentre),
    Shown("EQ High", kContinuous, kCentre),
    Shown("EQ Low", kContinuous, kCentre),
    Shown("Tremolo SW", 3, 0.0f),
    Shown("Tremolo Depth", kContinuous, kCentre),
    Shown("Tremolo Speed", kContinuous, kCentre),
    Shown("Amp SW", 2, 0.0f),
    Shown("Amp Drive", kContinuous, kCentre),
    Shown("Inst Level", kContinuous, kInstLevel),
});

// The four two-step tone knobs start at the top value, 1.0. "Keyoff Noise" is continuous here and
// starts at 0, unlike the two-step knob of the same name in epdesc.
const std::vector<UIKnobInfo> BramelInstrumentLayer::clavdesc = InstrumentTable({
    Shown("Presence", 2, kFull),
    Shown("Treble", 2, kFull),
    Shown("Medium", 2, kFull),
    Shown("Bass", 2, kFull),
    Shown("Inst Level", kContinuous, kInstLevel),
    Shown("Keyoff Noise", kContinuous, 0.0f),
    Shown("Mute", kContinuous, 0.0f),
});

const std::vector<UIKnobInfo> BramelInstrumentLayer::organdesc = InstrumentTable({
    Shown("Rotation", 3, kCentre),
    Shown("Vibrato SW", 2, 0.0f),
    Shown("Vibrato Preset", 6, 0.0f),
    Shown("Drive", kContinuous, 0.0f),
    Shown("Inst Level", kContinuous, kInstLevel),
});

// "Attack" and "Release" carry the variation flag like the four edit knobs, so the names in those
// rows do not settle the label shown; "Inst Level" keeps its own.
const std::vector<UIKnobInfo> BramelInstrumentLayer::sampledesc = InstrumentTable({
    Shown("Edit 1", kContinuous, kCentre, true),
    Shown("Edit 2", kContinuous, kCentre, true),
    Shown("Edit 3", kContinuous, kCentre, true),
    Shown("Edit 4", kContinuous, kCentre, true),
    Shown("Attack", kContinuous, kCentre, true),
    Shown("Release", kContinuous, kCentre, true),
    Shown("Inst Level", kContinuous, kInstLevel),
});

const std::vector<UIKnobInfo> BramelInstrumentLayer::vadesc = InstrumentTable({
    Shown("Edit 1", kContinuous, kCentre, true),
    Shown("Edit 2", kContinuous, kCentre, true),
    Shown("Edit 3", kContinuous, kCentre, true),
    Shown("Edit 4", kContinuous, kCentre, true),
    Shown("Edit 5", kContinuous, kCentre, true),
    Shown("Edit 6", kContinuous, kCentre, true),
    Shown("Edit 7", kContinuous, kCentre, true),
    Shown("Edit 8", kContinuous, kCentre, true),
    Shown("Level", kContinuous, kVaLevel),
});

// Without a placeholder "Mod Fx Type" is at index 0 and "Ambi Fx Type" at 3, so the rows must stay
// in FxKnob order.
const std::vector<UIKnobInfo> BramelInstrumentLayer::fxdesc = {
    Shown("Mod Fx Type", kContinuous, 0.0f),       Shown("Mod Fx Edit 1", kContinuous, kCentre),
    Shown("Mod Fx Edit 2", kContinuous, kCentre),  Shown("Ambi Fx Type", kContinuous, 0.0f),
    Shown("Ambi Fx Edit 1", kContinuous, kCentre), Shown("Ambi Fx Edit 2", kContinuous, kCentre),
};

} // namespace vesk::uilayer
