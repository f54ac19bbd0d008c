// What a program layer asks of the app engine: the keyboard layer's enable switch, which of the
// layer's instrument tracks plays (resumed, fed by the layer's live MIDI) and which are suspended, the
// tracks' channel-strip level, and the two ends of a program change (smooth transition mode before it,
// the scratch pass after it). The app engine implements it; tests use an engine that records the calls.
//
// Threads: a program layer calls these on the main thread or on its own load thread, one call at a
// time (under the layer's lock). Implementations post tasks or act on atomics and never wait for the
// render thread without a bound.
#pragma once

#include <cstdint>
#include <string>

namespace vesk::bramel {

class ProgramLayerEngine {
public:
    virtual ~ProgramLayerEngine() = default;

    // Enables or disables keyboard layer 0 or 1 in the sequencer at once.
    virtual void SetLayerEnabled(std::uint8_t layerIndex, bool enabled) = 0;
    // Posts a task that resumes the instrument plug-in of the named track (engine task 6).
    virtual void ResumeTrackInstrument(const std::string& trackName) = 0;
    // Posts a task that suspends the instrument plug-in of the named track (engine task 7).
    virtual void SuspendTrackInstrument(const std::string& trackName) = 0;
    // Live MIDI of the sequencer's first layer record goes to the named track (engine task 5); used
    // for program layer 1.
    virtual void SetPrimaryLayerTrack(const std::string& trackName) = 0;
    // Live MIDI of the sequencer's second layer record goes to the named track, directly; used for
    // program layer 0.
    virtual void SetSecondaryLayerTrack(const std::string& trackName) = 0;
    // Sends the level (parameter 0) to the channel strip of the named instrument track.
    virtual void SetTrackChannelStripValue(const std::string& trackName, float level) = 0;
    // A program change begins: records whether smooth sound transition is working.
    virtual void ApplySmoothSoundTransitionMode() = 0;
    // A program change ends: without a working smooth transition, renders every track once into
    // discarded buffers and closes the transition state.
    virtual void RenderScratchPass() = 0;
};

} // namespace vesk::bramel
