/*
 * Passes calls from the three interfaces straight to the engine on the caller's thread, with
 * arguments neither checked nor clamped here. Only the control-change callback is adapted on its
 * way, because its signature differs from the engine's handler. The engine is held by reference,
 * so it must outlive this object.
 */
#include "app/shell/EngineBindings.h"

#include "app/engine/Engine.h"

namespace vesk::bramel {

void EngineBindings::SetLayerEnabled(std::uint8_t layerIndex, bool enabled) {
    engine_.SetLayerEnabled(layerIndex, enabled);
}
void EngineBindings::ResumeTrackInstrument(const std::string& trackName) {
    engine_.ResumeTrackInstrument(trackName);
}
void EngineBindings::SuspendTrackInstrument(const std::string& trackName) {
    engine_.SuspendTrackInstrument(trackName);
}
void EngineBindings::SetPrimaryLayerTrack(const std::string& trackName) {
    engine_.SetPrimaryLayerTrack(trackName);
}
void EngineBindings::SetSecondaryLayerTrack(const std::string& trackName) {
    engine_.SetSecondaryLayerTrack(trackName);
}
void EngineBindings::SetTrackChannelStripValue(const std::string& trackName, float level) {
    engine_.SetTrackChannelStripValue(trackName, level);
}
void EngineBindings::ApplySmoothSoundTransitionMode() {
    engine_.ApplySmoothSoundTransitionMode();
}
void EngineBindings::RenderScratchPass() {
    engine_.RenderScratchPass();
}

// Ownership of the curve moves through to the engine; the caller gives up its pointer with the
// call.
void EngineBindings::SetVelocityCurve(std::unique_ptr<VelocityCurveBase> curve) {
    engine_.SetVelocityCurve(std::move(curve));
}
void EngineBindings::SetMasterTune(float hertz) {
    engine_.SetMasterTune(hertz);
}
void EngineBindings::SetTranspose(int semitones) {
    engine_.SetTranspose(semitones);
}
void EngineBindings::SetMonoMix(bool mono) {
    engine_.SetMonoMix(mono);
}
void EngineBindings::SetSmoothSoundTransitionEnabled(bool enabled) {
    engine_.SetSmoothSoundTransitionEnabled(enabled);
}
// The sequencer host is asked for on each call, not cached, so no pointer to it can go stale here.
void EngineBindings::SetMidiChannel(int channel) {
    engine_.GetSequencerHost().SetMidiChannel(channel);
}
void EngineBindings::SetSyncMode(int mode) {
    engine_.GetSequencerHost().SetSyncMode(mode);
}
void EngineBindings::SetTempo(std::uint64_t hostTime, float beatsPerMinute) {
    engine_.GetSequencerHost().SetTempo(hostTime, beatsPerMinute);
}

void EngineBindings::SetControlChangeCallback(ControlChangeCallback callback) {
    // An empty callback has to clear the handler explicitly: wrapped in the lambda below, it would
    // look like a set handler and be called on the next control change.
    if (!callback) {
        engine_.SetControlChangeHandler({});
        return;
    }
    // The lambda owns the callback and does not capture this object. It widens both bytes to int,
    // so controller 74 with value 127 arrives as the ints 74 and 127, and hands the callback's
    // result back to the engine.
    engine_.SetControlChangeHandler([callback = std::move(callback)](const std::string& track,
                                                                     std::uint8_t controller,
                                                                     std::uint8_t value) {
        return callback(track, int(controller), int(value));
    });
}

void EngineBindings::SendTrackMidi(const std::string& trackKey, std::uint64_t hostTime,
                                   const std::vector<std::uint8_t>& bytes) {
    engine_.SendKeyboardMidi(trackKey, hostTime, bytes);
}

} // namespace vesk::bramel
