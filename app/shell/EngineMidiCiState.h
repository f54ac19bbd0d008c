// What MIDI-CI reports of the running app, read from the engine (instrument tracks, their plug-ins and
// the sequencer's layer channels) and the global settings. There are no set lists, program screens or
// knob layers yet: no songs, and no program or knob layer for either keyboard layer. Main thread only.
#pragma once

#include "app/midi/ci/MidiCiAppState.h"

#include <functional>

namespace vesk::bramel {

class Engine;

class EngineMidiCiState final : public MidiCiAppState {
public:
    using MidiChannelSource = std::function<int()>;
    using CCTableSource = std::function<orvane::platform::foundation::PropertyValue::Dictionary()>;

    EngineMidiCiState(Engine& engine, MidiChannelSource midiChannel, CCTableSource ccTable)
        : engine_(engine), midiChannel_(std::move(midiChannel)), ccTable_(std::move(ccTable)) {}

    int NumOfSongs() const override { return 0; }
    int CurrentSongOrder() const override { return -1; }
    std::string SearchSongIdWithSongOrder(int) const override { return {}; }
    std::optional<std::string> SongTitleWithSongId(const std::string&) const override { return std::nullopt; }
    std::optional<std::string> ProgramNameWithSongId(const std::string&, int) const override { return std::nullopt; }
    std::optional<std::string> CurrentSetListTitle() const override { return std::nullopt; }
    vesk::uilayer::BramelProgramLayer* ProgramLayer(int) const override { return nullptr; }
    int InstrumentTrackCount() const override;
    int InstrumentPluginIdOfTrack(int index) const override;
    std::optional<std::string> PluginName(int pluginId) const override;
    float PluginParameter(int pluginId, int index) const override;
    // The engine's plug-ins do not tell the name of the program they hold.
    std::string PluginProgramName(int) const override { return {}; }
    int SequencerLayerMidiChannel(int layer) const override;
    vesk::dspif::TrackUILayer* KnobLayer(int, const std::string&) const override { return nullptr; }
    int GlobalMidiChannel() const override { return midiChannel_ ? midiChannel_() : 0; }
    orvane::platform::foundation::PropertyValue::Dictionary MidiCCSettings() const override {
        return ccTable_ ? ccTable_() : orvane::platform::foundation::PropertyValue::Dictionary{};
    }

private:
    Engine& engine_;
    MidiChannelSource midiChannel_;
    CCTableSource ccTable_;
};

} // namespace vesk::bramel
