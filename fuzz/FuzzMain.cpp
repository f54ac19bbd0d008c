// The libFuzzer entry of one target, chosen when the program is built (ORVANE_FUZZ_TARGET).
#include "fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvane::fuzz::FuzzTarget* target = [] {
        const orvane::fuzz::FuzzTarget* found = orvane::fuzz::FindFuzzTarget(ORVANE_FUZZ_TARGET);
        if (found == nullptr) {
            std::fprintf(stderr, "no fuzz target named %s\n", ORVANE_FUZZ_TARGET);
            std::abort();
        }
        return found;
    }();
    target->run(data, size);
    return 0;
}
