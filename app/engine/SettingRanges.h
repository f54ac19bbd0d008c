// The ranges of the global settings the engine takes. The settings repair brings stored values into
// them, and the engine checks them again where it takes a value, so no path (a damaged settings file, a
// screen, a script) can hand the audio or sequencer threads a value outside them.
#pragma once

#include <algorithm>
#include <cmath>

namespace vesk::bramel {

inline constexpr int kTransposeMin = -24; // semitones
inline constexpr int kTransposeMax = 24;
inline constexpr int kMidiChannelMin = 0; // 0 omni, 1 to 16 a channel
inline constexpr int kMidiChannelMax = 16;
inline constexpr int kMasterTuneMin = 4200; // tenths of a hertz
inline constexpr int kMasterTuneMax = 4600;
inline constexpr float kMasterTuneMinHz = 420.0f;
inline constexpr float kMasterTuneMaxHz = 460.0f;
inline constexpr float kMasterTuneDefaultHz = 440.0f;
inline constexpr double kTempoMin = 20.0; // beats per minute
inline constexpr double kTempoMax = 1000.0;

inline int ClampTranspose(int semitones) {
    return std::clamp(semitones, kTransposeMin, kTransposeMax);
}
inline int ClampMidiChannel(int channel) {
    return std::clamp(channel, kMidiChannelMin, kMidiChannelMax);
}
// A tuning that is not a number is the default tuning.
inline float ClampMasterTuneHz(float hertz) {
    return std::isnan(hertz) ? kMasterTuneDefaultHz : std::clamp(hertz, kMasterTuneMinHz, kMasterTuneMaxHz);
}

} // namespace vesk::bramel
