// Display texts of the virtual-analogue tone generator's 654 parameters.
#include "tonegen/va/TundrelTG.h"

#include "core/param/BinaryParameterFormatter.h"
#include "core/param/CParameter.h"
#include "core/param/FloatParameterFormatter.h"
#include "core/param/IntegerParameterFormatter.h"
#include "core/param/TableParameterFormatter.h"

#include <cmath>
#include <cstdio>

namespace vesk::bramel::plugin::va {
using namespace tg;

namespace {

// Index order is the type number that ArpPlayStep_ branches on: 0 to 5 scan the held keys, 6 and 7
// pick at random, 8 strikes them together and 9 runs the step program. Reordering the names would
// mislabel the behaviour.
const char* const kArpTypes[] = {"Up 1",  "Up 2",   "Down 1", "Down 2",  "Alt 1",
                                 "Alt 2", "Rand 1", "Rand 2", "Trigger", "Program"};
// Must stay in step with kArpStepsPerWhole, which holds the reciprocals in the same order: "3/8"
// sits at index 1, where the rate is 8/3 steps per whole note.
const char* const kArpSpeeds[] = {"1/2", "3/8",  "1/3",  "1/4",  "3/16", "1/6",
                                  "1/8", "1/12", "1/16", "1/32", "1/64"};
const char* const kAllocModes[] = {"Poly", "Mono (legato)", "Mono (retrigger)"};
const char* const kModTypes[] = {"Off", "VPM", "Ring"};
const char* const kModModes[] = {"Half (1 > 2)", "Single (1 > 2, 3, 4)", "Double (1 > 2, 3 > 4)",
                                 "Mix (1, 2, 3 > 4)", "Stack (1 > 2 > 3)"};
const char* const kWaves[] = {"Triangle", "Saw", "Square", "Pulse", "Sine", "Sine135"};
const char* const kFilterModes[] = {"Normal", "Reserved 1", "Reserved 2", "Reserved 3"};
const char* const kFilterTypes[] = {"HPF", "BPF", "LPF12", "LPF24"};
// The index is the keySync mode given to AllocateModulation_: modes 0 and 1 let voices share a
// slot, mode 2 gives a voice its own.
const char* const kKeySync[] = {"Off", "Timbre", "Voice"};
// Same order as kSyncNoteValues, so the text names the note value that UpdateModulationSpeed_
// divides by; index 8, "3/16", is 0.1875 there.
const char* const kSyncSpeeds[] = {"8/1",  "4/1", "2/1",  "1/1",  "1/2",  "1/3",  "1/4",  "1/6",
                                   "3/16", "1/8", "1/12", "1/16", "1/24", "1/32", "1/64", "1/128"};
// The position is the destination number used by the kDest constants: "Pitch" is 1 (kDestPitch),
// "MG1 Speed" is 51 (kDestMg1Speed), "SubOsc Loop Start" is 73. A new name in the middle would
// shift every later one away from its constant.
const char* const kDestinationNames[] = {"Off",
                                         "Pitch",
                                         "Fine Tune",
                                         "Vco Detune",
                                         "Vco Spread",
                                         "Vco1 Tune",
                                         "Vco2 Tune",
                                         "Vco3 Tune",
                                         "Vco4 Tune",
                                         "Vco1 Coarse",
                                         "Vco2 Coarse",
                                         "Vco3 Coarse",
                                         "Vco4 Coarse",
                                         "Vco1 Level",
                                         "Vco2 Level",
                                         "Vco3 Level",
                                         "Vco4 Level",
                                         "Vco1 Mod Depth",
                                         "Vco2 Mod Depth",
                                         "Vco3 Mod Depth",
                                         "Vco4 Mod Depth",
                                         "Vco1 Ratio",
                                         "Vco2 Ratio",
                                         "Vco3 Ratio",
                                         "Vco4 Ratio",
                                         "Noise Level",
                                         "Noise Bit",
                                         "Noise Cutoff",
                                         "Filter Cutoff",
                                         "Filter Resonance",
                                         "Amp Level",
                                         "Filter EG Attack",
                                         "Filter EG Decay",
                                         "Filter EG Sustain",
                                         "Filter EG Release",
                                         "Filter EG Decay & Release",
                                         "Amp EG Attack",
                                         "Amp EG Decay",
                                         "Amp EG Sustain",
                                         "Amp EG Release",
                                         "Amp EG Decay & Release",
                                         "EG 3 Attack",
                                         "EG 3 Decay",
                                         "EG 3 Sustain",
                                         "EG 3 Release",
                                         "EG 3 Decay & Release",
                                         "EG 4 Attack",
                                         "EG 4 Decay",
                                         "EG 4 Sustain",
                                         "EG 4 Release",
                                         "EG 4 Decay & Release",
                                         "MG1 Speed",
                                         "MG2 Speed",
                                         "Vco1 D.Pitch",
                                         "Vco2 D.Pitch",
                                         "Vco3 D.Pitch",
                                         "Vco4 D.Pitch",
                                         "Vco1 D.Pan",
                                         "Vco2 D.Pan",
                                         "Vco3 D.Pan",
                                         "Vco4 D.Pan",
                                         "Vco1 Warp Depth",
                                         "Vco2 Warp Depth",
                                         "Vco3 Warp Depth",
                                         "Vco4 Warp Depth",
                                         "Filter EG Delay",
                                         "Amp EG Delay",
                                         "EG 3 Delay",
                                         "EG 4 Delay",
                                         "SubOsc Level",
                                         "SubOsc Pitch",
                                         "SubOsc Start",
                                         "SubOsc Length",
                                         "SubOsc Loop Start"};
// Catches a missing or surplus name at compile time. It can't notice two names that have changed
// places.
static_assert(sizeof(kDestinationNames) / sizeof(kDestinationNames[0]) == tg::kDestinations);
// Indexed by the source numbers of CalculateVirtualPatchSignal_. The (+) entries give the MG
// output as it is, the (+/-) entries give it stretched to -1..1.
const char* const kSources[] = {
    "Off",  "Gate", "Velocity", "Key Track",  "Pitch Bend", "Mod Wheel",  "Filter EG", "Amp EG",
    "EG 3", "EG 4", "MG 1 (+)", "MG 1 (+/-)", "MG 2 (+)",   "MG 2 (+/-)", "Noise",     "After Touch"};
// Indexed by the shape number that mgSignal switches on, except that 6, "Sample Hold", is worked
// out in ProcessUpdateModulations_ because it needs random values kept in the slot.
const char* const kShapes[] = {"Tri Up/Down", "Tri Down/Up", "Saw Up", "Saw Down", "Squ Up",
                               "Squ Down",    "Sample Hold", "Flat",   "Envelope"};

// count and maximum are separate because some parameters have more values than names. In each call
// here maximum is the length of the array, while count may be larger: the waves pass 127 with 6
// names, the destinations 512 with 74. Adding a name therefore means raising maximum as well.
std::string table(const char* const* names, int count, int maximum, float x) {
    TableParameterFormatter f(names, count);
    f.setMaximum(maximum);
    return f.FormatValue(x);
}
std::string integer(int lo, int hi, float x) {
    return IntegerParameterFormatter(lo, hi, 1).FormatValue(x);
}
std::string decimal(int lo, int hi, float x) {
    return FloatParameterFormatter(lo, 1, hi, 1, 1, 100).FormatValue(x);
}
std::string onOff(float x) {
    return BinaryParameterFormatter("Off", "On").FormatValue(x);
}

bool inRows(int index, int first, int stride, int count, int row) {
    return index >= first && index < first + stride * count && (index - first) % stride == row;
}

} // namespace

// Finds the text by index range first and by single index last. It reads raw_, the 0..1 setting,
// so a formatter has to be given the parameter's own range here. Repeated groups are resolved by
// offset and remainder; whatever no range or case claims is shown as 0 to 10.
std::string TundrelTG::GetParameterDisplay(int index) const {
    if (index < 0 || index >= kParameterCount) {
        return "----";
    }
    const float x = raw_[index];
    // Oscillator rows.
    if (index >= kVcoFirst && index < kVcoFirst + 4 * kVcoRows) {
        // Each of the four oscillators owns nine consecutive indices, so the remainder names the
        // row whichever oscillator it is. Index 26 gives (26 - 15) % 9 = 2, the ratio of the
        // second oscillator.
        switch ((index - kVcoFirst) % kVcoRows) {
        case 0:
            return onOff(x);
        case 1:
            return table(kWaves, 127, 6, x);
        case 2: {
            char text[32];
            // The setting is first turned into one of 29 steps, since GetVcoFreqRatio takes a step
            // and not the 0..1 value. The first half of its result is printed with six decimals,
            // so 1.5 reads "1.500000".
            std::snprintf(text, sizeof text, "%f", GetVcoFreqRatio(CParameter::Quantize(x, 29, 0)).first);
            return text;
        }
        case 3:
            return integer(-100, 100, x);
        case 4:
            return decimal(-24, 24, x);
        case 5:
        case 6:
            return decimal(-10, 10, x);
        default:
            return decimal(0, 10, x);
        }
    }
    // Both MGs have the same layout, seven settings from kMgFirst and eighty step values from
    // kMgStepFirst. Row 3, the speed, isn't matched here and ends in the final default; row 5, the
    // depth, is picked up after the loop.
    for (int m = 0; m < 2; ++m) {
        const int base = kMgFirst + m * kMgRows;
        if (index == base)
            return table(kKeySync, 3, 3, x);
        if (index == base + 1 || index == base + 2)
            return onOff(x);
        if (index == base + 4)
            return table(kSyncSpeeds, 16, 16, x);
        if (index == base + 6)
            return table(kDestinationNames, 512, 74, x);
        const int steps = kMgStepFirst + m * kMgStepRows;
        if (index >= steps && index < steps + kMgStepRows) {
            // The eighty step values are five blocks of sixteen, so the quotient gives the kind
            // and the remainder would give the step. Index 250 on the second MG: 250 - 203 = 47,
            // and 47 / 16 = 2, a skew.
            switch ((index - steps) / kSteps) {
            case 0:
                return onOff(x);
            case 1:
                return table(kShapes, 9, 9, x);
            case 2:
                return decimal(-10, 10, x);
            case 3:
                return decimal(0, 10, x);
            default:
                return FloatParameterFormatter(1, 4, 4, 1, 1, 4).FormatValue(x);
            }
        }
    }
    // Adds the reach in semitones to the plain depth. The middle setting 0.5 gives 0 and both ends
    // give 48, as fabs drops the sign; 0.25 gives |24 - 48| = 24.00semi. The direction is visible
    // only in the first number.
    auto depthText = [](float v) {
        char text[64];
        std::snprintf(text, sizeof text, "%s (%.2fsemi)", decimal(-10, 10, v).c_str(),
                      std::fabs(96.0f * v - 48.0f));
        return std::string(text);
    };
    if (index == kMgFirst + 5 || index == kMgFirst + kMgRows + 5)
        return depthText(x);
    // The sixteen patch slots lie in two separate runs of eight, 283 to 314 and 339 to 370, with
    // other parameters between them. Each slot has four rows: source, control, target and depth.
    // Index 345 is 6 into the second run, and 6 % 4 = 2 makes it a target.
    for (int block = 0; block < 2; ++block) {
        const int first = block == 0 ? kPatchFirstA : kPatchFirstB;
        if (index >= first && index < first + 8 * kPatchRows) {
            switch ((index - first) % kPatchRows) {
            case 0:
            case 1:
                return table(kSources, 64, 16, x);
            case 2:
                return table(kDestinationNames, 512, 74, x);
            default:
                return depthText(x);
            }
        }
    }
    if (index >= kArpActiveFirst && index < kArpActiveFirst + kSteps)
        return onOff(x);
    // The range -25 to 24 has fifty values, and the lowest is no transposition but a rest. Step 0
    // therefore reads "Off", matching ArpPlayStep_, which plays nothing for an offset of -25.
    if (index >= kArpNoteFirst && index < kArpNoteFirst + kSteps) {
        return CParameter::Quantize(x, 50, 0) == 0 ? "Off" : integer(-25, 24, x);
    }
    if (index >= kWarpFirst && index < kWarpFirst + 4) {
        static const char* const kWarps[] = {"Off", "Sync", "PWM", "Quantize"};
        return table(kWarps, 16, 4, x);
    }
    if (index >= kPhaseFirst && index < kPhaseFirst + 4)
        return integer(0, 360, x);
    if (index >= kPhaseRandFirst && index < kPhaseRandFirst + 4)
        return integer(0, 100, x);
    // The fourth power spends most of the travel on short delays: the middle setting gives 0.0625
    // of the range, about 1.56 out of 25.
    if (index >= kEgDelayFirst && index < kEgDelayFirst + 4)
        return decimal(0, 25, x * x * x * x);
    // 384 is the last index with a name of its own, so everything from 385 up to the end shares
    // one plain format. This has to stay ahead of the switch, whose default would show 0 to 10
    // instead.
    if (index >= 385)
        return integer(0, 127, x);
    (void)inRows;
    // What is left are single parameters outside the repeated groups. A new one needs a case here
    // unless 0 to 10 with decimals suits it.
    switch (index) {
    case kArpSwitch:
    case kSubSwitch:
    case kSubLoopOn:
    case kSubSnapOn:
    case kSubReverse:
        return onOff(x);
    case kArpType:
        return table(kArpTypes, 10, 10, x);
    case kArpSpeed:
        return table(kArpSpeeds, 11, 11, x);
    case kAllocMode:
        return table(kAllocModes, 3, 3, x);
    case kVoiceCountParam:
        return integer(1, 32, x);
    case kTranspose:
        return integer(-24, 24, x);
    case kFineTune:
        return integer(-100, 100, x);
    case 12:
    case kMidiDamper:
    case kSubSource:
    case kSubFolder:
        return integer(0, 127, x);
    case kVcoModType:
        return table(kModTypes, 16, 3, x);
    case kVcoModMode:
        return table(kModModes, 16, 5, x);
    case kFilterMode:
        return table(kFilterModes, 4, 4, x);
    case kFilterType:
        return table(kFilterTypes, 127, 4, x);
    case kFilterEgInt:
    case kFilterKeyTrack:
    case kMidiPitchbend:
        return decimal(-10, 10, x);
    case kSubSemi:
        return decimal(-24, 24, x);
    case kPitchbendRange:
        return integer(0, 24, x);
    case 372:
        return integer(0, 32768, x);
    case kSubStart:
    case kSubLength:
    case kSubLoopStart:
    case kSubFade:
        return decimal(0, 100, x) + "%";
    // The setting x plays no part: the text comes from the path of the loaded wave, from its last
    // slash onward with the slash kept, so "/a/b.wav" gives "/b.wav". A path without a slash gives
    // an empty text.
    case kSubSample: {
        const std::string path = GetSubOscWavePath();
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(slash);
    }
    default:
        return decimal(0, 10, x);
    }
}

} // namespace vesk::bramel::plugin::va
