// The set lists in the running app: the real parts behind the manager's interfaces (program layers,
// engine, control layer's damper switches) and the main window's binding of them. The binding makes the
// two keyboard layers' program layers over the engine's instrument tracks (the first six tracks are
// keyboard layer 1's instruments, the next six keyboard layer 2's), their track UI layers and the
// assignable control layer, hands them and the track maps to the manager, starts its program-change
// observation, fills in the preset songs when asked, loads the current song, turns every received MIDI
// program change n into the song at order n, and answers MIDI-CI's questions about the songs.
//
// Main thread only. The engine's tracks must exist (the output has rendered its first blocks).
#pragma once

#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/TrackUILayer.h"
#include "app/midi/BramelAssignableControlLayer.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/SetListParts.h"
#include "app/shell/EngineMidiCiState.h"
#include "platform/foundation/PropertyValue.h"

#include <array>
#include <map>
#include <memory>
#include <optional>

namespace orvane::platform::foundation {
class NotificationCenter;
}

namespace vesk::bramel {

class Engine;
class ProgramLayerEngine;
class ControlChangeEngine;

// A program layer as the set lists drive it.
class ProgramLayerSetListAdapter final : public SetListProgramLayer {
public:
    explicit ProgramLayerSetListAdapter(vesk::uilayer::BramelProgramLayer& layer) : layer_(layer) {}
    vesk::uilayer::BramelProgramLayer& layer() const { return layer_; }
    BramelInstrumentType GetCurrentInstrument() const override { return layer_.GetCurrentInstrument(); }
    vesk::uilayer::TotalDescriptor GetCurrentProgramDescriptor() const override {
        return layer_.GetCurrentProgramDescriptor();
    }
    std::int32_t GetFactoryProgramCount(BramelInstrumentType instrument) const override {
        return layer_.GetProgramCount(layer_.GetPluginFactoryProgramFilter(instrument));
    }
    vesk::uilayer::TotalDescriptor GetFactoryProgramDescriptor(BramelInstrumentType instrument,
                                                               std::int32_t index) const override {
        return layer_.GetProgramDescriptor(layer_.GetPluginFactoryProgramFilter(instrument), index);
    }
    void LoadFactoryProgram(BramelInstrumentType instrument, std::int32_t index) override {
        layer_.LoadProgram(layer_.GetPluginFactoryProgramFilter(instrument), index);
    }
    void LoadProgramByDescriptor(const vesk::uilayer::TotalDescriptor& descriptor,
                                 const std::vector<float>& knobValues) override {
        layer_.LoadProgramByDescriptor(descriptor, knobValues);
    }
    void SetLayerLevel(float level) override { layer_.SetLayerLevel(level); }
    void EnableLayer() override { layer_.EnableLayer(); }
    void DisableLayer() override { layer_.DisableLayer(); }

private:
    vesk::uilayer::BramelProgramLayer& layer_;
};

// The engine and its sequencer as the set lists drive them.
class EngineSetListAdapter final : public SetListEngine {
public:
    explicit EngineSetListAdapter(Engine& engine) : engine_(engine) {}
    void SetProgramVolume(float decibels) override;
    void SetProgramBoost(bool on) override;
    bool IsLayerEnabled(int engineLayer) override;
    void SetLayerOctave(int engineLayer, int octave) override;
    void SetLayerKeyRange(int engineLayer, std::uint16_t range) override;
    void SetSplitMode(bool split) override;
    void AssignTrackToLayer(const std::string& trackName, int engineLayer) override;
    std::uint64_t HostTime() override;
    void SendMidiToTrack(const std::string& trackName, std::uint64_t hostTime,
                         const std::vector<std::uint8_t>& bytes) override;
    void SetLayerMidiChannel(int engineLayer, int channelRule) override;
    void SetLayerChannelMode(bool on) override;

private:
    Engine& engine_;
};

// The control layer's damper switches.
class AssignableLayerSetListAdapter final : public SetListAssignableLayer {
public:
    explicit AssignableLayerSetListAdapter(vesk::uilayer::BramelAssignableControlLayer& layer)
        : layer_(layer) {}
    void SetDamperEnabled(int index, bool enabled) override { layer_.SetDamperFilter(index, enabled); }
    bool IsDamperEnabled(int index) const override { return layer_.IsDamperFilter(index); }

private:
    vesk::uilayer::BramelAssignableControlLayer& layer_;
};

// MIDI-CI's view of the manager's current set list.
class SetListMidiCiReader final : public SetListSongReader {
public:
    explicit SetListMidiCiReader(const BramelSetListDataManager& manager) : manager_(manager) {}
    int SongCount() const override { return int(manager_.numOfSongs()); }
    int CurrentSongOrder() const override;
    std::uint64_t SongIdAtOrder(int order) const override {
        return manager_.searchSongIDWithSongOrder(order);
    }
    std::optional<std::string> SongTitle(std::uint64_t songId) const override;
    std::optional<std::string> ProgramName(std::uint64_t songId, int layer) const override;
    std::string SetListTitle() const override { return manager_.currentSetListTitle(); }

private:
    const BramelSetListDataManager& manager_;
};

// Stores every row of every section of a stored CC table (sections in the order of their keys) as the
// control layer's assignments.
void LoadControlChangeAssignments(vesk::uilayer::BramelAssignableControlLayer& control,
                                  const orvane::platform::foundation::PropertyValue::Dictionary& table);

class SetListAppBinding {
public:
    struct Parts {
        Engine* engine = nullptr;
        // What the program layers and the control layer call in the engine (not owned).
        ProgramLayerEngine* layerEngine = nullptr;
        ControlChangeEngine* controlEngine = nullptr;
        // The stored CC assignment table, copied into the control layer.
        orvane::platform::foundation::PropertyValue::Dictionary ccTable;
        // Where the engine's notifications arrive (program loads, received program changes).
        orvane::platform::foundation::NotificationCenter* center = nullptr;
    };

    // Null when the engine's tracks are not all there.
    static std::unique_ptr<SetListAppBinding> bind(BramelSetListDataManager& manager, const Parts& parts);
    // Stops the observations and takes the layers back from the manager.
    ~SetListAppBinding();
    SetListAppBinding(const SetListAppBinding&) = delete;
    SetListAppBinding& operator=(const SetListAppBinding&) = delete;

    vesk::uilayer::BramelProgramLayer& programLayer(KeyboardLayer layer) {
        return *layers_[index_(layer)].program;
    }
    // The track the keyboard layer's current instrument plays on.
    std::string currentTrack(KeyboardLayer layer) const;
    const SetListSongReader& midiCiReader() const { return reader_; }

private:
    struct Layer {
        std::map<BramelInstrumentType, std::string> trackKeys;
        std::map<BramelInstrumentType, std::unique_ptr<vesk::uilayer::BramelTrackUILayer>> backends;
        std::map<BramelInstrumentType, std::unique_ptr<vesk::dspif::TrackUILayer>> uiLayers;
        std::unique_ptr<vesk::uilayer::BramelProgramLayer> program;
        std::unique_ptr<ProgramLayerSetListAdapter> adapter;
    };

    SetListAppBinding(BramelSetListDataManager& manager, const Parts& parts);
    static std::size_t index_(KeyboardLayer layer) { return layer == KeyboardLayer::First ? 0 : 1; }
    bool makeLayers_();
    void hand_();

    BramelSetListDataManager& manager_;
    Parts parts_;
    std::array<Layer, 2> layers_;
    std::unique_ptr<vesk::uilayer::BramelAssignableControlLayer> control_;
    std::unique_ptr<AssignableLayerSetListAdapter> controlAdapter_;
    std::unique_ptr<EngineSetListAdapter> engineAdapter_;
    SetListMidiCiReader reader_;
    std::optional<std::uint64_t> programChangeToken_;
};

} // namespace vesk::bramel
