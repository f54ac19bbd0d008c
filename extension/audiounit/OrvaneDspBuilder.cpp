/*
 * Supplies the knob-value callbacks for two merges that share one overlay routine. Each operator
 * checks its pointers, then passes the variation as the base record together with a lambda that
 * picks one knob's value. The program merge reads that value from a stored record, while the
 * variation merge can also ask the live controller.
 */
#include "extension/audiounit/OrvaneDspBuilder.h"

#include <cstddef>
#include <optional>

#include "core/program/KnobOverlay.h"

using vesk::dspif::UIKnobInfo;
using vesk::uilayer::BramelInstrumentLayer;
using vesk::uilayer::KnobValueFromRecord;
using vesk::uilayer::OverlayKnobs;
using vesk::uilayer::WithoutKnobs;

void ProgramDspBuilder::operator()(const std::vector<float>& program, const std::vector<float>& variation,
                                   std::vector<float>& out) const {
    if (knobs_ == nullptr || assigns_ == nullptr) {
        return;
    }
    OverlayKnobs(*knobs_, *assigns_, variation, out, WithoutKnobs::LeaveOutput,
                 [&](std::size_t i, const UIKnobInfo& info, std::int32_t id) {
                     return KnobValueFromRecord(program, i, info, id);
                 });
}

void VariationDspBuilder::operator()(const std::vector<float>& program, const std::vector<float>& variation,
                                     std::vector<float>& out) const {
    if (knobs_ == nullptr || assigns_ == nullptr || controller_ == nullptr) {
        return;
    }
    // Read once, so the bound check and the lookup below use the same count.
    const std::size_t controls = controller_->getNumControls();
    OverlayKnobs(*knobs_, *assigns_, variation, out, WithoutKnobs::LeaveOutput,
                 [&](std::size_t i, const UIKnobInfo& info, std::int32_t id) -> std::optional<float> {
                     // Reads `program`, which relies on the caller passing the variation's record
                     // as both arguments.
                     if (info.fromVariation) {
                         return KnobValueFromRecord(program, i, info, id);
                     }
                     // The cast makes a negative id huge, so one comparison rejects both ends:
                     // with 8 controls, 7 passes while -1 and 8 are skipped.
                     if (static_cast<std::size_t>(id) >= controls) {
                         return std::nullopt;
                     }
                     return BramelInstrumentLayer::GetKnobValue(
                         static_cast<std::int32_t>(i), info.fixed, id,
                         [&](std::int32_t c) { return controller_->getMacroValue(c); },
                         static_cast<std::int32_t>(controls));
                 });
}
