#include "app/hosting/ProgramDspBuilders.h"

#include "core/program/BramelInstrumentLayer.h"

namespace vesk::uilayer {

template <typename KnobValue>
void DspBuilderBase::merge_(const std::vector<float>& base, std::vector<float>& out, KnobValue&& value) const {
    out = base;
    const std::size_t knobs = std::min(knobs_.size(), assigns_.size());
    for (std::size_t i = 0; i < knobs; ++i) {
        const std::int32_t assign = assigns_[i];
        if (knobs_[i].fixed || assign < 0 || static_cast<std::size_t>(assign) >= out.size()) {
            continue;
        }
        if (const std::optional<float> v = value(i, assign)) {
            out[static_cast<std::size_t>(assign)] = *v;
        }
    }
}

namespace {

// A knob's value read from a record by its assignment (0 for a fixed knob or none; 0 past the record).
float recordValue(const std::vector<float>& record, std::size_t knob, bool fixed, std::int32_t assign) {
    return BramelInstrumentLayer::GetKnobValue(
        static_cast<std::int32_t>(knob), fixed, assign,
        [&record](std::int32_t i) {
            return static_cast<std::size_t>(i) < record.size() ? record[static_cast<std::size_t>(i)] : 0.0f;
        },
        static_cast<std::int32_t>(record.size()));
}

} // namespace

void ProgramDspBuilder::operator()(const std::vector<float>& program, const std::vector<float>& base,
                                   std::vector<float>& out) const {
    merge_(base, out, [&](std::size_t i, std::int32_t assign) -> std::optional<float> {
        return recordValue(program, i, knobs_[i].fixed, assign);
    });
}

void UserDspBuilder::operator()(const std::vector<float>&, const std::vector<float>& base,
                                std::vector<float>& out) const {
    merge_(base, out, [&](std::size_t i, std::int32_t) -> std::optional<float> {
        if (i >= values_.size()) {
            return std::nullopt;
        }
        return values_[i];
    });
}

void VariationDspBuilder::operator()(const std::vector<float>&, const std::vector<float>& base,
                                     std::vector<float>& out) const {
    merge_(base, out, [&](std::size_t i, std::int32_t assign) -> std::optional<float> {
        if (knobs_[i].fromVariation) {
            return recordValue(base, i, knobs_[i].fixed, assign);
        }
        if (backend_ == nullptr) {
            return std::nullopt;
        }
        return backend_->GetParameter(static_cast<std::int32_t>(i));
    });
}

} // namespace vesk::uilayer
