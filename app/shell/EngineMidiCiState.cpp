#include "app/shell/EngineMidiCiState.h"

#include "app/engine/Engine.h"

namespace vesk::bramel {

int EngineMidiCiState::InstrumentTrackCount() const {
    auto tracks = engine_.ReadTracks();
    return int(tracks->instrumentTracks.size());
}

int EngineMidiCiState::InstrumentPluginIdOfTrack(int index) const {
    auto tracks = engine_.ReadTracks();
    if (index < 0 || std::size_t(index) >= tracks->instrumentTracks.size()) return -1;
    Track& track = *tracks->instrumentTracks[std::size_t(index)];
    return track.GetPluginCount() == 0 ? -1 : track.GetPluginIdAt(0);
}

std::optional<std::string> EngineMidiCiState::PluginName(int pluginId) const {
    const EnginePlugin* plugin = engine_.GetPlugin(pluginId);
    if (plugin == nullptr) return std::nullopt;
    return plugin->name;
}

float EngineMidiCiState::PluginParameter(int pluginId, int index) const {
    const EnginePlugin* plugin = engine_.GetPlugin(pluginId);
    return plugin == nullptr ? 0.0f : plugin->macroValue(index);
}

int EngineMidiCiState::SequencerLayerMidiChannel(int layer) const {
    return engine_.GetSequencerHost().GetLayerMidiChannel(layer);
}

} // namespace vesk::bramel
