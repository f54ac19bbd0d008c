// Helpers of the assignable control layer tests: two real program layers over six small instrument
// plug-ins each (made as the program layer tests make them) (the clav with its four pickup variations), knob
// backends that record what they are given, and an engine that keeps the control-change callback and records
// the MIDI sent to tracks.
#pragma once

#include <gtest/gtest.h>

#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/TrackUILayer.h"
#include "app/midi/BramelAssignableControlLayer.h"
#include "app/midi/ControlChangeEngine.h"
#include "app/shell/BramelSettingRecord.h"
#include "tests/app/hosting/ProgramLayerTestSupport.h"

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

// Knob values by index: writes are recorded in order, reads answer the last write.
class RecordingBackend final : public vesk::dspif::TrackUILayerBackend {
public:
    // One SetParameter call as it arrived. The defaulted equality lets a test compare a whole list
    // of writes in one expectation, and it compares the floats exactly.
    struct Write {
        std::int32_t knob;
        float value;
        friend bool operator==(const Write&, const Write&) = default;
    };
    // Looks the index up with find, so reading a knob that was never written answers 0 and leaves
    // no entry behind.
    float GetParameter(std::int32_t index) override {
        std::lock_guard lock(mutex_);
        const auto it = values_.find(index);
        return it != values_.end() ? it->second : 0.0f;
    }
    // Stores the value and appends to the list under one lock, so the two agree for a caller on
    // another thread. Writing the same value twice gives two entries, which lets a test notice a
    // redundant write.
    void SetParameter(std::int32_t index, float value) override {
        std::lock_guard lock(mutex_);
        values_[index] = value;
        writes_.push_back({index, value});
    }
    // The direct accessors and the realtime control do nothing here, so take() lists what came
    // through SetParameter and nothing else.
    float GetParameterDirect(std::int32_t) override { return 0.0f; }
    void SetParameterDirect(std::int32_t, float) override {}
    std::string GetName() override { return "recording"; }
    float GetRealtimeControl(std::int32_t) override { return 0.0f; }

    // Swaps the list out, so each call returns the writes since the previous one. The values stay,
    // and GetParameter still answers the last write after a take().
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
    // Only stores the callback, replacing an earlier one. A test plays the engine's part by
    // calling the stored callback itself.
    void SetControlChangeCallback(vesk::bramel::ControlChangeCallback c) override {
        std::lock_guard lock(mutex_);
        callback = std::move(c);
    }
    // The unnamed 64-bit argument is dropped, so two sends that differ only in it compare equal as
    // Sent.
    void SendTrackMidi(const std::string& track, std::uint64_t,
                       const std::vector<std::uint8_t>& bytes) override {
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
    return std::vector<vesk::dspif::UIKnobInfo>(
        kRigKnobCount, vesk::dspif::UIKnobInfo{"Knob", 128, 0.0f, false, true, false});
}

// Both the key maps of the rigs and ControlLayerRig::send build their keys here. They must agree,
// as a message sent under a different spelling would name no track of the rig.
inline std::string trackKey(int layer, BramelInstrumentType type) {
    return "L" + std::to_string(layer) + "-" + kBramelInstrumentFolders[type];
}

// One keyboard layer: six instrument components, the program layer over them and the backends.
struct KeyboardLayerRig {
    // The second layer's clav has no "D" pickup variations.
    explicit KeyboardLayerRig(std::uint8_t index) {
        // These maps hold raw pointers into objects that the rig's members own. They are filled
        // for every instrument before the program layer is built from them.
        BramelProgramLayer::TrackKeyMap keys;
        BramelProgramLayer::ComponentMap plugins;
        BramelProgramLayer::UILayerMap uiLayerMap;
        BramelProgramLayer::BackendMap programBackends;
        BramelProgramLayer::KnobMap knobMap;
        BramelProgramLayer::AssignMap assigns;
        const vesk::uilayer::PackageDescriptor package{1, 1};
        for (std::int32_t t = 0; t < kBramelInstrumentCount; ++t) {
            const auto type = static_cast<BramelInstrumentType>(t);
            auto component = makeInstrument(kBramelInstrumentFolders[t]);
            // Layer 0's clav gets five records and layer 1's only the two "C" ones, so a test can
            // ask for a variation that one layer lacks. "Pickup CB 2" begins with the whole of
            // "Pickup CB", which catches a match on the beginning of the name. Each branch gives
            // at least one name, so front() below is valid.
            const std::vector<std::string> variations =
                type == BramelInstrumentClav
                    ? (index == 0 ? std::vector<std::string>{"Pickup CA", "Pickup CB", "Pickup DA",
                                                             "Pickup DB", "Pickup CB 2"}
                                  : std::vector<std::string>{"Pickup CA", "Pickup CB"})
                    : std::vector<std::string>{"Var"};
            for (const std::string& variation : variations) {
                addRecord(*component, 0, describe(1, 1, package, "", variation), filled(0.5f));
            }
            // One named program per instrument beside the variation records, which have an empty
            // program name. It carries the first variation's name, for the clav "Pickup CA".
            addRecord(*component, 0,
                      describe(0, 1, package, std::string("Prog ") + kBramelInstrumentFolders[t],
                               variations.front()),
                      filled(0.5f));

            keys[type] = trackKey(index, type);
            trackKeys[type] = keys[type];
            // The program layer works through this backend, not through the recording one made
            // below. What a RecordingBackend holds therefore comes from the control layer, and
            // loading a program adds nothing to it directly.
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
            // Must stay the last use of component in the loop, since the move leaves the local
            // pointer null. The raw pointers taken above stay valid because only the ownership
            // moves.
            components[type] = std::move(component);
        }
        programLayer = std::make_unique<BramelProgramLayer>(keys, plugins, uiLayerMap, programBackends,
                                                            knobMap, assigns, index, nullptr, nullptr);
    }

    // Hands out plain pointers. The rig keeps the backends, so whoever receives the map must not
    // outlive the rig.
    BramelAssignableControlLayer::BackendMap backendMap() {
        BramelAssignableControlLayer::BackendMap map;
        for (auto& [type, backend] : backends)
            map[type] = backend.get();
        return map;
    }
    // Gives every instrument the same knob list. A test can pass other knobs to see how the
    // control layer treats them, while the program layer keeps the ones from rigKnobs().
    BramelAssignableControlLayer::KnobMap knobMap(std::vector<vesk::dspif::UIKnobInfo> knobs = rigKnobs()) {
        BramelAssignableControlLayer::KnobMap map;
        for (std::int32_t t = 0; t < kBramelInstrumentCount; ++t)
            map[static_cast<BramelInstrumentType>(t)] = knobs;
        return map;
    }
    // Makes the clav current with the named variation loaded.
    void loadClavVariation(const std::string& variation) {
        programLayer->SetCurrentInstrument(BramelInstrumentClav);
        const auto* filter = programLayer->GetVariationProgramFilter(BramelInstrumentClav);
        // The index counts within this filter's list, so LoadProgram has to get the same filter.
        // Whole names are compared, which keeps "Pickup CB" from finding "Pickup CB 2".
        const std::int32_t index =
            programLayer->FindProgram(filter, [&](const vesk::uilayer::TotalDescriptor& d) {
                return d.Program.VariationName == variation;
            });
        // A fatal assertion ends only this helper, not the test that called it. The clav is
        // already current by then, but no variation has been loaded.
        ASSERT_GE(index, 0) << variation;
        programLayer->LoadProgram(filter, index);
    }
    std::string currentVariation() const {
        return programLayer->GetCurrentProgramDescriptor().Program.VariationName;
    }

    // Members are destroyed in reverse order, so the program layer goes first, then the UI layers,
    // then their backends, and the components with the plug-ins last. Each holds raw pointers to
    // things declared above it, so keep this order.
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
        // A section that is missing or is not an array is skipped, and the control layer keeps
        // what it had for it.
        const auto it = table.find(vesk::bramel::kCCSectionKeys[std::size_t(section)]);
        const auto* rows = it != table.end() ? it->second.getIf<vesk::bramel::SettingArray>() : nullptr;
        if (rows == nullptr)
            continue;
        for (std::size_t row = 0; row < rows->size(); ++row) {
            const auto* entry = (*rows)[row].getIf<vesk::bramel::SettingDictionary>();
            // The default-made iterator only fills the other branch. The test below checks entry
            // first and never compares that iterator.
            const auto value = entry ? entry->find(vesk::bramel::kCCEntryValueKey)
                                     : vesk::bramel::SettingDictionary::const_iterator{};
            if (entry == nullptr || value == entry->end())
                continue;
            // The row number is the position in the array, so a skipped row does not shift the
            // ones after it. A value that is no integer is still assigned, as -1, unlike a row
            // without the value key.
            control.SetControlChangeAssignment(section, int(row),
                                               int(value->second.toInteger().value_or(-1)));
        }
    }
}

// Both keyboard layers and the control layer over them, its table filled with the default CC table.
struct ControlLayerRig {
    explicit ControlLayerRig(std::vector<vesk::dspif::UIKnobInfo> knobs = rigKnobs(), bool withEngine = true)
        : first(0), second(1) {
        // Built in the body, once both keyboard layers are complete, because it takes pointers to
        // their program layers and backends. Without an engine it gets null, and the engine member
        // then records nothing.
        control = std::make_unique<BramelAssignableControlLayer>(
            first.programLayer.get(), second.programLayer.get(), first.trackKeys, second.trackKeys,
            first.backendMap(), second.backendMap(), first.knobMap(knobs), second.knobMap(knobs),
            withEngine ? &engine : nullptr);
        copyCCTable(*control, vesk::bramel::BramelSettingRecord::createDefaultMidiCCSettings());
    }
    // The control layer has to go before the engine and the keyboard layers it points to.
    ~ControlLayerRig() { control.reset(); }

    KeyboardLayerRig& layer(int index) { return index == 0 ? first : second; }
    RecordingBackend& backend(int layerIndex, BramelInstrumentType type) {
        return *layer(layerIndex).backends[type];
    }
    // Enters at HandleControlChange directly, past the engine's callback, so it also works in a
    // rig without an engine.
    bool send(int layerIndex, BramelInstrumentType type, int cc, int value) {
        return control->HandleControlChange(trackKey(layerIndex, type), cc, value);
    }

    RecordingControlEngine engine;
    KeyboardLayerRig first;
    KeyboardLayerRig second;
    std::unique_ptr<BramelAssignableControlLayer> control;
};

} // namespace orvane::testsupport
