// Sizes and thresholds of the sample storage, in one place.
#pragma once

#include <cstdint>

namespace vesk::bramel::PCM {

// Storage kinds of a slot.
inline constexpr int kStorageNone = 0;
inline constexpr int kStorageMemory = 1;
inline constexpr int kStorageVirtual = 2;

// Every valid voice handle is at least this; smaller results of StartVoice are plain zone indices.
inline constexpr int kVoiceHandleBase = 4096;
// The zero page: 131,072 silent 16-bit samples (256 KB).
inline constexpr std::uint32_t kZeroPageSamples = 131'072;
// A multisound of this many samples or more may be streamed.
inline constexpr std::uint64_t kStreamThresholdSamples = 0x400000; // 4,194,304
// Streaming keeps up with pitch ratios up to this one.
inline constexpr double kStreamMaxPitchRatio = 2.5;
// Key up to which the pitch ratios of the storage decision are taken: 95 for package 5, else 120.
inline constexpr int kRatioLimitKey = 120;
inline constexpr int kRatioLimitKeyPackage5 = 95;
inline constexpr int kPackageWithLowRatioLimit = 5;
// Live voice handles a storage keeps at most.
inline constexpr int kMaxLiveVoiceHandles = 1024;

// What the tone generator builds its storage with.
inline constexpr int kDefaultSlots = 16;
inline constexpr int kDefaultWaveCapacity = 1760;
inline constexpr int kDefaultVoiceCapacity = 240;

} // namespace vesk::bramel::PCM
