// Test fixture for the instrument audio unit: a private container (the generated content's folders
// linked into a temporary folder, so bindings and user programs the tests write stay the test's own)
// and helpers to build render events and measure the output.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/audiounit/AudioUnitTypes.h"
#include "platform/foundation/FoundationConstants.h"
#include "tests/support/TemporaryDirectory.h"

namespace unittest {

namespace fs = std::filesystem;
namespace au = orvane::platform::audiounit;

inline orvane::testing::TemporaryDirectory& containerRoot() {
    static orvane::testing::TemporaryDirectory dir;
    return dir;
}

// Links every entry of the generated content into the private container; the configuration folder
// (master tune) is private too. Must run before anything in the process asks for the container.
class UnitEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const fs::path root = containerRoot().path();
        if (const char* content = std::getenv("ORVANE_CONTENT_DIR")) {
            for (const auto& entry : fs::directory_iterator(content)) {
                fs::create_directory_symlink(entry.path(), root / entry.path().filename());
            }
        }
        fs::create_directories(root / "config");
        ::setenv(orvane::platform::foundation::kEnvAppGroupDir, root.c_str(), 1);
        ::setenv(orvane::platform::foundation::kEnvConfigDir, (root / "config").c_str(), 1);
    }
};

inline au::RenderEvent midiEvent(std::int64_t time, std::uint8_t status, std::uint8_t data1,
                                 std::uint8_t data2, std::uint16_t length = 3) {
    au::RenderEvent e;
    e.eventSampleTime = time;
    e.eventType = au::RenderEventType::MIDI;
    e.length = length;
    e.data[0] = status;
    e.data[1] = data1;
    e.data[2] = data2;
    return e;
}

inline au::RenderEvent parameterEvent(std::int64_t time, std::uint64_t address, float value,
                                      bool ramp = false) {
    au::RenderEvent e;
    e.eventSampleTime = time;
    e.eventType = ramp ? au::RenderEventType::ParameterRamp : au::RenderEventType::Parameter;
    e.parameterAddress = address;
    e.value = value;
    e.rampDurationSampleFrames = ramp ? 512 : 0;
    return e;
}

// Links the events in vector order; the head (null when empty).
inline const au::RenderEvent* link(std::vector<au::RenderEvent>& events) {
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        events[i].next = &events[i + 1];
    }
    if (!events.empty()) {
        events.back().next = nullptr;
    }
    return events.empty() ? nullptr : events.data();
}

// Index of the first sample above `threshold` in magnitude; x.size() when none.
inline std::size_t onset(const std::vector<float>& x, float threshold = 1e-4f) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) > threshold) {
            return i;
        }
    }
    return x.size();
}

inline float peak(const std::vector<float>& x, std::size_t from = 0) {
    float p = 0.0f;
    for (std::size_t i = from; i < x.size(); ++i) {
        p = std::max(p, std::fabs(x[i]));
    }
    return p;
}

} // namespace unittest
