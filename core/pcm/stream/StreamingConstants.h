// Sizes, limits and timings of the streaming sample engine and its streaming thread, in one place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk::bramel::PCM::VirtualPCM {

// Request and completion rings between the audio thread and the streaming thread (entries).
inline constexpr std::uint32_t kRingCapacity = 4096;
// Flush waits while this many requests (or more) are written but not yet taken by the thread.
inline constexpr std::uint32_t kFlushOutstandingLimit = 2048;
// Name of the streaming thread (at most 15 characters for the kernel).
inline constexpr const char* kStreamingThreadName = "Orvane VMT";
// Pause of the thread while finished tasks wait for room in the completion ring (nanoseconds).
inline constexpr long kPollSleepNanoseconds = 10'000;
// Longest single blocking wait of the audio side for the streaming thread (nanoseconds); the wait
// is repeated until the condition holds, so this only bounds one sleep, never the whole wait.
inline constexpr long kAudioWaitSliceNanoseconds = 200'000;
// Longest single hold-back wait of the streaming thread while a render runs (nanoseconds).
inline constexpr long kHoldBackSliceNanoseconds = 1'000'000;
// Longest single sleep of the streaming thread with nothing to read (nanoseconds); a published
// request, a flag change or a stop ends it early, so at rest it wakes once a second.
inline constexpr long kIdleWaitSliceNanoseconds = 1'000'000'000;

// Pages: 4096 bytes = 2048 samples; lines: a quarter page, 1024 bytes = 512 samples.
inline constexpr std::uint32_t kPageBytes = 4096;
inline constexpr std::uint32_t kPageSamples = 2048;
inline constexpr std::uint32_t kPageSampleShift = 11;
inline constexpr std::uint32_t kLineBytes = 1024;
inline constexpr std::uint32_t kLineSamples = 512;
inline constexpr int kLinesPerPage = 4;
inline constexpr std::uint32_t kPagePoolSize = 12'288;
inline constexpr std::size_t kPageMemoryBytes = std::size_t{kPagePoolSize} * kPageBytes; // 48 MB
// Every wave keeps its first pages (in playback order) for its whole life.
inline constexpr int kHeadPageCount = 4;
// Pages each voice keeps requested ahead of its next page.
inline constexpr int kVoiceWindowPages = 16;
// Data files open at once.
inline constexpr int kFileSlotCount = 16;
// Task pools.
inline constexpr std::size_t kWaveInitTaskCount = 8192;
inline constexpr std::size_t kPageInitTaskCount = 8192;
// Time of one page (2048 samples at 44,100 Hz) in nanoseconds, as the single-precision value used
// for page deadlines.
inline constexpr float kPagePeriodNanoseconds = 46'439'908.0f;
// Concert pitch used for pitch ratios.
inline constexpr float kConcertPitchHz = 440.0f;
inline constexpr int kConcertPitchKey = 69;

} // namespace vesk::bramel::PCM::VirtualPCM
