// A plug-in component of the hosting layer as the engine's render core drives it: the generator's
// operations, the macro controller's values applied at render time, the component's program-change
// ring, and a control-event ring that any thread may push into (the screens, the program layer and the
// channel-strip bookkeeping all post macro events to one component). The generator's parameter notices
// and the screens' macro changes are forwarded to the engine once the component sits on a track.
#pragma once

#include "app/engine/EnginePlugin.h"
#include "app/engine/MpscRing.h"
#include "app/hosting/PluginComponent.h"
#include "app/hosting/PluginEventQueue.h"
#include "app/hosting/PluginMacroDelegate.h"
#include "app/hosting/RenderInputs.h"

#include <memory>
#include <string>

namespace vesk::bramel {

class HostedPlugin final : public EnginePlugin,
                           private vesk::morv::PluginEventQueue,
                           private vesk::morv::PluginMacroDelegate {
public:
    static constexpr std::size_t kControlRingCapacity = 64;

    explicit HostedPlugin(std::unique_ptr<vesk::morv::AppPluginComponent> component);
    ~HostedPlugin() override;
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;
    // The engine's switch and the plug-in's own enabled flag, read at every block.
    bool isActiveNow() const override;

    // A component of the registered plug-in `pluginName` from the process-wide factory; null for a name
    // the factory does not know.
    static std::unique_ptr<EnginePlugin> Create(const std::string& pluginName);

    vesk::morv::AppPluginComponent& component() { return *component_; }
    vesk::morv::AppPluginControllable& controllable() { return *component_->plugin; }

    int numOutputs() const override;
    int numInputs() const override;
    void process(vesk::morv::ProcessDataStructure& record) override;
    void prepareProgramChange() override;
    void setSmoothSoundTransition(bool enabled) override;
    int kind() const override;
    void setTempo(float beatsPerMinute) override;
    void setSampleRate(float hz) override;
    void setMasterTune(float hz) override;
    void resume() override;
    void suspend() override;
    bool atRest() const override;

    bool pushControlEvent(const PluginControlEvent& event) override {
        if (!controls_.push(event))
            return false;
        vesk::morv::NoteRenderInput();
        return true;
    }
    // The engine's ring first, then what the hosting layer queued in the component's own event ring
    // (a reset of its macro program to the parameters' defaults).
    const PluginControlEvent* frontControlEvent() const override;
    void popControlEvent() override;
    const vesk::morv::MidiMessage* frontMidi() const override;
    void popMidi() override;
    // The engine's ring only (the events the delegate pushes).
    std::uint64_t controlEventsPushed() const override { return controls_.pushed(); }
    std::uint64_t controlEventsTaken() const override { return controls_.taken(); }

    void setMacroValue(int index, int position, vesk::morv::ProcessDataStructure& record,
                       float value) override;
    void setMacroValueTemporarily(int index, int position, vesk::morv::ProcessDataStructure& record,
                                  float value) override;
    void restoreMacroValues(int position, vesk::morv::ProcessDataStructure& record) override;
    void loadProgram(int bank, int program, int position, vesk::morv::ProcessDataStructure& record) override;

    std::unique_ptr<EnginePlugin> clone() const override;

    float macroValue(int index) const override;
    bool isAutomationBlacklisted(int index) const override;

private:
    bool pushEvent(std::int32_t code, std::int64_t argument1, std::int64_t argument2) noexcept override;
    void macroValueChanged(vesk::morv::AppPluginControllable& plugin, std::int32_t control, float value,
                           std::uint64_t hostTime, bool automation) override;

    std::unique_ptr<vesk::morv::AppPluginComponent> component_;
    // The component's plug-in and generator, which live as long as the component: the render thread's
    // rest check reaches them without going through the component.
    vesk::morv::AppPluginControllable* const plugin_;
    vesk::morv::Generator<float>* const generator_;
    MpscRing<PluginControlEvent, kControlRingCapacity> controls_;
    mutable PluginControlEvent hostingFront_; // render thread: the hosting ring's front, converted
    mutable bool frontFromHosting_ = false;
};

} // namespace vesk::bramel
