// Names of the virtual-analogue synthesizer's parameter numbers (rows of TundrelParameterTable), for
// code that picks a row or a group of rows by number: single rows by their table name, repeated blocks
// (oscillators, envelopes, LFO steps, virtual patches, sub-oscillator) by their first row and stride.
#pragma once

#include "tonegen/va/TundrelParameterMap.h"

namespace vesk::bramel::plugin::va::param {

// Voice.
inline constexpr int kArpSwitch = 0;
inline constexpr int kArpType = 1;
inline constexpr int kArpSpeed = 2;
inline constexpr int kArpGate = 3;
inline constexpr int kAllocMode = 4;
inline constexpr int kVoiceCount = 5;
inline constexpr int kPortamento = 6;
inline constexpr int kTranspose = 7;
inline constexpr int kFineTune = 8;
inline constexpr int kVcoDetune = 9;
inline constexpr int kVcoSpread = 10;
inline constexpr int kVcoAnalog = 11;
inline constexpr int kVcoModType = 13;
inline constexpr int kVcoModMode = 14;

// The four oscillators: nine rows each from kVco1, in this order.
inline constexpr int kVcoCount = 4;
inline constexpr int kVco1 = 15;
inline constexpr int kVcoStride = 9;
inline constexpr int kVcoSwitch = 0;
inline constexpr int kVcoWave = 1;
inline constexpr int kVcoRatio = 2;
inline constexpr int kVcoTune = 3;
inline constexpr int kVcoCoarse = 4;
inline constexpr int kVcoDetunePitch = 5;
inline constexpr int kVcoDetunePan = 6;
inline constexpr int kVcoLevel = 7;
inline constexpr int kVcoModDepth = 8;
// Row `offset` of oscillator `vco` (0..3).
constexpr int Vco(int vco, int offset) {
    return kVco1 + vco * kVcoStride + offset;
}

// Noise, filter and amplifier.
inline constexpr int kNoiseLevel = 51;
inline constexpr int kNoiseBit = 52;
inline constexpr int kNoiseCutoff = 53;
inline constexpr int kFilterMode = 54;
inline constexpr int kFilterType = 55;
inline constexpr int kFilterCutoff = 56;
inline constexpr int kFilterPeak = 57;
inline constexpr int kFilterEgInt = 58;
inline constexpr int kFilterKeyTrack = 59;
inline constexpr int kAmpLevel = 60;
// The four envelopes (filter, amplifier, 3, 4): attack, decay, sustain, release from kFilterEgAttack.
inline constexpr int kFilterEgAttack = 61;
inline constexpr int kAmpEgAttack = 65;
inline constexpr int kEg3Attack = 69;
inline constexpr int kEg4Attack = 73;
inline constexpr int kEgLastRow = 76;

// The two LFOs: seven rows each from kLfo1 (key sync, BPM sync, one-shot, speed, sync speed, depth,
// target), then sixteen steps of active, shape, skew, depth and roll.
inline constexpr int kLfo1 = 77;
inline constexpr int kLfo2 = 84;
inline constexpr int kLfoSpeed = 3;
inline constexpr int kLfoDepth = 5;
inline constexpr int kLfoTarget = 6;
inline constexpr int kLfoLastRow = 6;
inline constexpr int kLfo1Speed = kLfo1 + kLfoSpeed;
inline constexpr int kLfo1Depth = kLfo1 + kLfoDepth;
inline constexpr int kLfo1Target = kLfo1 + kLfoTarget;
inline constexpr int kLfo2Speed = kLfo2 + kLfoSpeed;
inline constexpr int kLfo2Depth = kLfo2 + kLfoDepth;
inline constexpr int kLfo2Target = kLfo2 + kLfoTarget;
inline constexpr int kSteps = 16;
inline constexpr int kArpActive1 = 91;
inline constexpr int kArpNote1 = 107;
inline constexpr int kLfo1Active1 = 123;
inline constexpr int kLfo1Shape1 = 139;
inline constexpr int kLfo1Skew1 = 155;
inline constexpr int kLfo1Depth1 = 171;
inline constexpr int kLfo2Active1 = 203;
inline constexpr int kLfo2Shape1 = 219;
inline constexpr int kLfo2Skew1 = 235;
inline constexpr int kLfo2Depth1 = 251;

// Virtual patches: source, control, target and depth, four rows per patch, patches 1 to 8 from
// kPatch1 and 9 to 16 from kPatch9.
inline constexpr int kPatch1 = 283;
inline constexpr int kPatch9 = 339;
inline constexpr int kPatchesPerBlock = 8;
inline constexpr int kPatchStride = 4;
inline constexpr int kPatchSource = 0;
inline constexpr int kPatchControl = 1;
inline constexpr int kPatchTarget = 2;
inline constexpr int kPatchDepth = 3;

// Performance rows, oscillator shaping and envelope delays.
inline constexpr int kPitchbendRange = 315;
inline constexpr int kMidiPitchbend = 316;
inline constexpr int kMidiModWheel = 317;
inline constexpr int kVco1Warp = 318;      // .. 321
inline constexpr int kVco1WarpDepth = 322; // .. 325
inline constexpr int kVco1Phase = 326;     // .. 329
inline constexpr int kVco1PhaseRand = 330; // .. 333
inline constexpr int kFilterEgDelay = 334; // then amplifier, EG 3, EG 4
inline constexpr int kMidiDamper = 338;

// Sub-oscillator.
inline constexpr int kSubSwitch = 371;
inline constexpr int kSubOldSample = 372;
inline constexpr int kSubLoopOn = 373;
inline constexpr int kSubSnapOn = 374;
inline constexpr int kSubReverse = 375;
inline constexpr int kSubStart = 376;
inline constexpr int kSubLength = 377;
inline constexpr int kSubLoopStart = 378;
inline constexpr int kSubSemi = 379;
inline constexpr int kSubLevel = 380;
inline constexpr int kSubFade = 381;
// Stored with the sample choice: its reset and its package (section of the sample list).
inline constexpr int kSubSampleReset = 382;
inline constexpr int kSubSamplePackage = 383;
inline constexpr int kSubSample = 384;
inline constexpr int kSubSamplePackagePositions = 32768;

// Effect slots: type and switch of each slot, then its edit values (TundrelParameterMap).
inline constexpr int kInsertFxType = kEffectSlotFirstIndex;
inline constexpr int kModFxType = kEffectSlotFirstIndex + kEffectSlotParameterCount;
inline constexpr int kAmbiFxType = kEffectSlotFirstIndex + 2 * kEffectSlotParameterCount;
inline constexpr int kEffectSwitch = 1;
inline constexpr int kEffectEditValues = 2;

} // namespace vesk::bramel::plugin::va::param
