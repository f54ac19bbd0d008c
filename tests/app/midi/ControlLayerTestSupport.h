// Helpers of the assignable control layer tests: two real program layers over six small instrument
// plug-ins each (the clav with its four pickup variations), knob backends that record what they are
// given, and an engine that keeps the control-change callback and records the MIDI sent to tracks.
#pragma once

#include <gtest/gtest.h>

#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/PluginComponent.h"
#include "app/hosting/TrackUILayer.h"
#include "app/midi/BramelAssignableControlLayer.h"
#include "app/midi/ControlChangeEngine.h"
#include "app/shell/BramelSettingRecord.h"
#include "core/macro/MacroSetLinear.h"
#include "core/plugin/Generator.h"
#include "core/program/ProgramDescriptor.h"

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::testsupport {

using vesk::uilayer::BramelAssignableControlLayer;
using vesk::uilayer::BramelProgramLayer;

// A generator with a few parameters and nothing else.
class QuietGenerator final : public vesk::morv::Generator<float> {
public:
    static constexpr std::int32_t kParameters = 4;
    std::int32_t numOutputs() const override { return 2; }
    std::int32_t numInputs() const override { return 0; }
    void process2(vesk::morv::ProcessDataStructure&) override {}
    std::int32_t kind() const override { return vesk::morv::kGeneratorKindInstrument; }
    std::int32_t numParameters() const override { return kParameters; }
    void setParameter(std::int32_t, float) override {}
    float getParameter(std::int32_t) const override { return 0.0f; }
    bool getParameterDescription(std::int32_t index, vesk::morv::ParameterDescription& out) override {
        if (index < 0 || index >= kParameters) return false;
        out = {};
        std::snprintf(out.name, sizeof out.name, "P%d", index);
        out.maximum = 1.0f;
        return true;
    }
    std::string getParameterDisplay(std::int32_t) override { return {}; }
    void setTempo(float) override {}
    void setSampleRate(float) override {}
    void setMasterTune(float) override {}
    void resume() override {}
    void suspend() override {}
    void getChunk(void** data, std::uint32_t* size) override {
        *data = nullptr;
        *size = 0;
    }
    void setChunk(const void*, std::uint32_t) override {}
    float getStatus(std::int32_t) const override { return 0.0f; }
};

// Knob values by index: writes are recorded in order, reads answer the last write.
class RecordingBackend final : public vesk::dspif::TrackUILayerBackend {
public:
    struct Write {
        std::int32_t knob;
        float value;
        friend bool operator==(const Write&, const Write&) = default;
    };
    float GetParameter(std::int32_t index) override {
        std::lock_guard lock(mutex_);
        const auto it = values_.find(index);
        return it != values_.end() ? it->second : 0.0f;
    }
    void SetParameter(std::int32_t index, float value) override {
        std::lock_guard lock(mutex_);
        values_[index] = value;
        writes_.push_back({index, value});
    }
    float GetParameterDirect(std::int32_t) override { return 0.0f; }
    void SetParameterDirect(std::int32_t, float) override {}
    std::string GetName() override { return "recording"; }
    float GetRealtimeControl(std::int32_t) override { return 0.0f; }

    std::vector<Write> take() {
        std::lock_guard lock(mutex_);
        std::vector<Write> out;
        out.swap(writes_);
        return out;
    }

private:
    std::mutex mutex_;
    std::map<std::int32_t, float> values_;
    std::vector<Write> writes_;
};

class RecordingControlEngine final : public vesk::bramel::ControlChangeEngine {
public:
    struct Sent {
        std::string track;
        std::vector<std::uint8_t> bytes;
        friend bool operator==(const Sent&, const Sent&) = default;
    };
    void SetControlChangeCallback(vesk::bramel::ControlChangeCallback c) override {
        std::lock_guard lock(mutex_);
        callback = std::move(c);
    }
    void SendTrackMidi(const std::string& track, std::uint64_t, const std::vector<std::uint8_t>& bytes) override {
        std::lock_guard lock(mutex_);
        sent.push_back({track, bytes});
    }
    std::vector<Sent> takeSent() {
        std::lock_guard lock(mutex_);
        std::vector<Sent> out;
        out.swap(sent);
        return out;
    }
    vesk::bramel::ControlChangeCallback callback;
    std::vector<Sent> sent;

private:
    std::mutex mutex_;
};

// Knobs of every instrument: 17 knobs of 128 steps, so every knob the table names exists.
inline constexpr std::int32_t kRigKnobCount = 17;
inline std::vector<vesk::dspif::UIKnobInfo> rigKnobs() {
    return std::vector<vesk::dspif::UIKnobInfo>(kRigKnobCount, vesk::dspif::UIKnobInfo{"Knob", 128, 0.0f, false, true, false});
}

inline std::string trackKey(int layer, BramelInstrumentType type) {
    return "L" + std::to_string(layer) + "-" + kBramelInstrumentFolders[type];
}

// One keyboard layer: six instrument components, the program layer over them and the backends.
struct KeyboardLayerRig {
    // The second layer's clav has no "D" pickup variations.
    explicit KeyboardLayerRig(std::uint8_t index) {
        using Controller = vesk::morv::MacroController<vesk::morv::Generator<float>>;
        BramelProgramLayer::TrackKeyMap keys;
        BramelProgramLayer::ComponentMap plugins;
        BramelProgramLayer::UILayerMap uiLayerMap;
        BramelProgramLayer::BackendMap programBackends;
        BramelProgramLayer::KnobMap knobMap;
        BramelProgramLayer::AssignMap assigns;
        for (std::int32_t t = 0; t < kBramelInstrumentCount; ++t) {
            const auto type = static_cast<BramelInstrumentType>(t);
            auto component = vesk::morv::makePluginComponent(kBramelInstrumentFolders[t], std::make_unique<QuietGenerator>());
            Controller& controller = *component->plugin->macroController;
            for (std::int32_t i = 0; i < QuietGenerator::kParameters; ++i) {
                controller.appendControl().addCurve(std::make_unique<vesk::morv::MacroSetLinear>(i, 0.0f, 1.0f));
            }
            controller.getBank(0).resizePrograms(QuietGenerator::kParameters);
            controller.getBank(1).resizePrograms(QuietGenerator::kParameters);
            const std::vector<std::string> variations = type == BramelInstrumentClav
                ? (index == 0 ? std::vector<std::string>{"Pickup CA", "Pickup CB", "Pickup DA", "Pickup DB", "Pickup CB 2"}
                              : std::vector<std::string>{"Pickup CA", "Pickup CB"})
                : std::vector<std::string>{"Var"};
            for (const std::string& variation : variations) addRecord(controller, 1, "", variation);
            addRecord(controller, 0, std::string("Prog ") + kBramelInstrumentFolders[t], variations.front());

            keys[type] = trackKey(index, type);
            trackKeys[type] = keys[type];
            programUiBackends[type] = std::make_unique<vesk::uilayer::BramelTrackUILayer>(
                component->plugin.get(), rigKnobs(), std::vector<std::int32_t>(kRigKnobCount, -1));
            uiLayers[type] = std::make_unique<vesk::dspif::TrackUILayer>(rigKnobs());
            uiLayers[type]->SetBackend(programUiBackends[type].get());
            uiLayerMap[type] = uiLayers[type].get();
            programBackends[type] = programUiBackends[type].get();
            knobMap[type] = rigKnobs();
            assigns[type] = std::vector<std::int32_t>(kRigKnobCount, -1);
            backends[type] = std::make_unique<RecordingBackend>();
            plugins[type] = component.get();
            components[type] = std::move(component);
        }
        programLayer = std::make_unique<BramelProgramLayer>(keys, plugins, uiLayerMap, programBackends, knobMap, assigns,
                                                            index, nullptr, nullptr);
    }

    static void addRecord(vesk::morv::MacroController<vesk::morv::Generator<float>>& controller, std::int32_t presetType,
                          const std::string& name, const std::string& variation) {
        vesk::uilayer::ProgramDescriptor d;
        d.Version = 1;
        d.PresetType = presetType;
        d.CategoryID = 1;
        d.Package = {1, 1};
        d.ProgramName = name;
        d.VariationName = variation;
        const std::vector<float> values(QuietGenerator::kParameters, 0.5f);
        controller.applyValues(values.data(), values.size());
        controller.setProgramName(vesk::uilayer::EncodeName(d));
        controller.getBank(0).addProgram();
    }

    BramelAssignableControlLayer::BackendMap backendMap() {
        BramelAssignableControlLayer::BackendMap map;
        for (auto& [type, backend] : backends) map[type] = backend.get();
        return map;
    }
    BramelAssignableControlLayer::KnobMap knobMap(std::vector<vesk::dspif::UIKnobInfo> knobs = rigKnobs()) {
        BramelAssignableControlLayer::KnobMap map;
        for (std::int32_t t = 0; t < kBramelInstrumentCount; ++t) map[static_cast<BramelInstrumentType>(t)] = knobs;
        return map;
    }
    // Makes the clav current with the named variation loaded.
    void loadClavVariation(const std::string& variation) {
        programLayer->SetCurrentInstrument(BramelInstrumentClav);
        const auto* filter = programLayer->GetVariationProgramFilter(BramelInstrumentClav);
        const std::int32_t index = programLayer->FindProgram(
            filter, [&](const vesk::uilayer::TotalDescriptor& d) { return d.Program.VariationName == variation; });
        ASSERT_GE(index, 0) << variation;
        programLayer->LoadProgram(filter, index);
    }
    std::string currentVariation() const { return programLayer->GetCurrentProgramDescriptor().Program.VariationName; }

    std::map<BramelInstrumentType, std::unique_ptr<vesk::morv::AppPluginComponent>> components;
    std::map<BramelInstrumentType, std::unique_ptr<vesk::uilayer::BramelTrackUILayer>> programUiBackends;
    std::map<BramelInstrumentType, std::unique_ptr<vesk::dspif::TrackUILayer>> uiLayers;
    std::map<BramelInstrumentType, std::unique_ptr<RecordingBackend>> backends;
    BramelAssignableControlLayer::TrackKeyMap trackKeys;
    std::unique_ptr<BramelProgramLayer> programLayer;
};

// What the main window does once the control layer exists: every row of every section of the stored CC
// table, sections in the order of their keys.
inline void copyCCTable(BramelAssignableControlLayer& control, const vesk::bramel::SettingDictionary& table) {
    for (int section = 0; section < vesk::bramel::kCCSectionCount; ++section) {
        const auto it = table.find(vesk::bramel::kCCSectionKeys[std::size_t(section)]);
        const auto* rows = it != table.end() ? it->second.getIf<vesk::bramel::SettingArray>() : nullptr;
        if (rows == nullptr) continue;
        for (std::size_t row = 0; row < rows->size(); ++row) {
            const auto* entry = (*rows)[row].getIf<vesk::bramel::SettingDictionary>();
            const auto value = entry ? entry->find(vesk::bramel::kCCEntryValueKey) : vesk::bramel::SettingDictionary::const_iterator{};
            if (entry == nullptr || value == entry->end()) continue;
            control.SetControlChangeAssignment(section, int(row), int(value->second.toInteger().value_or(-1)));
        }
    }
}

// Both keyboard layers and the control layer over them, its table filled with the default CC table.
struct ControlLayerRig {
    explicit ControlLayerRig(std::vector<vesk::dspif::UIKnobInfo> knobs = rigKnobs(), bool withEngine = true)
        : first(0), second(1) {
        control = std::make_unique<BramelAssignableControlLayer>(
            first.programLayer.get(), second.programLayer.get(), first.trackKeys, second.trackKeys, first.backendMap(),
            second.backendMap(), first.knobMap(knobs), second.knobMap(knobs), withEngine ? &engine : nullptr);
        copyCCTable(*control, vesk::bramel::BramelSettingRecord::createDefaultMidiCCSettings());
    }
    ~ControlLayerRig() { control.reset(); }

    KeyboardLayerRig& layer(int index) { return index == 0 ? first : second; }
    RecordingBackend& backend(int layerIndex, BramelInstrumentType type) { return *layer(layerIndex).backends[type]; }
    bool send(int layerIndex, BramelInstrumentType type, int cc, int value) {
        return control->HandleControlChange(trackKey(layerIndex, type), cc, value);
    }

    RecordingControlEngine engine;
    KeyboardLayerRig first;
    KeyboardLayerRig second;
    std::unique_ptr<BramelAssignableControlLayer> control;
};

} // namespace orvane::testsupport
