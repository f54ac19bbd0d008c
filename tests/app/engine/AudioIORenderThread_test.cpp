// The output's render callback under the render-thread guard: rendering in chunks, feeding the recorder,
// suspension and resumption, render gaps and silence make no allocation, waiting lock or file access on
// the audio thread.
#include "app/engine/IPhoneAudioIO.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/engine/AudioIOTestListener.h"
#include "tests/support/RenderThreadGuard.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using orvane::platform::audio::AudioSession;
using orvane::platform::audio::AudioTimeStamp;
using orvane::platform::audio::OfflineAudioDevice;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::UserDefaults;
using orvane::testing::AudioIOTestListener;
using orvane::testing::RenderThreadGuard;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;

namespace {

TEST(AudioOutputRenderThread, RenderCallbackNeitherAllocatesNorLocksNorTouchesFiles) {
    TemporaryDirectory home;
    ScopedEnvironment tmp("ORVANE_TMPDIR", home.path().string());
    NotificationCenter center{[](std::function<void()> delivery) { delivery(); }};
    UserDefaults settings("render-thread-test", home / "settings.plist");
    auto offline = std::make_unique<OfflineAudioDevice>(OfflineAudioDevice::Mode::OnDemand, 44100.0);
    OfflineAudioDevice& device = *offline;
    AudioSession session(std::move(offline), center);
    AudioIOTestListener listener; // outlives the output, which tells it of its stop
    vesk::morv::IPhoneAudioIO io(44100.0f, session, settings,
                                 vesk::morv::AudioRecorder::Options{{}, {}, &center});
    listener.setSine(440.0, 0.5f, 44100.0);
    io.SetListener(&listener);
    ASSERT_TRUE(io.open());
    io.start();
    io.recorder().start();
    ASSERT_TRUE(io.recorder().isRecording());

    std::vector<float> out(8192 * 2);
    std::uint64_t clock = 1'000'000'000;
    auto renderGuarded = [&](unsigned frames, std::uint64_t pauseNs, bool validTime) {
        clock += pauseNs;
        orvane::testing::resetRenderThreadViolations();
        {
            RenderThreadGuard guard;
            device.render(out.data(), frames, AudioTimeStamp{clock, validTime});
        }
        clock += static_cast<std::uint64_t>(frames * 1e9 / 44100.0);
        const auto violations = orvane::testing::renderThreadViolations();
        EXPECT_EQ(violations.total(), 0)
            << frames << " frames: " << orvane::testing::lastRenderThreadViolation();
    };
    for (unsigned frames : {1u, 64u, 256u, 2048u, 2049u, 4096u, 8192u}) {
        renderGuarded(frames, 0, true);
    }
    renderGuarded(512, 0, false);            // host time from the clock and the latency
    renderGuarded(512, 1'000'000'000, true); // a gap after sound: event 5
    EXPECT_EQ(listener.events(5), 1);
    io.RequestSuspend();
    renderGuarded(512, 0, true);
    io.RequestResume();
    renderGuarded(512, 0, true);
    EXPECT_EQ(listener.events(4), 1);
    io.recorder().requestStop();
    renderGuarded(512, 0, true); // the stop reaches the recorder: its writer closes the file
    EXPECT_FALSE(io.recorder().isRecording());
    // The writer thread closes the file in its own time: wait for it (generously, on a loaded machine).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (io.recorder().hasOpenFile() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(io.recorder().hasOpenFile());
}

} // namespace
