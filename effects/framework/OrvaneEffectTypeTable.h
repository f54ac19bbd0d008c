// The fixed table of the 46 effect types: display names, edit names, which mask bit enables each type,
// the constructor argument of its unit and how the slot turns an edit value into text.
#pragma once

#include "effects/framework/MultiEffectMask.h"

#include <string>

namespace vesk::bramel::effect {

class OrvaneEffectTypeTable {
public:
    // Display name of a type 0..45; null outside.
    static const char* DisplayName(int type);
    // Text of an "Effect Switch" value: "Off" for 0, "On" for 1, null otherwise.
    static const char* SwitchText(int value);

    // The raw edit-name entry of a type (edit 0..9 = "Edit1".."Edit10"); null when the edit has no name
    // of its own (an empty string is a name of its own).
    static const char* EditNameEntry(int type, int edit);
    // The name shown for an edit: its own name, or "Edit%d" with the edit number 1..10 (also for an edit
    // number beyond the table); empty for a type outside 0..45.
    static std::string EditName(int type, int edit);

    // True when a slot built with the mask builds the type's own unit.
    static bool EnabledByMask(int type, MultiEffectMask mask);
    // The constructor argument of the type's unit (filter mode, delay kind, amplifier mode ...); 0 when
    // the unit takes none.
    static int ConstructorArgument(int type, MultiEffectMask mask);
    // True for the types whose units take delay memory from the slot's pool.
    static bool UsesMemoryPool(int type);

    // Display text of an edit value (slot parameter 2..11) for the current type.
    static std::string EditValueText(int parameterIndex, int type, int value);

    // Helpers of the value texts, kept visible for the screens that show the same figures.
    static std::string GainText(int value);         // (value - 64) * 0.25, "%.1f"
    static std::string SignedOffsetText(int value); // value - 64, "+" from 64 on
    static int SweepFrequencyHz(int value);         // 100 Hz .. 10 kHz, logarithmic
};

} // namespace vesk::bramel::effect
