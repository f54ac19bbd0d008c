// The merges a program load installs in an instrument's macro controller. Each takes the loaded
// record's values, the base record's values and the output vector (one value per macro control) and
// runs the shared knob overlay (core/program/KnobOverlay.h): the output starts as the base record, then
// every knob that drives a macro control (not fixed, assignment not negative, within the output) writes
// its value there.
//   ProgramDspBuilder   - a program over its variation: knob values from the loaded record.
//   UserDspBuilder      - explicit knob values (a saved sound, a stored song's knobs).
//   VariationDspBuilder - a variation under the current program: knobs keep their current positions,
//                         except knobs that follow the variation, which take the variation's value.
// Builders copy their vectors; they may run on the render thread (they allocate the output only).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "app/hosting/TrackUILayer.h"
#include "core/program/UIKnobInfo.h"

namespace vesk::uilayer {

class DspBuilderBase {
public:
    DspBuilderBase(std::vector<vesk::dspif::UIKnobInfo> knobs, std::vector<std::int32_t> assigns)
        : knobs_(std::move(knobs)), assigns_(std::move(assigns)) {}

protected:
    std::vector<vesk::dspif::UIKnobInfo> knobs_;
    std::vector<std::int32_t> assigns_;
};

class ProgramDspBuilder : public DspBuilderBase {
public:
    using DspBuilderBase::DspBuilderBase;
    void operator()(const std::vector<float>& program, const std::vector<float>& base,
                    std::vector<float>& out) const;
};

class UserDspBuilder : public DspBuilderBase {
public:
    // Knob values usually come one per knob; a shorter list (a stored song's) leaves the knobs
    // without a value at the base record's value, surplus values are ignored.
    UserDspBuilder(std::vector<float> knobValues, std::vector<vesk::dspif::UIKnobInfo> knobs,
                   std::vector<std::int32_t> assigns)
        : DspBuilderBase(std::move(knobs), std::move(assigns)), values_(std::move(knobValues)) {}
    void operator()(const std::vector<float>& program, const std::vector<float>& base,
                    std::vector<float>& out) const;

private:
    std::vector<float> values_;
};

class VariationDspBuilder : public DspBuilderBase {
public:
    // The backend is not owned and must outlive the builder (it lives for the whole run).
    VariationDspBuilder(BramelTrackUILayer* backend, std::vector<vesk::dspif::UIKnobInfo> knobs,
                        std::vector<std::int32_t> assigns)
        : DspBuilderBase(std::move(knobs), std::move(assigns)), backend_(backend) {}
    void operator()(const std::vector<float>& program, const std::vector<float>& base,
                    std::vector<float>& out) const;

private:
    BramelTrackUILayer* backend_;
};

} // namespace vesk::uilayer
