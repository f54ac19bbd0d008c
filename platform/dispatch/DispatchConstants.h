// Limits and priorities of the dispatch layer.
#pragma once

#include <cstddef>

namespace orvane::platform::dispatch {

// Linux keeps at most 15 bytes of a thread's name (16 with the terminating zero).
inline constexpr std::size_t kMaxThreadNameBytes = 15;

// Real-time (SCHED_FIFO) priorities asked for: the audio thread, then the sequencer's 8 ms pass thread.
// The streaming thread takes the priority just below whichever thread renders (none when that thread
// has none).
inline constexpr int kAudioThreadRealtimePriority = 70;
inline constexpr int kSequencerThreadRealtimePriority = 60;

// Worker count of each global queue: the hardware threads, at least this many.
inline constexpr unsigned kMinGlobalQueueWorkers = 2;

} // namespace orvane::platform::dispatch
