#include "core/selvan/SelvanPCMSample.h"

#include "core/selvan/SelvanConstants.h"
#include "core/selvan/SelvanCoreAudioReader.h"
#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace vesk::selvan {
namespace {

using orvane::platform::dispatch::DispatchQueue;

// The process-wide serial reader queue: jobs run one after another in posting order. Made on first use
// and kept for the life of the process.
DispatchQueue& readerQueue() {
    static auto* queue = new DispatchQueue(kSelvanReaderQueueLabel);
    return *queue;
}

std::atomic<int>& loadsInFlight() {
    static std::atomic<int> count{0};
    return count;
}

// Jobs posted to the reader queue and jobs it has finished: equal when it has nothing left to do.
std::atomic<std::uint64_t>& jobsPosted() {
    static std::atomic<std::uint64_t> count{0};
    return count;
}
std::atomic<std::uint64_t>& jobsFinished() {
    static std::atomic<std::uint64_t> count{0};
    return count;
}

} // namespace

SelvanPCMSample::SelvanPCMSample(std::string path_, float maxDuration_, bool asynchronous)
    : reader(std::make_shared<SelvanCoreAudioReader>(path_)), path(std::move(path_)),
      maxDuration(maxDuration_) {
    if (!asynchronous) {
        setUp_();
        loaded.store(true, std::memory_order_release);
        return;
    }
    retain();
    jobsPosted().fetch_add(1, std::memory_order_acq_rel);
    readerQueue().async([this] {
        setUp_();
        loaded.store(true, std::memory_order_release);
        release();
        jobsFinished().fetch_add(1, std::memory_order_acq_rel);
    });
}

SelvanPCMSample::~SelvanPCMSample() = default;

void SelvanPCMSample::loadsAsked(int count) {
    loadsInFlight().fetch_add(count, std::memory_order_acq_rel);
}

void SelvanPCMSample::loadsMade(int count) {
    loadsInFlight().fetch_sub(count, std::memory_order_acq_rel);
}

void SelvanPCMSample::waitForReaderQueue() {
    // The loaders count without a lock: look again shortly until they have asked for everything.
    while (loadsInFlight().load(std::memory_order_acquire) > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Every job posted so far has finished (the count finished is read first): nothing to wait for.
    if (jobsFinished().load(std::memory_order_acquire) == jobsPosted().load(std::memory_order_acquire)) {
        return;
    }
    readerQueue().sync([] {});
}

void SelvanPCMSample::endReaderQueue() {
    readerQueue().endWorkers();
}

void SelvanPCMSample::retain() {
    std::lock_guard lock(mutex_);
    ++retainCount_;
}

void SelvanPCMSample::release() {
    std::lock_guard lock(mutex_);
    if (retainCount_ > 0) {
        --retainCount_;
    }
}

std::int64_t SelvanPCMSample::retainCount() const {
    std::lock_guard lock(mutex_);
    return retainCount_;
}

void SelvanPCMSample::setUp_() {
    reader->setup();
    const float rate = static_cast<float>(reader->rate());
    const std::uint32_t channels = reader->channel();
    const std::uint64_t available = reader->length();
    // A negative, NaN or huge duration must not wrap: clamp before converting.
    const double wanted = std::clamp(static_cast<double>(maxDuration) * rate, 0.0, 4294967295.0);
    const std::uint64_t frames =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(wanted == wanted ? wanted : 0.0), available);
    if (channels > 0 && frames > 0) {
        data.assign(static_cast<std::size_t>(frames) * channels, 0);
        reader->load(data.data(), 0, frames);
        frameCount = static_cast<std::uint32_t>(frames);
        channelCount = channels;
        sampleRate = rate;
    } else {
        // Unreadable: silence of 0 frames at the defaults.
        frameCount = 0;
        if (rate > 0.0f) {
            sampleRate = rate;
        }
    }
    reader.reset();
}

} // namespace vesk::selvan
