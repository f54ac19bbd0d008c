// A helper program run without a shell: its arguments go to it as they are, its standard input is
// empty and its output and error output are collected without blocking, up to a cap. A run that
// outlives its time limit or fills the cap is killed. The owner polls it from the main loop; a child
// still running when its owner lets go is killed and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vesk::morv {

class ChildProcess {
public:
    struct Limits {
        std::chrono::milliseconds time{15000};
        std::size_t outputBytes = 4u * 1024u * 1024u;
    };

    // Starts `arguments[0]` (looked up on PATH); null with `error` set when it cannot be started.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments,
                                               const Limits& limits, std::string& error);
    // Starts a program whose result nobody waits for; it is reaped by a later call.
    static bool launchDetached(const std::vector<std::string>& arguments, std::string& error);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Takes in what the child wrote; true once it has ended (on its own or killed for a limit).
    bool poll();
    bool finished() const { return m_finished; }
    // Ends the child now (no result is wanted).
    void kill();

    const std::string& output() const { return m_output; }
    const std::string& errorOutput() const { return m_error; }
    bool timedOut() const { return m_timedOut; }
    bool outputCapped() const { return m_capped; }
    // The exit status, or -1 when it did not exit normally.
    int exitStatus() const { return m_status; }

private:
    ChildProcess(pid_t pid, int out, int err, const Limits& limits);
    bool drain_(int& fd, std::string& into, std::size_t cap);
    void reap_(bool wait);

    pid_t m_pid;
    int m_out;
    int m_err;
    Limits m_limits;
    std::chrono::steady_clock::time_point m_deadline;
    std::string m_output;
    std::string m_error;
    bool m_finished = false;
    bool m_timedOut = false;
    bool m_capped = false;
    int m_status = -1;
};

} // namespace vesk::morv
