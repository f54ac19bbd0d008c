/*
 * Connects the set-list manager to the running engine. bind() builds two parallel sets of layer
 * objects over the engine's instrument tracks, then one control layer spanning both, and only when
 * that succeeds hands the adapters to the manager, which from then on drives the engine through
 * them. The manager receives raw pointers, so the destructor must take them back before the
 * objects die. Received program changes arrive through the notification center and become song
 * selections.
 */
#include "app/setlists/SetListAppBinding.h"

#include "app/engine/BramelEventNotifier.h"
#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
#include "app/setlists/SetListConstants.h"
#include "app/shell/BramelSettingRecord.h"
#include "extension/audiounit/OrvaneAUv3KnobTable.h"
#include "platform/dispatch/HostClock.h"
#include "platform/foundation/NotificationCenter.h"

namespace vesk::bramel {

using vesk::uilayer::BramelAssignableControlLayer;
using vesk::uilayer::BramelProgramLayer;

// ---- Adapters ---------------------------------------------------------------------------------------------

void EngineSetListAdapter::SetProgramVolume(float decibels) {
    engine_.SetProgramVolume(decibels);
}
void EngineSetListAdapter::SetProgramBoost(bool on) {
    engine_.SetProgramBoost(on);
}
bool EngineSetListAdapter::IsLayerEnabled(int engineLayer) {
    return engine_.IsLayerEnabled(engineLayer);
}
void EngineSetListAdapter::SetLayerOctave(int engineLayer, int octave) {
    engine_.SetLayerOctave(engineLayer, octave);
}
void EngineSetListAdapter::SetLayerKeyRange(int engineLayer, std::uint16_t range) {
    engine_.SetLayerKeyRange(engineLayer, range);
}
void EngineSetListAdapter::SetSplitMode(bool split) {
    engine_.SetSplitMode(split);
}
void EngineSetListAdapter::AssignTrackToLayer(const std::string& trackName, int engineLayer) {
    engine_.AssignTrackToLayer(trackName, engineLayer);
}
// Nanoseconds of the host clock; times passed to SendMidiToTrack are expected on the same scale.
std::uint64_t EngineSetListAdapter::HostTime() {
    return orvane::platform::dispatch::HostClock::nowNanoseconds();
}
void EngineSetListAdapter::SendMidiToTrack(const std::string& trackName, std::uint64_t hostTime,
                                           const std::vector<std::uint8_t>& bytes) {
    engine_.SendKeyboardMidi(trackName, hostTime, bytes);
}
void EngineSetListAdapter::SetLayerMidiChannel(int engineLayer, int channelRule) {
    // Channel rules and the dual-layer switch live in the sequencer host, unlike the other
    // settings here, which go to the engine itself.
    engine_.GetSequencerHost().SetLayerMidiChannel(engineLayer, channelRule);
}
void EngineSetListAdapter::SetLayerChannelMode(bool on) {
    engine_.GetSequencerHost().SetDualLayerMode(on);
}

int SetListMidiCiReader::CurrentSongOrder() const {
    // Song ID 0 means no current song. It is reported as -1 because 0 is a valid order.
    return manager_.currentSongID() == 0 ? -1 : int(manager_.currentSongOrder());
}

std::optional<std::string> SetListMidiCiReader::SongTitle(std::uint64_t songId) const {
    return manager_.songTitleWithSongID(songId);
}

std::optional<std::string> SetListMidiCiReader::ProgramName(std::uint64_t songId, int layer) const {
    return manager_.programNameWithSongID(songId, layer);
}

// ---- Binding ----------------------------------------------------------------------------------------------

// Every row of every section of the stored CC table, sections in the order of their keys.
void LoadControlChangeAssignments(BramelAssignableControlLayer& control, const SettingDictionary& table) {
    // A missing section, or one that isn't an array, is skipped, and the later sections keep their
    // own numbers.
    for (int section = 0; section < kCCSectionCount; ++section) {
        const auto it = table.find(kCCSectionKeys[std::size_t(section)]);
        const auto* rows = it != table.end() ? it->second.getIf<SettingArray>() : nullptr;
        if (rows == nullptr)
            continue;
        // Row numbers are array positions, so a skipped row doesn't shift the ones after it. With
        // rows {value 7}, a non-dictionary and {value 64}, row 0 gets 7, row 2 gets 64 and row 1
        // is left as it was.
        for (std::size_t row = 0; row < rows->size(); ++row) {
            const auto* entry = (*rows)[row].getIf<SettingDictionary>();
            if (entry == nullptr)
                continue;
            const auto value = entry->find(kCCEntryValueKey);
            if (value == entry->end())
                continue;
            // A value that can't be read as an integer is stored as -1, whereas an entry without a
            // value never reaches this call.
            control.SetControlChangeAssignment(section, int(row),
                                               int(value->second.toInteger().value_or(-1)));
        }
    }
}

SetListAppBinding::SetListAppBinding(BramelSetListDataManager& manager, const Parts& parts)
    : manager_(manager), parts_(parts), reader_(manager) {}

std::unique_ptr<SetListAppBinding> SetListAppBinding::bind(BramelSetListDataManager& manager,
                                                           const Parts& parts) {
    if (parts.engine == nullptr)
        return nullptr;
    // The constructor is private, so std::make_unique can't be used here.
    std::unique_ptr<SetListAppBinding> binding(new SetListAppBinding(manager, parts));
    // Returning null destroys the partly built binding, so the destructor has to cope with layers
    // and a control layer that were never made.
    if (!binding->makeLayers_())
        return nullptr;
    binding->hand_();
    return binding;
}

bool SetListAppBinding::makeLayers_() {
    const std::size_t perLayer = std::size_t(kBramelInstrumentCount);
    std::array<BramelProgramLayer::ComponentMap, 2> components;
    {
        // The block drops the track list before the layers are built. Names are copied out, but
        // the component pointers refer into the hosted plugins, which must therefore stay alive
        // while the layers use them.
        auto tracks = parts_.engine->ReadTracks();
        const auto& list = tracks->instrumentTracks;
        // Both layers need a full set of instruments: with six per layer, eleven tracks fail and
        // twelve pass. Extra tracks are ignored.
        if (list.size() < 2 * perLayer)
            return false;
        for (std::size_t l = 0; l < 2; ++l) {
            for (std::size_t t = 0; t < perLayer; ++t) {
                // Tracks lie layer by layer. With six per layer, l = 1 and t = 2 pick track 8, the
                // third instrument of the second layer.
                Track& track = *list[l * perLayer + t];
                // The instrument must sit in the first plugin slot. An empty track or another kind
                // of plugin there makes the whole binding fail.
                auto* plugin =
                    track.GetPluginCount() > 0 ? dynamic_cast<HostedPlugin*>(track.GetPluginAt(0)) : nullptr;
                if (plugin == nullptr)
                    return false;
                // The position within the layer is cast straight to the instrument type, so the
                // engine has to create its tracks in the order of that enum.
                const auto type = BramelInstrumentType(t);
                layers_[l].trackKeys[type] = track.GetName();
                components[l][type] = &plugin->component();
            }
        }
    }
    for (std::size_t l = 0; l < 2; ++l) {
        Layer& layer = layers_[l];
        BramelProgramLayer::UILayerMap uiLayers;
        BramelProgramLayer::BackendMap backends;
        BramelProgramLayer::KnobMap knobs;
        BramelProgramLayer::AssignMap assigns;
        // Each instrument gets a backend over its plugin and a UI layer that points at that
        // backend, both made from the same knob list so that their knobs agree. The maps handed on
        // hold raw pointers; the Layer owns the objects.
        for (const auto& [type, component] : components[l]) {
            knobs[type] = OrvaneAUv3KnobTable::KnobList(type);
            assigns[type] = OrvaneAUv3KnobTable::DspAssigns(type);
            layer.backends[type] = std::make_unique<vesk::uilayer::BramelTrackUILayer>(
                component->plugin.get(), knobs[type], assigns[type]);
            layer.uiLayers[type] = std::make_unique<vesk::dspif::TrackUILayer>(knobs[type]);
            layer.uiLayers[type]->SetBackend(layer.backends[type].get());
            uiLayers[type] = layer.uiLayers[type].get();
            backends[type] = layer.backends[type].get();
        }
        // The array index is turned into a keyboard layer and then into the engine's own layer
        // number, because the two numberings need not match.
        const KeyboardLayer keyboardLayer = l == 0 ? KeyboardLayer::First : KeyboardLayer::Second;
        layer.program = std::make_unique<BramelProgramLayer>(
            layer.trackKeys, components[l], uiLayers, backends, knobs, assigns,
            std::uint8_t(LayerNumbering::engineLayer(keyboardLayer)), parts_.layerEngine, nullptr);
        layer.adapter = std::make_unique<ProgramLayerSetListAdapter>(*layer.program);
    }
    auto backendsOf = [](Layer& layer) {
        BramelAssignableControlLayer::BackendMap map;
        for (auto& [type, backend] : layer.backends)
            map[type] = backend.get();
        return map;
    };
    auto knobsOf = [](const Layer& layer) {
        BramelAssignableControlLayer::KnobMap map;
        for (const auto& [type, ui] : layer.uiLayers)
            map[type] = ui->knobs();
        return map;
    };
    // Made after the loop because it points at both program layers and at the backends of both.
    control_ = std::make_unique<BramelAssignableControlLayer>(
        layers_[0].program.get(), layers_[1].program.get(), layers_[0].trackKeys, layers_[1].trackKeys,
        backendsOf(layers_[0]), backendsOf(layers_[1]), knobsOf(layers_[0]), knobsOf(layers_[1]),
        parts_.controlEngine);
    LoadControlChangeAssignments(*control_, parts_.ccTable);
    controlAdapter_ = std::make_unique<AssignableLayerSetListAdapter>(*control_);
    engineAdapter_ = std::make_unique<EngineSetListAdapter>(*parts_.engine);
    return true;
}

// What the main window does once the instruments are bound.
void SetListAppBinding::hand_() {
    auto uiMap = [](Layer& layer) {
        BramelSetListDataManager::UILayerMap map;
        for (auto& [type, ui] : layer.uiLayers)
            map[type] = ui.get();
        return map;
    };
    // The parts and track maps are set before the song load at the end, which acts through them.
    manager_.setEngine(engineAdapter_.get());
    manager_.setFirstProgramLayer(layers_[0].adapter.get());
    manager_.setSecondProgramLayer(layers_[1].adapter.get());
    manager_.setAssignableLayer(controlAdapter_.get());
    manager_.setFirstLayerTrackKeys(layers_[0].trackKeys);
    manager_.setSecondLayerTrackKeys(layers_[1].trackKeys);
    manager_.setFirstLayerUI(uiMap(layers_[0]));
    manager_.setSecondLayerUI(uiMap(layers_[1]));
    manager_.startReceivingProgramChangeNotification();
    // Presets are filled in before the current song ID is read, so the load below sees the list
    // with the presets in it.
    if (manager_.shouldLoadPreset())
        manager_.setupPresetProgram();
    manager_.loadProgramWithSongID(manager_.currentSongID());
    if (parts_.center != nullptr) {
        // Registered after the first song load. The callback uses this binding, so the token is
        // kept for the destructor to remove it.
        programChangeToken_ = parts_.center->addObserver(
            BramelEventTrackProgramChange,
            [this](const orvane::platform::foundation::Notification& notification) {
                // The program number is used as the song order without an offset: program 3
                // selects the song at order 3. A notification without an int under that key is
                // ignored.
                if (const int* program = notification.value<int>(BramelEventInfoProgramNumber)) {
                    manager_.setCurrentSongOrder(*program);
                }
            });
    }
}

SetListAppBinding::~SetListAppBinding() {
    // The observer goes first, so no program change can reach the manager while its parts are
    // being taken away.
    if (programChangeToken_ && parts_.center != nullptr)
        parts_.center->removeObserver(*programChangeToken_);
    manager_.stopReceivingProgramChangeNotification();
    manager_.setFirstProgramLayer(nullptr);
    manager_.setSecondProgramLayer(nullptr);
    manager_.setAssignableLayer(nullptr);
    manager_.setEngine(nullptr);
    manager_.setFirstLayerUI({});
    manager_.setSecondLayerUI({});
    // The control layer points at both program layers, so it is destroyed before them. The program
    // layers in turn go before the backends and UI layers they point at, which die with the Layer
    // members.
    control_.reset();
    for (Layer& layer : layers_)
        layer.program.reset();
}

// Must be called on a finished binding, since it reads the program layer. An instrument without a
// track gives an empty string.
std::string SetListAppBinding::currentTrack(KeyboardLayer layer) const {
    const Layer& l = layers_[index_(layer)];
    const auto it = l.trackKeys.find(l.program->GetCurrentInstrument());
    return it == l.trackKeys.end() ? std::string() : it->second;
}

} // namespace vesk::bramel
