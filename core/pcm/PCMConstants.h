// Sizes, limits and file-name suffixes of the sound-data package format, in one place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk::bramel::PCM {

// Number of package indices (0..25) that name sound-data packages of the sample-based tone generator.
inline constexpr std::size_t kPackageCount = 26;

// File-name suffixes of the three files of a package, appended to the package's stem.
inline constexpr const char* kMultiSoundFileSuffix = "_mspara.bin.mod";
inline constexpr const char* kZoneFileSuffix = "_smplpara.bin.mod";
inline constexpr const char* kSampleDataFileSuffix = "_smpldata.bin.mod";

// Record sizes in bytes.
inline constexpr std::size_t kMultiSoundInfoSize = 12;
inline constexpr std::size_t kSampleParameterSize = 24;

// A multisample parameter file is smaller than this many bytes (at most 833 records).
inline constexpr std::size_t kMultiSoundFileLimitBytes = 10000;

// A multisound has at most this many zones (an 8-bit count).
inline constexpr std::size_t kMaxZonesPerMultiSound = 255;

// Bytes per sample of the sample data file (16-bit signed little-endian mono).
inline constexpr std::size_t kBytesPerSample = 2;

// Most sample positions one memory-resident multisound may hold (256 MB of samples); recordings that
// would go beyond are held as one silent position, so outside zone records never cause a huge buffer.
inline constexpr std::uint64_t kMaxMemoryMultiSampleSamples = 128ull * 1024 * 1024;

// Sample rate of all package recordings in Hz.
inline constexpr double kPackageSampleRate = 44100.0;

} // namespace vesk::bramel::PCM
