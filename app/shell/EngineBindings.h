// The app engine seen through the narrow interfaces the program layers, the global settings and the
// assignable control layer are written against. Each call forwards to the engine (sequencer settings go
// to its sequencer host); nothing is kept here.
#pragma once

#include "app/hosting/ProgramLayerEngine.h"
#include "app/midi/ControlChangeEngine.h"
#include "app/shell/SettingsEngine.h"

namespace vesk::bramel {

class Engine;

class EngineBindings final : public ProgramLayerEngine, public SettingsEngine, public ControlChangeEngine {
public:
    explicit EngineBindings(Engine& engine) : engine_(engine) {}

    // Program layers.
    void SetLayerEnabled(std::uint8_t layerIndex, bool enabled) override;
    void ResumeTrackInstrument(const std::string& trackName) override;
    void SuspendTrackInstrument(const std::string& trackName) override;
    void SetPrimaryLayerTrack(const std::string& trackName) override;
    void SetSecondaryLayerTrack(const std::string& trackName) override;
    void SetTrackChannelStripValue(const std::string& trackName, float level) override;
    void ApplySmoothSoundTransitionMode() override;
    void RenderScratchPass() override;

    // Global settings.
    void SetVelocityCurve(std::unique_ptr<VelocityCurveBase> curve) override;
    void SetMasterTune(float hertz) override;
    void SetTranspose(int semitones) override;
    void SetMonoMix(bool mono) override;
    void SetSmoothSoundTransitionEnabled(bool enabled) override;
    void SetMidiChannel(int channel) override;
    void SetSyncMode(int mode) override;
    void SetTempo(std::uint64_t hostTime, float beatsPerMinute) override;

    // Control changes.
    void SetControlChangeCallback(ControlChangeCallback callback) override;
    void SendTrackMidi(const std::string& trackKey, std::uint64_t hostTime,
                       const std::vector<std::uint8_t>& bytes) override;

private:
    Engine& engine_;
};

} // namespace vesk::bramel
