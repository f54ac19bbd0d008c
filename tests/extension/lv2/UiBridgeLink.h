// The host's end of the pipes to a window process (orvane-lv2-ui-bridge): starts the process, reads its
// records as they come (answering its URID questions with the host's map), and queues records for it,
// written without blocking so that a window process that is itself writing never stalls the host.
#pragma once

#include <fcntl.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/extension/lv2/UiBridgeWire.h"

namespace lv2test::bridge {

// The atom a Write or Event record carries, when its bytes are exactly one whole atom; else null.
inline const LV2_Atom* wholeAtom(const Record& r) {
    if (r.bytes.size() < sizeof(LV2_Atom))
        return nullptr;
    const auto* atom = reinterpret_cast<const LV2_Atom*>(r.bytes.data());
    return sizeof(LV2_Atom) + atom->size == r.bytes.size() ? atom : nullptr;
}

class Link {
public:
    using Map = std::function<LV2_URID(const std::string&)>;
    explicit Link(Map map) : map_(std::move(map)) {}
    ~Link() {
        if (pid_ > 0) {
            send(encode(Tag::Quit));
            flush();
            waitExit(std::chrono::seconds(10));
            if (pid_ > 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
        if (toChild_ >= 0)
            ::close(toChild_);
        if (fromChild_ >= 0)
            ::close(fromChild_);
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Starts `program` for the bundle at `bundleDir` with `environment` added to ours; its output goes
    // to `log` (to ours when it is empty).
    bool start(const std::string& program, const std::string& bundleDir, const std::filesystem::path& log,
               const std::map<std::string, std::string>& environment) {
        ::signal(SIGPIPE, SIG_IGN);
        int down[2], up[2];
        if (::pipe2(down, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(up, O_CLOEXEC) != 0) {
            ::close(down[0]);
            ::close(down[1]);
            return false;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // The child's ends stay open across exec; every other descriptor of ours closes there.
            ::fcntl(down[0], F_SETFD, 0);
            ::fcntl(up[1], F_SETFD, 0);
            const int fd = log.empty() ? -1 : ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            for (const auto& [name, value] : environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            const std::string in = std::to_string(down[0]), out = std::to_string(up[1]);
            ::execl(program.c_str(), program.c_str(), bundleDir.c_str(), in.c_str(), out.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(down[0]);
        ::close(up[1]);
        toChild_ = down[1];
        fromChild_ = up[0];
        ::fcntl(toChild_, F_SETFL, O_NONBLOCK);
        ::fcntl(fromChild_, F_SETFL, O_NONBLOCK);
        return pid_ > 0;
    }
    pid_t pid() const { return pid_; }
    // The descriptors to wait on: records to read, and room for the queued ones (while queued() holds).
    int input() const { return fromChild_; }
    int output() const { return toChild_; }

    void send(const std::vector<std::uint8_t>& bytes) {
        outbox_.insert(outbox_.end(), bytes.begin(), bytes.end());
    }
    bool queued() const { return !outbox_.empty(); }
    // Writes what the pipe takes now; the rest waits for the next call.
    void flush() {
        while (!outbox_.empty()) {
            const ssize_t n = ::write(toChild_, outbox_.data(), outbox_.size());
            if (n <= 0)
                return;
            outbox_.erase(outbox_.begin(), outbox_.begin() + n);
        }
    }
    // Reads what the window process has written; URID questions are answered, every other record goes
    // to `handle`. False once its end of the pipe has closed.
    template <typename Handle> bool receive(Handle&& handle) {
        std::uint8_t chunk[65536];
        ssize_t n = 0;
        while ((n = ::read(fromChild_, chunk, sizeof chunk)) > 0)
            reader_.add(chunk, static_cast<std::size_t>(n));
        Record r;
        while (reader_.next(r)) {
            if (r.header.tag == Tag::Map)
                send(encode(Tag::MapAnswer, map_(r.text())));
            else
                handle(r);
        }
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }

    bool running() {
        if (pid_ <= 0)
            return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            pid_ = -1;
        }
        return pid_ > 0;
    }
    bool waitExit(std::chrono::nanoseconds within) {
        for (const auto deadline = std::chrono::steady_clock::now() + within;
             std::chrono::steady_clock::now() < deadline;) {
            if (!running())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Tells the window process to quit; its exit status (-1 when it did not end within `within`).
    int quit(std::chrono::nanoseconds within) {
        send(encode(Tag::Quit));
        flush();
        return waitExit(within) ? exitStatus_ : -1;
    }

private:
    Map map_;
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    int exitStatus_ = -1;
    Reader reader_;
    std::vector<std::uint8_t> outbox_;
};

} // namespace lv2test::bridge
