// The recorder and the output across threads: an audio thread renders while the main thread starts and
// stops takes, and each take is one unbroken run of the rendered frames; the real-time offline device
// drives the output on its own thread while the main thread suspends and resumes it.
#include "app/engine/AudioRecorder.h"
#include "app/engine/IPhoneAudioIO.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/engine/AudioIOTestListener.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;

namespace {

// Both tests let real threads race and then check counts or file contents, polling with a time
// limit instead of relying on exact timing. In the first, each sample encodes its frame number
// modulo the ramp length, so the files read back show whether neighbouring frames were neighbours
// when rendered. In the second, the listener's event counts pace the main thread, so a suspend or
// resume is seen to arrive before the next request goes out.
constexpr int kRamp = 1000;

// Frame 0 gives -0.5, frame 999 gives 0.499 and frame 1000 is back at -0.5. A lost block of 512
// frames would show as a jump of 513 steps.
float rampValue(std::uint64_t frame) {
    return static_cast<float>((frame % kRamp) / double(kRamp) - 0.5);
}

// Polls 2000 times with 5 ms sleeps, so at least ten seconds, then checks once more. Returning
// false lets the caller's assertion fail instead of hanging.
template <typename Predicate> bool waitFor(Predicate done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

TEST(AudioRecorderThreads, TakesAreUnbrokenRunsOfTheRenderedFrames) {
    TemporaryDirectory home;
    ScopedEnvironment tmp("ORVANE_TMPDIR", home.path().string());
    // Deliveries run in place on the thread that hands them over, so the observer below locks the
    // list.
    NotificationCenter center{[](std::function<void()> delivery) { delivery(); }};
    std::mutex mutex;
    std::vector<fs::path> created;
    center.addObserver("VSKRecordAudio", [&](const Notification& n) {
        // A notification whose object is not a path adds nothing, so a take that ends in an error
        // leaves the count short at the end.
        if (const fs::path* file = n.value<fs::path>("VSKRecordAudioEventObject")) {
            std::lock_guard lock(mutex);
            created.push_back(*file);
        }
    });
    vesk::morv::AudioRecorder recorder(44100.0f, true, {{}, {}, &center});

    std::atomic<bool> running{true};
    std::atomic<std::uint64_t> written{0};
    std::thread audio([&] {
        std::vector<float> left(512), right(512);
        float* channels[2] = {left.data(), right.data()};
        std::uint64_t next = 0;
        while (running.load()) {
            for (int i = 0; i < 512; ++i) {
                left[i] = rampValue(next + i);
                right[i] = -left[i];
            }
            next += 512;
            recorder.write(channels, 512);
            // Stored only after write returns, so a count the main thread sees covers blocks
            // already offered to the recorder.
            written.store(next);
            std::this_thread::sleep_for(1ms);
        }
    });

    constexpr int kTakes = 4;
    for (int take = 0; take < kTakes; ++take) {
        ASSERT_TRUE(waitFor([&] { return !recorder.hasOpenFile(); }));
        recorder.start();
        ASSERT_TRUE(recorder.isRecording());
        // A few blocks into the take, however late a loaded machine runs the audio thread.
        const std::uint64_t from = written.load();
        std::this_thread::sleep_for(30ms);
        // The first of these four blocks may have entered write before the start, but the other
        // three were offered wholly after it.
        ASSERT_TRUE(waitFor([&] { return written.load() >= from + 4 * 512; }));
        recorder.requestStop();
        // The stop is carried out by a later write, so the audio thread must keep running until
        // the last take has closed.
        ASSERT_TRUE(waitFor([&] { return !recorder.isRecording() && !recorder.hasOpenFile(); }));
    }
    running.store(false);
    audio.join();

    std::lock_guard lock(mutex);
    ASSERT_EQ(created.size(), static_cast<std::size_t>(kTakes));
    for (const fs::path& file : created) {
        SF_INFO info{};
        SNDFILE* wave = sf_open(file.c_str(), SFM_READ, &info);
        ASSERT_NE(wave, nullptr) << file;
        std::vector<float> frames(static_cast<std::size_t>(info.frames) * 2);
        sf_readf_float(wave, frames.data(), info.frames);
        sf_close(wave);
        ASSERT_GT(info.frames, 0);
        // Each frame follows the one before it on the ramp: nothing dropped, repeated or torn.
        const double step = 1.0 / kRamp;
        for (std::size_t i = 1; i < static_cast<std::size_t>(info.frames); ++i) {
            // Samples are interleaved, left at 2 * i. At the wrap, -0.5 - 0.499 gives -0.999, and
            // adding 1 restores the step of 0.001.
            double difference = frames[2 * i] - frames[2 * (i - 1)];
            if (difference < 0) {
                difference += 1.0; // the ramp wraps
            }
            // The tolerance, about 0.00006, allows for 16-bit rounding, yet a repeated frame (0)
            // or a skipped one (0.002) still fails.
            ASSERT_NEAR(difference, step, 2.0 / 32768) << file << " frame " << i;
            ASSERT_NEAR(frames[2 * i + 1], -frames[2 * i], 2.0 / 32768);
        }
    }
}

TEST(AudioOutputThreads, RealTimeOfflineDeviceRendersWhileTheMainThreadSuspendsAndResumes) {
    TemporaryDirectory home;
    ScopedEnvironment tmp("ORVANE_TMPDIR", home.path().string());
    NotificationCenter center{[](std::function<void()> delivery) { delivery(); }};
    orvane::platform::foundation::UserDefaults settings("threads-test", home / "settings.plist");
    auto offline = std::make_unique<orvane::platform::audio::OfflineAudioDevice>(
        orvane::platform::audio::OfflineAudioDevice::Mode::RealTime, 44100.0);
    // Taken before the pointer is moved into the session, so the callback count can still be read
    // at the end.
    auto& device = *offline;
    orvane::platform::audio::AudioSession session(std::move(offline), center);
    orvane::testing::AudioIOTestListener listener; // outlives the output, which tells it of its stop
    vesk::morv::IPhoneAudioIO io(44100.0f, session, settings, {{}, {}, &center});
    listener.setLevel(0.5f, 0.5f);
    io.SetListener(&listener);
    ASSERT_TRUE(io.open());
    io.start();
    for (int round = 0; round < 5; ++round) {
        io.RequestSuspend();
        // In round 0 this waits for one event of kind 4, and the resume below for a second of kind
        // 3.
        ASSERT_TRUE(waitFor([&] { return listener.events(4) == round + 1; }));
        io.RequestResume();
        ASSERT_TRUE(waitFor([&] { return listener.events(3) == round + 2; })); // start sent the first
        io.recorder().start();
        std::this_thread::sleep_for(10ms);
        io.recorder().requestStop();
        (void)io.GetCPULoad();
    }
    EXPECT_EQ(io.stop(), 0);
    EXPECT_GT(device.callbackCount(), 0u);
    EXPECT_GT(listener.renderCount(), 0u);
}

} // namespace
