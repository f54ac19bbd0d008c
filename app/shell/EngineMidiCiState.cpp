/*
 * Answers each query afresh from the set-list reader, the engine or the knob tables, and caches no
 * result. Song IDs are numbers in the reader but decimal text towards the caller, with 0 and the
 * empty text both standing for no song. A caller goes from an order to an ID text and from there
 * to titles and program names, or from a track index to a plug-in ID and on to its name and
 * parameters.
 */
#include "app/shell/EngineMidiCiState.h"

#include "app/engine/Engine.h"

#include <charconv>

namespace vesk::bramel {

namespace {

// The song ID a decimal text names; 0 for anything else.
std::uint64_t songIdOf(const std::string& text) {
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The whole text must be used up: "12" gives 12, while "12a" stops at the letter and gives 0.
    // Empty text, a minus sign and a number too large for 64 bits also give 0.
    return error == std::errc() && end == text.data() + text.size() ? id : 0;
}

} // namespace

int EngineMidiCiState::NumOfSongs() const {
    return setLists_ != nullptr ? setLists_->SongCount() : 0;
}

int EngineMidiCiState::CurrentSongOrder() const {
    return setLists_ != nullptr ? setLists_->CurrentSongOrder() : -1;
}

std::string EngineMidiCiState::SearchSongIdWithSongOrder(int order) const {
    const std::uint64_t id = setLists_ != nullptr ? setLists_->SongIdAtOrder(order) : 0;
    // The empty text parses back to 0, so passing it on to the title or program query yields
    // nothing.
    return id == 0 ? std::string() : std::to_string(id);
}

std::optional<std::string> EngineMidiCiState::SongTitleWithSongId(const std::string& songId) const {
    const std::uint64_t id = songIdOf(songId);
    if (setLists_ == nullptr || id == 0)
        return std::nullopt;
    return setLists_->SongTitle(id);
}

std::optional<std::string> EngineMidiCiState::ProgramNameWithSongId(const std::string& songId,
                                                                    int layer) const {
    // Text that is no valid ID ends like an unknown song, before the reader is asked; the layer is
    // passed on unchecked.
    const std::uint64_t id = songIdOf(songId);
    if (setLists_ == nullptr || id == 0)
        return std::nullopt;
    return setLists_->ProgramName(id, layer);
}

std::optional<std::string> EngineMidiCiState::CurrentSetListTitle() const {
    if (setLists_ == nullptr)
        return std::nullopt;
    return setLists_->SetListTitle();
}

int EngineMidiCiState::InstrumentTrackCount() const {
    auto tracks = engine_.ReadTracks();
    return int(tracks->instrumentTracks.size());
}

int EngineMidiCiState::InstrumentPluginIdOfTrack(int index) const {
    auto tracks = engine_.ReadTracks();
    if (index < 0 || std::size_t(index) >= tracks->instrumentTracks.size())
        return -1;
    // The reference points into the list reached through tracks, so keep that local in scope until
    // the last use.
    Track& track = *tracks->instrumentTracks[std::size_t(index)];
    // Only the first plug-in counts; a track without one answers -1, just like an index out of
    // range.
    return track.GetPluginCount() == 0 ? -1 : track.GetPluginIdAt(0);
}

std::optional<std::string> EngineMidiCiState::PluginName(int pluginId) const {
    const EnginePlugin* plugin = engine_.GetPlugin(pluginId);
    if (plugin == nullptr)
        return std::nullopt;
    return plugin->name;
}

float EngineMidiCiState::PluginParameter(int pluginId, int index) const {
    const EnginePlugin* plugin = engine_.GetPlugin(pluginId);
    // A missing plug-in reads as 0, which a caller cannot tell from a parameter that is at 0.
    return plugin == nullptr ? 0.0f : plugin->macroValue(index);
}

vesk::dspif::TrackUILayer* EngineMidiCiState::KnobLayer(int layer, const std::string& instrumentName) const {
    // The layer is tested first because it indexes a two-element array.
    if ((layer != 0 && layer != 1) || knobTables_[std::size_t(layer)] == nullptr)
        return nullptr;
    const auto& table = *knobTables_[std::size_t(layer)];
    const auto it = table.find(instrumentName);
    // The pointer still belongs to the table entry; callers must not delete it or keep it beyond
    // that entry.
    return it == table.end() ? nullptr : it->second.get();
}

int EngineMidiCiState::SequencerLayerMidiChannel(int layer) const {
    return engine_.GetSequencerHost().GetLayerMidiChannel(layer);
}

} // namespace vesk::bramel
