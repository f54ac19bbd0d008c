// Work a screen hands to a worker of the global queue: drawing a waveform, writing a take. The work
// belongs to its owner: when the owner ends it tells its work to stop and waits until none of it runs any
// more, so nothing the owner started draws or writes after it is gone, or while the process tears down
// its static objects at exit. waitForAll() does the same for every owner still alive, for the app's quit.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace orvane::platform::dispatch {

class BackgroundWork {
public:
    // Set once the owner asks its work to stop. Work that may be dropped (drawing) looks at it and
    // returns early; work that must finish (writing the user's file) ignores it and is waited for.
    using StopFlag = std::atomic<bool>;
    using Task = std::function<void(const StopFlag& stop)>;

    BackgroundWork();
    // Stops and waits, as stopAndWait().
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Runs `task` on the default global queue. Every task runs, also one queued after the stop flag was
    // set (it sees the flag set); a task must not wait for the main thread.
    void run(Task task);
    // Sets the stop flag and returns once every task run so far has returned. Main thread.
    void stopAndWait();
    // Tasks queued or running.
    int outstanding() const;

    // stopAndWait() on every owner alive: the app calls it once its screens are gone, before it returns
    // from main, for work of owners that live for the whole run (the shared waveform cache).
    static void stopAndWaitForAll();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable idle;
        int outstanding = 0;
        StopFlag stop{false};
    };
    std::shared_ptr<State> state_;
};

} // namespace orvane::platform::dispatch
