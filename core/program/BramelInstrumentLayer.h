// vesk::uilayer::BramelInstrumentLayer: the built-in knob tables of the six instruments and of the six
// master-effect knobs, and the value of a knob computed from the current parameter values.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/program/UIKnobInfo.h"

namespace vesk::uilayer {

class BramelInstrumentLayer {
public:
    BramelInstrumentLayer() = delete;

    static const std::vector<vesk::dspif::UIKnobInfo> apdesc;     // acoustic piano
    static const std::vector<vesk::dspif::UIKnobInfo> epdesc;     // electric piano
    static const std::vector<vesk::dspif::UIKnobInfo> clavdesc;   // clavinet
    static const std::vector<vesk::dspif::UIKnobInfo> organdesc;  // organ
    static const std::vector<vesk::dspif::UIKnobInfo> sampledesc; // sample instrument
    static const std::vector<vesk::dspif::UIKnobInfo> vadesc;     // virtual-analogue synthesizer
    static const std::vector<vesk::dspif::UIKnobInfo> fxdesc; // the six master-effect knobs (FxKnob order)

    // 0 when the knob is fixed or has no parameter (negative index); otherwise getter(parameterIndex).
    // The knob index and the parameter count do not change the result.
    template <typename Getter>
    static float GetKnobValue(std::int32_t knobIndex, bool fixed, std::int32_t parameterIndex,
                              Getter&& getter, std::int32_t parameterCount) {
        (void)knobIndex;
        (void)parameterCount;
        if (fixed || parameterIndex < 0) {
            return 0.0f;
        }
        return static_cast<float>(std::forward<Getter>(getter)(parameterIndex));
    }
};

} // namespace vesk::uilayer
