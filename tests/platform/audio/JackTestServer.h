// A JACK server with the dummy driver for tests, under a name of its own from a small held pool.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/OrvaneProcess.h"

namespace orvane::testing {

// JACK's client library names the socket a client opens for its server's messages in /dev/shm after the
// client alone, not its server: two clients of one name opening at the same time on two servers (two
// programs under test, or the audio library's device probes, whose names are fixed) take each other's
// socket, and one of them fails to open. A test process that starts a server first gives the thread that
// starts it (the test's main thread, whose server, programs and own clients all follow from it) a /dev/shm
// of its own, where the system lets it. Where it cannot, the tests that start servers run one at a time:
// a name held for the process's life (see ServerName) lets one such test process in at a time.
inline bool ownJackFolder() {
    static const bool own = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
        // Nothing mounted here may reach the rest of the system.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        return ::mount("orvane-test-shm", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777,size=4g") ==
               0;
    }();
    return own;
}

// Binds an abstract socket named `what` for the user (JACK's servers are per user): what it stands for is
// held until the descriptor returned closes in every process holding it. -1 while another holds it.
inline int holdName(const std::string& what) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "orvane-jack-test-" + std::to_string(::getuid()) + "-" + what;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// The name of the test's server, taken from a small pool and held while the test and its server run, so
// that tests at the same time, of one suite or of several on the machine, never share a server. A name is
// held by binding an abstract socket of its own: no file that a cleanup of the temporary folder could take
// away, the same for every TMPDIR, and let go by the system when its holders end, however they end. The
// server started under the name holds it too (JackServer passes it on), so a test that ended abruptly
// frees its name only once its server is gone: a server that ends removes its name's socket files, and
// would take them from a new server of the same name. JACK's registry holds at most 8 servers and frees
// the entry of a server that died without stopping only when a server of the same name starts again:
// names made anew for every run would fill it for good.
class ServerName {
public:
    static constexpr int kPoolSize = 4;

    ServerName() = default;
    ServerName(const ServerName&) = delete;
    ServerName& operator=(const ServerName&) = delete;
    ~ServerName() {
        if (fd_ >= 0) {
            forget(name_);
            ::close(fd_);
        }
    }

    // Takes the first free name of the pool, waiting up to `timeout` for one. Where the test cannot have
    // a /dev/shm of its own, it first waits (as long as ctest lets it) until no other such test runs.
    bool acquire(std::chrono::nanoseconds timeout) {
        if (!ownJackFolder()) {
            static const int alone = [] {
                for (;;) {
                    // Kept until the process ends.
                    if (const int fd = holdName("alone"); fd >= 0)
                        return fd;
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                }
            }();
            (void)alone;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (int i = 0; i < kPoolSize; ++i) {
                if (const int fd = holdName(std::to_string(i)); fd >= 0) {
                    fd_ = fd;
                    name_ = "orvane-jack-" + std::to_string(i);
                    std::lock_guard lock(heldMutex());
                    held()[name_] = fd_;
                    return true;
                }
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    const std::string& name() const { return name_; }

    // The descriptor that holds `name` in this process, or -1.
    static int holding(const std::string& name) {
        std::lock_guard lock(heldMutex());
        const auto found = held().find(name);
        return found == held().end() ? -1 : found->second;
    }

private:
    static std::map<std::string, int>& held() {
        static std::map<std::string, int> names;
        return names;
    }
    static std::mutex& heldMutex() {
        static std::mutex mutex;
        return mutex;
    }
    static void forget(const std::string& name) {
        std::lock_guard lock(heldMutex());
        held().erase(name);
    }

    int fd_ = -1;
    std::string name_;
};

// A jackd with the dummy driver, under a server name of its own; stopped at the end of its scope.
class JackServer {
public:
    JackServer(const std::string& name, const std::filesystem::path& log, const char* period = "1024",
               const char* rate = "44100") {
        const pid_t parent = ::getpid();
        const int hold = ServerName::holding(name);
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test that aborts leaves no server behind: it is stopped as its user would (SIGTERM), so
            // the next test of the same name starts a fresh one instead of meeting a stale one.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(0);
            // The server holds its name until it has ended (see ServerName).
            if (hold >= 0)
                ::fcntl(hold, F_SETFD, 0);
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            // Synchronous, and a client timeout far beyond any stall of a loaded machine.
            ::execlp("jackd", "jackd", "-n", name.c_str(), "-S", "-t", "20000", "-d", "dummy", "-r", rate,
                     "-p", period, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;
    ~JackServer() {
        if (pid_ <= 0) {
            return;
        }
        // A server that ends on SIGTERM takes its entry out of JACK's registry; one killed leaves it there
        // (see ServerName), so it gets time to end on a loaded machine.
        ::kill(pid_, SIGTERM);
        ::kill(pid_, SIGCONT); // a paused server acts on the SIGTERM once it runs again
        for (int i = 0; i < 1500; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool launched() const { return pid_ > 0; }
    // Stops the server where it stands (SIGSTOP), as a hung or stopped server: its socket stays open and
    // it answers nothing until resume().
    void pause() {
        if (pid_ > 0)
            ::kill(pid_, SIGSTOP);
    }
    void resume() {
        if (pid_ > 0)
            ::kill(pid_, SIGCONT);
    }
    // Stops the server as its user would (SIGTERM) and waits for it to end (killed after 30 s).
    void terminate() {
        if (pid_ > 0) {
            resume();
            orvane::testing::endChild(pid_, SIGTERM, std::chrono::seconds(30));
            pid_ = -1;
        }
    }
    bool exited() {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        return false;
    }

private:
    pid_t pid_ = -1;
};

// Starts `server` under `name` and waits until `ready()` holds (a client of the test opened on it). A
// start that fails (jackd ended, or no client opened within `wait`) is tried again after a growing pause:
// on a busy machine a server may be slow to come up, or JACK's registry of running servers (eight for the
// whole machine) may be full for a while. Empty when the server runs; else what its last start said.
inline std::string startJackServer(std::optional<JackServer>& server, const std::string& name,
                                   const std::filesystem::path& log, const std::function<bool()>& ready,
                                   const char* period = "1024", const char* rate = "44100", int attempts = 4,
                                   std::chrono::seconds wait = std::chrono::seconds(30)) {
    auto pause = std::chrono::seconds(1);
    for (int i = 0; i < attempts; ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(pause);
            pause *= 2;
        }
        server.emplace(name, log, period, rate);
        if (!server->launched())
            continue;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!server->exited() && std::chrono::steady_clock::now() < deadline) {
            if (ready())
                return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        server.reset();
    }
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return "the JACK server (jackd -d dummy) did not start here after " + std::to_string(attempts) +
           " tries: " + text.str();
}

// Closes a test's JACK client, waiting at most `within`: a client closed after its server ended has
// been seen to wait for ever inside the close. A close still running then is left to itself (said on
// the test's output) and the test goes on. False in that case.
inline bool closeJackClient(jack_client_t* client, std::chrono::seconds within = std::chrono::seconds(20)) {
    if (client == nullptr)
        return true;
    auto closed = std::make_shared<std::atomic<bool>>(false);
    std::thread([client, closed] {
        jack_client_close(client);
        closed->store(true);
    }).detach();
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!closed->load()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "a JACK client did not close within %lld s; it is left open\n",
                         static_cast<long long>(within.count()));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace orvane::testing
