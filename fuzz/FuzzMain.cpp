// The libFuzzer entry of every target. One program holds them all; it is reached through a link per target
// (fuzz_<name>, made by the build), and the name it was started by picks the target.
#include "fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const orvane::fuzz::FuzzTarget* gTarget = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const char* program = (*argc > 0 && (*argv)[0] != nullptr) ? (*argv)[0] : "";
    const char* slash = std::strrchr(program, '/');
    const std::string name = slash != nullptr ? slash + 1 : program;
    constexpr const char* kPrefix = "fuzz_";
    if (name.rfind(kPrefix, 0) == 0)
        gTarget = orvane::fuzz::FindFuzzTarget(name.c_str() + std::strlen(kPrefix));
    if (gTarget == nullptr) {
        std::fprintf(stderr, "%s: start this program as fuzz_<target>; the targets are:\n", program);
        for (const auto& target : orvane::fuzz::FuzzTargets())
            std::fprintf(stderr, "  fuzz_%s\n", target.name);
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gTarget->run(data, size);
    return 0;
}
