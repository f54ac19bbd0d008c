#include "extension/audiounit/OrvaneDspBuilder.h"

#include <cstddef>
#include <optional>

#include "core/program/BramelInstrumentLayer.h"

using vesk::dspif::UIKnobInfo;
using vesk::uilayer::BramelInstrumentLayer;

namespace {

// One knob's value from `values` by its control id; none when the knob drives no control or its id
// lies outside `values`.
std::optional<float> valueFrom(const std::vector<float>& values, std::size_t knob, const UIKnobInfo& info,
                               std::int32_t id) {
    if (id >= 0 && static_cast<std::size_t>(id) >= values.size()) {
        return std::nullopt;
    }
    return BramelInstrumentLayer::GetKnobValue(
        static_cast<std::int32_t>(knob), info.fixed, id, [&](std::int32_t i) { return values[i]; },
        static_cast<std::int32_t>(values.size()));
}

// out = base, then every knob that drives a control inside `out` and has a value writes it there.
template <typename ValueOf>
void overlayKnobs(const std::vector<UIKnobInfo>& knobs, const std::vector<std::int32_t>& assigns,
                  const std::vector<float>& base, std::vector<float>& out, ValueOf valueOf) {
    const std::size_t n = knobs.size();
    if (n == 0) {
        return;
    }
    std::vector<std::optional<float>> values(n);
    for (std::size_t i = 0; i < n && i < assigns.size(); ++i) {
        values[i] = valueOf(i, knobs[i], assigns[i]);
    }
    out = base;
    for (std::size_t i = 0; i < n && i < assigns.size(); ++i) {
        const std::int32_t id = assigns[i];
        if (knobs[i].fixed || id < 0 || static_cast<std::size_t>(id) >= out.size() || !values[i]) {
            continue;
        }
        out[static_cast<std::size_t>(id)] = *values[i];
    }
}

} // namespace

void ProgramDspBuilder::operator()(const std::vector<float>& program, const std::vector<float>& variation,
                                   std::vector<float>& out) const {
    if (knobs_ == nullptr || assigns_ == nullptr) {
        return;
    }
    overlayKnobs(*knobs_, *assigns_, variation, out, [&](std::size_t i, const UIKnobInfo& info, std::int32_t id) {
        return valueFrom(program, i, info, id);
    });
}

void VariationDspBuilder::operator()(const std::vector<float>& program, const std::vector<float>& variation,
                                     std::vector<float>& out) const {
    if (knobs_ == nullptr || assigns_ == nullptr || controller_ == nullptr) {
        return;
    }
    const std::size_t controls = controller_->getNumControls();
    overlayKnobs(*knobs_, *assigns_, variation, out,
                 [&](std::size_t i, const UIKnobInfo& info, std::int32_t id) -> std::optional<float> {
                     if (info.fromVariation) {
                         return valueFrom(program, i, info, id);
                     }
                     if (id >= 0 && static_cast<std::size_t>(id) >= controls) {
                         return std::nullopt;
                     }
                     return BramelInstrumentLayer::GetKnobValue(
                         static_cast<std::int32_t>(i), info.fixed, id,
                         [&](std::int32_t c) { return controller_->getMacroValue(c); },
                         static_cast<std::int32_t>(controls));
                 });
}
