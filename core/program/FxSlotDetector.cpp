#include "core/program/FxSlotDetector.h"

#include <cstddef>

#include "core/program/BramelInstrumentType.h"

namespace vesk::uilayer {

namespace {

// The sample-based instruments (0 to 4) and the virtual-analogue synthesizer (5) place their master
// slots at different parameter indices.
constexpr std::int32_t kSampleBasedSlots[kFxKnobCount] = {176, 178, 179, 188, 190, 191};
constexpr std::int32_t kVirtualAnalogueSlots[kFxKnobCount] = {674, 676, 677, 686, 688, 689};

} // namespace

std::int32_t FxSlotDetector::GetFxEditSlot(std::int32_t instrument, std::int32_t knob) {
    if (knob < 0 || knob >= kFxKnobCount) {
        return 0;
    }
    const auto k = static_cast<std::size_t>(knob);
    if (instrument >= BramelInstrumentAPiano && instrument <= BramelInstrumentSample) {
        return kSampleBasedSlots[k];
    }
    if (instrument == BramelInstrumentVA) {
        return kVirtualAnalogueSlots[k];
    }
    return 0;
}

} // namespace vesk::uilayer
