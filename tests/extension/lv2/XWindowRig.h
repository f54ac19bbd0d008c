// Windows of the plug-in under a virtual X server, for the tests that run them in outside hosts: a child
// process with its output in a log, one Xvfb display for the whole test program, the tree of views the
// window writes where ORVANE_UI_FRAMES says, and clicks at places of it (xdotool).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <picojson.h>

#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestServers.h"

namespace lv2test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child process with its output in a log; stopped (SIGTERM, then SIGKILL) at the end of its scope.
class Child {
public:
    // `stdinPipe`: the child reads a pipe the parent keeps open (jalv's console ends at end of input).
    Child(const std::vector<std::string>& argv, const fs::path& log, bool stdinPipe = false) {
        int fds[2] = {-1, -1};
        if (stdinPipe && ::pipe(fds) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            if (stdinPipe) {
                ::dup2(fds[0], 0);
                ::close(fds[1]);
            }
            std::vector<char*> args;
            for (const auto& a : argv) {
                args.push_back(const_cast<char*>(a.c_str()));
            }
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        if (stdinPipe) {
            ::close(fds[0]);
            input_ = fds[1];
        }
    }
    ~Child() {
        stop(SIGTERM);
        if (input_ >= 0) {
            ::close(input_);
        }
    }
    bool launched() const { return pid_ > 0; }
    // A line on the child's standard input.
    bool say(const std::string& line) {
        const std::string text = line + "\n";
        return input_ >= 0 && ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    bool running() {
        if (pid_ <= 0) {
            return false;
        }
        if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    // Sends `signal`, waits up to 5 s, then kills. The exit status (or -signal).
    int stop(int signal) {
        if (pid_ > 0) {
            ::kill(pid_, signal);
            for (int i = 0; i < 250 && ::waitpid(pid_, &status_, WNOHANG) != pid_; ++i) {
                std::this_thread::sleep_for(20ms);
            }
            if (::waitpid(pid_, &status_, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status_, 0);
            }
            pid_ = -1;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -WTERMSIG(status_);
    }
    int status() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -WTERMSIG(status_); }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int status_ = 0;
};

// The first view (depth first) of `json`'s tree whose class is `cls` and, when `text` is not empty,
// whose own text or a subview's text is `text` ("*": any view of the class, with or without a text);
// its frame's centre.
inline bool findView(const picojson::value& v, const std::string& cls, const std::string& text, double& x,
                     double& y, std::string* foundText = nullptr, int skip = 0) {
    std::vector<const picojson::value*> stack{&v};
    int seen = 0;
    while (!stack.empty()) {
        const picojson::value* at = stack.back();
        stack.pop_back();
        if (!at->is<picojson::object>())
            continue;
        const auto& o = at->get<picojson::object>();
        const auto c = o.find("class");
        const auto subs = o.find("subviews");
        if (c != o.end() && c->second.to_str() == cls) {
            std::string shown;
            if (subs != o.end() && subs->second.is<picojson::array>()) {
                for (const auto& s : subs->second.get<picojson::array>()) {
                    if (s.is<picojson::object>() && s.get<picojson::object>().count("text") &&
                        !s.get<picojson::object>().at("text").to_str().empty() && shown.empty())
                        shown = s.get<picojson::object>().at("text").to_str();
                }
            }
            if (o.count("text"))
                shown = o.at("text").to_str();
            const bool hidden = o.count("hidden") && o.at("hidden").evaluate_as_boolean();
            if (!hidden && (text == "*" || (text.empty() ? !shown.empty() : shown == text)) &&
                seen++ >= skip) {
                const auto& f = o.at("frame").get<picojson::array>();
                x = f[0].get<double>() + f[2].get<double>() / 2;
                y = f[1].get<double>() + f[3].get<double>() / 2;
                if (foundText != nullptr)
                    *foundText = shown;
                return true;
            }
        }
        if (subs != o.end() && subs->second.is<picojson::array>()) {
            const auto& a = subs->second.get<picojson::array>();
            for (auto it = a.rbegin(); it != a.rend(); ++it)
                stack.push_back(&*it);
        }
    }
    return false;
}

struct Frames {
    long long window = 0;
    picojson::value tree;
};

inline bool readFrames(const fs::path& path, Frames& out) {
    picojson::value v;
    const std::string text = readFile(path);
    if (text.empty() || !picojson::parse(v, text).empty() || !v.is<picojson::object>())
        return false;
    const auto& o = v.get<picojson::object>();
    if (!o.count("window") || !o.count("tree"))
        return false;
    out.window = static_cast<long long>(o.at("window").get<double>());
    out.tree = o.at("tree");
    return true;
}

// One Xvfb display for the whole test program (Qt in this process keeps the display it first opened);
// empty when it runs, else why not.
inline std::string sharedDisplay(std::string& display) {
    static orvane::testing::XvfbServer xvfb("1280x800x24");
    static bool started = xvfb.start();
    display = xvfb.name();
    return started && xvfb.running() ? std::string() : xvfb.why().empty() ? "Xvfb ended" : xvfb.why();
}

inline bool click(const std::string& display, long long window, double x, double y) {
    const std::string command = "DISPLAY=" + display + " xdotool mousemove --window " +
                                std::to_string(window) + " " + std::to_string(static_cast<int>(x)) + " " +
                                std::to_string(static_cast<int>(y)) + " click 1 >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace lv2test
