// The per-voice state of the sample-based tone generator, four lanes to a block so that the per-frame
// ramps, filter and output sums run as 4-wide vector arithmetic (GCC vector extensions).
#pragma once

#include <cstdint>

#include "tonegen/qtg/QTGConstants.h"

namespace vesk::bramel::plugin::QTG {

typedef float QTGFloat4 __attribute__((vector_size(16)));
typedef std::int32_t QTGInt4 __attribute__((vector_size(16)));

// One parameter of a timbre or of the global set: the last integer value, the current and target real
// value, the normalised value it came from and whether it changed.
struct QTGParamSlot {
    std::int32_t value = 0;
    float current = 0.0f;
    float target = 0.0f;
    float normalised = 0.0f;
    bool changed = false;
};

// A note parked in a lane that must first fall silent (stop then restart).
struct QTGParkedNote {
    std::int32_t key = 0;
    std::int32_t timbre = 0;
    std::int32_t velocity = 0;
    std::int32_t channelFlags = 0;
    float panSpread = 0.0f;
    std::int32_t slot = 0;
    std::int32_t stereo = 0;
    std::int32_t right = 0;
    std::int32_t layer = 0;
    std::int32_t parts = 0;
};

// One frame of a group's prepared filter input: 2 D and 2 F after the frame's ramp steps, side by side on a
// 32-byte boundary so the pair may be written as one 256-bit vector, and x * m; one cache line.
struct alignas(64) QTGRenderRow {
    QTGFloat4 damp2, freq2;
    QTGFloat4 input;
};

// One frame of a group's left and right: first the gains after the frame's ramp steps, which the filter
// replaces with its output times them.
struct alignas(32) QTGStereo4 {
    QTGFloat4 left, right;
};

struct alignas(64) QTGVoiceParam {
    static constexpr float kNoZone = __builtin_nanf("");

    // Per-frame ramps (current, target, step per frame): oscillator gain, filter input gain m, damping D,
    // filter frequency coefficient F, left and right gain. The ramps stepped together lie side by side
    // (gain and m, D and F, left and right), each pair on a 32-byte boundary.
    QTGFloat4 gain, input;
    QTGFloat4 gainTarget, inputTarget;
    QTGFloat4 gainStep, inputStep;
    QTGFloat4 damp, freq;
    QTGFloat4 dampTarget, freqTarget;
    QTGFloat4 dampStep, freqStep;
    QTGFloat4 left, right;
    QTGFloat4 leftTarget, rightTarget;
    QTGFloat4 leftStep, rightStep;
    QTGFloat4 band, low; // state-variable filter integrators
    QTGFloat4 follower;  // level follower (peak with slow decay)

    std::uint32_t mask = 0; // bit l: lane l in use

    // Oscillator: 13-bit fixed point positions and increments, zone loop in sample indices.
    std::uint64_t position[kLanesPerGroup];
    std::uint32_t incBeforeLoop[kLanesPerGroup];
    std::uint32_t incInLoop[kLanesPerGroup];
    // The pitch offsets from the zone's root (semitones) the increments were last worked out for; NaN
    // when the lane starts.
    float incBeforeLoopFrom[kLanesPerGroup];
    float incInLoopFrom[kLanesPerGroup];
    std::uint32_t loopStart[kLanesPerGroup];
    std::uint32_t loopEnd[kLanesPerGroup];
    std::int32_t handle[kLanesPerGroup];
    float zoneLevel[kLanesPerGroup];
    // What the control update last read of the lane's zone: its root (semitones, with the fine tuning)
    // and its loop tuning. NaN: read the zone again (the lane's voice or slot changed, or the sample
    // source's zones may have).
    float zoneRoot[kLanesPerGroup] = {kNoZone, kNoZone, kNoZone, kNoZone};
    float zoneLoopTune[kLanesPerGroup] = {};
    // Last contiguous run of samples read for the lane: [runFirst, runFirst + runCount).
    const std::int16_t* runSamples[kLanesPerGroup];
    std::uint32_t runFirst[kLanesPerGroup];
    std::uint32_t runCount[kLanesPerGroup];

    // Control state. The accumulator gains kControlRateHz per frame; a lane updates when it reaches the
    // integer sample rate.
    QTGInt4 controlAccumulator;
    std::int32_t filterEgState[kLanesPerGroup];
    std::int32_t ampEgState[kLanesPerGroup];
    float filterEgLevel[kLanesPerGroup];
    float ampEgLevel[kLanesPerGroup];
    std::int32_t filterEgHold[kLanesPerGroup];
    std::int32_t ampEgHold[kLanesPerGroup];
    float velocityAmp[kLanesPerGroup];
    // What the control update takes from the timbre's envelope parameters, the key and the sample rate,
    // worked out when any of them changes (rateVersion against the generator's count of changes to the
    // lane's timbre; 0 when the lane starts): the envelopes' rates per frame (the reciprocals of their
    // time constants in frames), their hold lengths in frames and the level's key tracking factor.
    float filterAttackRate[kLanesPerGroup];
    float filterDecayRate[kLanesPerGroup];
    float filterReleaseRate[kLanesPerGroup];
    float ampAttackRate[kLanesPerGroup];
    float ampDecayRate[kLanesPerGroup];
    float ampReleaseRate[kLanesPerGroup];
    std::int32_t filterHoldFrames[kLanesPerGroup];
    std::int32_t ampHoldFrames[kLanesPerGroup];
    float ampKeyFactor[kLanesPerGroup];
    // Likewise from the timbre's filter and level parameters, the velocity, the key and the layer: the
    // filter envelope's amount, the key and velocity terms of the cutoff index, the resonance and input
    // trim read from the tables, and the square of the layer's level.
    float filterEgAmount[kLanesPerGroup];
    float cutoffKeyTerm[kLanesPerGroup];
    float cutoffVelocityTerm[kLanesPerGroup];
    float resonance[kLanesPerGroup];
    float filterTrim[kLanesPerGroup];
    float layerGain[kLanesPerGroup];
    std::uint32_t rateVersion[kLanesPerGroup];

    // Note data.
    std::int32_t key[kLanesPerGroup];
    std::int32_t timbre[kLanesPerGroup];
    std::int32_t layer[kLanesPerGroup];
    std::int32_t stereo[kLanesPerGroup];
    std::int32_t rightChannel[kLanesPerGroup]; // right voice of a stereo pair
    std::int32_t velocity[kLanesPerGroup];
    std::int32_t gate[kLanesPerGroup];
    std::int32_t slot[kLanesPerGroup];
    std::int32_t channelFlags[kLanesPerGroup];
    float panSpread[kLanesPerGroup];
    float notePitch[kLanesPerGroup];        // key + tuning offset, semitones
    std::int32_t startFlag[kLanesPerGroup]; // -1 while the voice plays, 0 to fade the oscillator out
    // 1 while the voice waits for its slot's multisound (struck while the slot was loading): it finds
    // its zone and starts its sample once the multisound is in place.
    std::int32_t awaitingSlot[kLanesPerGroup];
    QTGParkedNote parked[kLanesPerGroup];

    // Per-voice modulation generators of the two timbres (not part of the sound path).
    float mgPhase[kTimbreCount][kLanesPerGroup];
    float mgOutput[kTimbreCount][kLanesPerGroup];
    std::uint16_t mgRandom[kTimbreCount][kLanesPerGroup];
    bool mgNewCycle[kTimbreCount][kLanesPerGroup];
};

} // namespace vesk::bramel::plugin::QTG
