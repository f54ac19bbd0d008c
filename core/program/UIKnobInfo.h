// vesk::dspif::UIKnobInfo: one knob descriptor as screens, the audio-unit kernel and the program layers
// copy it around: name, number of steps, initial normalised value and three flags.
#pragma once

#include <cstdint>
#include <string>

namespace vesk::dspif {

struct UIKnobInfo {
    std::string name;
    std::int32_t steps = 0;
    float initialValue = 0.0f;
    bool fixed = false;         // not bound to a parameter: reads as 0, left out of program merges
    bool visible = false;       // shown by the screens (every built-in knob but "None")
    bool fromVariation = false; // label and value follow the program's variation (assignable names)

    friend bool operator==(const UIKnobInfo&, const UIKnobInfo&) = default;
};

} // namespace vesk::dspif
