/*
 * Keeps decoded samples in a map under mutex_ and counts their users. A load finds or creates an
 * entry and retains it; an unload releases it and posts a collection to a one-thread pool, which
 * waits out the grace period and then deletes the entries with a count of 0. The pool and the
 * cancel flag have their own lock, poolMutex_, and the two locks are never held together.
 */
#include "core/selvan/SelvanPCMSampleCenter.h"

#include "core/selvan/SelvanConstants.h"

#include <thread>

namespace vesk::selvan {

SelvanPCMSampleCenter* SelvanPCMSampleCenter::sSharedInstance_ = nullptr;

SelvanPCMSampleCenter::SelvanPCMSampleCenter() = default;

SelvanPCMSampleCenter::~SelvanPCMSampleCenter() {
    endWorkers_();
}

SelvanPCMSampleCenter& SelvanPCMSampleCenter::instance_() {
    // Made once, thread-safely, and kept until the process ends (its worker may still be sleeping).
    static SelvanPCMSampleCenter* const instance = sSharedInstance_ = new SelvanPCMSampleCenter();
    return *instance;
}

SelvanPCMSample* SelvanPCMSampleCenter::loadAsync(const std::string& path, float maxDuration) {
    return instance_().loadSampleAsync_(path, maxDuration);
}

void SelvanPCMSampleCenter::unload(const std::string& path, float maxDuration) {
    instance_().unloadSample_(path, maxDuration);
}

void SelvanPCMSampleCenter::endWorkers() {
    instance_().endWorkers_();
}

bool SelvanPCMSampleCenter::hasSample(const std::string& path, float maxDuration) {
    SelvanPCMSampleCenter& center = instance_();
    std::lock_guard lock(center.mutex_);
    return center.samples_.contains(Key{path, maxDuration});
}

SelvanPCMSample* SelvanPCMSampleCenter::loadSampleAsync_(const std::string& path, float maxDuration) {
    if (path.empty()) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    auto found = samples_.find(Key{path, maxDuration});
    if (found != samples_.end()) {
        found->second->retain();
        return found->second.get();
    }
    auto sample = std::make_unique<SelvanPCMSample>(path, maxDuration, true);
    // The queued decode may already have dropped its own reference here; holding mutex_ keeps a
    // collection out until the caller's is counted.
    sample->retain();
    SelvanPCMSample* result = sample.get();
    samples_.emplace(Key{path, maxDuration}, std::move(sample));
    return result;
}

void SelvanPCMSampleCenter::unloadSample_(const std::string& path, float maxDuration) {
    if (path.empty()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        auto found = samples_.find(Key{path, maxDuration});
        if (found == samples_.end()) {
            return;
        }
        found->second->release();
    }
    std::lock_guard pool(poolMutex_);
    if (!pool_) {
        pool_ = std::make_unique<nubix::core::PriorityThreadPool<>>(1);
    }
    // Counts are checked only after the wait, so a sample loaded again meanwhile stays.
    pool_->post([this] {
        {
            std::unique_lock wait(poolMutex_);
            // Waiting gives up poolMutex_, so other threads can go on posting or cancel the wait.
            if (graceCancelled_.wait_for(wait, kSelvanGracePeriod, [this] { return cancelling_; })) {
                return; // endWorkers collects at once
            }
        }
        deleteUnusedSamples_();
    });
}

void SelvanPCMSampleCenter::endWorkers_() {
    std::unique_ptr<nubix::core::PriorityThreadPool<>> pool;
    {
        std::lock_guard lock(poolMutex_);
        cancelling_ = true;
        // The pool is taken out under the lock but joined outside it: its worker needs poolMutex_
        // to leave the wait, so joining with the lock held would deadlock.
        pool.swap(pool_);
    }
    graceCancelled_.notify_all();
    // Stopping drops the collections still queued; the one waiting has seen the cancel.
    pool.reset();
    // The samples still decoding finish first, then those nobody holds go.
    SelvanPCMSample::endReaderQueue();
    deleteUnusedSamples_();
    std::lock_guard lock(poolMutex_);
    cancelling_ = false;
}

// Erasing an entry destroys its sample, so a pointer from loadAsync is good only while the
// caller's reference lasts.
void SelvanPCMSampleCenter::deleteUnusedSamples_() {
    std::lock_guard lock(mutex_);
    std::erase_if(samples_, [](const auto& entry) { return entry.second->retainCount() == 0; });
}

} // namespace vesk::selvan
