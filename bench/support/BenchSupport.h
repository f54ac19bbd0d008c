// What the benchmarks share: the calling thread's CPU clock and the folder of generated instrument
// content they load.
#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace orvane::bench {

// CPU time of the calling thread, in seconds: steadier than the wall clock on a machine that other work
// shares (and blind to the time the thread waits).
inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The instrument folders: ORVANE_BUNDLE_DIR when set, else the build tree's generated content.
inline std::filesystem::path BundleDir() {
    const char* dir = std::getenv("ORVANE_BUNDLE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(ORVANE_DEFAULT_BUNDLE_DIR);
}

} // namespace orvane::bench
