// The process's serial reader queue for memory-resident multisamples: one worker thread of our own
// that reads recordings from sample data files in the order they were queued, so the audio thread that
// asks for a multisound never waits for a file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/pcm/MultiSample.h"

namespace vesk::bramel::PCM {

// One recording to read: `length` bytes at `fileOffset` of the data file (plus its guard slot) into the
// memory from sample index `firstIndex` on. A request without a path only keeps `memory` alive until the
// queue reaches it (so a released buffer is freed on the reader thread).
struct ReadRequest {
    std::uint32_t length = 0;
    std::string path;
    std::uint32_t fileOffset = 0;
    std::shared_ptr<MultiSampleMemory> memory;
    std::int32_t firstIndex = 0;
    std::int32_t loopStartIndex = 0;
    std::int32_t guardIndex = 0;
    std::int32_t recording = 0; // index of the recording in memory->recordings
};

// Reads one recording: the bytes at the request's offset are unscrambled, the buffer is allocated on
// first use, the recording copied in, its guard slot set to the loop-start sample, and the recording
// marked ready. A cancelled memory is left alone; a missing file or a short read leaves zeros.
void ReadRecording(const ReadRequest& request);

class SampleReaderQueue {
public:
    // Label of the queue (and, shortened, name of its thread).
    static constexpr const char* kLabel = "org.orvane.orvane.pcmreader";

    // The one queue of the process, made on first use and kept until exit. Its thread starts with the
    // first request.
    static SampleReaderQueue& Shared();

    void Enqueue(ReadRequest request);
    // Handles every request queued so far and joins the thread; the next request starts it again. For
    // code that must leave no thread behind (a plug-in module about to be unloaded).
    void EndThread();
    // Blocks until every multisound load asked for so far has been made (see LoadsAsked) and every
    // request queued so far has been handled.
    void WaitUntilIdle();

    // Loads that an audio thread asked a loader thread for and that will queue their reads here:
    // the asking side counts them before it hands them over (lock-free), the loader once it has made
    // them, so WaitUntilIdle also covers reads not queued yet.
    void LoadsAsked(int count) { loadsInFlight_.fetch_add(count, std::memory_order_acq_rel); }
    void LoadsMade(int count) { loadsInFlight_.fetch_sub(count, std::memory_order_acq_rel); }

    SampleReaderQueue(const SampleReaderQueue&) = delete;
    SampleReaderQueue& operator=(const SampleReaderQueue&) = delete;

private:
    SampleReaderQueue();
    void Run_();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<ReadRequest> requests_;
    bool busy_ = false;
    bool ending_ = false;
    std::atomic<int> loadsInFlight_{0};
    std::thread thread_;
    // Serialises EndThread callers, which join outside mutex_.
    std::mutex endMutex_;
};

} // namespace vesk::bramel::PCM
