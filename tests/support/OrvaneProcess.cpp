#include "tests/support/OrvaneProcess.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace orvane::testing {

pid_t startInHome(const std::filesystem::path& home, const std::vector<std::string>& arguments,
                  const std::filesystem::path& log, const std::map<std::string, std::string>& environment) {
    if (arguments.empty()) return -1;
    std::vector<std::string> args = arguments;
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
    }
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("ORVANE_CONFIG_DIR", (home / "config").c_str(), 1);
    ::setenv("ORVANE_LIBRARY_DIR", (home / "Library").c_str(), 1);
    ::setenv("ORVANE_DOCUMENTS_DIR", (home / "Documents").c_str(), 1);
    ::setenv("ORVANE_APP_GROUP_DIR", (home / "group").c_str(), 1);
    ::setenv("ORVANE_TMPDIR", (home / "tmp").c_str(), 1);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

} // namespace orvane::testing
