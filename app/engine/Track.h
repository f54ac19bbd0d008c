// Tracks: named, ordered lists of plug-in ids (instrument, master and bus tracks), the delegator through
// which a track reaches its plug-ins (the engine), and the engine's track list.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vesk::bramel {

class EnginePlugin;
class Track;

// Implemented by the engine: a track forwards plug-in look-ups and changes to it.
class TrackDelegator {
public:
    virtual ~TrackDelegator() = default;
    virtual EnginePlugin* GetPluginAt(Track& track, int position) = 0;
    virtual EnginePlugin* GetPluginById(int id) = 0;
    virtual void InsertPlugin(Track& track, std::unique_ptr<EnginePlugin> component, int position,
                              bool post) = 0;
    virtual void ReplacePlugin(Track& track, std::unique_ptr<EnginePlugin> component, int position,
                               bool post) = 0;
    virtual void RemovePlugin(Track& track, int position, bool post) = 0;
    virtual void PluginsReordered(Track& track) = 0;
};

class Track {
public:
    enum Type : int { kInstrument = 0, kMaster = 1, kBus = 2 };

    Track(std::string name, TrackDelegator* delegator) : delegator_(delegator), name_(std::move(name)) {}
    virtual ~Track() = default;
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    virtual void SetEnabled(bool enabled) { enabled_ = enabled; }
    virtual bool IsEnabled() const { return enabled_; }
    // The developer host's mark of the track whose plug-in is being edited (main thread sets it; any
    // thread may read it).
    void SetFlag(bool flag) { flag_.store(flag, std::memory_order_relaxed); }
    bool GetFlag() const { return flag_.load(std::memory_order_relaxed); }
    virtual Type GetType() const = 0;
    virtual std::string GetTypeName() const = 0;

    const std::string& GetName() const { return name_; }
    const std::vector<int>& GetPluginIds() const { return pluginIds_; }
    int GetPluginCount() const { return static_cast<int>(pluginIds_.size()); }
    // The id at a position, -1 outside the list.
    int GetPluginIdAt(int position) const;

    EnginePlugin* GetPluginAt(int position);
    EnginePlugin* GetPluginById(int id);
    // The first instrument's id, -1 when none.
    int GetInstrumentPluginId();
    // The last id when its plug-in exists and is an effect, else -1.
    int GetLastEffectPluginId();
    void SetInstrumentPlugin(std::unique_ptr<EnginePlugin> component, bool post);
    // Writes an id into the list; the position used, -1 for an unsupported kind.
    int PlacePluginId(int id, int kind, int position);
    void RemovePluginId(int id);
    // Moves the id at `from` to `to` under the track's lock; positions outside the list change nothing.
    // The render core reads the list without a lock while it renders: other threads move plug-ins
    // through the engine (Engine::MovePlugin), which calls this between blocks.
    void MovePlugin(int from, int to);
    void RemovePlugin(int position, bool post);
    void RemoveAllPlugins(bool post);

private:
    int firstInstrumentPosition_();

    std::recursive_mutex lock_;
    TrackDelegator* delegator_;
    std::vector<int> pluginIds_;
    std::string name_;
    bool enabled_ = true;
    std::atomic<bool> flag_{false};
};

class MidiTrack final : public Track {
public:
    using Track::Track;
    Type GetType() const override { return kInstrument; }
    std::string GetTypeName() const override { return "Instrument"; }
};

class MasterTrack final : public Track {
public:
    using Track::Track;
    Type GetType() const override { return kMaster; }
    std::string GetTypeName() const override { return "Master"; }
};

class BusTrack final : public Track {
public:
    using Track::Track;
    Type GetType() const override { return kBus; }
    std::string GetTypeName() const override { return "Bus"; }
};

// The engine's tracks: instrument tracks, bus tracks and one master track, all owned.
struct TrackList {
    std::vector<std::unique_ptr<Track>> instrumentTracks;
    std::vector<std::unique_ptr<Track>> busTracks;
    std::unique_ptr<Track> masterTrack;

    // Bus tracks and instrument tracks are appended; a master track is taken only when none is set
    // (a second one is discarded).
    void AddTrack(std::unique_ptr<Track> track);
    Track* FindTrackByName(const std::string& name) const;
    Track* FindBusTrackByName(const std::string& name) const;
    Track* FindAnyTrackByName(const std::string& name) const;
    // Removes and returns the track (from whichever list holds it); null when not listed.
    std::unique_ptr<Track> Remove(Track* track);
};

// A fresh track name: a new random UUID in its string form.
std::string MakeTrackName();

} // namespace vesk::bramel
