#include "core/pcm/SampleReaderQueue.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/pcm/PCMConstants.h"
#include "core/pcm/SampleDataScrambler.h"

namespace vesk::bramel::PCM {

void ReadRecording(const ReadRequest& request) {
    MultiSampleMemory* memory = request.memory.get();
    if (memory == nullptr || memory->cancelled.load(std::memory_order_acquire) || request.path.empty()) {
        return;
    }
    const std::size_t positions = request.length / kBytesPerSample + 1; // the recording and its guard slot
    if (request.firstIndex < 0 || request.guardIndex < request.loopStartIndex ||
        request.loopStartIndex < request.firstIndex ||
        static_cast<std::uint64_t>(request.firstIndex) + positions > memory->sampleCount ||
        static_cast<std::size_t>(request.guardIndex - request.firstIndex) + 1 != positions ||
        request.recording < 0 || static_cast<std::size_t>(request.recording) >= memory->recordings.size()) {
        return; // a request that does not fit its memory reads nothing
    }
    std::vector<std::int16_t> buffer(positions, 0);
    if (std::FILE* file = std::fopen(request.path.c_str(), "rb")) {
        if (std::fseek(file, static_cast<long>(request.fileOffset), SEEK_SET) == 0) {
            const std::size_t got = std::fread(buffer.data(), 1, positions * kBytesPerSample, file);
            SampleDataScrambler::Unscramble(buffer.data(), got, request.fileOffset);
            // A trailing odd byte is not a whole sample: drop it.
            if (got % kBytesPerSample != 0) {
                reinterpret_cast<std::uint8_t*>(buffer.data())[got - 1] = 0;
            }
        }
        std::fclose(file);
    }
    if (!memory->allocated.load(std::memory_order_relaxed)) {
        memory->sampleData.assign(memory->sampleCount, 0);
        memory->allocated.store(true, std::memory_order_release);
    }
    std::memcpy(memory->sampleData.data() + request.firstIndex, buffer.data(),
                positions * sizeof(std::int16_t));
    memory->sampleData[static_cast<std::size_t>(request.guardIndex)] =
        memory->sampleData[static_cast<std::size_t>(request.loopStartIndex)];
    memory->recordingReady[static_cast<std::size_t>(request.recording)].store(true,
                                                                              std::memory_order_release);
}

SampleReaderQueue& SampleReaderQueue::Shared() {
    // Kept until exit on purpose: storages destroyed during static destruction may still queue.
    static SampleReaderQueue* queue = new SampleReaderQueue();
    return *queue;
}

SampleReaderQueue::SampleReaderQueue() = default;

void SampleReaderQueue::Enqueue(ReadRequest request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
        // While the thread ends it still takes this request, or EndThread starts a new one for it.
        if (!thread_.joinable() && !ending_) {
            thread_ = std::thread([this] { Run_(); });
        }
    }
    wake_.notify_one();
}

void SampleReaderQueue::EndThread() {
    const std::lock_guard<std::mutex> end(endMutex_);
    std::thread ending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable()) {
            return;
        }
        ending_ = true;
        ending.swap(thread_);
    }
    wake_.notify_all();
    ending.join();
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = false;
    // A request queued while the thread was leaving: a thread of its own.
    if (!requests_.empty() && !thread_.joinable()) {
        thread_ = std::thread([this] { Run_(); });
    }
}

void SampleReaderQueue::WaitUntilIdle() {
    for (;;) {
        // Loads still being made queue their reads later; they are not waited for on a condition
        // variable (the loader counts without taking the queue's lock), so look again shortly.
        while (loadsInFlight_.load(std::memory_order_acquire) > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return requests_.empty() && !busy_; });
        if (loadsInFlight_.load(std::memory_order_acquire) == 0) {
            return;
        }
    }
}

void SampleReaderQueue::Run_() {
    pthread_setname_np(pthread_self(), "orvane.pcmread");
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return !requests_.empty() || ending_; });
        if (requests_.empty()) {
            return; // ending, and everything queued is done
        }
        ReadRequest request = std::move(requests_.front());
        requests_.pop_front();
        busy_ = true;
        lock.unlock();
        ReadRecording(request);
        request.memory.reset(); // a released multisound's buffer is freed here, off the audio thread
        lock.lock();
        busy_ = false;
        if (requests_.empty()) {
            idle_.notify_all();
        }
    }
}

} // namespace vesk::bramel::PCM
