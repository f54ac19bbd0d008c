// Starts a program of this tree (orvane, mostly) in a child process with every folder it reads or writes
// inside `home` (settings, library, Documents, app group, temporary files) and its output in `log`.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::testing {

// The child's process id, or -1 when it could not be made. `arguments` starts with the program's path.
pid_t startInHome(const std::filesystem::path& home, const std::vector<std::string>& arguments,
                  const std::filesystem::path& log,
                  const std::map<std::string, std::string>& environment = {});

// How a child ended: its wait status, and whether it had to be killed because it did not end in time.
struct ChildEnd {
    int status = 0;
    bool killed = false;
};

// Sends `signal` to the child `pid` (none when 0), waits at most `grace` for it to end, then kills it
// (SIGKILL) and reaps it: a child that does not end cannot hold the test.
ChildEnd endChild(pid_t pid, int signal, std::chrono::milliseconds grace);

} // namespace orvane::testing
