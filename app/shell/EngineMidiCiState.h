// What MIDI-CI reports of the running app, read from the engine (instrument tracks, their plug-ins and
// the sequencer's layer channels), the current set list (through the set-list manager, once it is
// given), the main window's program and knob layers (once it made them) and the global settings. Main
// thread only.
#pragma once

#include "app/hosting/TrackUILayer.h"
#include "app/midi/ci/MidiCiAppState.h"

#include <array>

#include <cstdint>
#include <functional>

namespace vesk::bramel {

class Engine;

// The current set list as MIDI-CI reads it; the set-list manager answers. Main thread.
class SetListSongReader {
public:
    virtual ~SetListSongReader() = default;
    virtual int SongCount() const = 0;
    // Negative when there is no current song.
    virtual int CurrentSongOrder() const = 0;
    // 0 when no song has the order.
    virtual std::uint64_t SongIdAtOrder(int order) const = 0;
    virtual std::optional<std::string> SongTitle(std::uint64_t songId) const = 0;
    // Keyboard layer 0 or 1.
    virtual std::optional<std::string> ProgramName(std::uint64_t songId, int layer) const = 0;
    virtual std::string SetListTitle() const = 0;
};

class EngineMidiCiState final : public MidiCiAppState {
public:
    using MidiChannelSource = std::function<int()>;
    using CCTableSource = std::function<orvane::platform::foundation::PropertyValue::Dictionary()>;

    EngineMidiCiState(Engine& engine, MidiChannelSource midiChannel, CCTableSource ccTable)
        : engine_(engine), midiChannel_(std::move(midiChannel)), ccTable_(std::move(ccTable)) {}

    // Not owned; null (no set list: no songs) until the set-list manager exists.
    void SetSetListReader(const SetListSongReader* reader) { setLists_ = reader; }
    int NumOfSongs() const override;
    int CurrentSongOrder() const override;
    std::string SearchSongIdWithSongOrder(int order) const override;
    std::optional<std::string> SongTitleWithSongId(const std::string& songId) const override;
    std::optional<std::string> ProgramNameWithSongId(const std::string& songId, int layer) const override;
    std::optional<std::string> CurrentSetListTitle() const override;
    // The keyboard layers' program layers and knob-layer tables (not owned; null: none).
    void SetLayers(std::array<vesk::uilayer::BramelProgramLayer*, 2> programLayers,
                   std::array<const vesk::dspif::TrackUILayerTable*, 2> knobTables) {
        programLayers_ = programLayers;
        knobTables_ = knobTables;
    }
    vesk::uilayer::BramelProgramLayer* ProgramLayer(int layer) const override {
        return layer == 0 || layer == 1 ? programLayers_[std::size_t(layer)] : nullptr;
    }
    int InstrumentTrackCount() const override;
    int InstrumentPluginIdOfTrack(int index) const override;
    std::optional<std::string> PluginName(int pluginId) const override;
    float PluginParameter(int pluginId, int index) const override;
    // The engine's plug-ins do not tell the name of the program they hold.
    std::string PluginProgramName(int) const override { return {}; }
    int SequencerLayerMidiChannel(int layer) const override;
    vesk::dspif::TrackUILayer* KnobLayer(int layer, const std::string& instrumentName) const override;
    int GlobalMidiChannel() const override { return midiChannel_ ? midiChannel_() : 0; }
    orvane::platform::foundation::PropertyValue::Dictionary MidiCCSettings() const override {
        return ccTable_ ? ccTable_() : orvane::platform::foundation::PropertyValue::Dictionary{};
    }

private:
    Engine& engine_;
    MidiChannelSource midiChannel_;
    CCTableSource ccTable_;
    const SetListSongReader* setLists_ = nullptr;
    std::array<vesk::uilayer::BramelProgramLayer*, 2> programLayers_{};
    std::array<const vesk::dspif::TrackUILayerTable*, 2> knobTables_{};
};

} // namespace vesk::bramel
