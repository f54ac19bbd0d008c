// Starts a program of this tree (orvane, mostly) in a child process with every folder it reads or writes
// inside `home` (settings, library, Documents, app group, temporary files) and its output in `log`.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::testing {

// The child's process id, or -1 when it could not be made. `arguments` starts with the program's path.
pid_t startInHome(const std::filesystem::path& home, const std::vector<std::string>& arguments,
                  const std::filesystem::path& log, const std::map<std::string, std::string>& environment = {});

} // namespace orvane::testing
