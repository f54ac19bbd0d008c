// Replays every saved fuzz finding (tests/fuzz/regressions/<target>/<input>) through its target, and
// runs each target over a few small inputs, so the targets and what they once found stay covered in
// the plain and sanitizer builds. A finding that comes back crashes or trips a sanitizer here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzTargets.h"

namespace {

namespace fs = std::filesystem;
using orvane::fuzz::FindFuzzTarget;
using orvane::fuzz::FuzzTargets;

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzRegressions, SavedFindingsRunClean) {
    const fs::path root = fs::path(ORVANE_SOURCE_DIR) / "tests" / "fuzz" / "regressions";
    int replayed = 0;
    for (const auto& folder : fs::directory_iterator(root)) {
        if (!folder.is_directory())
            continue;
        const auto* target = FindFuzzTarget(folder.path().filename().string().c_str());
        ASSERT_NE(target, nullptr) << "no fuzz target for " << folder.path();
        for (const auto& input : fs::directory_iterator(folder.path())) {
            SCOPED_TRACE(input.path().string());
            const std::vector<std::uint8_t> bytes = ReadAll(input.path());
            target->run(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}

TEST(FuzzRegressions, EveryTargetTakesSmallInputs) {
    std::vector<std::vector<std::uint8_t>> inputs = {{}, {0}, {0xFF}, std::vector<std::uint8_t>(64, 0xFF)};
    std::vector<std::uint8_t> counting(300);
    for (std::size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<std::uint8_t>(i * 37u + 11u);
    inputs.push_back(counting);
    for (const auto& target : FuzzTargets()) {
        SCOPED_TRACE(target.name);
        for (const auto& input : inputs) {
            target.run(input.data(), input.size());
        }
    }
}

} // namespace
