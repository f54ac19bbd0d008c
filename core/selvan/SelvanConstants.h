// Rates, sizes and timings of the decoded-sample library and the sample part player.
#pragma once

#include <chrono>
#include <cstdint>

namespace vesk::selvan {

// Decoding.
inline constexpr float kSelvanMaxOutputRateHz = 44100.0f; // files above it are converted down
inline constexpr std::uint32_t kSelvanMaxChannels = 2;
inline constexpr std::uint64_t kSelvanReadChunkFrames = 2048;
inline constexpr float kSelvanInitialRateHz = 44100.0f;
// Label of the process-wide serial reader queue (reverse-domain prefix of the app, then the library's).
inline constexpr const char* kSelvanReaderQueueLabel = "org.orvane.pindle.selvan.pcmreader";

// Sample center: samples nobody holds are deleted this long after the release that dropped them.
inline constexpr std::chrono::nanoseconds kSelvanGracePeriod{4'000'000'000};

// Sample part player.
inline constexpr int kDunmarVoiceCount = 128;
inline constexpr double kDunmarReleaseFadeSeconds = 0.04;
inline constexpr float kDunmarStartMax = 0.9999f;
inline constexpr float kDunmarLengthMin = 0.0001f;
inline constexpr int kDunmarStepFractionBits = 12;   // pitch steps in 1/4096 frame per output sample
inline constexpr int kDunmarGlideShift = 15;         // glide accumulator = step × 32768
inline constexpr int kDunmarGlideRate = 256;         // accumulator change per sample per step of difference
inline constexpr int kDunmarRetriggerVelocity = 100; // velocity of the voice started when a file arrives
inline constexpr float kDunmarSampleScale = 1.0f / 32767.0f;

} // namespace vesk::selvan
