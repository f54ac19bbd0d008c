/*
 * Keeps a track's ordered list of plug-in ids, and the lists of tracks by type. A track holds ids
 * only: it asks its delegator for the plug-ins themselves and hands it requests to insert, replace
 * or remove them, while PlacePluginId, RemovePluginId and MovePlugin change the id list. An
 * instrument is placed at the front of that list. TrackList owns its tracks, and Remove passes
 * that ownership back to the caller.
 */
#include "app/engine/Track.h"

#include "app/engine/EnginePlugin.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace vesk::bramel {

int Track::GetPluginIdAt(int position) const {
    return position >= 0 && position < GetPluginCount() ? pluginIds_[static_cast<std::size_t>(position)] : -1;
}

EnginePlugin* Track::GetPluginAt(int position) {
    return delegator_ ? delegator_->GetPluginAt(*this, position) : nullptr;
}

EnginePlugin* Track::GetPluginById(int id) {
    if (id < 0 || delegator_ == nullptr)
        return nullptr;
    return delegator_->GetPluginById(id);
}

// Ids whose plug-in the delegator does not return are passed over, so without a delegator the
// answer is -1.
int Track::firstInstrumentPosition_() {
    for (int position = 0; position < GetPluginCount(); ++position) {
        EnginePlugin* plugin = GetPluginById(pluginIds_[static_cast<std::size_t>(position)]);
        if (plugin != nullptr && plugin->kind() == kPluginInstrument)
            return position;
    }
    return -1;
}

int Track::GetInstrumentPluginId() {
    return GetPluginIdAt(firstInstrumentPosition_());
}

int Track::GetLastEffectPluginId() {
    std::lock_guard guard(lock_);
    if (pluginIds_.empty())
        return -1;
    const int id = pluginIds_.back();
    EnginePlugin* plugin = GetPluginById(id);
    return plugin != nullptr && plugin->kind() == kPluginEffect ? id : -1;
}

// Takes ownership: with no delegator to pass it to, the component is destroyed on return.
void Track::SetInstrumentPlugin(std::unique_ptr<EnginePlugin> component, bool post) {
    if (component == nullptr || delegator_ == nullptr)
        return;
    if (component->kind() != kPluginInstrument) {
        // Appended where it is placed: a count read here could be stale (an insertion posted before this one
        // not yet made) and would race with the rendering thread making it.
        delegator_->InsertPlugin(*this, std::move(component), -1, post);
        return;
    }
    const int position = firstInstrumentPosition_();
    if (position >= 0 && pluginIds_[static_cast<std::size_t>(position)] >= 0) {
        delegator_->ReplacePlugin(*this, std::move(component), 0, post);
    } else {
        delegator_->InsertPlugin(*this, std::move(component), 0, post);
    }
}

// Returns the position used, or -1 for a kind it does not place. At position 0 or above,
// instrument 3 put into effects [7, 9] gives [3, 7, 9], and instrument 4 after that replaces it:
// [4, 7, 9]. Effect 5 at position 1 then gives [4, 5, 7, 9].
int Track::PlacePluginId(int id, int kind, int position) {
    if (kind == kPluginInstrument || kind == kPluginMixer) {
        if (position >= 0) {
            const int found = firstInstrumentPosition_();
            if (found >= 0 && pluginIds_[static_cast<std::size_t>(found)] >= 0) {
                pluginIds_[0] = id;
            } else {
                pluginIds_.insert(pluginIds_.begin(), id);
            }
        } else if (!pluginIds_.empty()) {
            pluginIds_[0] = id;
        } else {
            pluginIds_.push_back(id);
        }
        return 0;
    }
    if (kind == kPluginEffect) {
        if (position >= 0 && position <= GetPluginCount()) {
            pluginIds_.insert(pluginIds_.begin() + position, id);
            return position;
        }
        // A negative position appends; so does one past the end (it cannot be honoured).
        pluginIds_.push_back(id);
        return GetPluginCount() - 1;
    }
    return -1;
}

void Track::RemovePluginId(int id) {
    std::lock_guard guard(lock_);
    auto it = std::find(pluginIds_.begin(), pluginIds_.end(), id);
    if (it != pluginIds_.end())
        pluginIds_.erase(it);
}

void Track::MovePlugin(int from, int to) {
    {
        // Held only while the list changes: the block ends before the delegator is told, so the
        // lock taken here is free again by then.
        std::lock_guard guard(lock_);
        const int count = GetPluginCount();
        if (from < 0 || from >= count || to < 0 || to >= count)
            return;
        // A rotation in place: the engine moves plug-ins on the audio thread, where the list must not
        // grow its storage.
        const auto first = pluginIds_.begin();
        if (to < from) {
            // Moves one id and shifts those between: in [1, 2, 3, 4], from 3 to 1 gives [1, 4, 2,
            // 3]; in the other branch, from 0 to 2 gives [2, 3, 1, 4].
            std::rotate(first + to, first + from, first + from + 1);
        } else {
            std::rotate(first + from, first + from + 1, first + to + 1);
        }
    }
    if (delegator_ != nullptr)
        delegator_->PluginsReordered(*this);
}

void Track::RemovePlugin(int position, bool post) {
    if (delegator_ != nullptr)
        delegator_->RemovePlugin(*this, position, post);
}

void Track::RemoveAllPlugins(bool post) {
    // From the last to the first, so that a removal does not shift the positions still to come.
    for (int position = GetPluginCount() - 1; position >= 0; --position)
        RemovePlugin(position, post);
}

void TrackList::AddTrack(std::unique_ptr<Track> track) {
    if (track == nullptr)
        return;
    switch (track->GetType()) {
    case Track::kBus:
        busTracks.push_back(std::move(track));
        break;
    case Track::kInstrument:
        instrumentTracks.push_back(std::move(track));
        break;
    case Track::kMaster:
        // The first master stays; a later one is destroyed with the argument.
        if (masterTrack == nullptr)
            masterTrack = std::move(track);
        break;
    }
}

Track* TrackList::FindTrackByName(const std::string& name) const {
    for (const auto& track : instrumentTracks) {
        if (track->GetName() == name)
            return track.get();
    }
    return nullptr;
}

Track* TrackList::FindBusTrackByName(const std::string& name) const {
    for (const auto& track : busTracks) {
        if (track->GetName() == name)
            return track.get();
    }
    return nullptr;
}

// On a shared name an instrument track wins over a bus, and a bus over the master.
Track* TrackList::FindAnyTrackByName(const std::string& name) const {
    if (Track* track = FindTrackByName(name))
        return track;
    if (Track* track = FindBusTrackByName(name))
        return track;
    return masterTrack != nullptr && masterTrack->GetName() == name ? masterTrack.get() : nullptr;
}

std::unique_ptr<Track> TrackList::Remove(Track* track) {
    for (auto* list : {&instrumentTracks, &busTracks}) {
        auto it = std::find_if(list->begin(), list->end(), [&](const auto& t) { return t.get() == track; });
        if (it != list->end()) {
            std::unique_ptr<Track> removed = std::move(*it);
            list->erase(it);
            return removed;
        }
    }
    if (track != nullptr && masterTrack.get() == track)
        return std::move(masterTrack);
    return nullptr;
}

std::string MakeTrackName() {
    // One generator for each thread, so concurrent calls need no lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::uint64_t> draw;
    std::uint64_t high = draw(generator);
    std::uint64_t low = draw(generator);
    // The third group of the text always starts with 4: 1234 becomes 4234. The fourth starts with
    // 8, 9, A or B, as its top two bits are set to 10: FFFF becomes BFFF.
    high = (high & ~0xF000ull) | 0x4000ull;               // version 4
    low = (low & ~(0xC000ull << 48)) | (0x8000ull << 48); // RFC 4122 variant
    // Thirty-two hex digits, four hyphens and the closing zero.
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", unsigned(high >> 32),
                  unsigned((high >> 16) & 0xFFFF), unsigned(high & 0xFFFF), unsigned(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

} // namespace vesk::bramel
