// The engine's view of its sequencer: thread control, song transport and data, tempo and sync, live and
// on-screen keyboard MIDI, track registration, the two keyboard layers and MIDI channels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::bramel {

class Track;

// One note of a song: start and length in ticks (480 per quarter note).
struct SongNote {
    std::int32_t start = 0;
    std::int32_t length = 0;
    std::int8_t note = 0;
    std::int8_t velocity = 0;
};

// One timed message of a song's controller data.
struct SongEvent {
    std::int32_t tick = 0;
    std::vector<std::uint8_t> bytes;
};

class SequencerHost {
public:
    virtual ~SequencerHost() = default;
    virtual void SetSampleRate(int rate) = 0;
    virtual bool IsRunning() const = 0;
    virtual void StopThread() = 0;
    virtual int StartThread() = 0;
    virtual void StartSong(std::uint64_t hostTime) = 0;
    virtual void StopSong(std::uint64_t hostTime) = 0;
    virtual void Reserved8() {}
    virtual bool IsSongPlaying() const = 0;
    virtual int GetSongPosition() const = 0;
    virtual int GetSongLength() const = 0;
    virtual void SetSyncMode(int mode) = 0;
    virtual float GetTempo() const = 0;
    virtual void SetTempo(std::uint64_t hostTime, float beatsPerMinute) = 0;
    virtual bool LoadSongNotes(const std::string& trackName, const std::vector<SongNote>& notes) = 0;
    virtual bool LoadSongControllers(const std::string& trackName, const std::vector<SongEvent>& events) = 0;
    virtual void ClearSong() = 0;
    virtual void SetSongFollowsLayers(bool follows) = 0;
    virtual void SendKeyboardMidi(const std::string& trackName, std::uint64_t hostTime,
                                  const std::vector<std::uint8_t>& bytes) = 0;
    virtual void ReceiveExternalMidi(std::int32_t sourceId, std::uint64_t hostTime,
                                     const std::vector<std::uint8_t>& bytes) = 0;
    virtual void RemoveSource(std::int32_t sourceId) = 0;
    virtual void AllNotesOff(std::uint64_t hostTime) = 0;
    virtual void Advance(std::uint64_t hostTime, std::uint64_t nanoseconds) = 0;
    virtual int GetTrackVelocity(const std::string& trackName) = 0;
    virtual void SetLayer1Target(const std::string& trackName) = 0;
    virtual void RegisterTrack(const Track& track) = 0;
    virtual void UnregisterTrack(const Track& track) = 0;
    virtual void OnTrackInstrumentReplaced(const Track& track) = 0;
    virtual void OnPluginEvent(const Track& track, int code, int id) = 0;
    // A 12-byte block from the C allocator; the caller frees it.
    virtual void GetStateChunk(void** data, std::uint32_t* size) = 0;
    virtual void SetStateChunk(const void* data, std::uint32_t size) = 0;
    virtual void Reset() = 0;
    virtual bool IsLayerEnabled(int layer) = 0;
    virtual void SetLayerEnabled(int layer, bool enabled) = 0;
    virtual void SetLayer0Target(const std::string& trackName) = 0;
    virtual void SetLayerOctave(int layer, int octave) = 0;
    virtual void SetLayerKeyRange(int layer, std::uint16_t packedRange) = 0;
    virtual void SetSplitMode(bool split) = 0;
    virtual void AssignTrackToLayer(const std::string& trackName, int layer) = 0;
    virtual void SetMidiChannel(int channel) = 0;
    virtual int GetMidiChannel() const = 0;
    virtual void SetLayerMidiChannel(int layer, int channel) = 0;
    virtual int GetLayerMidiChannel(int layer) const = 0;
    virtual void SetDualLayerMode(bool on) = 0;
    virtual bool IsDualLayerMode() const = 0;
};

} // namespace vesk::bramel
