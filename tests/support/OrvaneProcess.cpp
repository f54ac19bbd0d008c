/*
 * Runs a program as a child process with a prepared environment, and later ends it within a time
 * limit. startInHome builds the environment and argument arrays in the parent, then forks and
 * executes; the process id it returns goes to endChild, which signals, polls and reaps. The
 * functions share no other state.
 */
#include "tests/support/OrvaneProcess.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace orvane::testing {

pid_t startInHome(const std::filesystem::path& home, const std::vector<std::string>& arguments,
                  const std::filesystem::path& log, const std::map<std::string, std::string>& environment) {
    if (arguments.empty())
        return -1;
    // Everything the child needs is made here: between fork and exec a child of a threaded process may only
    // make calls that take no lock (an allocation there can wait for ever on a lock another thread held).
    std::map<std::string, std::string> variables{{"HOME", home.string()},
                                                 {"ORVANE_CONFIG_DIR", (home / "config").string()},
                                                 {"ORVANE_LIBRARY_DIR", (home / "Library").string()},
                                                 {"ORVANE_DOCUMENTS_DIR", (home / "Documents").string()},
                                                 {"ORVANE_APP_GROUP_DIR", (home / "group").string()},
                                                 {"ORVANE_TMPDIR", (home / "tmp").string()}};
    // Written last, so the caller's values win: passing HOME replaces the default above.
    for (const auto& [name, value] : environment)
        variables[name] = value;
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        // An inherited name that is set above is dropped, so it appears once: HOME=/root goes,
        // PATH stays unless the caller sets it.
        const char* equals = std::strchr(*entry, '=');
        if (equals == nullptr || variables.count(std::string(*entry, std::size_t(equals - *entry))) == 0)
            entries.emplace_back(*entry);
    }
    for (const auto& [name, value] : variables)
        entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers lead into the strings of `entries`, so that vector must not change from here to
    // execve.
    for (auto& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string logPath = log.string();

    const pid_t pid = ::fork();
    // The parent leaves here with the child's id, or with -1 when fork failed.
    if (pid != 0)
        return pid;
    const int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

ChildEnd endChild(pid_t pid, int signal, std::chrono::milliseconds grace) {
    ChildEnd end;
    // Also keeps the -1 of a failed start from reaching kill, where it would mean every process
    // the caller may signal.
    if (pid <= 0)
        return end;
    if (signal != 0)
        ::kill(pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    // Zero means still running; with a grace of 0 the child gets this one check before it is
    // killed.
    while (::waitpid(pid, &end.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &end.status, 0);
            end.killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return end;
}

} // namespace orvane::testing
