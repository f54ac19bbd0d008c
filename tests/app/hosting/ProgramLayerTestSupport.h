// Helpers of the program layer tests: a small generator that records what reaches it, six instrument
// components with programs in both banks, the knob tables and assignments, an engine that records
// the calls it gets, and the render step that takes a queued program change into the controller.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/PluginComponent.h"
#include "app/hosting/ProgramLayerEngine.h"
#include "app/hosting/TrackUILayer.h"
#include "core/macro/MacroSetLinear.h"
#include "core/plugin/Generator.h"
#include "core/program/ProgramDescriptor.h"

namespace orvane::testsupport {

using vesk::uilayer::TotalDescriptor;
using Controller = vesk::morv::MacroController<vesk::morv::Generator<float>>;

// Eight parameters; setParameter records the last value per parameter.
class RecordingGenerator final : public vesk::morv::Generator<float> {
public:
    static constexpr std::int32_t kParameters = 8;

    std::int32_t numOutputs() const override { return 2; }
    std::int32_t numInputs() const override { return 0; }
    void process2(vesk::morv::ProcessDataStructure&) override {}
    std::int32_t kind() const override { return vesk::morv::kGeneratorKindInstrument; }
    std::int32_t numParameters() const override { return kParameters; }
    // Indices outside 0..7 are ignored. The values are atomic, so a test may read them while
    // another thread sets them.
    void setParameter(std::int32_t index, float value) override {
        if (index >= 0 && index < kParameters) {
            values_[static_cast<std::size_t>(index)].store(value);
        }
    }
    float getParameter(std::int32_t index) const override {
        return index >= 0 && index < kParameters ? values_[static_cast<std::size_t>(index)].load() : 0.0f;
    }
    // The described default of 0.5 is not applied to the stored values, which start at zero until
    // setParameter is called.
    bool getParameterDescription(std::int32_t index, vesk::morv::ParameterDescription& out) override {
        if (index < 0 || index >= kParameters) {
            return false;
        }
        out = {};
        std::snprintf(out.name, sizeof out.name, "Param %d", index);
        out.maximum = 1.0f;
        out.defaultValue = 0.5f;
        return true;
    }
    std::string getParameterDisplay(std::int32_t index) override {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(getParameter(index)));
        return text;
    }
    void setTempo(float) override {}
    void setSampleRate(float) override {}
    void setMasterTune(float) override {}
    void resume() override {}
    void suspend() override {}
    // Reports an empty chunk as null with size zero, so a caller that frees the pointer does no
    // harm. With setChunk ignoring its input, recorded parameter values never travel through
    // chunks.
    void getChunk(void** data, std::uint32_t* size) override {
        *data = nullptr;
        *size = 0;
    }
    void setChunk(const void*, std::uint32_t) override {}
    // Selector s answers s / 10.
    float getStatus(std::int32_t selector) const override { return static_cast<float>(selector) / 10.0f; }

private:
    std::array<std::atomic<float>, kParameters> values_{};
};

// One macro control per parameter, linear 0..1; both banks sized for them.
inline std::unique_ptr<vesk::morv::AppPluginComponent> makeInstrument(const std::string& name) {
    auto component = vesk::morv::makePluginComponent(name, std::make_unique<RecordingGenerator>());
    Controller& controller = *component->plugin->macroController;
    for (std::int32_t i = 0; i < RecordingGenerator::kParameters; ++i) {
        // Control i drives parameter i, so one index serves for controls, parameters and the
        // entries of a value list.
        controller.appendControl().addCurve(std::make_unique<vesk::morv::MacroSetLinear>(i, 0.0f, 1.0f));
    }
    // Both banks must have their record size before addRecord stores into them, so this belongs
    // here and not in the code that adds programs.
    controller.getBank(0).resizePrograms(RecordingGenerator::kParameters);
    controller.getBank(1).resizePrograms(RecordingGenerator::kParameters);
    return component;
}

inline vesk::uilayer::ProgramDescriptor describe(std::int32_t presetType, std::int32_t category,
                                                 vesk::uilayer::PackageDescriptor package, std::string name,
                                                 std::string variation) {
    vesk::uilayer::ProgramDescriptor d;
    d.Version = 1;
    d.PresetType = presetType;
    d.CategoryID = category;
    d.Package = package;
    d.ProgramName = std::move(name);
    d.VariationName = std::move(variation);
    return d;
}

// Appends a record with these values (all parameters) and that stored name.
inline void addRecord(vesk::morv::AppPluginComponent& component, std::size_t bank,
                      const vesk::uilayer::ProgramDescriptor& descriptor, const std::vector<float>& values) {
    Controller& controller = *component.plugin->macroController;
    // addProgram takes no values or name; it stores what the controller holds at that moment.
    // Values and name must therefore be set first, and the controller still holds those of the
    // last record afterwards.
    controller.applyValues(values.data(), values.size());
    controller.setProgramName(vesk::uilayer::EncodeName(descriptor));
    controller.getBank(bank).addProgram();
}

inline std::vector<float> filled(float value) {
    return std::vector<float>(RecordingGenerator::kParameters, value);
}

// Fields a call does not use keep their defaults, so an expected call can be written as short as
// {"resume", "track-1"}. Comparison is exact, also for the float.
struct EngineCall {
    std::string what;
    std::string track;
    float value = 0.0f;
    friend bool operator==(const EngineCall&, const EngineCall&) = default;
};

class RecordingEngine final : public vesk::bramel::ProgramLayerEngine {
public:
    void SetLayerEnabled(std::uint8_t layer, bool enabled) override {
        // The layer index goes into the track field as text and the flag into the value: enabling
        // layer 1 is recorded as {"enabled", "1", 1.0}.
        add({"enabled", std::to_string(layer), enabled ? 1.0f : 0.0f});
    }
    void ResumeTrackInstrument(const std::string& track) override { add({"resume", track}); }
    void SuspendTrackInstrument(const std::string& track) override { add({"suspend", track}); }
    void SetPrimaryLayerTrack(const std::string& track) override { add({"primary", track}); }
    void SetSecondaryLayerTrack(const std::string& track) override { add({"secondary", track}); }
    void SetTrackChannelStripValue(const std::string& track, float level) override {
        add({"level", track, level});
    }
    // Calls that concern no single track leave the track name empty.
    void ApplySmoothSoundTransitionMode() override { add({"transition", {}}); }
    void RenderScratchPass() override { add({"scratch", {}}); }

    // Swapping under the lock hands over the calls and empties the list in one step, so a call
    // arriving meanwhile is neither lost nor returned twice. The next take returns just what came
    // later.
    std::vector<EngineCall> take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<EngineCall> out;
        out.swap(calls_);
        return out;
    }
    // Leaves the list as it is, so the result covers the calls since the last take.
    std::size_t count(const std::string& what) {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::size_t n = 0;
        for (const EngineCall& call : calls_) {
            n += call.what == what ? 1 : 0;
        }
        return n;
    }

private:
    // The lock lets calls arrive from another thread than the one that reads them; every access to
    // the list goes through the same mutex.
    void add(EngineCall call) {
        const std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::mutex mutex_;
    std::vector<EngineCall> calls_;
};

// Four knobs per instrument: 0 drives control 0, 1 drives control 1 and follows the variation, 2 is
// fixed (on control 2), 3 drives nothing.
inline std::vector<vesk::dspif::UIKnobInfo> testKnobs() {
    // The first flag is set for "Fixed" alone and the last for "Drive" alone, the knob that
    // follows the variation. The order must match testAssigns, which is read by the same index.
    return {{"Volume", 128, 0.5f, false, true, false},
            {"Drive", 128, 0.25f, false, true, true},
            {"Fixed", 128, 0.0f, true, false, false},
            {"Loose", 2, 1.0f, false, true, false}};
}
// Entry k is the control that knob k drives, and -1 stands for none. Numbers must stay below the
// control count of makeInstrument.
inline std::vector<std::int32_t> testAssigns() {
    return {0, 1, 2, -1};
}

// Six instruments with their track UI layers and backends, and the layer over them.
struct InstrumentRig {
    explicit InstrumentRig(std::uint8_t layerIndex = 0, vesk::morv::PluginFileOperations* files = nullptr) {
        // The counter serves both as instrument type and as index into the folder names, so the
        // two must run in the same order from zero.
        for (std::int32_t t = 0; t < kBramelInstrumentCount; ++t) {
            const auto type = static_cast<BramelInstrumentType>(t);
            components[type] = makeInstrument(kBramelInstrumentFolders[t]);
        }
        // Programs are stored before the layers are built, so the layers find filled banks from
        // their construction on.
        populate();
        build(layerIndex, files);
    }

    // Per instrument: variations "Var A" (category 3) and "Var B" (category 4) in the factory bank
    // (the synthesizer has none), two factory programs over "Var B", one user program.
    void populate() {
        const vesk::uilayer::PackageDescriptor base{1, 1};
        for (auto& [type, component] : components) {
            const std::string n = std::to_string(static_cast<int>(type));
            // Without the two variations the synthesizer's factory programs sit at 0 and 1 of bank
            // 0; for the other instruments they follow "Var A" and "Var B" and sit at 2 and 3. A
            // test that selects programs by number must allow for this.
            if (type != BramelInstrumentVA) {
                addRecord(*component, 0, describe(1, 3, base, "", "Var A"), filled(0.1f));
                addRecord(*component, 0, describe(1, 4, base, "", "Var B"), filled(0.2f));
            }
            addRecord(*component, 0, describe(0, 2, base, "Prog " + n + "a", "Var B"), filled(0.6f));
            // Names a variation that no bank holds, for the case where the lookup by name finds
            // nothing. For the synthesizer "Var B" is not found either, nor is the "Var A" of its
            // user program.
            addRecord(*component, 0, describe(0, 2, base, "Prog " + n + "b", "Missing"), filled(0.7f));
            // As the last record added, this leaves every control at 0.9 and the user program's
            // name in the controller when the rig is ready.
            addRecord(*component, 1, describe(2, 2, base, "User " + n, "Var A"), filled(0.9f));
        }
    }

    void build(std::uint8_t layerIndex, vesk::morv::PluginFileOperations* files) {
        vesk::uilayer::BramelProgramLayer::TrackKeyMap keys;
        vesk::uilayer::BramelProgramLayer::ComponentMap plugins;
        vesk::uilayer::BramelProgramLayer::UILayerMap layers;
        vesk::uilayer::BramelProgramLayer::BackendMap backendMap;
        vesk::uilayer::BramelProgramLayer::KnobMap knobs;
        vesk::uilayer::BramelProgramLayer::AssignMap assigns;
        for (auto& [type, component] : components) {
            // Engine calls name a track by this key, so the instrument with type value 2 appears
            // as "track-2" in the recorded calls.
            keys[type] = "track-" + std::to_string(static_cast<int>(type));
            plugins[type] = component.get();
            backends[type] = std::make_unique<vesk::uilayer::BramelTrackUILayer>(component->plugin.get(),
                                                                                 testKnobs(), testAssigns());
            uiLayers[type] = std::make_unique<vesk::dspif::TrackUILayer>(testKnobs());
            // The UI layer gets a plain pointer to the backend, so the backend is created first
            // and stays owned by the rig.
            uiLayers[type]->SetBackend(backends[type].get());
            layers[type] = uiLayers[type].get();
            backendMap[type] = backends[type].get();
            knobs[type] = testKnobs();
            assigns[type] = testAssigns();
        }
        // The layer receives the engine's address and plain pointers into the rig's maps. A
        // component, backend or UI layer must not be replaced while the layer is in use.
        layer = std::make_unique<vesk::uilayer::BramelProgramLayer>(keys, plugins, layers, backendMap, knobs,
                                                                    assigns, layerIndex, &engine, files);
    }

    // The map's operator[] adds a null entry for an unknown key, so the type must be one of those
    // the constructor created.
    Controller& controller(BramelInstrumentType type) { return *components[type]->plugin->macroController; }
    RecordingGenerator& generator(BramelInstrumentType type) {
        // The cast is valid because makeInstrument gives every component a RecordingGenerator; a
        // component of another origin must not be put into the map.
        return static_cast<RecordingGenerator&>(*components[type]->plugin->generator);
    }

    // The render thread's part of a program change: every queued change runs in the controller.
    // Returns the number of changes taken.
    int render(BramelInstrumentType type) {
        int taken = 0;
        auto& plugin = *components[type]->plugin;
        // Whatever is in the ring is taken as a program change without a look at its kind, so a
        // test should queue nothing else before this call. Calling it with an empty ring returns
        // 0.
        while (const vesk::morv::MidiMessage* message = plugin.midiRing->peek()) {
            plugin.macroController->loadProgram(message->getProgramChangeNumber(),
                                                message->getProgramBankNumber());
            // Popped last, because both numbers are read from the message while it is still in the
            // ring.
            plugin.midiRing->pop();
            ++taken;
        }
        return taken;
    }

    std::vector<float> controlValues(BramelInstrumentType type) {
        std::vector<float> values;
        for (std::size_t i = 0; i < controller(type).getNumControls(); ++i) {
            // Reads the macro controls and not the generator's parameters; compare with
            // generator(type) to see what reached the plug-in.
            values.push_back(controller(type).getControl(i).getValue());
        }
        return values;
    }

    // Members are destroyed in reverse order, so this order matters: the layer goes first, then
    // the UI layers, the backends they point to, the components those use, and at the end the
    // engine.
    RecordingEngine engine;
    std::map<BramelInstrumentType, std::unique_ptr<vesk::morv::AppPluginComponent>> components;
    std::map<BramelInstrumentType, std::unique_ptr<vesk::uilayer::BramelTrackUILayer>> backends;
    std::map<BramelInstrumentType, std::unique_ptr<vesk::dspif::TrackUILayer>> uiLayers;
    std::unique_ptr<vesk::uilayer::BramelProgramLayer> layer;
};

} // namespace orvane::testsupport
