/*
 * Decides whether a test may go without an outside server, and runs an Xvfb display server for
 * tests. start makes attempts until one succeeds; each forks Xvfb, which reports its display
 * number through a pipe, and the outcome is kept in name_ or, on failure, in why_. After an
 * attempt, pid_ is above zero only while there is a child to reap, and running and stop_ rely on
 * this.
 */
#include "tests/support/TestServers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace orvane::testing {

namespace {

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

bool serversRequired() {
    const char* ci = std::getenv("CI");
    // Only the exact value "true" counts; with "1" or no CI at all a missing server skips the
    // test.
    return ci != nullptr && std::string(ci) == "true";
}

::testing::TestPartResult::Type serverMissingResult() {
    return serversRequired() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

bool installed(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && ::access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

XvfbServer::XvfbServer(std::string screen) : screen_(std::move(screen)) {}

XvfbServer::~XvfbServer() {
    stop_();
}

bool XvfbServer::start(int attempts, std::chrono::seconds wait) {
    // Doubles after each pause: four attempts sleep 0.5, 1 and 2 seconds between them.
    auto pause = std::chrono::milliseconds(500);
    for (int i = 0; i < attempts; ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(pause);
            pause *= 2;
        }
        if (attempt_(wait))
            return true;
    }
    return false;
}

bool XvfbServer::attempt_(std::chrono::seconds wait) {
    // Ends a server left from an earlier call, so at most one child is owned at a time.
    stop_();
    name_.clear();
    int ready[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the executed program; only the copy made with dup
    // below, which lacks the flag, passes through exec.
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        why_ = "no pipe for Xvfb's display number";
        return false;
    }
    const std::filesystem::path log = folder_.path() / "xvfb.log";
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // A test process that ends without stopping its server (a crash, a timeout) takes it along.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have ended before prctl took effect, and then no signal would come.
        if (::getppid() != parent)
            ::_exit(0);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        // The write end stays open across exec: Xvfb writes its display number there when it is ready.
        const int out = ::dup(ready[1]);
        const std::string displayFd = std::to_string(out);
        ::execlp("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", screen_.c_str(),
                 "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    if (pid_ < 0) {
        ::close(ready[0]);
        why_ = "fork failed";
        return false;
    }
    // The number arrives as one line once the server listens; end of file means the server ended.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{ready[0], POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the deadline check above ends the
        // loop.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[32];
        const ssize_t n = ::read(ready[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        number.append(chunk, static_cast<std::size_t>(n));
        if (number.find('\n') != std::string::npos)
            break;
    }
    ::close(ready[0]);
    const auto end = number.find('\n');
    // running is asked last, as a server may print its number and then end.
    if (end == std::string::npos || end == 0 || !running()) {
        why_ = "Xvfb did not start (" +
               std::string(end == std::string::npos ? "no display number" : "it ended") +
               "): " + readText(log);
        stop_();
        return false;
    }
    // The line "99" gives the name ":99".
    name_ = ":" + number.substr(0, end);
    why_.clear();
    return true;
}

std::string XvfbServer::log() const {
    return readText(folder_.path() / "xvfb.log");
}

// waitpid reaps an ended child, so its id is forgotten at once: the system may give that number to
// another process, which stop_ must not signal.
bool XvfbServer::running() {
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
        pid_ = -1;
    return pid_ > 0;
}

void XvfbServer::stop_() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    // 250 rounds of 20 ms give the server about 5 seconds to end before SIGKILL.
    for (int i = 0; i < 250; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

} // namespace orvane::testing
