/*
 * Starts helper programs with posix_spawnp and collects what they write without blocking the
 * caller. start() joins the child's output and error output to two pipes and hands the
 * non-blocking read ends to a ChildProcess, whose poll() must then be called repeatedly to empty
 * them, notice the end and apply the limits. kill() and the destructor end the run and give back
 * the process entry and descriptors. Programs from launchDetached() get no object: their ids wait
 * in a mutex-guarded list until a later launch clears out those that ended.
 */
#include "app/info/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

extern char** environ;

namespace vesk::morv {

namespace {

// The error output is only read for a message: a small cap is plenty.
constexpr std::size_t kErrorOutputBytes = 64u * 1024u;

// Both ends are plain descriptors, -1 meaning not open. There is no destructor, so an end left
// open belongs to whoever takes it over, here the ChildProcess.
struct Pipe {
    int read = -1;
    int write = -1;
    bool open() {
        int fds[2];
        // Close-on-exec keeps the ends out of other programs started meanwhile; a write end
        // inherited there would hold back the end of file that poll() waits for. The child's
        // copies on 1 and 2 come from dup2, which does not carry the flag over.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    void close() {
        if (read >= 0)
            ::close(read);
        if (write >= 0)
            ::close(write);
        read = write = -1;
    }
};

// The pointers lead into the strings of the arguments, which must stay alive and unchanged until
// the spawn is done.
std::vector<char*> argvOf(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Spawns with stdin from /dev/null and stdout/stderr to the given descriptors (-1: /dev/null).
pid_t spawn(const std::vector<std::string>& arguments, int out, int err, std::string& error) {
    if (arguments.empty() || arguments.front().empty()) {
        error = "no program to run";
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (err >= 0)
        posix_spawn_file_actions_adddup2(&actions, err, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with default signal handling, whatever the program blocked or ignored.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    auto argv = argvOf(arguments);
    // posix_spawnp returns the error number itself rather than setting errno, so the message is
    // made from rc.
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = arguments.front() + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

// Programs started without a waiting owner, reaped whenever another one starts.
std::mutex& detachedMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<pid_t>& detachedChildren() {
    static std::vector<pid_t> children;
    return children;
}

void reapDetached() {
    std::lock_guard lock(detachedMutex());
    auto& children = detachedChildren();
    // Zero means the child still runs and stays listed. Its id (reaped now) or -1 (nothing left to
    // wait for) drops the entry.
    std::erase_if(children, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

} // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& arguments,
                                                  const Limits& limits, std::string& error) {
    Pipe out, err;
    if (!out.open() || !err.open()) {
        out.close();
        err.close();
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return nullptr;
    }
    // The parent's write ends are closed right after the spawn, also when it failed: while one
    // writer is open, reading reports no end of file and the child would look unfinished.
    const pid_t pid = spawn(arguments, out.write, err.write, error);
    ::close(out.write);
    ::close(err.write);
    if (pid < 0) {
        ::close(out.read);
        ::close(err.read);
        return nullptr;
    }
    ::fcntl(out.read, F_SETFL, ::fcntl(out.read, F_GETFL) | O_NONBLOCK);
    ::fcntl(err.read, F_SETFL, ::fcntl(err.read, F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, out.read, err.read, limits));
}

bool ChildProcess::launchDetached(const std::vector<std::string>& arguments, std::string& error) {
    reapDetached();
    const pid_t pid = spawn(arguments, -1, -1, error);
    if (pid < 0)
        return false;
    std::lock_guard lock(detachedMutex());
    detachedChildren().push_back(pid);
    return true;
}

ChildProcess::ChildProcess(pid_t pid, int out, int err, const Limits& limits)
    : m_pid(pid), m_out(out), m_err(err), m_limits(limits),
      m_deadline(std::chrono::steady_clock::now() + limits.time) {}

ChildProcess::~ChildProcess() {
    kill();
}

// Reads until the pipe is empty for now, has ended or went over the cap; the last case alone gives
// false. With a cap of 100, 96 bytes held and 10 read, room is 4: four bytes are kept and the
// result is false. Filling the cap exactly still passes.
bool ChildProcess::drain_(int& fd, std::string& into, std::size_t cap) {
    if (fd < 0)
        return true;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            const std::size_t room = cap > into.size() ? cap - into.size() : 0;
            into.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
            if (static_cast<std::size_t>(n) > room)
                return false; // over the cap
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // End of file or an error: nothing more comes.
        ::close(fd);
        fd = -1;
        return true;
    }
}

// Once the child is reaped m_pid becomes -1, because the system may give the number to another
// process that kill() must not hit. A child ended by a signal leaves m_status at -1.
void ChildProcess::reap_(bool wait) {
    if (m_pid <= 0)
        return;
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, wait ? 0 : WNOHANG);
    if (r == m_pid || (r < 0 && errno == ECHILD)) {
        if (r == m_pid && WIFEXITED(status))
            m_status = WEXITSTATUS(status);
        m_pid = -1;
    }
}

bool ChildProcess::poll() {
    if (m_finished)
        return true;
    const bool withinCap = drain_(m_out, m_output, m_limits.outputBytes);
    // The result is ignored: error output beyond its cap is dropped without ending the run.
    drain_(m_err, m_error, kErrorOutputBytes);
    if (!withinCap) {
        m_capped = true;
        kill();
        return true;
    }
    // Waiting until both pipes have ended makes sure no output is lost. The deadline is tested
    // after this, so a child found to have ended here does not count as timed out.
    if (m_out < 0 && m_err < 0)
        reap_(false);
    if (m_pid < 0) {
        m_finished = true;
        return true;
    }
    if (std::chrono::steady_clock::now() >= m_deadline) {
        m_timedOut = true;
        kill();
        return true;
    }
    return false;
}

// SIGKILL cannot be caught, so the blocking wait after it is expected to be short. A second call
// finds the id and both descriptors at -1 and changes nothing.
void ChildProcess::kill() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        reap_(true);
    }
    for (int* fd : {&m_out, &m_err}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_finished = true;
}

} // namespace vesk::morv
