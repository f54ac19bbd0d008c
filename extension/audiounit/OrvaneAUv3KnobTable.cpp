/*
 * Describes each instrument's knobs and answers lookups on them. Compact rows name an instrument's
 * own knobs; the first lookup that needs the full lists expands the rows, with a placeholder and
 * the shared effect knobs, into two parallel lists per instrument: knob descriptions and macro
 * controls. The public lookups check the type before indexing, so an unknown type gets an empty
 * list or -1. AlignValue reads the same lists to snap a value to its knob's steps.
 */
#include "extension/audiounit/OrvaneAUv3KnobTable.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "core/param/CParameter.h"
#include "core/program/FxSlotDetector.h"

namespace {

using vesk::dspif::UIKnobInfo;

constexpr std::int32_t kSteps = 128;
// Positions of the effect-type knobs among the six master-effect knobs.
constexpr std::int32_t kModTypeEffectKnob = 0;
constexpr std::int32_t kAmbiTypeEffectKnob = 3;
// Step 64 of 0 to 127, about 0.504; a plain 0.5 would be 63.5 steps and fall between two of them.
constexpr float kCentre = 64.0f / 127.0f;
constexpr float kLevel = 103.0f / 127.0f;
constexpr float kSynthesizerLevel = 89.0f / 127.0f;
// Macro controls of the instruments' own knobs: 0 to 4 from kOwnFirstControl in knob order; the
// synthesizer's edit knobs from kSynthesizerEditFirst, its level knob kSynthesizerLevelControl.
constexpr std::int32_t kOwnFirstControl = 276;
constexpr std::int32_t kSynthesizerEditFirst = 884;
constexpr std::int32_t kSynthesizerLevelControl = 654;

// An entry that gives only a name gets 128 steps and the centre value. The tables fill the fields
// by position, so their order matters.
struct Knob {
    const char* name;
    std::int32_t steps = kSteps;
    float initial = kCentre;
    bool fromVariation = false;
};

UIKnobInfo knobInfo(const Knob& knob) {
    return UIKnobInfo{knob.name, knob.steps, knob.initial, false, true, knob.fromVariation};
}

// Rows are indexed by instrument type and must follow its order. The order within a row fixes both
// the public parameter index and the macro control, so moving an entry renumbers them.
const std::array<std::vector<Knob>, kBramelInstrumentCount>& ownKnobs() {
    static const std::array<std::vector<Knob>, kBramelInstrumentCount> table = {{
        {{"EQ Low"}, {"EQ Mid"}, {"EQ High"}, {"Damper"}, {"Release"}, {"Level", kSteps, kLevel}},
        {{"Keyoff Noise", 2},
         {"Release"},
         {"EQ High"},
         {"EQ Low"},
         {"Tremolo SW", 3, 0.0f},
         {"Tremolo Depth"},
         {"Tremolo Speed"},
         {"Amp SW", 2, 0.0f},
         {"Amp Drive"},
         {"Level", kSteps, kLevel}},
        {{"Presence", 2, 1.0f},
         {"Treble", 2, 1.0f},
         {"Medium", 2, 1.0f},
         {"Bass", 2, 1.0f},
         {"Level", kSteps, kLevel},
         {"Keyoff Noise", kSteps, 0.0f},
         {"Mute", kSteps, 0.0f}},
        {{"Rotation", 3},
         {"Vibrato SW", 2, 0.0f},
         {"Vibrato Preset", 6, 0.0f},
         {"Drive", kSteps, 0.0f},
         {"Level", kSteps, kLevel}},
        {{"Edit 1", kSteps, kCentre, true},
         {"Edit 2", kSteps, kCentre, true},
         {"Edit 3", kSteps, kCentre, true},
         {"Edit 4", kSteps, kCentre, true},
         {"Attack", kSteps, kCentre, true},
         {"Release", kSteps, kCentre, true},
         {"Level", kSteps, kLevel}},
        {{"Edit 1", kSteps, kCentre, true},
         {"Edit 2", kSteps, kCentre, true},
         {"Edit 3", kSteps, kCentre, true},
         {"Edit 4", kSteps, kCentre, true},
         {"Edit 5", kSteps, kCentre, true},
         {"Edit 6", kSteps, kCentre, true},
         {"Edit 7", kSteps, kCentre, true},
         {"Edit 8", kSteps, kCentre, true},
         {"Level", kSteps, kSynthesizerLevel}},
    }};
    return table;
}

// AlignValue finds the two type knobs by position, so they must stay at entries 0 and 3.
const std::array<Knob, vesk::uilayer::kFxKnobCount> kEffectKnobs = {{
    {"Mod Fx Type", kSteps, 0.0f},
    {"Mod Fx Edit 1"},
    {"Mod Fx Edit 2"},
    {"Ambi Fx Type", kSteps, 0.0f},
    {"Ambi Fx Edit 1"},
    {"Ambi Fx Edit 2"},
}};

struct Tables {
    std::array<std::vector<UIKnobInfo>, kBramelInstrumentCount> knobs;
    std::array<std::vector<std::int32_t>, kBramelInstrumentCount> assigns;
};

const Tables& tables() {
    static const Tables built = [] {
        Tables t;
        for (std::int32_t type = 0; type < kBramelInstrumentCount; ++type) {
            std::vector<UIKnobInfo>& knobs = t.knobs[type];
            std::vector<std::int32_t>& assigns = t.assigns[type];
            // Fills position 0 of both lists, which puts own knob i at position i + 1 in each.
            knobs.push_back(UIKnobInfo{"None", kSteps, 0.0f, false, false, false});
            assigns.push_back(-1);
            const std::vector<Knob>& own = ownKnobs()[type];
            for (std::size_t i = 0; i < own.size(); ++i) {
                knobs.push_back(knobInfo(own[i]));
                // Own knob 2, for example, drives 276 + 2 = 278 here, but 884 + 2 = 886 on the
                // synthesizer.
                if (type != BramelInstrumentVA) {
                    assigns.push_back(kOwnFirstControl + static_cast<std::int32_t>(i));
                } else {
                    // The level knob is recognised only by being last in its row; an entry added
                    // after it would take over control 654.
                    const bool level = i + 1 == own.size();
                    assigns.push_back(level ? kSynthesizerLevelControl
                                            : kSynthesizerEditFirst + static_cast<std::int32_t>(i));
                }
            }
            for (std::int32_t k = 0; k < vesk::uilayer::kFxKnobCount; ++k) {
                knobs.push_back(knobInfo(kEffectKnobs[k]));
                assigns.push_back(vesk::uilayer::FxSlotDetector::GetFxEditSlot(type, k));
            }
        }
        return t;
    }();
    return built;
}

bool known(std::int32_t type) {
    return type >= 0 && type < kBramelInstrumentCount;
}

} // namespace

const std::vector<UIKnobInfo>& OrvaneAUv3KnobTable::KnobList(std::int32_t type) {
    static const std::vector<UIKnobInfo> none;
    return known(type) ? tables().knobs[type] : none;
}

const std::vector<std::int32_t>& OrvaneAUv3KnobTable::DspAssigns(std::int32_t type) {
    static const std::vector<std::int32_t> none;
    return known(type) ? tables().assigns[type] : none;
}

// The extra 1 is the placeholder: 6 own knobs fill positions 1 to 6, so the effects start at 7.
std::int32_t OrvaneAUv3KnobTable::FirstEffectKnob(std::int32_t type) {
    return known(type) ? static_cast<std::int32_t>(ownKnobs()[type].size()) + 1 : -1;
}

float OrvaneAUv3KnobTable::AlignValue(std::int32_t type, std::int32_t index, float value) {
    const std::vector<UIKnobInfo>& knobs = KnobList(type);
    // An unknown type has an empty list and leaves here, before FirstEffectKnob's -1 could make
    // index 2 (-1 + 3) pass for an effect-type knob.
    if (index < 0 || static_cast<std::size_t>(index) >= knobs.size()) {
        return value;
    }
    const std::int32_t firstEffect = FirstEffectKnob(type);
    if (index == firstEffect + kModTypeEffectKnob || index == firstEffect + kAmbiTypeEffectKnob) {
        return std::clamp(value, 0.0f, 1.0f);
    }
    const std::int32_t steps = knobs[static_cast<std::size_t>(index)].steps;
    if (steps < 1) {
        return value;
    }
    // The clamp bounds the step whatever the quantizing gives: a knob of 3 steps can only yield 0,
    // 1 or 2.
    const std::int32_t k = std::clamp(CParameter::QuantizeToInt(value, steps, 0), 0, steps - 1);
    return CParameter::RegulateFromInt(k, steps, 0);
}
