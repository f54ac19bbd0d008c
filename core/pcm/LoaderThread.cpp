#include "core/pcm/LoaderThread.h"

#include "platform/dispatch/ThreadName.h"

namespace vesk::bramel::PCM {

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
        // Sleeps until the next Wake, however long that takes: every piece of work is announced by a
        // Wake made after it was recorded, and one made while the work ran ends the wait at once.
        signal_.Wait(seen, -1);
    }
}

} // namespace vesk::bramel::PCM
