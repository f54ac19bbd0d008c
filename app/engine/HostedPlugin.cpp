/*
 * Adapts a component from the hosting library to the engine's EnginePlugin interface. Rendering,
 * tempo and tuning calls go to the component's generator, macro calls to its macro controller.
 * Control events come in from two queues that are read as one. In the other direction the object
 * installs itself as the component's event queue and macro delegate, and passes notices on to the
 * engine once EngineTasks has wired it to a track.
 */
#include "app/engine/HostedPlugin.h"

#include "app/engine/EngineEventQueue.h"
#include "app/hosting/PXPindleFactory.h"

#include <algorithm>

namespace vesk::bramel {

// component, its plugin and its generator must not be null; Create checks this first. plugin_ and
// generator_ are plain pointers into component_ and live as long as it does.
HostedPlugin::HostedPlugin(std::unique_ptr<vesk::morv::AppPluginComponent> component)
    : component_(std::move(component)), plugin_(component_->plugin.get()),
      generator_(plugin_->generator.get()) {
    vesk::morv::AppPluginControllable& plugin = *component_->plugin;
    plugin.eventQueue.store(this, std::memory_order_release);
    plugin.macroDelegate = this;
    name = plugin.name;
}

// Two switches must both be on: the engine's own active flag and the component's enabled flag.
bool HostedPlugin::isActiveNow() const {
    return active.load(std::memory_order_relaxed) && plugin_->enabled.load(std::memory_order_relaxed);
}

// The component points back at this object, so both links are cut before component_ is destroyed
// along with the other members.
HostedPlugin::~HostedPlugin() {
    vesk::morv::AppPluginControllable& plugin = *component_->plugin;
    plugin.eventQueue.store(nullptr, std::memory_order_release);
    plugin.macroDelegate = nullptr;
}

// Returns null for a name the factory cannot create, and for a component lacking a plugin or
// generator, which is discarded.
std::unique_ptr<EnginePlugin> HostedPlugin::Create(const std::string& pluginName) {
    std::unique_ptr<vesk::morv::AppPluginComponent> component =
        vesk::morv::PXPindleFactory::sharedInstance().create(pluginName);
    if (component == nullptr || component->plugin == nullptr || component->plugin->generator == nullptr) {
        return nullptr;
    }
    return std::make_unique<HostedPlugin>(std::move(component));
}

int HostedPlugin::numOutputs() const {
    return component_->plugin->generator->numOutputs();
}
int HostedPlugin::numInputs() const {
    return component_->plugin->generator->numInputs();
}
void HostedPlugin::process(vesk::morv::ProcessDataStructure& record) {
    component_->plugin->generator->process2(record);
}
void HostedPlugin::prepareProgramChange() {
    component_->plugin->generator->switchTimbre();
}
void HostedPlugin::setSmoothSoundTransition(bool enabled) {
    component_->plugin->generator->setSmoothSoundTransition(enabled);
}
int HostedPlugin::kind() const {
    return component_->plugin->generator->kind();
}
void HostedPlugin::setTempo(float beatsPerMinute) {
    component_->plugin->generator->setTempo(beatsPerMinute);
}
void HostedPlugin::setSampleRate(float hz) {
    component_->plugin->sampleRate = hz;
    component_->plugin->generator->setSampleRate(hz);
}
void HostedPlugin::setMasterTune(float hz) {
    component_->plugin->generator->setMasterTune(hz);
}
void HostedPlugin::resume() {
    // Set before the generator is called, so code running inside resume already finds the flag
    // true.
    component_->plugin->running = true;
    component_->plugin->generator->resume();
}
void HostedPlugin::suspend() {
    component_->plugin->running = false;
    component_->plugin->generator->suspend();
}

bool HostedPlugin::atRest() const {
    return generator_->isAtRest();
}

// Events in controls_ go first; the hosting ring is looked at when that queue is empty. A ring
// event is converted into hostingFront_, so the returned pointer holds just until a later call
// overwrites it.
const PluginControlEvent* HostedPlugin::frontControlEvent() const {
    if (const PluginControlEvent* event = controls_.front()) {
        frontFromHosting_ = false;
        return event;
    }
    const vesk::morv::PluginEvent* queued = component_->plugin->eventRing->peek();
    if (queued == nullptr)
        return nullptr;
    hostingFront_ = PluginControlEvent{queued->kind, queued->index, queued->value, queued->hostTime};
    frontFromHosting_ = true;
    return &hostingFront_;
}

// Removes the event last shown by frontControlEvent, going by the remembered source. If a ring
// event was shown and controls_ has gained one since, the ring is still the one popped.
void HostedPlugin::popControlEvent() {
    if (frontFromHosting_) {
        component_->plugin->eventRing->pop();
    } else {
        controls_.pop();
    }
    frontFromHosting_ = false;
}

const vesk::morv::MidiMessage* HostedPlugin::frontMidi() const {
    return component_->plugin->midiRing->peek();
}
void HostedPlugin::popMidi() {
    component_->plugin->midiRing->pop();
}

void HostedPlugin::setMacroValue(int index, int position, vesk::morv::ProcessDataStructure& record,
                                 float value) {
    (void)position;
    auto& controller = *component_->plugin->macroController;
    if (index < 0 || std::size_t(index) >= controller.getNumControls())
        return;
    controller.getControl(std::size_t(index)).applyValue(value);
    if (record.secondRing != nullptr)
        record.secondRing->push(index, value);
}

// Puts the saved value back after applying the new one, so restoreMacroValues can return to it.
// With 0.3 saved and 0.8 applied here, the saved value stays 0.3 and a restore applies 0.3. Unlike
// setMacroValue, nothing is pushed to the record's second ring.
void HostedPlugin::setMacroValueTemporarily(int index, int position, vesk::morv::ProcessDataStructure& record,
                                            float value) {
    (void)position;
    (void)record;
    auto& controller = *component_->plugin->macroController;
    if (index < 0 || std::size_t(index) >= controller.getNumControls())
        return;
    auto& control = controller.getControl(std::size_t(index));
    const float stored = control.getSavedValue();
    control.applyValue(value);
    control.setSavedValue(stored);
}

void HostedPlugin::restoreMacroValues(int position, vesk::morv::ProcessDataStructure& record) {
    (void)position;
    (void)record;
    auto& controller = *component_->plugin->macroController;
    for (std::size_t i = 0; i < controller.getNumControls(); ++i) {
        auto& control = controller.getControl(i);
        control.applyValue(control.getSavedValue());
    }
}

void HostedPlugin::loadProgram(int bank, int program, int position,
                               vesk::morv::ProcessDataStructure& record) {
    (void)position;
    (void)record;
    // The controller takes the program before the bank, the reverse of this method's order.
    component_->plugin->macroController->loadProgram(program, bank);
}

// Builds a fresh component by name, then copies current macro values, not saved ones, and both
// activity flags. Queue, delegate and id are not copied; wirePlugin_ sets them when the copy is
// placed on a track.
std::unique_ptr<EnginePlugin> HostedPlugin::clone() const {
    std::unique_ptr<EnginePlugin> copy = Create(name);
    if (copy == nullptr)
        return nullptr;
    auto& source = *component_->plugin->macroController;
    auto& target = *static_cast<HostedPlugin&>(*copy).component_->plugin->macroController;
    // Stops at the shorter of the two control lists, so neither is read past its end.
    for (std::size_t i = 0; i < source.getNumControls() && i < target.getNumControls(); ++i) {
        target.getControl(i).applyValue(source.getControl(i).getValue());
    }
    copy->active.store(active.load(std::memory_order_relaxed), std::memory_order_relaxed);
    static_cast<HostedPlugin&>(*copy).component_->plugin->enabled.store(
        component_->plugin->enabled.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return copy;
}

float HostedPlugin::macroValue(int index) const {
    const auto& controller = *component_->plugin->macroController;
    if (index < 0 || std::size_t(index) >= controller.getNumControls())
        return 0.0f;
    return controller.getControl(std::size_t(index)).getValue();
}

bool HostedPlugin::isAutomationBlacklisted(int index) const {
    const auto& blacklist = component_->plugin->macroController->automationBlacklist();
    return std::find(blacklist.begin(), blacklist.end(), index) != blacklist.end();
}

// The generator's parameter notices reach the screens once the component is placed on a track. A
// parameter-update notice only asks the screens to look again: while the plug-in ring is half full one
// more adds nothing, and a burst of them (a macro program rebuilt control by control) would crowd out
// the events that carry data (program changes, macro values).
bool HostedPlugin::pushEvent(std::int32_t code, std::int64_t argument1, std::int64_t argument2) noexcept {
    (void)argument1;
    if (eventQueue == nullptr)
        return false;
    if (code == kEventPluginParameterUpdated && PluginEventRing().size() >= kEventRingCapacity / 2)
        return false;
    // The plug-in's id goes out in place of argument1, and argument2 is narrowed to int.
    return eventQueue->PushPluginEvent(EngineEvent::WithInts(code, pluginId, int(argument2)));
}

void HostedPlugin::macroValueChanged(vesk::morv::AppPluginControllable& plugin, std::int32_t control,
                                     float value, std::uint64_t hostTime, bool automation) {
    (void)plugin;
    // Without a delegate, as before the plug-in is placed, the change is dropped here; it is not
    // kept for later.
    if (delegate == nullptr)
        return;
    delegate->PostMacroEvent(*this, MacroEvent{control, value, 0, hostTime}, automation);
}

} // namespace vesk::bramel
