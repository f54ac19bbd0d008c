// The plug-in's knob lists and index maps, one per instrument: position 0 is the placeholder "None",
// then the instrument's own knobs, then the six master-effect knobs. The index map gives, per knob
// position, the macro control the knob drives (-1 for none). Position i is public parameter index i
// of that instrument. Built once per process; the tables never change.
#pragma once

#include <cstdint>
#include <vector>

#include "core/program/BramelInstrumentType.h"
#include "core/program/UIKnobInfo.h"

class OrvaneAUv3KnobTable {
public:
    OrvaneAUv3KnobTable() = delete;

    // Empty lists for a type outside 0..5.
    static const std::vector<vesk::dspif::UIKnobInfo>& KnobList(std::int32_t type);
    static const std::vector<std::int32_t>& DspAssigns(std::int32_t type);
    // Position of the first master-effect knob (one past the instrument's own knobs): 7, 11, 8, 6, 8, 10
    // for types 0 to 5; -1 for any other type.
    static std::int32_t FirstEffectKnob(std::int32_t type);
    // The value the unit keeps for `value` (0..1) on knob `index` of `type`: snapped to the knob's steps,
    // the two effect-type knobs only held to 0..1; unchanged outside the tables.
    static float AlignValue(std::int32_t type, std::int32_t index, float value);
};
