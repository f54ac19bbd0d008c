// Ctrl-C and termination requests (SIGINT, SIGTERM) turned into something the main loop can wait for:
// the handler only writes the signal number into a pipe (nothing else is safe there), and the main
// thread reads it and runs the termination policy. The handlers go back to the default after the first
// signal, so a second Ctrl-C ends a program whose shutdown hangs. One instance at a time.
#pragma once

#include <chrono>
#include <optional>

namespace vesk::morv {

class TerminationSignals {
public:
    // Installs the handlers; the previous ones come back at destruction.
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or a handler could not be set up (signals then end the process as before).
    bool valid() const { return valid_; }
    // Readable when a signal has arrived; for the program's own poll loop.
    int fd() const { return readFd_; }
    // The next signal that arrived, waiting up to `timeout` (or until `alsoFd`, when given, is
    // readable); nothing when none came.
    std::optional<int> wait(std::chrono::milliseconds timeout, int alsoFd = -1);

private:
    int readFd_ = -1;
    int writeFd_ = -1;
    bool valid_ = false;
    struct Saved;
    Saved* saved_ = nullptr;
};

} // namespace vesk::morv
