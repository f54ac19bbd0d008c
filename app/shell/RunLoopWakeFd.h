// A descriptor that becomes readable whenever work is added to the main run loop (a task, a timer or a
// stop, from any thread), for a program's own poll loop that serves the run loop with runPending():
// the loop can then sleep until a signal, such work or its next timer. One instance at a time (it owns
// the main run loop's wake hook while it exists).
#pragma once

namespace vesk::morv {

class RunLoopWakeFd {
public:
    RunLoopWakeFd();
    ~RunLoopWakeFd();
    RunLoopWakeFd(const RunLoopWakeFd&) = delete;
    RunLoopWakeFd& operator=(const RunLoopWakeFd&) = delete;

    // -1 when no descriptor could be made (the run loop then has no hook).
    int fd() const { return fd_; }
    // Makes the descriptor unreadable again (after a wait it ended).
    void clear();

private:
    int fd_ = -1;
};

} // namespace vesk::morv
