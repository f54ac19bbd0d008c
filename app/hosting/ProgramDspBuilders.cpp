/*
 * The three merges share one call to OverlayKnobs and differ only in the callback that supplies a
 * knob's value. An empty optional from the callback leaves that control at the base record's
 * value.
 */
#include "app/hosting/ProgramDspBuilders.h"

#include "core/program/KnobOverlay.h"

namespace vesk::uilayer {

void ProgramDspBuilder::operator()(const std::vector<float>& program, const std::vector<float>& base,
                                   std::vector<float>& out) const {
    OverlayKnobs(knobs_, assigns_, base, out, WithoutKnobs::TakeBase,
                 [&](std::size_t i, const vesk::dspif::UIKnobInfo& info, std::int32_t assign) {
                     return KnobValueFromRecord(program, i, info, assign);
                 });
}

void UserDspBuilder::operator()(const std::vector<float>&, const std::vector<float>& base,
                                std::vector<float>& out) const {
    OverlayKnobs(knobs_, assigns_, base, out, WithoutKnobs::TakeBase,
                 [&](std::size_t i, const vesk::dspif::UIKnobInfo&, std::int32_t) -> std::optional<float> {
                     // With 3 values and 5 knobs, knobs 3 and 4 get none.
                     if (i >= values_.size()) {
                         return std::nullopt;
                     }
                     return values_[i];
                 });
}

void VariationDspBuilder::operator()(const std::vector<float>&, const std::vector<float>& base,
                                     std::vector<float>& out) const {
    OverlayKnobs(
        knobs_, assigns_, base, out, WithoutKnobs::TakeBase,
        [&](std::size_t i, const vesk::dspif::UIKnobInfo& info, std::int32_t assign) -> std::optional<float> {
            // Such a knob reads the variation's own record, which arrives here as the base.
            if (info.fromVariation) {
                return KnobValueFromRecord(base, i, info, assign);
            }
            if (backend_ == nullptr) {
                return std::nullopt;
            }
            // The backend is asked by knob index, not by assignment, and at merge time, so the
            // knob's position at that moment counts.
            return backend_->GetParameter(static_cast<std::int32_t>(i));
        });
}

} // namespace vesk::uilayer
