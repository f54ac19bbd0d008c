// The one check of the values a host hands an instrument processor (sample rate, master tune, tempo,
// normalised parameters), shared by both processors and their tone generators. A value that fails is
// ignored and the last good one stays, so nothing downstream ever converts a NaN, an infinity or an
// out-of-range number into an index or an integer.
#pragma once

#include <algorithm>
#include <cmath>

namespace orvane::engine {

// Sample rates the processors run at (Hz). The top leaves every sample count and integer rate (also
// after 2x oversampling) far inside 32 bits.
inline constexpr float kMinHostSampleRateHz = 1000.0f;
inline constexpr float kMaxHostSampleRateHz = 768000.0f;
// Master tune (Hz of A4): an octave either way of 440 Hz covers every tuning standard in use.
inline constexpr float kMinHostMasterTuneHz = 220.0f;
inline constexpr float kMaxHostMasterTuneHz = 880.0f;
// Tempo (BPM) a host may send; each processor then applies its own range.
inline constexpr float kMaxHostTempoBpm = 1000.0f;

inline bool ValidSampleRate(float hz) {
    return hz >= kMinHostSampleRateHz && hz <= kMaxHostSampleRateHz;
}
inline bool ValidMasterTune(float hz) {
    return hz >= kMinHostMasterTuneHz && hz <= kMaxHostMasterTuneHz;
}
inline bool ValidTempo(float bpm) {
    return bpm > 0.0f && bpm <= kMaxHostTempoBpm;
}

// A normalised parameter value: a finite value is held to 0..1; anything else gives `lastGood`.
inline float ValidNormalised(float value, float lastGood) {
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : lastGood;
}

} // namespace orvane::engine
