// The merge every program load runs, in the app's and in the plug-in's DSP builders alike: the output
// starts as the base record (the variation), then every knob that drives a macro control writes its
// value there. A knob writes nothing when it is fixed, drives no control (assignment negative), drives a
// control outside the output, or has no value: a knob whose control lies past the record it reads keeps
// the base record's value (a record too short for a knob never zeroes that knob's control).
//
// The one place the two deliverables differ is named here: an instrument without knobs. The plug-in
// leaves the output as it arrived (empty, so the load applies nothing); the app still takes the base
// record.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/program/BramelInstrumentLayer.h"
#include "core/program/UIKnobInfo.h"

namespace vesk::uilayer {

enum class WithoutKnobs {
    LeaveOutput, // the plug-in's builders
    TakeBase,    // the app's builders
};

// A knob's value read from a record at its assignment (BramelInstrumentLayer::GetKnobValue: 0 for a
// fixed knob or one without a control); none when the assignment lies past the record.
inline std::optional<float> KnobValueFromRecord(const std::vector<float>& record, std::size_t knob,
                                                const vesk::dspif::UIKnobInfo& info, std::int32_t assign) {
    if (assign >= 0 && static_cast<std::size_t>(assign) >= record.size()) {
        return std::nullopt;
    }
    return BramelInstrumentLayer::GetKnobValue(
        static_cast<std::int32_t>(knob), info.fixed, assign,
        [&record](std::int32_t i) { return record[static_cast<std::size_t>(i)]; },
        static_cast<std::int32_t>(record.size()));
}

// out = base, then out[assign(i)] = valueOf(i, knob i, assign(i)) for every knob i that drives a control
// inside `out` and has a value. valueOf: (std::size_t, const UIKnobInfo&, std::int32_t) ->
// std::optional<float>; it is asked only for the knobs that write. Allocates nothing beyond `out`.
template <typename KnobValue>
void OverlayKnobs(const std::vector<vesk::dspif::UIKnobInfo>& knobs, const std::vector<std::int32_t>& assigns,
                  const std::vector<float>& base, std::vector<float>& out, WithoutKnobs withoutKnobs,
                  KnobValue&& valueOf) {
    if (knobs.empty() && withoutKnobs == WithoutKnobs::LeaveOutput) {
        return;
    }
    out = base;
    const std::size_t n = std::min(knobs.size(), assigns.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t assign = assigns[i];
        if (knobs[i].fixed || assign < 0 || static_cast<std::size_t>(assign) >= out.size()) {
            continue;
        }
        if (const std::optional<float> value = valueOf(i, knobs[i], assign)) {
            out[static_cast<std::size_t>(assign)] = *value;
        }
    }
}

} // namespace vesk::uilayer
