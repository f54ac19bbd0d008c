// One hosted plug-in instance as the app's engine holds it: its generator, the macro controller built
// over it, the engine's bookkeeping (id, sample rate, enabled and running flags, track placement) and
// the two rings through which other threads reach the render thread: timed parameter and macro events
// (64) and timed program changes (8).
//
// Threads: built and placed on the main thread; `eventRing` has one producer (the engine's macro
// delegate), `midiRing` one producer (postProgramChange); the render thread is the only consumer of
// both, reads `enabled` and owns `running`. pluginParametersChanged runs on the render thread, and on
// the main thread through the macro controller's change hook.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/hosting/HostingConstants.h"
#include "app/hosting/PluginEvent.h"
#include "app/hosting/PluginEventQueue.h"
#include "app/hosting/PluginMacroDelegate.h"
#include "app/hosting/RenderInputs.h"
#include "app/hosting/SingleProducerRing.h"
#include "core/macro/MacroController.h"
#include "core/midi/MidiMessage.h"
#include "core/plugin/Generator.h"

namespace vesk::morv {

template <class G> class PluginMacroControllable : public PluginListener {
public:
    // What is pushed into either ring reaches the render core's rest check.
    using EventRing = RenderInputRing<SingleProducerRing<PluginEvent, hosting::kEventRingCapacity>>;
    using MidiRing = RenderInputRing<SingleProducerRing<MidiMessage, hosting::kMidiRingCapacity>>;

    // Takes ownership of the generator, builds the macro controller over it and becomes the
    // generator's listener. "HallReverb" and "MasterLimiter" start disabled.
    PluginMacroControllable(const std::string& pluginName, std::unique_ptr<G> gen)
        : generator(std::move(gen)), macroController(std::make_unique<MacroController<G>>(generator.get())),
          eventRing(std::make_unique<EventRing>()), midiRing(std::make_unique<MidiRing>()), name(pluginName) {
        if (generator) {
            generator->setListener(this);
        }
        // The controller's change hook (a control added, removed or moved, curves changed, values set
        // through the knob layer): the screens hear of it as a parameter update of this plug-in.
        macroController->setChangeObserver([this] { pluginParametersChanged(); });
        if (name == hosting::kHallReverbName || name == hosting::kMasterLimiterName) {
            enabled.store(false, std::memory_order_relaxed);
        }
    }

    // The macro controller goes first (its controls point at the generator), then the generator,
    // then the rings.
    ~PluginMacroControllable() override {
        macroController->setChangeObserver(nullptr);
        macroController.reset();
        if (generator) {
            generator->setListener(nullptr);
        }
        generator.reset();
        eventRing.reset();
        midiRing.reset();
    }

    PluginMacroControllable(const PluginMacroControllable&) = delete;
    PluginMacroControllable& operator=(const PluginMacroControllable&) = delete;

    // Render thread, from the generator's process2 after it applied queued parameter changes, and the
    // controller's change hook on the thread that changed it: tells the screens through the engine's
    // queue once the plug-in sits on a track (lock-free, never allocates).
    void pluginParametersChanged() override {
        if (PluginEventQueue* queue = eventQueue.load(std::memory_order_acquire)) {
            queue->pushEvent(hosting::kEventPluginParametersUpdated,
                             static_cast<std::int64_t>(trackPluginId.load(std::memory_order_relaxed)), 0);
        }
    }

    std::unique_ptr<G> generator;
    std::atomic<PluginEventQueue*> eventQueue{nullptr}; // set when the engine places the plug-in
    std::unique_ptr<MacroController<G>> macroController;
    std::int32_t pluginId = -1;                     // set by the engine's plug-in registry
    float sampleRate = hosting::kDefaultSampleRate; // host times become sample offsets with it
    std::atomic<bool> enabled{true};                // off: the engine passes the audio through
    bool running = true;                            // render thread: follows `enabled`
    std::unique_ptr<EventRing> eventRing;
    std::unique_ptr<MidiRing> midiRing;
    PluginMacroDelegate* macroDelegate = nullptr; // set when placed on a track
    std::string trackName;                        // set when placed on a track
    std::atomic<std::uint32_t> trackPluginId{0};  // the holding track's id for the plug-in
    std::string name;                             // the creator's title
};

using AppPluginControllable = PluginMacroControllable<Generator<float>>;

} // namespace vesk::morv
