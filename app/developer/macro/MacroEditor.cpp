/*
 * Changes a plug-in instance's macros, curves and bank values in place for the developer screens.
 * Edits to macros, curve types and ranges share one pattern: check the arguments and return early
 * if nothing can be done, hold a gate pause around the change, then call changed_ once the pause
 * has ended. Macros and bank values are matched by index, so adding, removing or moving a macro is
 * repeated in each bank under the same pause. Quantized lists are edited as copies, which
 * replaceQuantized_ hands back to the curve whole.
 */
#include "app/developer/macro/MacroEditor.h"

#include <algorithm>
#include <cstring>

#include "app/developer/macro/MacroCurveTypes.h"
#include "core/macro/MacroFormat.h"
#include "core/macro/MacroSetLinear.h"

namespace vesk::morv {

namespace {

using QuantizedList = const std::vector<float>*;

// A control header: the name, then the lower and the upper bound.
constexpr std::size_t kLowerBoundOffset = macroformat::kControlNameBytes;
// The upper bound follows one word after the lower one.
constexpr std::size_t kUpperBoundOffset = kLowerBoundOffset + macroformat::kWordBytes;

// Reads the control count itself, so it has to run after the control was appended.
void resizeBanks(DeveloperController& controller) {
    const auto controls = static_cast<std::uint32_t>(controller.getNumControls());
    for (std::size_t b = 0; b < DeveloperController::kBankCount; ++b) {
        controller.getBank(b).resizePrograms(controls);
    }
}

} // namespace

// The developer keyboard addresses its notes by this track name.
void setDeveloperPlacement(AppPluginControllable& plugin, const std::string& trackName,
                           std::int32_t pluginId) {
    plugin.trackName = trackName;
    plugin.pluginId = pluginId;
}

void notifyMacroChanged(AppPluginControllable& plugin) {
    // The engine's event rings take pushes from any thread.
    plugin.pluginParametersChanged();
}

// A null gate is replaced by one over nothing, so gate_ is always set and the edits can pause
// without a check.
MacroEditor::MacroEditor(AppPluginControllable* plugin, std::shared_ptr<MacroEditGate> gate)
    : plugin_(plugin), gate_(gate ? std::move(gate) : MacroEditGate::none()) {}

// Null without a plug-in, which callers treat as nothing to edit.
DeveloperController* MacroEditor::controller() const {
    return plugin_ != nullptr ? plugin_->macroController.get() : nullptr;
}

// Called after the pause scope has closed, so the time spent on notifications does not lengthen
// the gap in the sound.
void MacroEditor::changed_() {
    if (plugin_ == nullptr) {
        return;
    }
    plugin_->macroController->notifyChanged();
    notifyMacroChanged(*plugin_);
}

void MacroEditor::addMacro() {
    DeveloperController* macros = controller();
    if (macros == nullptr) {
        return;
    }
    {
        // A new control with every bank one value wider.
        const MacroEditGate::Pause pause = gate_->pause();
        macros->appendControl();
        resizeBanks(*macros);
    }
    changed_();
}

// The same index is taken out of the controls and of each bank in one pause; otherwise the render
// thread could pair the remaining macros with their neighbours' values.
bool MacroEditor::removeMacro(std::size_t index) {
    DeveloperController* macros = controller();
    if (macros == nullptr || index >= macros->getNumControls()) {
        return false;
    }
    {
        const MacroEditGate::Pause pause = gate_->pause();
        std::unique_ptr<DeveloperMacro> removed = macros->removeControl(index);
        for (std::size_t b = 0; b < DeveloperController::kBankCount; ++b) {
            macros->getBank(b).removeParameter(static_cast<std::uint32_t>(index));
        }
        removed.reset(); // its curves with it, while nothing renders
    }
    changed_();
    return true;
}

// Moving a macro onto itself needs no pause, but it still counts as success and still notifies.
bool MacroEditor::moveMacro(std::size_t from, std::size_t to) {
    DeveloperController* macros = controller();
    if (macros == nullptr || from >= macros->getNumControls() || to >= macros->getNumControls()) {
        return false;
    }
    if (from != to) {
        const MacroEditGate::Pause pause = gate_->pause();
        macros->moveControl(from, to);
        for (std::size_t b = 0; b < DeveloperController::kBankCount; ++b) {
            macros->getBank(b).moveParameter(static_cast<std::uint32_t>(from),
                                             static_cast<std::uint32_t>(to));
        }
    }
    changed_();
    return true;
}

// Returns the first match, or -1. The editor keeps at most one curve per parameter in a macro:
// addLinearCurve refuses a second one and chooseCurveType removes the old one before adding.
int MacroEditor::curvePosition(const DeveloperMacro& macro, std::int32_t parameter) {
    for (std::size_t i = 0; i < macro.getNumCurves(); ++i) {
        if (macro.getCurve(i).getIndex() == parameter) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Returns false when nothing would change: the curve already has this type (its range then stays
// as it is, whatever low and high say), or no curve is wanted and none exists. Choosing kNoCurve
// for a parameter that has a curve removes it.
bool MacroEditor::chooseCurveType(DeveloperMacro& macro, std::int32_t parameter, int type, float low,
                                  float high) {
    const int position = curvePosition(macro, parameter);
    if (position >= 0 && macro.getCurve(static_cast<std::size_t>(position)).getType() == type) {
        return false;
    }
    if (position < 0 && type == macrocurves::kNoCurve) {
        return false;
    }
    // Made before the pause, so the allocation does not add to the time the output is stopped, and
    // a failure here leaves the macro as it was.
    std::unique_ptr<MacroSetBase> made = macrocurves::makeCurve(type, parameter, low, high);
    {
        const MacroEditGate::Pause pause = gate_->pause();
        if (position >= 0) {
            macro.removeCurveAt(static_cast<std::size_t>(position));
        }
        if (made) {
            macro.addCurve(std::move(made));
        }
    }
    changed_();
    return true;
}

// Any existing curve blocks the call, even one of another type; a new one covers the full range
// 0..1.
bool MacroEditor::addLinearCurve(DeveloperMacro& macro, std::int32_t parameter) {
    if (curvePosition(macro, parameter) >= 0) {
        return false;
    }
    {
        const MacroEditGate::Pause pause = gate_->pause();
        macro.addCurve(std::make_unique<MacroSetLinear>(parameter, 0.0f, 1.0f));
    }
    changed_();
    return true;
}

// A quantized curve is refused because its shape is a list, not a low and high pair. The two
// values are passed on as given, with no check that low is below high.
bool MacroEditor::setCurveRange(DeveloperMacro& macro, std::int32_t parameter, float low, float high) {
    const int position = curvePosition(macro, parameter);
    if (position < 0) {
        return false;
    }
    MacroSetBase& curve = macro.getCurve(static_cast<std::size_t>(position));
    if (curve.getType() == macrocurves::kQuantizedType) {
        return false;
    }
    {
        const MacroEditGate::Pause pause = gate_->pause();
        // The type inside the any is part of the contract: range curves are given a tmm, quantized
        // curves a pointer to a float list.
        curve.setParameter(any(tmm{low, high}));
    }
    changed_();
    return true;
}

// Null means there is no curve or one of another type; a quantized curve without values gives a
// pointer to an empty list. The caller does not own the list, and the edit methods below copy it
// before changing anything.
const std::vector<float>* MacroEditor::quantizedValues(const DeveloperMacro& macro, std::int32_t parameter) {
    const int position = curvePosition(macro, parameter);
    if (position < 0) {
        return nullptr;
    }
    const MacroSetBase& curve = macro.getCurve(static_cast<std::size_t>(position));
    if (curve.getType() != macrocurves::kQuantizedType) {
        return nullptr;
    }
    const any shape = curve.getParameter();
    const QuantizedList* list = shape.get<QuantizedList>();
    // The list pointer is read out of shape before returning, because shape itself ends with this
    // function.
    return list != nullptr ? *list : nullptr;
}

bool MacroEditor::replaceQuantized_(DeveloperMacro& macro, std::int32_t parameter,
                                    std::vector<float> values) {
    const int position = curvePosition(macro, parameter);
    if (position < 0) {
        return false;
    }
    MacroSetBase& curve = macro.getCurve(static_cast<std::size_t>(position));
    if (curve.getType() != macrocurves::kQuantizedType) {
        return false;
    }
    // Only the address travels in the any; values is this function's own parameter and lives until
    // after setParameter has returned.
    const QuantizedList list = &values;
    // The curve's list may move in memory: nothing may read it meanwhile.
    const MacroEditGate::Pause pause = gate_->pause();
    curve.setParameter(any(list));
    return true;
}

// The value goes to the end, with no sorting and no check for duplicates.
bool MacroEditor::appendQuantizedValue(DeveloperMacro& macro, std::int32_t parameter, float value) {
    const std::vector<float>* list = quantizedValues(macro, parameter);
    if (list == nullptr) {
        return false;
    }
    std::vector<float> values = *list;
    values.push_back(value);
    return replaceQuantized_(macro, parameter, std::move(values));
}

// Removing the last value leaves a quantized curve with an empty list; the curve itself stays.
bool MacroEditor::removeQuantizedValue(DeveloperMacro& macro, std::int32_t parameter, std::size_t index) {
    const std::vector<float>* list = quantizedValues(macro, parameter);
    if (list == nullptr || index >= list->size()) {
        return false;
    }
    std::vector<float> values = *list;
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(index));
    return replaceQuantized_(macro, parameter, std::move(values));
}

// The target is the position in the finished list. With {0, 0.5, 1}, moving 0 to 2 erases to {0.5,
// 1} and inserts at the end, giving {0.5, 1, 0}. After the erase, the highest allowed target is
// exactly the end, which insert accepts.
bool MacroEditor::moveQuantizedValue(DeveloperMacro& macro, std::int32_t parameter, std::size_t from,
                                     std::size_t to) {
    const std::vector<float>* list = quantizedValues(macro, parameter);
    if (list == nullptr || from >= list->size() || to >= list->size()) {
        return false;
    }
    std::vector<float> values = *list;
    const float moving = values[from];
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(from));
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(to), moving);
    return replaceQuantized_(macro, parameter, std::move(values));
}

// Replaces one value in its place; the order of the list does not change.
bool MacroEditor::setQuantizedValue(DeveloperMacro& macro, std::int32_t parameter, std::size_t index,
                                    float value) {
    const std::vector<float>* list = quantizedValues(macro, parameter);
    if (list == nullptr || index >= list->size()) {
        return false;
    }
    std::vector<float> values = *list;
    values[index] = value;
    return replaceQuantized_(macro, parameter, std::move(values));
}

MacroEditor::Bounds MacroEditor::bounds(const DeveloperMacro& macro) {
    const DeveloperMacro::Header& header = macro.header();
    return {macroformat::readF32(header.data() + kLowerBoundOffset),
            macroformat::readF32(header.data() + kUpperBoundOffset)};
}

// Works on a copy of the header, so the bounds after the name are kept. The name field is cleared
// first, since writing "Cut" over "Reverb" would otherwise leave "Cuterb". Longer names are cut at
// kControlNameBytes bytes.
void MacroEditor::setMacroName(DeveloperMacro& macro, const std::string& name) {
    DeveloperMacro::Header header = macro.header();
    std::fill_n(header.begin(), macroformat::kControlNameBytes, std::uint8_t{0});
    std::memcpy(header.data(), name.data(), std::min(name.size(), macroformat::kControlNameBytes));
    macro.setHeader(header);
}

void MacroEditor::setStepCount(DeveloperMacro& macro, std::int32_t steps) {
    macro.setStepCount(steps);
}

// Does nothing when there is no controller.
void MacroEditor::setProgramName(const std::string& name) {
    if (DeveloperController* macros = controller()) {
        // A program load on the render thread rewrites the name.
        const MacroEditGate::Pause pause = gate_->pause();
        macros->setProgramName(name);
    }
}

} // namespace vesk::morv
