// Helpers of the package-page tests: MP3 files of our own (sines written by libsndfile through LAME),
// a window around a screen under the manual clock, and waiting by time while the main loop turns.
#pragma once

#include "platform/ui/ScreenCapture.h"
#include "platform/ui/Window.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <vector>

namespace orvane::storetest {

namespace fs = std::filesystem;

// A mono sine of `seconds` at `amplitude` (of full scale) as an MP3 at `rate`; false when it cannot be
// written.
inline bool writeSineMp3(const fs::path& path, double seconds, double amplitude, int rate = 8000) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    const auto frames = std::size_t(seconds * rate);
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * 220.0 * double(i) / rate));
    const bool written = sf_writef_float(file, samples.data(), sf_count_t(frames)) == sf_count_t(frames);
    sf_close(file);
    return written;
}

// Turns the main loop (stepping the manual clock by a little each time) until `done` holds; false when
// a minute passed first.
inline bool turnUntil(testing::UiTestClock& clock, const std::function<bool()>& done,
                      std::chrono::seconds limit = std::chrono::seconds(90)) {
    return testing::waitFor(limit, [&] {
        clock.advance(0.05);
        return done();
    });
}

} // namespace orvane::storetest
