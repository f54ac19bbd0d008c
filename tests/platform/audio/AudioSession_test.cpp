// The platform session: the settings choose the back end, the preferred buffer duration becomes whole
// frames within the device's range, and the offline device renders on demand only while running.
#include "platform/audio/AudioSession.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/audio/RtAudioDevice.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <vector>

using orvane::platform::audio::AudioSession;
using orvane::platform::audio::AudioTimeStamp;
using orvane::platform::audio::OfflineAudioDevice;
using orvane::platform::audio::RtAudioDevice;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::UserDefaults;
using orvane::testing::TemporaryDirectory;

namespace {

// Each pass builds a device from the settings alone and never opens it, so the cases check the
// choice and the name without starting any audio.
TEST(AudioSessionDevice, SettingsChooseTheBackEnd) {
    struct Case {
        const char* api;
        const char* device;
        const char* name;
    };
    // With an empty audio_device the name is the bare back end; a device given is appended after a
    // colon, as in "alsa: hw:1,0".
    const Case cases[] = {{"offline", "", "offline"},
                          {"jack", "", "jack"},
                          {"alsa", "hw:1,0", "alsa: hw:1,0"},
                          {"pulse", "", "pulse"}};
    // All cases share one settings path in this folder, and each pass sets both keys again, so no
    // case depends on what the one before it stored.
    TemporaryDirectory home;
    for (const Case& c : cases) {
        UserDefaults settings("session-test", home / "settings.plist");
        settings.setString("audio_api", c.api);
        settings.setString("audio_device", c.device);
        const auto device = AudioSession::makeDevice(settings, 44100.0);
        ASSERT_NE(device, nullptr) << c.api;
        EXPECT_EQ(device->name(), c.name) << c.api;
        EXPECT_FALSE(device->isOpen());
        EXPECT_EQ(device->sampleRate(), 44100.0);
    }
}

TEST(AudioSessionDevice, PreferredDurationBecomesWholeFramesWithinRange) {
    // Runs each delivery at once on the posting thread, so the test needs no run loop.
    NotificationCenter center{[](std::function<void()> delivery) { delivery(); }};
    AudioSession session(std::make_unique<OfflineAudioDevice>(), center);
    // At 44100 Hz, 0.01 s is 441 frames, kept without rounding to a power of two; 1e-6 s is about
    // 0.04 frames and is raised to 16; 10 s is 441000 frames and is cut to 8192.
    const std::pair<double, unsigned> cases[] = {{256 / 44100.0, 256}, {0.01, 441}, {1e-6, 16}, {10.0, 8192}};
    for (const auto& [seconds, frames] : cases) {
        EXPECT_TRUE(session.setPreferredIOBufferDuration(seconds));
        EXPECT_EQ(session.device().bufferFrames(), frames) << seconds;
        // The duration read back follows the frames in use, not the request: asking for 10 s gives
        // 8192 / 44100, about 0.186 s.
        EXPECT_DOUBLE_EQ(session.ioBufferDuration(), frames / 44100.0);
    }
    // Zero and negative durations are refused, unlike a tiny positive one, which is raised to the
    // minimum.
    EXPECT_FALSE(session.setPreferredIOBufferDuration(0.0));
    EXPECT_FALSE(session.setPreferredIOBufferDuration(-1.0));
}

TEST(AudioSessionDevice, OfflineDeviceRendersOnlyWhileRunning) {
    OfflineAudioDevice device;
    struct Context {
        unsigned calls = 0;
        unsigned frames = 0;
    } context;
    // Captures nothing; its counts travel through the user pointer handed to open().
    auto callback = [](void* user, float* out, unsigned frames, const AudioTimeStamp&) {
        auto* c = static_cast<Context*>(user);
        ++c->calls;
        c->frames += frames;
        // Two interleaved channels, so a block holds twice as many samples as frames.
        std::fill(out, out + frames * 2, 0.5f);
    };
    std::vector<float> out(2 * 300);
    EXPECT_FALSE(device.render(out.data(), 300));
    orvane::platform::audio::AudioStreamFormat format;
    EXPECT_FALSE(device.open(format, nullptr, &context)); // no callback
    format.sampleRate = 48000.0;
    EXPECT_FALSE(device.open(format, callback, &context)); // not the device's rate
    format.sampleRate = 44100.0;
    ASSERT_TRUE(device.open(format, callback, &context));
    EXPECT_FALSE(device.open(format, callback, &context)); // already open
    // Opening alone is not enough: rendering is refused until start().
    EXPECT_FALSE(device.render(out.data(), 300));
    ASSERT_TRUE(device.start());
    EXPECT_TRUE(device.render(out.data(), 300));
    EXPECT_EQ(context.calls, 1u);
    EXPECT_EQ(context.frames, 300u);
    // Index 599 is the last of 300 * 2 samples, so the block was filled to its end.
    EXPECT_EQ(out[599], 0.5f);
    device.stop();
    EXPECT_FALSE(device.render(out.data(), 300));
    // The count stays at 1 because the refused render never reached the callback.
    EXPECT_EQ(context.calls, 1u);
}

} // namespace

// The stream opens at the rate asked for when the device offers it, else at the device's own.
TEST(AudioSessionDevice, StreamRateIsTheAskedOneWhenOfferedElseTheDevicesOwn) {
    struct Case {
        std::vector<unsigned> offered;
        // 0 stands for a device that names no preferred rate.
        unsigned preferred;
        unsigned chosen;
    } cases[] = {
        {{44100, 48000}, 48000, 44100}, // a sound card offering the engine's rate
        {{48000}, 48000, 48000},        // a JACK server at 48 kHz
        {{96000}, 96000, 96000},
        {{32000, 48000, 96000}, 0, 48000}, // no preference: the nearest above
        {{22050, 32000}, 0, 32000},        // none above: the highest
        {{}, 0, 0},
    };
    // The rate asked for is 44100 in every case; an empty list of offered rates yields 0.
    for (const Case& c : cases)
        EXPECT_EQ(RtAudioDevice::chooseSampleRate(44100, c.offered, c.preferred), c.chosen);
}
