// A worker thread for the loads an audio thread asks for. The audio thread records what it wants in
// atomics of its own and calls Wake, which takes no lock and allocates nothing; the thread then runs
// its work function (which finds what was asked for and does it: file reads, allocations, locks) and
// sleeps again, until the next Wake: what is asked for must be recorded before Wake is called, and the
// work must do all of it (nothing wakes the thread later on its own). Destroying the loader stops the
// thread after the work in progress.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "core/pcm/stream/WakeSignal.h"

namespace vesk::bramel::PCM {

class LoaderThread {
public:
    // Starts the thread, named `name` (at most 15 characters are kept).
    LoaderThread(std::string name, std::function<void()> work);
    ~LoaderThread();
    LoaderThread(const LoaderThread&) = delete;
    LoaderThread& operator=(const LoaderThread&) = delete;

    // Any thread, the audio thread included: the work function runs (again) soon.
    void Wake() { signal_.Notify(); }

private:
    void Run_();

    std::string name_;
    std::function<void()> work_;
    VirtualPCM::WakeSignal signal_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

} // namespace vesk::bramel::PCM
