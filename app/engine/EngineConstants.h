// Sizes, rates and limits of the app engine, in one place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk::bramel {

// Track MIDI rings (sequencer thread -> audio thread): 256 slots, 255 usable. One sequencer pass
// delivers everything that arrived since the previous one; a pass that runs late (a loaded machine)
// carries a burst that a small ring would drop.
inline constexpr std::size_t kTrackMidiRingCapacity = 256;
// Engine-to-screen event rings: 128 slots, 127 usable each.
inline constexpr std::size_t kEventRingCapacity = 128;
// Longest track name an event carries (UUID strings are 36 bytes).
inline constexpr std::size_t kEventTextCapacity = 64;
// Drain period of the event notifier: the single-precision value of 1/30 s.
inline constexpr float kEventDrainIntervalSeconds = 1.0f / 30.0f;

// Task mailbox: nodes made at construction; the pool grows in chunks of this size.
inline constexpr std::size_t kMailServerInitialNodes = 64;
inline constexpr std::size_t kMailServerChunkNodes = 64;
inline constexpr std::size_t kMailServerMaxChunks = 4096;
inline constexpr int kTaskKindCount = 16;

// Render core.
inline constexpr float kEngineSampleRate = 44100.0f;
inline constexpr int kSlotBufferFrames = 2048; // every slot output buffer, samples
inline constexpr int kInitialBufferFrames = 2048;
inline constexpr std::size_t kSlotMidiListCapacity = 128;
inline constexpr std::size_t kSlotParameterRingCapacity = 1024;
inline constexpr std::size_t kMacroNoticeRingCapacity = 128;
inline constexpr int kMaxPluginOutputs = 8;

// Output stage: target = 10^((V + 3 + B) / 20) * 0.977237 / 1.995262; -200 dB or lower is silence.
inline constexpr float kSilentProgramVolumeDb = -200.0f;
inline constexpr float kOutputStageOffsetDb = 3.0f;
inline constexpr float kOutputStageNumerator = 0.977237f;
inline constexpr float kOutputStageDenominator = 1.995262f;
inline constexpr float kOutputStageRampPerSecond = 20.0f; // gain step = 20 / sample rate per sample
inline constexpr float kProgramBoostDb = 6.0f;
// The loudest program volume the stage takes (the volume pane's top); louder values are held there, so
// the target gain stays finite.
inline constexpr float kLoudestProgramVolumeDb = 6.0f;

// Output fader: fades and mono mix ramp over this many samples; mono is a 0.5 mix.
inline constexpr int kFaderRampSamples = 512;
inline constexpr float kMonoMix = 0.5f;
// Handshakes with the audio thread poll every 10 ms and give up after this long.
inline constexpr int kHandshakePollMilliseconds = 10;
inline constexpr int kHandshakeTimeoutMilliseconds = 500;

// Soft clipper: linear below the knee, exactly 1 at |x| = 1.
inline constexpr float kSoftClipKnee = 0.42264974f;
inline constexpr float kSoftClipGain = 1.2383127f;

// Event codes of the engine-to-screen rings.
enum EngineEventCode : int {
    kEventTrackAdded = 1,
    kEventTrackDeleted = 2,
    kEventTrackAddedAlias = 3,
    kEventTrackReordered = 4,
    kEventTrackNoteTriggered = 5,
    kEventTrackNoteTriggerStopped = 6,
    kEventTrackProgramChange = 7,
    kEventPluginAdded = 0x10,
    kEventPluginDeleted = 0x20,
    kEventPluginReordered = 0x30,
    kEventPluginReplaced = 0x40,
    kEventSeqPlayingStateChanged = 0x100,
    kEventSeqTempoChanged = 0x200,
    kEventSeqMidiChannelChanged = 0x300,
    kEventAudioClipped = 0x1000,
    kEventAudioStart = 0x2000,
    kEventSSTStateChanged = 0x3000,
    kEventPluginParameterUpdated = 0x10000,
    kEventMacroParameterUpdated = 0x20000,
    kEventMacroProgramChanged = 0x30000,
    kEventProjectDidLoaded = 0x100000,
};

} // namespace vesk::bramel
