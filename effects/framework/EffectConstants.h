// Named constants of the effect subsystem: table sizes, rates, smoothing and hand-over figures that the
// effect framework and the effect units share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk::bramel::effect {

// Effect types of a slot: 0 "Bypass" .. 45 "Test Tone".
inline constexpr int kEffectTypeCount = 46;
inline constexpr int kMaxEffectType = kEffectTypeCount - 1;

// Slot parameters: 0 "Effect Type", 1 "Effect Switch", 2..11 "Edit1".."Edit10".
inline constexpr int kSlotParameterCount = 12;
inline constexpr int kTypeParameter = 0;
inline constexpr int kSwitchParameter = 1;
inline constexpr int kFirstEditParameter = 2;
inline constexpr int kLastEditParameter = 11;
inline constexpr int kEditCount = 10;
inline constexpr int kMaxEditValue = 127;

// The rate every unit designs its coefficients, delays and phase increments for (Hz).
inline constexpr float kEngineSampleRate = 44100.0f;

// Room for timed messages reserved in every unit and adapted block, so filling lists never allocates.
inline constexpr std::size_t kMessageCapacity = 128;

// The engine's internal message kind: status 0xF4; F4 03 resets a unit at its sample.
inline constexpr std::uint8_t kInternalMessageStatus = 0xF4;
inline constexpr std::uint8_t kInternalResetKind = 0x03;

// HandleEvent codes.
inline constexpr int kEventReset = 5;
inline constexpr int kEventAlternateReset = 2;

// One-pole smoothing of unit values: value <- target * r + value * (1 - r).
inline constexpr float kSmoothingRate = 0.003f;
inline constexpr float kImmediateRate = 1.0f;

// Slot hand-over: the cross-fade lasts sampleRate / kFadeStepPerSecond samples (8 ms); the new unit runs
// with its time-constant flag set for the blocks covering the first kTimeConstantSeconds after a change.
inline constexpr float kFadeStepPerSecond = 124.99999f;
inline constexpr float kTimeConstantSeconds = 0.008f;

// Glide of the slot's on/off wet gain: about 321 samples time constant.
inline constexpr float kSwitchGlideKeep = 0.99688709f;
inline constexpr float kSwitchGlideTake = 0.003112888f;
// The switch glide ends on its target once this close to it.
inline constexpr float kSwitchGlideSnap = 1e-4f;

// Work buffers a slot prepares before the first block, so the render thread does not allocate for
// blocks up to this length (longer blocks grow the buffers once).
inline constexpr unsigned kPreparedBlockFrames = 2048;

// Delay-memory pool of a slot: number of equal blocks.
inline constexpr std::uint64_t kFxMemoryBlockCount = 2;

} // namespace vesk::bramel::effect
