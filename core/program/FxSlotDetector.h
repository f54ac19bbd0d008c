// vesk::uilayer::FxSlotDetector: the processor parameter behind each master-effect knob.
#pragma once

#include <cstdint>

namespace vesk::uilayer {

// The six master-effect knobs, in the order of BramelInstrumentLayer::fxdesc.
enum FxKnob : std::int32_t {
    FxKnobModType = 0,
    FxKnobModEdit1 = 1,
    FxKnobModEdit2 = 2,
    FxKnobAmbiType = 3,
    FxKnobAmbiEdit1 = 4,
    FxKnobAmbiEdit2 = 5,
};

inline constexpr std::int32_t kFxKnobCount = 6;

class FxSlotDetector {
public:
    FxSlotDetector() = delete;
    // Parameter index of the instrument's processor that the effect knob drives; 0 for any other
    // instrument or knob.
    static std::int32_t GetFxEditSlot(std::int32_t instrument, std::int32_t knob);
};

} // namespace vesk::uilayer
