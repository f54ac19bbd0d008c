// Both processors driven as a host drives them, every render-thread call under the render-thread guard:
// after the first program is loaded, the render thread never allocates or frees memory, never takes a
// waiting lock and never opens, stats or reads a file, and its output stays finite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/RenderThreadGuard.h"
#include "tests/tonegen/RenderDrive.h"

namespace {

using orvane::testing::RenderThreadGuard;
using orvane::tools::demo::InstrumentRig;

// Seconds of audio per instrument: 2 by default, so the six of them make about 12 s of audio in all,
// which stays short under the sanitizers. ORVANE_DRIVE_SECONDS asks for a longer drive (`make drive`
// runs 20 s of each instrument); a value that is not a positive number of seconds keeps the default.
double SecondsPerInstrument() {
    constexpr double kDefault = 2.0;
    const char* text = std::getenv("ORVANE_DRIVE_SECONDS");
    if (text == nullptr) {
        return kDefault;
    }
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(seconds) && seconds > 0.0 ? seconds : kDefault;
}

class RenderThreadDriveTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RenderThreadDriveTest, RenderThreadNeitherAllocatesNorWaitsNorTouchesFiles) {
    InstrumentRig rig(rendertest::BundleDir(), GetParam());
    rig.LoadProgram(0);
    orvane::testing::resetRenderThreadViolations();

    rendertest::DriveOptions options;
    options.seconds = SecondsPerInstrument();
    const rendertest::DriveResult result = rendertest::DriveInstrument(rig, options, [](auto&& block) {
        RenderThreadGuard guard;
        block();
    });

    const auto violations = orvane::testing::renderThreadViolations();
    EXPECT_EQ(violations.total(), 0) << orvane::testing::renderThreadViolationSummary();
    EXPECT_TRUE(result.finite);
    EXPECT_LT(result.peak, 64.0f);
    EXPECT_GE(result.programChanges, 4u);
    std::printf("%s: %.1f s, %zu blocks, %zu program changes, %ld violations\n", GetParam(),
                static_cast<double>(result.frames) / orvane::tools::demo::kDemoSampleRate, result.blocks,
                result.programChanges, violations.total());

    // With its parameters as they began, the instrument still plays a program once its loads are in.
    // The synthesizer keeps no such state (its programs are all it has); its oscillators need no
    // loads, so it sounds during the drive already.
    if (!rig.RestoreProcessorState()) {
        EXPECT_GT(result.peak, 1e-3f) << "the drive made no sound";
        return;
    }
    rig.LoadProgram(0);
    std::vector<float> left(8192), right(8192);
    rig.Midi(0x90, 60, 100);
    rig.Render(left.data(), right.data(), left.size());
    float peak = 0.0f;
    for (std::size_t i = 0; i < left.size(); ++i) {
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    EXPECT_GT(peak, 1e-3f) << "silent after the drive";
}

INSTANTIATE_TEST_SUITE_P(AllInstruments, RenderThreadDriveTest,
                         ::testing::ValuesIn(kBramelInstrumentFolders));

} // namespace
