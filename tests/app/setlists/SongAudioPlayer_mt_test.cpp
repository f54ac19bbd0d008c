// The file player while the offline device renders in real time on its own thread: the owner loads,
// seeks, changes rate, algorithm and volume, and unloads under it; the output stays finite and the
// player's state stays whole.
#include "platform/audio/AudioFilePlayer.h"
#include "platform/audio/OfflineAudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

using orvane::platform::audio::AudioFilePlayer;
using orvane::platform::audio::AudioTimeStamp;
using orvane::platform::audio::DecodedAudioFile;
using orvane::platform::audio::OfflineAudioDevice;

// Runs one scenario in which a device thread pulls blocks from a player while the test thread
// keeps reconfiguring it. The device calls watchedRender, which passes the block on to the player
// and then inspects the samples. The two threads share the Watch, whose counters are atomic
// because one side writes them and the other reads them. The player and the Watch have to outlive
// the device's rendering, since the callback holds raw pointers to both.
constexpr double kRate = 44100.0;

DecodedAudioFile sine(double seconds, double frequency) {
    DecodedAudioFile audio;
    audio.sampleRate = kRate;
    for (std::size_t i = 0; i < std::size_t(seconds * kRate); ++i) {
        const float v = float(0.3 * std::sin(2.0 * 3.141592653589793 * frequency * double(i) / kRate));
        audio.left.push_back(v);
        audio.right.push_back(v);
    }
    return audio;
}

struct Watch {
    AudioFilePlayer* player = nullptr;
    std::atomic<long> blocks{0};
    std::atomic<bool> bad{false};
};

void watchedRender(void* context, float* out, unsigned frames, const AudioTimeStamp& time) {
    auto* watch = static_cast<Watch*>(context);
    AudioFilePlayer::renderCallback(watch->player, out, frames, time);
    // The buffer is interleaved stereo, so a block of 128 frames has 256 samples to check.
    for (unsigned i = 0; i < frames * 2; ++i) {
        if (!std::isfinite(out[i]) || std::fabs(out[i]) > 1.0f)
            watch->bad.store(true);
    }
    watch->blocks.fetch_add(1);
}

TEST(SongAudioPlayerThreads, OwnerChangesEverythingWhileTheDeviceRenders) {
    AudioFilePlayer player(kRate);
    Watch watch;
    watch.player = &player;
    OfflineAudioDevice device(OfflineAudioDevice::Mode::RealTime, kRate);
    orvane::platform::audio::AudioStreamFormat format;
    format.bufferFrames = 128;
    ASSERT_TRUE(device.open(format, &watchedRender, &watch));
    ASSERT_TRUE(device.start());
    // Five rates against four algorithms repeat only after 20 rounds, so rounds 0 to 19 try each
    // pairing once with a track loaded.
    const double rates[] = {0.5, 1.0, 1.5, 2.0, 0.25};
    for (int round = 0; round < 24; ++round) {
        if (round % 8 == 0)
            player.load(sine(3.0, 220.0 * (1 + round / 8)));
        player.setAlgorithm(AudioFilePlayer::Algorithm(round % 4));
        player.setRate(rates[round % 5]);
        player.setVolume(float(round % 3) * 0.5f);
        player.seek(double(round % 4) * 0.7);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        EXPECT_GE(player.currentTime(), 0.0);
        EXPECT_LE(player.currentTime(), player.duration());
        player.takeReachedEnd();
        // The last load is in round 16, so rounds 21 to 23 change an empty player while the device
        // still renders.
        if (round == 20)
            player.unload();
    }
    device.stop();
    device.close();
    EXPECT_GT(watch.blocks.load(), 0);
    EXPECT_FALSE(watch.bad.load());
    EXPECT_FALSE(player.isLoaded());
}

} // namespace
