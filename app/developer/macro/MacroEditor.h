// The in-place edits of the developer macro screens on one plug-in instance: macros added, deleted and
// moved with both program banks kept in step, curves made, replaced, removed and reshaped, quantized
// value lists edited, names and step counts set. Each structural edit runs inside a pause of the
// instance's rendering (MacroEditGate); edits that change the macro list or a curve set end with the
// owner's macro-changed hook, which reaches the screens as BramelEventPluginParameterUpdated.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/developer/macro/MacroEditGate.h"
#include "app/hosting/PluginMacroControllable.h"

namespace vesk::morv {

using DeveloperController = MacroController<Generator<float>>;
using DeveloperMacro = MacroControl<Generator<float>>;

// Where the developer screens find the instance: the name of the track holding it (the keyboard plays
// that track) and its plug-in id (the updates the macro page takes). Main thread, by the screens'
// opener, from the track that holds the instance.
void setDeveloperPlacement(AppPluginControllable& plugin, const std::string& trackName,
                           std::int32_t pluginId);

// The macro-changed hook of an instance: queues its plug-in-parameter-updated event.
void notifyMacroChanged(AppPluginControllable& plugin);

class MacroEditor {
public:
    MacroEditor(AppPluginControllable* plugin, std::shared_ptr<MacroEditGate> gate);

    AppPluginControllable* plugin() const { return plugin_; }
    DeveloperController* controller() const;
    const std::shared_ptr<MacroEditGate>& gate() const { return gate_; }

    // Macro list (macro page).
    void addMacro();
    // Removes macro `index` and its value column in every bank; false for an index outside the list.
    bool removeMacro(std::size_t index);
    // Moves macro `from` to `to` with the value columns of every bank; false when either is outside.
    bool moveMacro(std::size_t from, std::size_t to);

    // Curves of one macro (assignment screen, picker, row view).
    // Position of the macro's first curve for `parameter`; -1 when none.
    static int curvePosition(const DeveloperMacro& macro, std::int32_t parameter);
    // The type choice: the same type changes nothing; another type replaces the curve (a new
    // linear-family curve over low..high, a quantized one empty); -1 removes it. True when changed.
    bool chooseCurveType(DeveloperMacro& macro, std::int32_t parameter, int type, float low, float high);
    // The picker: a linear 0..1 curve unless the macro has one for `parameter`. True when added.
    bool addLinearCurve(DeveloperMacro& macro, std::int32_t parameter);
    // A linear-family curve's low and high; false when the macro has no such curve for `parameter`.
    bool setCurveRange(DeveloperMacro& macro, std::int32_t parameter, float low, float high);

    // The quantized list of the macro's curve for `parameter` (null when it has no quantized curve).
    static const std::vector<float>* quantizedValues(const DeveloperMacro& macro, std::int32_t parameter);
    bool appendQuantizedValue(DeveloperMacro& macro, std::int32_t parameter, float value);
    bool removeQuantizedValue(DeveloperMacro& macro, std::int32_t parameter, std::size_t index);
    bool moveQuantizedValue(DeveloperMacro& macro, std::int32_t parameter, std::size_t from, std::size_t to);
    bool setQuantizedValue(DeveloperMacro& macro, std::int32_t parameter, std::size_t index, float value);

    // A macro's lower and upper bound (the floats after its 16-byte name).
    struct Bounds {
        float lower = 0.0f;
        float upper = 1.0f;
    };
    static Bounds bounds(const DeveloperMacro& macro);

    // A macro's name (the first 16 bytes of the text, the rest cleared) and step count.
    void setMacroName(DeveloperMacro& macro, const std::string& name);
    void setStepCount(DeveloperMacro& macro, std::int32_t steps);
    // The controller's current program name (no change notice).
    void setProgramName(const std::string& name);

private:
    // Replaces the macro's quantized list with `values` (the curve keeps its parameter).
    bool replaceQuantized_(DeveloperMacro& macro, std::int32_t parameter, std::vector<float> values);
    void changed_();

    AppPluginControllable* plugin_;
    std::shared_ptr<MacroEditGate> gate_;
};

} // namespace vesk::morv
