#include "core/pcm/LoaderThread.h"

#include "platform/dispatch/ThreadName.h"

namespace vesk::bramel::PCM {

namespace {
// Longest single sleep; a Wake ends it at once. Kept as a safety net: a turn the work still needs is
// never more than this late, while a loader at rest wakes only once a second.
constexpr long kSleepSliceNanoseconds = 1'000'000'000;
} // namespace

LoaderThread::LoaderThread(std::string name, std::function<void()> work)
    : name_(std::move(name)), work_(std::move(work)), thread_([this] { Run_(); }) {}

LoaderThread::~LoaderThread() {
    quit_.store(true, std::memory_order_release);
    signal_.Notify();
    thread_.join();
}

void LoaderThread::Run_() {
    orvane::platform::dispatch::ThreadName::setCurrent(name_);
    while (!quit_.load(std::memory_order_acquire)) {
        const std::uint32_t seen = signal_.Sequence();
        work_();
        // Sleeps until the next Wake (one made while the work ran ends the wait at once).
        signal_.Wait(seen, kSleepSliceNanoseconds);
    }
}

} // namespace vesk::bramel::PCM
