// Sizes, rates and limits of the sample-based tone generator, in one place.
#pragma once

#include <cstdint>

namespace vesk::bramel::plugin::QTG {

// Two layered timbres (A and B) with four velocity layers each, left and right channel slots.
inline constexpr int kTimbreCount = 2;
inline constexpr int kLayerCount = 4;
inline constexpr int kStorageSlots = 16; // slot = timbre * 8 + layer * 2 + channel
inline constexpr int kPackageCount = 26;
inline constexpr int kStorageWaves = 1760;
inline constexpr int kStorageEngineVoices = 240;

inline constexpr int kTimbreParamCount = 82;
inline constexpr int kGlobalParamCount = 23;
inline constexpr int kUserScaleCount = 12;
inline constexpr int kNotesPerOctave = 12;

// Voices are processed four at a time, one VOICE_PARAM block per group of four lanes.
inline constexpr int kLanesPerGroup = 4;

// A render runs in chunks of at most this many frames (the size of the generator's mix buffers).
inline constexpr int kMaxChunkFrames = 2048;
// Frames of a group's output stage kept between its preparation and the mix (a power of two).
inline constexpr int kRenderRingFrames = 64;

// Time-stamped MIDI event ring.
inline constexpr int kEventRingSize = 1024;

// Receive channel 255: every channel.
inline constexpr int kReceiveAllChannels = 255;

// Control updates per second and voice (the control accumulator adds this every frame).
inline constexpr int kControlRateHz = 690;

// Render gate: seconds of output below kSilenceThreshold before the generator stops rendering.
inline constexpr float kSilenceSeconds = 10.0f;
inline constexpr float kSilenceThreshold = 1e-10f;

// Oscillator fixed point: sample positions and increments carry 13 fraction bits.
inline constexpr int kPositionFractionBits = 13;
inline constexpr std::uint32_t kPositionOne = 1u << kPositionFractionBits; // 8192
inline constexpr float kSampleFullScale = 32767.0f;

// Tables of the pitch increment: semitones -88..127, cents in 1/256 semitone -256..513.
inline constexpr int kPitchTableLow = -88;
inline constexpr int kPitchTableHigh = 127;
inline constexpr int kPitchTableSize = kPitchTableHigh - kPitchTableLow + 1; // 216
inline constexpr int kCentTableLow = -256;
inline constexpr int kCentTableSize = 770;
inline constexpr int kFilterTableSize = 128;
inline constexpr int kVelocityAmpTableSize = 256;

// Highest pitch (semitones) a voice plays and the highest transposed key a zone is chosen for.
inline constexpr int kMaxPitch = 120;

// Starting cutoff coefficient of a lane (the lowest cutoff coefficient).
inline constexpr float kFilterStartCoefficient = 0.0011672f;
// Design frequency (Hz) of the start value of a new voice's filter input-gain ramp.
inline constexpr double kFilterInputStartHz = 12.978271799373287;

// Envelope states of a lane.
inline constexpr int kEgAttack = 0;
inline constexpr int kEgTopHold = 1;
inline constexpr int kEgDecay = 2;
inline constexpr int kEgRelease = 4;
inline constexpr int kEgQuickStop = 5;
inline constexpr int kEgStopRestart = 6;
inline constexpr int kEgIdle = 7;

// Random registers of the modulation generators start here after Setup.
inline constexpr std::uint16_t kMgRandomSeed = 28016;
// The equal-temperament random register of each tone generator starts here.
inline constexpr std::uint16_t kScaleRandomSeed = 28016;

// Velocities below this are raised to it at note-on.
inline constexpr int kMinimumNoteOnVelocity = 28;
// Level follower decay per frame.
inline constexpr float kFollowerDecay = 0.9998434f;

// Timbre parameter indexes (82 per timbre).
namespace TimbreParam {
enum : int {
    TriggerMode = 0,
    KeyAssignMode = 1,
    NoteOnControl = 2,
    HoldKeyZone = 3,
    BendRange = 4,
    MonoStereo = 5,
    Ms1WaveSelect = 6, // layer k: 6 + 3k
    Ms1BottomVelo = 7, // layer k: 7 + 3k
    Ms1Level = 8,      // layer k: 8 + 3k
    FineTune = 19,
    Transpose = 20,
    FilterCutoff = 21,
    FilterVelInt = 22,
    FilterEgInt = 23,
    FilterEgVelInt = 24,
    FilterKeyTrack = 25,
    FilterEgAttack = 26,
    FilterEgTopHold = 27,
    FilterEgDecay = 28,
    FilterEgSustain = 29,
    FilterEgRelease = 30,
    FilterEgHoldKeyTrack = 31,
    FilterEgDecayKeyTrack = 32,
    FilterEgReleaseKeyTrack = 33,
    AmpVelSens = 34,
    AmpKeyTrack = 35,
    AmpEgAttack = 36,
    AmpEgTopHold = 37,
    AmpEgDecay = 38,
    AmpEgSustain = 39,
    AmpEgRelease = 40,
    AmpEgHoldKeyTrack = 41,
    AmpEgDecayKeyTrack = 42,
    AmpEgReleaseKeyTrack = 43,
    EgKeyTrackCenter = 44,
    EgKeyTrackUpper = 45,
    EgKeyTrackLower = 46,
    MgWaveform = 47,
    MgFrequency = 48,
    MgKeySync = 49,
    MgTempoSync = 50,
    MgBaseNote = 51,
    MgTimes = 52,
    OutputVolume = 53,
    PitchBend = 54,
    ModulationWheel = 55,
    Damper = 56,
    SoundEnable = 57,
    FilterResonance = 58,
    MgDest = 59,
    MgDepth = 60,
    PcmFileIndex = 61,
};
} // namespace TimbreParam

// Global parameter indexes (23).
namespace GlobalParam {
enum : int {
    MasterTune = 0,
    ScaleType = 1,
    ScaleKey = 2,
    ControlChange = 3,
    ProgramChange = 4,
    AfterTouch = 5,
    VirtualPatchCc1 = 6,        // .. 9
    VirtualPatchPolarity1 = 10, // .. 13
    OutputGain = 14,
};
} // namespace GlobalParam

// Values of the integer parameters.
inline constexpr int kTriggerMultiple = 0;
inline constexpr int kTriggerSingle = 1;
inline constexpr int kAssignMono = 0;
inline constexpr int kAssignPoly = 1;
inline constexpr int kNoteOnKeyOn = 0;
inline constexpr int kNoteOnKeyDamper = 1;
inline constexpr int kNoteOnKeyOff = 2;
inline constexpr int kMgDestPitch = 0;
inline constexpr int kMgDestCutoff = 1;
inline constexpr int kMgDestAmp = 2;
inline constexpr int kMgDestPan = 3;
inline constexpr int kScaleEqual = 0;
inline constexpr int kScaleEqualRandom = 1;
inline constexpr int kScalePureMajor = 2;
inline constexpr int kScalePureMinor = 3;
inline constexpr int kScaleUserFirst = 4;
inline constexpr int kDamperDown = 127;

} // namespace vesk::bramel::plugin::QTG
