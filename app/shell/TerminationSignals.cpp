/*
 * Carries signals from an asynchronous handler to the main loop through a non-blocking pipe. The
 * write end sits in a global because the handler receives no object. The constructor claims that
 * global before installing the handlers, wait() polls the read end, and destruction puts the old
 * handlers back.
 */
#include "app/shell/TerminationSignals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vesk::morv {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

std::atomic<int> g_writeFd{-1};

extern "C" void onTerminationSignal(int signal) {
    const int savedErrno = errno;
    const int fd = g_writeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1); // a full pipe already says enough
    }
    // write() may change errno, which the interrupted code could be about to read.
    errno = savedErrno;
}

} // namespace

struct TerminationSignals::Saved {
    struct sigaction previous[std::size(kSignals)];
};

TerminationSignals::TerminationSignals() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    readFd_ = fds[0];
    writeFd_ = fds[1];
    int expected = -1;
    if (!g_writeFd.compare_exchange_strong(expected, writeFd_)) {
        // saved_ stays null, so destruction leaves the other instance's handlers and global alone.
        return; // another instance owns the handlers
    }
    saved_ = new Saved{};
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    valid_ = true;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        // The call stands left of && so that it runs for both signals even after a failure.
        valid_ = ::sigaction(kSignals[i], &action, &saved_->previous[i]) == 0 && valid_;
    }
}

TerminationSignals::~TerminationSignals() {
    if (saved_ != nullptr) {
        // Handlers are restored before the pipe closes, so new signals no longer reach it.
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            ::sigaction(kSignals[i], &saved_->previous[i], nullptr);
        }
        g_writeFd.store(-1, std::memory_order_relaxed);
        delete saved_;
    }
    if (readFd_ >= 0)
        ::close(readFd_);
    if (writeFd_ >= 0)
        ::close(writeFd_);
}

std::optional<int> TerminationSignals::wait(std::chrono::milliseconds timeout, int alsoFd) {
    if (readFd_ < 0) {
        return std::nullopt;
    }
    pollfd entries[2] = {{readFd_, POLLIN, 0}, {alsoFd, POLLIN, 0}};
    int ready = 0;
    // SA_RESTART does not resume poll(), so an interrupted wait starts again with the full
    // timeout; a byte written by the handler ends it at once.
    do {
        ready = ::poll(entries, alsoFd >= 0 ? 2 : 1,
                       static_cast<int>(std::min<std::chrono::milliseconds::rep>(timeout.count(), 1 << 30)));
    } while (ready < 0 && errno == EINTR);
    unsigned char byte = 0;
    if (ready > 0 && (entries[0].revents & POLLIN) != 0 && ::read(readFd_, &byte, 1) == 1) {
        return static_cast<int>(byte);
    }
    return std::nullopt;
}

} // namespace vesk::morv
