// Process-wide registry of decoded audio files: one reference-counted SelvanPCMSample per (path,
// maximum duration), decoded once and shared; samples nobody holds are deleted on the center's worker
// thread 4 seconds after the release that dropped them, so a quick unload and reload reuses them.
#pragma once

#include "core/selvan/SelvanPCMSample.h"
#include "core/threads/PriorityThreadPool.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace vesk::selvan {

class SelvanPCMSampleCenter {
public:
    // The sample of (path, maxDuration), retained for the caller and possibly still decoding; null
    // for an empty path.
    static SelvanPCMSample* loadAsync(const std::string& path, float maxDuration);
    // Releases the caller's reference and queues a collection 4 seconds later.
    static void unload(const std::string& path, float maxDuration);
    // Whether (path, maxDuration) is registered (held, decoding, or not yet collected).
    static bool hasSample(const std::string& path, float maxDuration);
    // Cancels the collections still waiting out their grace period, deletes every sample nobody holds
    // now, and joins the worker (and the samples' reader queue); the next unload starts the worker
    // again. For code that must leave no thread behind (a plug-in module about to be unloaded).
    static void endWorkers();

    ~SelvanPCMSampleCenter();

private:
    // Keys compare by path (byte-wise), then by duration.
    using Key = std::pair<std::string, float>;

    SelvanPCMSampleCenter();
    static SelvanPCMSampleCenter& instance_();

    SelvanPCMSample* loadSampleAsync_(const std::string& path, float maxDuration);
    void unloadSample_(const std::string& path, float maxDuration);
    void deleteUnusedSamples_();
    void endWorkers_();

    std::map<Key, std::unique_ptr<SelvanPCMSample>> samples_;
    mutable std::mutex mutex_;
    // The worker and the cancelling of its grace waits: a pool made with the first unload after start
    // or after endWorkers.
    std::mutex poolMutex_;
    std::condition_variable graceCancelled_;
    bool cancelling_ = false;
    std::unique_ptr<nubix::core::PriorityThreadPool<>> pool_; // one worker, the pool's default name
    static SelvanPCMSampleCenter* sSharedInstance_;
};

} // namespace vesk::selvan
