// What the engine and its render core need of a hosted plug-in component: the generator's operations
// of the app's plug-in interface, the component's macro-controllable state (registry id, sample rate,
// active and resumed flags, event queue, delegate, plug-in id, track name), its control-event and MIDI
// rings, the macro operations used at render time, and cloning. The hosting layer's components are
// reached through this interface; the render core owns every registered component.
#pragma once

#include "core/plugin/ProcessDataStructure.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace vesk::morv {
class MidiMessage;
}

namespace vesk::bramel {

class MessageQueue;
class EnginePlugin;

// One entry of a component's control-event ring.
struct PluginControlEvent {
    enum Kind : std::int32_t { kSetMacro = 0, kParameter = 1, kSetMacroTemporarily = 2, kRestoreMacros = 3 };
    std::int32_t kind = 0;
    std::int32_t index = 0;
    float value = 0.0f;
    std::uint64_t hostTime = 0;
};

// A timed macro or parameter event that a component hands to its delegate.
struct MacroEvent {
    std::int32_t parameterIndex = 0;
    float value = 0.0f;
    std::int64_t reserved = 0;
    std::uint64_t hostTime = 0;
};

// The engine, as the delegate through which components post their timed macro events.
class PluginMacroDelegate {
public:
    virtual void PostMacroEvent(EnginePlugin& plugin, const MacroEvent& event, bool flag) = 0;

protected:
    ~PluginMacroDelegate() = default;
};

// Generator kinds.
enum PluginKind : std::int32_t { kPluginInstrument = 0, kPluginEffect = 1, kPluginMixer = 3 };

class EnginePlugin {
public:
    virtual ~EnginePlugin() = default;

    // Generator operations (render thread unless stated).
    virtual int numOutputs() const = 0;
    virtual int numInputs() const = 0;
    // First applies the record's parameter changes, then renders record.frames frames.
    virtual void process(vesk::morv::ProcessDataStructure& record) = 0;
    virtual void prepareProgramChange() = 0;
    virtual void setSmoothSoundTransition(bool enabled) = 0;
    virtual int kind() const = 0;
    virtual void setTempo(float beatsPerMinute) = 0;
    virtual void setSampleRate(float hz) = 0;
    virtual void setMasterTune(float hz) = 0;
    virtual void resume() = 0;
    virtual void suspend() = 0;
    // Render thread: whether a block with nothing sent and silent inputs would write only +0 and change
    // nothing (the generator's word); false unless the component can tell. Once true it stays true until
    // a render input is counted (vesk::morv::NoteRenderInput): the render core asks again only then.
    virtual bool atRest() const { return false; }

    // Rings (any thread pushes, the render thread takes). Front answers null when the ring is empty.
    virtual bool pushControlEvent(const PluginControlEvent& event) = 0;
    virtual const PluginControlEvent* frontControlEvent() const = 0;
    virtual void popControlEvent() = 0;
    virtual const vesk::morv::MidiMessage* frontMidi() const = 0;
    virtual void popMidi() = 0;
    // Any thread: the count of control events pushed so far, and of those the render thread has applied.
    // A screen that pushed events and read controlEventsPushed() afterwards knows the engine plays them
    // (and reads back their values) once controlEventsTaken() reaches that count. A component that does
    // not count answers 0 for both: everything counts as taken.
    virtual std::uint64_t controlEventsPushed() const { return 0; }
    virtual std::uint64_t controlEventsTaken() const { return 0; }

    // Macro operations at render time; each pushes parameter changes and macro notices into the record.
    virtual void setMacroValue(int index, int position, vesk::morv::ProcessDataStructure& record,
                               float value) = 0;
    virtual void setMacroValueTemporarily(int index, int position, vesk::morv::ProcessDataStructure& record,
                                          float value) = 0;
    virtual void restoreMacroValues(int position, vesk::morv::ProcessDataStructure& record) = 0;
    virtual void loadProgram(int bank, int program, int position,
                             vesk::morv::ProcessDataStructure& record) = 0;

    // A new, unregistered component copied from this one.
    virtual std::unique_ptr<EnginePlugin> clone() const = 0;

    // The current value of macro control `index` (0 when there is none), and whether the control is on
    // the automation blacklist (its events then set the stored value).
    virtual float macroValue(int index) const {
        (void)index;
        return 0.0f;
    }
    virtual bool isAutomationBlacklisted(int index) const {
        (void)index;
        return false;
    }

    // Component state written by the engine and the render core.
    int registryId = -1;
    float sampleRate = 44100.0f;
    std::atomic<bool> active{true}; // false: passed through (any thread may switch it)
    // Whether the render core runs the plug-in now: `active`, and for a hosted plug-in also its own
    // enabled switch, which a bundle read later may turn (audio thread).
    virtual bool isActiveNow() const { return active.load(std::memory_order_relaxed); }
    bool resumed = true;
    MessageQueue* eventQueue = nullptr;
    PluginMacroDelegate* delegate = nullptr;
    int pluginId = -1;
    std::string trackName;
    std::string name; // the registered plug-in name
};

} // namespace vesk::bramel
