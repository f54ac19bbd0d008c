// Constants shared by the app's own effects (limiter, hall reverb, channel strip), whose time
// constants are fixed for the engine's rate of 44,100 Hz.
#pragma once

#include <cstdint>

namespace vesk::effect::appfx {

inline constexpr float kSampleRate = 44100.0f;
// One-pole smoothing of parameter targets, per sample (a time constant of about 7.3 ms).
inline constexpr float kSmoothing = 0.003112887f;
inline constexpr float kUnit127 = 0.007874016f;        // 1 / 127
inline constexpr std::uint32_t kChunkVersion = 0x1000; // limiter and reverb chunks
inline constexpr std::size_t kChunkBytes = 64;
inline constexpr std::size_t kChunkValuesOffset = 4;
// Smoothed values closer than this to their target snap onto it (keeps them out of subnormal range).
inline constexpr float kSnapDistance = 1e-20f;

// Bytes of the reset request that clears an effect's state at its sample offset: the engine's
// internal reset (F4 03) and the older form F4 was preceded by (FA 03).
inline constexpr std::uint8_t kInternalResetStatus = 0xF4;
inline constexpr std::uint8_t kLegacyResetStatus = 0xFA;
inline constexpr std::uint8_t kResetKind = 0x03;

} // namespace vesk::effect::appfx
