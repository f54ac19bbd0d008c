// Helpers of the download and backend tests: the local HTTPS servers of test_servers.py (started on
// 127.0.0.1 with an ephemeral port and a certificate made by openssl), the package-archive generator,
// a folder hash and a recorder of the store's notifications.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <any>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/UrlSession.h"

namespace orvane::contenttest {

namespace fs = std::filesystem;

inline fs::path sourceDir() {
    return ORVANE_SOURCE_DIR;
}

// A server of test_servers.py for the length of the object.
class TestServer {
public:
    TestServer(const std::string& mode, const fs::path& certDir, const fs::path& root) {
        const std::string script = (sourceDir() / "tests/app/content/test_servers.py").string();
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            ::execlp("python3", "python3", script.c_str(), mode.c_str(), "--cert-dir", certDir.c_str(),
                     "--root", root.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        stdin_ = toChild[1];
        // The server's first line names its port; a server that says nothing within a minute is not running.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{fromChild[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            char chunk[128];
            const ssize_t n = ::read(fromChild[0], chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            line.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(fromChild[0]);
        std::sscanf(line.c_str(), "PORT %d", &port_);
    }
    ~TestServer() {
        if (stdin_ >= 0) {
            ::close(stdin_);
        }
        if (pid_ > 0) {
            int status = 0;
            for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
                ::usleep(20000);
            }
            if (::waitpid(pid_, &status, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
        }
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool running() const { return port_ > 0; }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

// A request to a test server (its administration routes need no client headers); the answer's body.
inline std::string serverRequest(const std::string& base, const fs::path& caFile, const std::string& method,
                                 const std::string& path, const std::string& body = {}) {
    platform::net::TransferOptions options;
    options.caFile = caFile.string();
    platform::net::HttpRequest request;
    request.method = method;
    request.url = base + path;
    request.body = body;
    return platform::net::UrlSession::perform(request, options).body;
}

// Runs orvane-pkggen with the arguments; true on success.
inline bool generateArchive(const std::vector<std::string>& arguments) {
    std::string command = (fs::current_path() / "tools/pkggen/orvane-pkggen").string() + " --manifest '" +
                          (sourceDir() / "resources/content-manifest.json").string() + "' --threads 2";
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    command += " > /dev/null";
    return std::system(command.c_str()) == 0;
}

// A text naming every entry below `folder` with its type, size and content hash: equal texts mean
// the folder did not change.
inline std::string folderHash(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        return "(none)";
    }
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path rel = fs::relative(it->path(), folder);
        if (it->is_symlink()) {
            entries[rel.string()] = "link " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            entries[rel.string()] = "dir";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            std::uint64_t hash = 1469598103934665603ull;
            char c;
            while (in.get(c)) {
                hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
            }
            entries[rel.string()] = std::to_string(fs::file_size(it->path())) + ":" + std::to_string(hash);
        }
    }
    std::string text;
    for (const auto& [name, value] : entries) {
        text += name + "=" + value + "\n";
    }
    return text;
}

// The notifications of the given names, in the order they were delivered on the main queue.
class NotificationRecorder {
public:
    explicit NotificationRecorder(std::vector<std::string> names,
                                  platform::foundation::NotificationCenter& center =
                                      platform::foundation::NotificationCenter::defaultCenter())
        : center_(center) {
        for (const std::string& name : names) {
            tokens_.push_back(center_.addObserver(name, [this](const platform::foundation::Notification& n) {
                std::lock_guard lock(mutex_);
                seen_.push_back(n);
            }));
        }
    }
    ~NotificationRecorder() {
        for (auto token : tokens_) {
            center_.removeObserver(token);
        }
    }
    std::vector<platform::foundation::Notification> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t count(const std::string& name) {
        std::size_t n = 0;
        for (const auto& notification : seen()) {
            n += notification.name == name;
        }
        return n;
    }
    // Spins the main run loop until a notification of `name` came (true) or the time is up.
    bool waitFor(const std::string& name, std::chrono::seconds limit = std::chrono::seconds(60)) {
        return platform::foundation::RunLoop::main().runUntil(limit, [&] { return count(name) > 0; });
    }

private:
    platform::foundation::NotificationCenter& center_;
    std::vector<platform::foundation::NotificationCenter::Token> tokens_;
    std::mutex mutex_;
    std::vector<platform::foundation::Notification> seen_;
};

} // namespace orvane::contenttest
