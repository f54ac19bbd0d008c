// The engine's sequencer host over a sequencer: forwards every operation to it.
#pragma once

#include "app/engine/SequencerHost.h"
#include "app/engine/Track.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace vesk::bramel {

// Adapts a concrete sequencer type to the virtual SequencerHost interface, so that type needs
// matching member functions but no common base class. Most calls go straight to the owned
// sequencer on the caller's thread, with arguments and results unchanged. No lock is taken here,
// so any synchronisation has to come from the sequencer or the caller. Track registration is
// narrowed to the track's name, while sample-rate changes, plug-in notices and state restoring
// stop here without reaching the sequencer.
template <typename Sequencer> class Seq final : public SequencerHost {
public:
    // Takes ownership of the sequencer. It must not be null, since the forwarding methods
    // dereference it without a check.
    Seq(std::unique_ptr<Sequencer> sequencer, int sampleRate)
        : sequencer_(std::move(sequencer)), sampleRate_(sampleRate) {}

    // Gives access to members of the concrete type that the interface lacks. The reference is
    // valid only while this object lives.
    Sequencer& sequencer() { return *sequencer_; }

    // Has no effect: sampleRate_ keeps the value given at construction and the sequencer isn't
    // told.
    void SetSampleRate(int rate) override { (void)rate; }
    // A const unique_ptr still yields a non-const sequencer, so the const methods here compile
    // even if the sequencer's own getters aren't const.
    bool IsRunning() const override { return sequencer_->IsRunning(); }
    void StopThread() override { sequencer_->StopThread(); }
    int StartThread() override { return sequencer_->StartThread(); }
    void StartSong(std::uint64_t hostTime) override { sequencer_->StartSong(hostTime); }
    void StopSong(std::uint64_t hostTime) override { sequencer_->StopSong(hostTime); }
    bool IsSongPlaying() const override { return sequencer_->IsSongPlaying(); }
    int GetSongPosition() const override { return sequencer_->GetSongPosition(); }
    int GetSongLength() const override { return sequencer_->GetSongLength(); }
    void SetSyncMode(int mode) override { sequencer_->SetSyncMode(mode); }
    float GetTempo() const override { return sequencer_->GetTempo(); }
    void SetTempo(std::uint64_t hostTime, float bpm) override { sequencer_->SetTempo(hostTime, bpm); }
    bool LoadSongNotes(const std::string& name, const std::vector<SongNote>& notes) override {
        return sequencer_->LoadSongNotes(name, notes);
    }
    bool LoadSongControllers(const std::string& name, const std::vector<SongEvent>& events) override {
        return sequencer_->LoadSongControllers(name, events);
    }
    void ClearSong() override { sequencer_->ClearSong(); }
    void SetSongFollowsLayers(bool follows) override { sequencer_->SetSongFollowsLayers(follows); }
    void SendKeyboardMidi(const std::string& name, std::uint64_t hostTime,
                          const std::vector<std::uint8_t>& bytes) override {
        sequencer_->SendKeyboardMidi(name, hostTime, bytes);
    }
    void ReceiveExternalMidi(std::int32_t source, std::uint64_t hostTime,
                             const std::vector<std::uint8_t>& bytes) override {
        sequencer_->ReceiveExternalMidi(source, hostTime, bytes);
    }
    void RemoveSource(std::int32_t source) override { sequencer_->RemoveSource(source); }
    void AllNotesOff(std::uint64_t hostTime) override { sequencer_->AllNotesOff(hostTime); }
    void Advance(std::uint64_t hostTime, std::uint64_t nanoseconds) override {
        sequencer_->Advance(hostTime, nanoseconds);
    }
    int GetTrackVelocity(const std::string& name) override { return sequencer_->GetTrackVelocity(name); }
    void SetLayer1Target(const std::string& name) override { sequencer_->SetLayer1Target(name); }
    // Only the name is handed over, not the Track. UnregisterTrack passes the name read at that
    // later moment, so it must equal the one registered for the two calls to refer to the same
    // entry.
    void RegisterTrack(const Track& track) override { sequencer_->RegisterTrack(track.GetName()); }
    void UnregisterTrack(const Track& track) override { sequencer_->UnregisterTrack(track.GetName()); }
    void OnTrackInstrumentReplaced(const Track& track) override { (void)track; }
    void OnPluginEvent(const Track& track, int code, int id) override {
        (void)track;
        (void)code;
        (void)id;
    }
    // 12 bytes: int 0, int 4, four zero bytes (little-endian ints).
    void GetStateChunk(void** data, std::uint32_t* size) override {
        // The content is constant and doesn't reflect the sequencer's state. Spelling it out as
        // bytes keeps the layout the same on any host: bytes 4 to 7 are 4, 0, 0, 0, which reads as
        // 4 with the low byte first.
        static constexpr std::uint8_t kChunk[12] = {0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
        *data = std::malloc(sizeof kChunk);
        *size = *data != nullptr ? std::uint32_t(sizeof kChunk) : 0;
        // If malloc fails, the caller gets a null pointer with size 0, and the copy must be
        // skipped because memcpy may not write to null.
        if (*data != nullptr)
            std::memcpy(*data, kChunk, sizeof kChunk);
    }
    // Accepts any data and size without reading them. GetStateChunk returns the same bytes each
    // time, so there is no saved state to bring back.
    void SetStateChunk(const void* data, std::uint32_t size) override {
        (void)data;
        (void)size;
    }
    void Reset() override { sequencer_->Reset(); }
    bool IsLayerEnabled(int layer) override { return sequencer_->IsLayerEnabled(layer); }
    void SetLayerEnabled(int layer, bool enabled) override { sequencer_->SetLayerEnabled(layer, enabled); }
    void SetLayer0Target(const std::string& name) override { sequencer_->SetLayer0Target(name); }
    void SetLayerOctave(int layer, int octave) override { sequencer_->SetLayerOctave(layer, octave); }
    // The 16-bit range is passed on still packed; splitting it into its parts is left to the
    // sequencer.
    void SetLayerKeyRange(int layer, std::uint16_t range) override {
        sequencer_->SetLayerKeyRange(layer, range);
    }
    void SetSplitMode(bool split) override { sequencer_->SetSplitMode(split); }
    void AssignTrackToLayer(const std::string& name, int layer) override {
        sequencer_->AssignTrackToLayer(name, layer);
    }
    void SetMidiChannel(int channel) override { sequencer_->SetMidiChannel(channel); }
    int GetMidiChannel() const override { return sequencer_->GetMidiChannel(); }
    void SetLayerMidiChannel(int layer, int channel) override {
        sequencer_->SetLayerMidiChannel(layer, channel);
    }
    int GetLayerMidiChannel(int layer) const override { return sequencer_->GetLayerMidiChannel(layer); }
    void SetDualLayerMode(bool on) override { sequencer_->SetDualLayerMode(on); }
    bool IsDualLayerMode() const override { return sequencer_->IsDualLayerMode(); }

private:
    // Sole owner: the sequencer is destroyed together with this object.
    std::unique_ptr<Sequencer> sequencer_;
    int sampleRate_;
};

} // namespace vesk::bramel
