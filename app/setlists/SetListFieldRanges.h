// The ranges of the song fields a set list carries: each number a song holds is kept inside what its
// screen can set (a file from elsewhere may hold anything: NaN, 1e300, the integer limits). Set lists are
// brought into range when read, and the values applied to the engine and the program layers are
// clamped again where they are applied.
#pragma once

#include "app/setlists/BramelSetListRecord.h"

namespace vesk::bramel {

// Program volume: the pane's -30..+6 dB, or its mute at -200 dB.
inline constexpr double kLowestProgramVolumeDb = -30.0;
inline constexpr double kHighestProgramVolumeDb = 6.0;
inline constexpr double kMutedProgramVolumeDb = -200.0;
// The layer editor's octave shifts.
inline constexpr int kLowestLayerOctave = -2;
inline constexpr int kHighestLayerOctave = 2;

// Brings every number of a song dictionary (its layer settings and macro values included) into its
// field's range: NaN becomes the field's default, anything outside the range its nearest end (for a
// choice, such as the instrument type or the layer mode, its default: no choice is nearer than another).
// Values inside their range, and fields that are not numbers, stay as they are.
void ClampSongFields(BramelSetListRecord::Dictionary& song);

// The values as applied: NaN gives the default, the rest is clamped.
double ClampProgramVolumeDb(double decibels);
float ClampLayerLevel(double level);
int ClampLayerOctave(double octave);
int ClampLayerMidiChannel(double channel);
int ClampSplitPoint(double splitPoint);
float ClampKnobValue(double value);

} // namespace vesk::bramel
