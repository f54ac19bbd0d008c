/*
 * Answers questions about effect types from constant tables and range checks: what a type and its
 * edits are called, whether a mask enables it, which argument its unit is built with and how a
 * value is shown. The functions keep no state of their own, so they need no order of calls.
 * Display names are indexed directly by type, while edit names are found by the number stored in
 * each row. Value texts depend on parameter index and type together, and the amplifier's come from
 * a function that the unit factory table supplies.
 */
#include "effects/framework/OrvaneEffectTypeTable.h"

#include "effects/framework/EffectConstants.h"
#include "effects/framework/EffectUnitFactoryTable.h"

#include <cmath>
#include <cstdio>

namespace vesk::bramel::effect {

namespace {

// The 46 display names followed by the texts of the switch values 0 and 1.
const char* const sm_displayNames[kEffectTypeCount + 2] = {
    "Bypass",
    "3-Band Piano EQ",
    "EP Effect",
    "Organ Effect",
    "4-Band Clav EQ",
    "EP Red Comp",
    "2Band EQ",
    "Peaking EQ",
    "LPF",
    "HPF",
    "BPF",
    "EP Tarn Wah",
    "Talking Mod",
    "Decimator",
    "Drive",
    "Distortion",
    "Tube Drive",
    "Amp Simulator",
    "Chorus/Flanger",
    "EP Chorus",
    "Marquin Chorus",
    "Marquin Phase",
    "Marquin Ensemble",
    "EP Small Phaser",
    "EP Orange Phaser",
    "Tremolo",
    "Auto Pan",
    "Ring Mod",
    "Delay",
    "Ping Pong Delay",
    "Mod Delay",
    "Tape Echo",
    "Room Reverb",
    "Chamber Reverb",
    "Hall Reverb",
    "Reserved 1",
    "DI/Driver",
    "Reserved 3",
    "Reserved 4",
    "Reserved 5",
    "Reserved 6",
    "Reserved 7",
    "Reserved 8",
    "Reserved 9",
    "Reserved 10",
    "Test Tone",
    "Off",
    "On",
};

// Names left out of a row's initializer become null: row 1 lists four, so its edits 4 to 9 are
// null and get numbered names, while the "" entries of row 0 are real, empty names.
struct EditNameRow {
    int type;
    const char* names[kEditCount];
};

// One row per type; a null entry shows as "Edit%d".
const EditNameRow sm_editNames[kEffectTypeCount] = {
    {0, {"", ""}},
    {1, {"Low Gain", "Mid Gain", "High Gain", "Mid Freq"}},
    {2, {"Type", "Low Gain", "High Gain", "Trem Type", "TremSpeed", "TremDepth", "Cab SW", "Drive"}},
    {3, {"VC Preset", "VC D/W", "RSD SW", "RSD Gain", "RSD Level", "RSD Tone", "RS SpSim", "RS Speed"}},
    {4, {"Brilliant", "Treble", "Medium", "Soft", "Sat SW"}},
    {5, {"Attack", "Sens"}},
    {6, {"Low Gain", "High Gain"}},
    {7, {"Frequency", "Gain"}},
    {8, {"Cutoff", "Resonance"}},
    {9, {"Cutoff", "Resonance"}},
    {10, {"Cutoff", "Resonance"}},
    {11, {"Attack", "Sens"}},
    {12, {"Formant", "Offset"}},
    {13, {"Freq", "Balance"}},
    {14, {"Gain", "Level"}},
    {15, {"Gain", "Level"}},
    {16, {"Tube Gain", ""}},
    {17,
     {"Mix", "Amp Type", "Cab Type", "Volume", "Bass", "Middle", "MakeupGain", "Treble", "Presence",
      "Cab On/Off"}},
    {18, {"Speed", "Depth"}},
    {19, {"Depth", "Speed"}},
    {20, {"Speed", "Spread"}},
    {21, {"Speed", "Spread"}},
    {22, {"Depth", "Spread"}},
    {23, {"Color", "Dry/Wet"}},
    {24, {"Speed", "Dry/Wet"}},
    {25, {"Freq", "Depth"}},
    {26, {"Freq", "Depth"}},
    {27, {"Freq", "Balance"}},
    {28, {"Time", "Depth"}},
    {29, {"Time", "Depth"}},
    {30, {"Time", "Depth"}},
    {31, {"Param1", "Param2"}},
    {32, {"Time", "Level"}},
    {33, {"Time", "Level"}},
    {34, {"Time", "Level"}},
    {35, {"Param1", "Param2"}},
    {36,
     {"DRIVE", "TONE", "Edit Internal", "Input Gain", "Blend", "Treble", "Bass", "Drive", "Presence",
      "Level"}},
    {37, {"Param1", "Param2"}},
    {38, {"Param1", "Param2"}},
    {39, {"Param1", "Param2"}},
    {40, {"Param1", "Param2"}},
    {41, {"Param1", "Param2"}},
    {42, {"Param1", "Param2"}},
    {43, {"Param1", "Param2"}},
    {44, {"Param1", "Param2"}},
    {45, {"Pitch", "Level"}},
};

bool IsValidType(int type) {
    return type >= 0 && type <= kMaxEffectType;
}

// Matches on the stored number rather than the position, so row order does not matter. Callers
// must handle null for a type without a row.
const EditNameRow* FindRow(int type) {
    for (const EditNameRow& row : sm_editNames) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}

// The format must consume exactly one int. Text beyond 47 characters is cut by the buffer.
std::string Format(const char* format, int value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Decimal(int value) {
    return std::to_string(value);
}

// Edit1 of "EP Effect": the panel type.
std::string PanelTypeText(int value) {
    // The middle kind covers 32..95, half of the 0..127 range, and the outer kinds a quarter each;
    // 40 gives "Tine II (40)". The number stays visible because many values share one kind.
    if (value < 32) {
        return Format("Tine I (%d)", value);
    }
    if (value < 96) {
        return Format("Tine II (%d)", value);
    }
    return Format("Reed (%d)", value);
}

// Edit4 of "EP Effect": the tremolo type.
std::string TremoloTypeText(int value) {
    // Same limits as the panel type, but the lowest quarter means off and the order of the names
    // differs: 100 gives "Tine (100)" here and "Reed (100)" there.
    if (value < 32) {
        return Format("OFF (%d)", value);
    }
    if (value < 96) {
        return Format("Reed (%d)", value);
    }
    return Format("Tine (%d)", value);
}

// The supplied function counts edits from 0, so parameter 5 is passed on as 3. When the factory
// table has no such function, the plain number is shown instead.
std::string AmpSimulatorText(int parameterIndex, int value) {
    const auto text = EffectUnitFactoryTable::AmpSimulatorValueText();
    if (text == nullptr) {
        return Decimal(value);
    }
    return text(parameterIndex - kFirstEditParameter, value);
}

} // namespace

const char* OrvaneEffectTypeTable::DisplayName(int type) {
    return IsValidType(type) ? sm_displayNames[type] : nullptr;
}

const char* OrvaneEffectTypeTable::SwitchText(int value) {
    // The two switch texts sit directly behind the type names, so with 46 types value 1 reads
    // entry 47. Adding a type name must keep them last.
    return (value == 0 || value == 1) ? sm_displayNames[kEffectTypeCount + value] : nullptr;
}

const char* OrvaneEffectTypeTable::EditNameEntry(int type, int edit) {
    const EditNameRow* row = FindRow(type);
    if (row == nullptr || edit < 0 || edit >= kEditCount) {
        return nullptr;
    }
    return row->names[edit];
}

std::string OrvaneEffectTypeTable::EditName(int type, int edit) {
    if (!IsValidType(type)) {
        return {};
    }
    if (const char* name = EditNameEntry(type, edit)) {
        return name;
    }
    // Reached for null entries and also for an edit outside 0..9, so edit 12 gives "Edit13".
    return Format("Edit%d", edit + 1);
}

// Types fall into groups that each hang on a mask bit, apart from type 0, which is on under any
// mask. The insert mask 0x3, for example, enables 0..16 and 18..27 but neither 17 nor 28 and up.
bool OrvaneEffectTypeTable::EnabledByMask(int type, MultiEffectMask mask) {
    const unsigned bits = mask;
    if (type == 0) {
        return true;
    }
    if (type >= 1 && type <= 4) {
        return (bits & kMaskInstrumentEffects) != 0;
    }
    // Type 17 lies inside this number range but has mask bits of its own, hence the two spans.
    if ((type >= 5 && type <= 16) || (type >= 18 && type <= 27)) {
        return (bits & kMaskModulationEffects) != 0;
    }
    if (type == 17) {
        return (bits & (kMaskAmpSimulatorAndDI | kMaskAmpSimulatorOnly)) != 0;
    }
    if (type >= 28 && type <= 35) {
        return (bits & kMaskAmbienceEffects) != 0;
    }
    if (type == 36) {
        return (bits & kMaskAmpSimulatorAndDI) != 0;
    }
    if (type == 45) {
        return (bits & kMaskTestTone) != 0;
    }
    return false; // 37..44 and anything outside the table
}

int OrvaneEffectTypeTable::ConstructorArgument(int type, MultiEffectMask mask) {
    switch (type) {
    case 8:  // LPF: filter mode 0
    case 9:  // HPF: filter mode 1
    case 10: // BPF: filter mode 2
        return type - 8;
    case 17: // amplifier mode 0 with bit 0x10, mode 1 with bit 0x20 alone
        // Bit 0x10 wins when both amplifier bits are set: 0x30 gives mode 0 and 0x20 gives mode 1.
        return (static_cast<unsigned>(mask) & kMaskAmpSimulatorAndDI) != 0 ? 0 : 1;
    case 20: // Marquin chorus, phase, ensemble: effect kinds 1..3
    case 21:
    case 22:
        return type - 19;
    case 28: // delay, ping pong, mod delay: delay kinds 1..3
    case 29:
    case 30:
        return type - 27;
    case 32: // room, chamber, hall reverb: reverb kinds 1..3
    case 33:
    case 34:
        return type - 31;
    // Also covers types 31 and 35, which belong to the ambience group but take no kind number.
    default:
        return 0;
    }
}

bool OrvaneEffectTypeTable::UsesMemoryPool(int type) {
    return type == 3 || type == 19 || (type >= 28 && type <= 35);
}

std::string OrvaneEffectTypeTable::GainText(int value) {
    char text[32];
    // The centre 64 shows "0.0" and one step is a quarter: 0 gives "-16.0" and 80 gives "4.0".
    std::snprintf(text, sizeof text, "%.1f", (value - 64) * 0.25);
    return text;
}

std::string OrvaneEffectTypeTable::SignedOffsetText(int value) {
    // The plus sign is added by hand while a minus comes with the number: 64 gives "+0" and 60
    // gives "-4".
    return value >= 64 ? Format("+%d", value - 64) : Decimal(value - 64);
}

int OrvaneEffectTypeTable::SweepFrequencyHz(int value) {
    // The factor is about 1/127, so t runs from 0 to 1 over the edit range.
    const float t = static_cast<float>(value) * 0.007874016f;
    const double td = t;
    // Interpolating the logarithms makes equal steps multiply the frequency by equal ratios; value
    // 64 gives 1018 Hz, near the geometric middle of 1000. The cast drops the fraction, so a
    // change of precision in t could shift a displayed figure by 1.
    return static_cast<int>(std::exp((1.0 - td) * std::log(100.0) + td * std::log(10000.0)));
}

// The parameter index is tested first and the type second. A pair with its own format returns
// inside the switch; the others leave it and end at the plain decimal. Value 64 in parameter 3
// thus reads "0.0" for type 1, "+0" for type 7 and "64" for type 8.
std::string OrvaneEffectTypeTable::EditValueText(int parameterIndex, int type, int value) {
    if (parameterIndex < kFirstEditParameter || parameterIndex > kLastEditParameter) {
        return {};
    }
    switch (parameterIndex) {
    case 2:
        switch (type) {
        case 1:
            return GainText(value);
        case 2:
            return PanelTypeText(value);
        case 6:
            return SignedOffsetText(value);
        case 17:
            return AmpSimulatorText(parameterIndex, value);
        case 45:
            return Format("%d", SweepFrequencyHz(value));
        default:
            break;
        }
        break;
    case 3:
        if (type == 1) {
            return GainText(value);
        }
        if (type == 6 || type == 7) {
            return SignedOffsetText(value);
        }
        if (type == 17) {
            return AmpSimulatorText(parameterIndex, value);
        }
        break;
    case 4:
        if (type == 1) {
            return GainText(value);
        }
        if (type == 17) {
            return AmpSimulatorText(parameterIndex, value);
        }
        break;
    case 5:
        if (type == 1) {
            return Format("%d", SweepFrequencyHz(value));
        }
        if (type == 2) {
            return TremoloTypeText(value);
        }
        if (type == 17) {
            return AmpSimulatorText(parameterIndex, value);
        }
        break;
    // Parameters 6..11 have no special format for any type, so the amplifier's later edits also
    // show the plain number.
    default:
        break;
    }
    return Decimal(value);
}

} // namespace vesk::bramel::effect
