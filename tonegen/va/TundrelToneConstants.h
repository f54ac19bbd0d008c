// Parameter indices, sizes and rates of the virtual-analogue tone generator, named in one place.
#pragma once

#include <cstdint>

namespace vesk::bramel::plugin::va::tg {

inline constexpr int kParameterCount = 654;
inline constexpr int kVoiceCount = 32;
inline constexpr int kModulationSlots = 66;
inline constexpr int kWaveNumbers = 127;
inline constexpr int kBuiltInWaves = 6;
inline constexpr int kWaveCycle = 2048;
inline constexpr int kNotes = 128;
inline constexpr int kMonoStackSize = 16;
inline constexpr int kEventCapacity = 1024;
// Longest part of a sub oscillator sample that is decoded (seconds).
inline constexpr float kSubMaxDurationSeconds = 10.0f;
inline constexpr std::uint32_t kVoiceUnits = 4;
inline constexpr std::uint64_t kControlTicks = 1500; // microseconds
inline constexpr float kControlSeconds = 0.0015f;
inline constexpr int kDestinations = 74; // 74..511 are accepted and do nothing
inline constexpr int kSteps = 16;
inline constexpr int kPatchSlots = 16;
inline constexpr std::uint32_t kRandomSeed = 5489;
inline constexpr float kFilterClamp = 16.0f;
inline constexpr float kSilentLevel = 0.0001f;

// Parameter indices.
inline constexpr int kArpSwitch = 0, kArpType = 1, kArpSpeed = 2, kArpGate = 3, kAllocMode = 4,
                     kVoiceCountParam = 5, kPortamento = 6, kTranspose = 7, kFineTune = 8, kVcoDetune = 9,
                     kVcoSpread = 10, kVcoAnalog = 11, kVcoModType = 13, kVcoModMode = 14;
inline constexpr int kVcoFirst = 15,
                     kVcoRows = 9; // Switch, Wave, Ratio, Tune, Coarse, D Pitch, D Pan, Level, Mod Depth
inline constexpr int kNoiseLevel = 51, kNoiseBit = 52, kNoiseCutoff = 53, kFilterMode = 54, kFilterType = 55,
                     kFilterCutoff = 56, kFilterPeak = 57, kFilterEgInt = 58, kFilterKeyTrack = 59,
                     kAmpLevel = 60;
inline constexpr int kEgFirst = 61; // four envelopes of A, D, S, R
inline constexpr int kMgFirst = 77,
                     kMgRows = 7; // Key Sync, BPM Sync, Oneshot, Speed, Sync Speed, Depth, Target
inline constexpr int kArpActiveFirst = 91, kArpNoteFirst = 107;
inline constexpr int kMgStepFirst = 123, kMgStepRows = 80; // 16 each of Active, Shape, Skew, Depth, Roll
inline constexpr int kPatchFirstA = 283, kPatchFirstB = 339, kPatchRows = 4;
inline constexpr int kPitchbendRange = 315, kMidiPitchbend = 316, kMidiModWheel = 317, kWarpFirst = 318,
                     kWarpDepthFirst = 322, kPhaseFirst = 326, kPhaseRandFirst = 330, kEgDelayFirst = 334,
                     kMidiDamper = 338;
inline constexpr int kSubSwitch = 371, kSubLoopOn = 373, kSubSnapOn = 374, kSubReverse = 375, kSubStart = 376,
                     kSubLength = 377, kSubLoopStart = 378, kSubSemi = 379, kSubLevel = 380, kSubFade = 381,
                     kSubSource = 382, kSubFolder = 383, kSubSample = 384;

// Modulation destinations.
inline constexpr int kDestPitch = 1, kDestFineTune = 2, kDestDetune = 3, kDestSpread = 4, kDestTune = 5,
                     kDestCoarse = 9, kDestLevel = 13, kDestModDepth = 17, kDestRatio = 21,
                     kDestNoiseLevel = 25, kDestNoiseBit = 26, kDestNoiseCutoff = 27, kDestCutoff = 28,
                     kDestResonance = 29, kDestAmpLevel = 30, kDestEgFirst = 31, kDestMg1Speed = 51,
                     kDestDPitch = 53, kDestDPan = 57, kDestWarpDepth = 61, kDestEgDelay = 65,
                     kDestSubLevel = 69, kDestSubPitch = 70, kDestSubStart = 71, kDestSubLength = 72,
                     kDestSubLoopStart = 73;

// Envelope indices within a voice, and their states.
inline constexpr int kFilterEg = 0, kAmpEg = 1;
inline constexpr int kEgDelay = 0, kEgAttack = 1, kEgDecay = 2, kEgIdle = 3, kEgRelease = 4, kEgDamp = 5;

// Allocation modes.
inline constexpr int kPoly = 0, kMonoLegato = 1, kMonoRetrigger = 2;

} // namespace vesk::bramel::plugin::va::tg
