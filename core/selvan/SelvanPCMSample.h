// One decoded audio file, shared by reference count: 16-bit interleaved frames of at most
// `maxDuration` seconds, decoded once (synchronously or on the process-wide serial reader queue).
// Users test `isLoaded` (acquire) before they read the format and the data.
#pragma once

#include "core/selvan/ISelvanAudioReader.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vesk::selvan {

class SelvanPCMSample {
public:
    // Asynchronous: decoding is queued and holds one reference of the sample until it is done.
    SelvanPCMSample(std::string path, float maxDuration, bool asynchronous);
    ~SelvanPCMSample();
    SelvanPCMSample(const SelvanPCMSample&) = delete;
    SelvanPCMSample& operator=(const SelvanPCMSample&) = delete;

    void retain();
    // Never goes below 0.
    void release();
    std::int64_t retainCount() const;

    bool isLoaded() const { return loaded.load(std::memory_order_acquire); }
    // Blocks until every sample asked of a loader thread so far has been asked of the sample center
    // (see loadsAsked) and every job queued on the reader queue so far has run (tests and shutdown).
    static void waitForReaderQueue();
    // Runs the decodes queued so far and joins the reader queue's thread; the next decode starts it
    // again.
    static void endReaderQueue();
    // Samples an audio thread asked a loader thread for: counted (lock-free) before they are handed
    // over and again once the loader has them, so waitForReaderQueue also covers decodes not queued yet.
    static void loadsAsked(int count);
    static void loadsMade(int count);

    std::shared_ptr<ISelvanAudioReader> reader;
    const std::string path;
    const float maxDuration;
    std::uint32_t frameCount = 0;
    std::uint32_t channelCount = 1;
    float sampleRate = 44100.0f;
    std::vector<std::int16_t> data;
    std::atomic<bool> loaded{false};

private:
    // Decodes the file: frame count limited by maxDuration, data filled, reader dropped.
    void setUp_();

    mutable std::mutex mutex_;
    std::int64_t retainCount_ = 0;
};

} // namespace vesk::selvan
