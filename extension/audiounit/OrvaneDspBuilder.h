// The merges a macro controller runs when the program layer loads a program or a variation. A record
// of an instrument's macro-control values is combined with a second record: every macro control that
// one of the instrument's knobs drives takes the knob's value, every other control the second
// record's value.
//
// ProgramDspBuilder (loading a program): out = variation, with every knob-driven control taken from
// the program. VariationDspBuilder (loading a variation; program and variation are then the same
// record): out = variation, with every knob-driven control keeping the knob's current value, or taking
// the variation's value for knobs marked `fromVariation`.
//
// Both run the shared knob overlay (core/program/KnobOverlay.h): knobs whose control lies beyond the
// records (or beyond the controller's controls) are left out, so a knob table never reads or writes
// past a record. Both builders allocate; they run off the render thread. The knob list and index map they
// point to must outlive them (the program layer's copies do).
#pragma once

#include <cstdint>
#include <vector>

#include "core/macro/MacroController.h"
#include "core/plugin/AbstractOrvaneAUProcessor.h"
#include "core/program/UIKnobInfo.h"

using OrvaneAUMacroController = vesk::morv::MacroController<AbstractOrvaneAUProcessor>;

class DspBuilderBase {};

class ProgramDspBuilder : public DspBuilderBase {
public:
    ProgramDspBuilder(const std::vector<vesk::dspif::UIKnobInfo>* knobs,
                      const std::vector<std::int32_t>* assigns)
        : knobs_(knobs), assigns_(assigns) {}

    // With no knobs `out` is left as it is.
    void operator()(const std::vector<float>& program, const std::vector<float>& variation,
                    std::vector<float>& out) const;

private:
    const std::vector<vesk::dspif::UIKnobInfo>* knobs_;
    const std::vector<std::int32_t>* assigns_;
};

class VariationDspBuilder : public DspBuilderBase {
public:
    VariationDspBuilder(const OrvaneAUMacroController* controller,
                        const std::vector<vesk::dspif::UIKnobInfo>* knobs,
                        const std::vector<std::int32_t>* assigns)
        : controller_(controller), knobs_(knobs), assigns_(assigns) {}

    // With no knobs `out` is left as it is.
    void operator()(const std::vector<float>& program, const std::vector<float>& variation,
                    std::vector<float>& out) const;

private:
    const OrvaneAUMacroController* controller_;
    const std::vector<vesk::dspif::UIKnobInfo>* knobs_;
    const std::vector<std::int32_t>* assigns_;
};
