// The song audio player on the stepped clock of the user interface and the offline device: its state
// table (status, speed status, the seek timer, the time observer, remote-control events), its volume
// measured on the rendered output, and the file player's rate changes through the stretcher.
#include "app/setlists/SongAudioPlayerManager.h"
#include "platform/audio/AudioFilePlayer.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "tests/support/RenderThreadGuard.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>

using namespace vesk::bramel;
using orvane::platform::audio::AudioFilePlayer;
using orvane::platform::audio::DecodedAudioFile;
using orvane::platform::audio::OfflineAudioDevice;

namespace {

// Drives the song player with sine tones of known length and pitch and judges it by rendered
// level, zero-crossing frequency, player time and recorded delegate calls. The manager tests share
// a fixture whose render() moves the device and the interface clock together; calling
// clock.advance() alone runs the timers without playing sound. The stretcher and render-thread
// tests leave the manager out and pull blocks from AudioFilePlayer directly. The decoding test
// writes the same tone in several formats and reads it back.
constexpr double kPlayerRate = 44100.0;
// A block lasts 256 / 44100 s, about 5.8 ms, which is also the step by which render() advances the
// clock.
constexpr unsigned kPlayerBlock = 256;

// A sine of `seconds` at `frequency`, amplitude 0.5, with 5 ms fades.
DecodedAudioFile toneAudio(double seconds, double frequency, double sampleRate = kPlayerRate) {
    DecodedAudioFile audio;
    audio.sampleRate = sampleRate;
    const auto frames = std::size_t(seconds * sampleRate);
    const double fade = 0.005 * sampleRate;
    for (std::size_t i = 0; i < frames; ++i) {
        // The smallest of the three terms wins: full level, the ramp in, the ramp out. At 44100 Hz
        // the fade is 220.5 frames, so frame 0 is silent, frame 110 is at about half level and the
        // last frame is at 1/220.5. The tone therefore starts and stops without a step.
        const double envelope = std::min({1.0, double(i) / fade, double(frames - i) / fade});
        const float v =
            float(0.5 * envelope * std::sin(2.0 * std::numbers::pi * frequency * double(i) / sampleRate));
        audio.left.push_back(v);
        audio.right.push_back(v);
    }
    return audio;
}

// Writes a stereo tone file with libsndfile in `format`.
void writeTone(const std::filesystem::path& path, double seconds, double frequency, int format) {
    const DecodedAudioFile audio = toneAudio(seconds, frequency);
    // libsndfile takes the rate, channel count and format from this struct when writing; the other
    // fields stay zero.
    SF_INFO info{};
    info.samplerate = int(kPlayerRate);
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // With no handle to ask, sf_strerror(nullptr) gives the reason for the failed open. The
    // assertion leaves only this helper, so the caller carries on and fails later on the absent
    // file.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> interleaved;
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        interleaved.push_back(audio.left[i]);
        interleaved.push_back(audio.right[i]);
    }
    // The count is in frames, not samples: one frame is a left and right pair.
    sf_writef_float(file, interleaved.data(), sf_count_t(audio.frames()));
    // Closing completes the file, so it must come before anything reads the path.
    sf_close(file);
}

double rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    // The divisor is at least 1, so an empty range gives 0 instead of dividing by zero. The range
    // is half open, and `to` must not exceed the number of samples.
    return std::sqrt(sum / double(std::max<std::size_t>(1, to - from)));
}

// Frequency from the rising zero crossings of `samples` [from, to).
double frequencyOf(const std::vector<float>& samples, std::size_t from, std::size_t to, double sampleRate) {
    std::size_t first = 0, last = 0, count = 0;
    // Starts one past `from` because each step looks at the sample before it.
    for (std::size_t i = from + 1; i < to; ++i) {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            if (count == 0)
                first = i;
            last = i;
            ++count;
        }
    }
    // n crossings enclose n - 1 periods. Crossings at samples 100, 200 and 300 at 44100 Hz give 2
    // * 44100 / 200 = 441 Hz. Fewer than two crossings enclose no period, so the result is 0.
    return count < 2 ? 0.0 : double(count - 1) * sampleRate / double(last - first);
}

// Keeps the delegate calls in order of arrival. Tests clear a list just before the step they
// check, so that comparing the whole list also catches surplus notifications.
struct Recorder final : AudioPlayerManagerDelegate {
    std::vector<AudioPlayerStatus> statuses;
    std::vector<AudioPlayerSpeedStatus> speeds;
    std::vector<double> times;
    int ends = 0;
    void didPlayerStatusChanged(AudioPlayerStatus s) override { statuses.push_back(s); }
    void didPlayerSpeedStatusChanged(AudioPlayerSpeedStatus s) override { speeds.push_back(s); }
    void didChangeCurrentTimeSec(double t) override { times.push_back(t); }
    void didPlayerReachEnd() override { ++ends; }
};

class SongAudioPlayerTest : public ::testing::Test {
protected:
    // Gives each test a stopped manager without a track, and two files of different length so that
    // a test can tell which one is loaded.
    SongAudioPlayerTest() {
        auto offline = std::make_unique<OfflineAudioDevice>(OfflineAudioDevice::Mode::OnDemand, kPlayerRate);
        // The raw pointer is taken before ownership moves into the manager. It stays usable only
        // as long as the manager keeps the device.
        device = offline.get();
        manager = std::make_unique<SongAudioPlayerManager>(std::move(offline));
        manager->setDelegate(recorder);
        writeTone(dir / "ten.wav", 10.0, 440.0, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        writeTone(dir / "four.wav", 4.0, 330.0, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    }

    // Pulls `seconds` of output through the offline device, stepping the interface's clock with it.
    std::vector<float> render(double seconds) {
        std::vector<float> left;
        // Rounded up to whole blocks, so a little more than asked is rendered: 0.2 s is 8820
        // frames, or 34.45 blocks, and gives 35 blocks with 8960 samples. Callers may therefore
        // index up to seconds * kPlayerRate.
        const auto blocks = std::size_t(std::ceil(seconds * kPlayerRate / kPlayerBlock));
        std::vector<float> block(kPlayerBlock * 2);
        for (std::size_t b = 0; b < blocks; ++b) {
            EXPECT_TRUE(device->render(block.data(), kPlayerBlock));
            for (unsigned i = 0; i < kPlayerBlock; ++i)
                left.push_back(block[2 * i]);
            // The clock moves after each block rather than once at the end, so timers and
            // observers see the player time advance in small steps.
            clock.advance(double(kPlayerBlock) / kPlayerRate);
        }
        return left;
    }
    void loadPlaying(const char* name) {
        manager->setPlayerWithUrl(dir / name);
        ASSERT_TRUE(manager->hasPlayer()) << manager->lastError();
        // The rate is set before play because play is what puts it into effect.
        manager->setTimePitchRate(1.0f);
        manager->play();
    }

    orvane::testing::TemporaryDirectory dir;
    orvane::testing::UiTestClock clock;
    OfflineAudioDevice* device = nullptr;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    // Declared last and so destroyed first, while the recorder, the clock and the folder with its
    // files still exist.
    std::unique_ptr<SongAudioPlayerManager> manager;
};

TEST_F(SongAudioPlayerTest, PlayWithoutTrackReportsStoppedAndWithoutPlayerTimeIsZero) {
    manager->play();
    EXPECT_EQ(manager->currentPlayerStatus(), kAudioPlayerStatusStopped);
    // Exactly one notification is expected, even though the player was not playing before.
    EXPECT_EQ(recorder->statuses, std::vector<AudioPlayerStatus>{kAudioPlayerStatusStopped});
    EXPECT_FALSE(manager->isPlaying());
    EXPECT_EQ(manager->currentTimeSec(), 0.0);
}

TEST_F(SongAudioPlayerTest, LoadingWhilePlayingStopsAndStandsNewTrackAtZero) {
    loadPlaying("ten.wav");
    render(0.6);
    EXPECT_GT(manager->currentTimeSec(), 0.5);
    // Drops the notifications from starting the first track, leaving only what the second load
    // sends.
    recorder->statuses.clear();
    manager->setPlayerWithUrl(dir / "four.wav");
    EXPECT_EQ(recorder->statuses, std::vector<AudioPlayerStatus>{kAudioPlayerStatusStopped});
    EXPECT_EQ(manager->currentPlayerStatus(), kAudioPlayerStatusStopped);
    EXPECT_EQ(manager->currentTimeSec(), 0.0);
    EXPECT_NEAR(manager->totalTimeSec(), 4.0, 1e-3);
    EXPECT_FALSE(manager->isPlaying());
    // The new track must also be silent: rendering goes on after the load, but nothing may be
    // heard until play is called.
    EXPECT_LT(rms(render(0.2), 0, std::size_t(0.2 * kPlayerRate)), 1e-6);
}

TEST_F(SongAudioPlayerTest, RateSetWhilePausedAppliesAtNextPlay) {
    loadPlaying("ten.wav");
    manager->pause();
    manager->setTimePitchRate(0.5f);
    // While paused the effective rate is 0; the 0.5 just set is held back until play.
    EXPECT_EQ(manager->rate(), 0.0);
    const double before = manager->currentTimeSec();
    manager->play();
    EXPECT_EQ(manager->rate(), 0.5);
    render(1.0);
    // One second of output at half rate consumes half a second of the track. The tolerance covers
    // the rounding up to whole blocks.
    EXPECT_NEAR(manager->currentTimeSec() - before, 0.5, 0.02);
}

TEST_F(SongAudioPlayerTest, FastForwardJumpsAtDoubleRateAndEndsWithoutJump) {
    loadPlaying("ten.wav");
    render(1.0);
    const double start = manager->currentTimeSec();
    manager->setPlayerSpeedStatus(kAudioPlayerSpeedStatusFastForward);
    EXPECT_TRUE(manager->seekTimerRunning());
    // Nothing is rendered here, so playback itself adds no time and the 3 s gained come from the
    // seek timer alone.
    clock.advance(0.5);
    EXPECT_NEAR(manager->currentTimeSec(), start + 3.0, 1e-6);
    EXPECT_EQ(manager->rate(), 2.0);
    const double jumped = manager->currentTimeSec();
    manager->setPlayerSpeedStatus(kAudioPlayerSpeedStatusNormal);
    EXPECT_FALSE(manager->seekTimerRunning());
    EXPECT_EQ(manager->rate(), 1.0);
    // Going back to normal speed must leave the position exactly where the last jump put it.
    EXPECT_EQ(manager->currentTimeSec(), jumped);
}

TEST_F(SongAudioPlayerTest, PauseDuringFastForwardStopsTheTimer) {
    loadPlaying("ten.wav");
    manager->setPlayerSpeedStatus(kAudioPlayerSpeedStatusFastForward);
    manager->pause();
    EXPECT_FALSE(manager->seekTimerRunning());
    EXPECT_EQ(manager->currentPlayerSpeedStatus(), kAudioPlayerSpeedStatusNormal);
    const double at = manager->currentTimeSec();
    // A timer still running would jump within this time, as it does after 0.5 s in the
    // fast-forward test.
    clock.advance(1.5);
    EXPECT_EQ(manager->currentTimeSec(), at);
    manager->play();
    // The double rate must not survive the pause: the next play starts at the normal rate.
    EXPECT_EQ(manager->rate(), 1.0);
}

TEST_F(SongAudioPlayerTest, FastForwardWhileStoppedLeavesTrackPausedAtZero) {
    manager->setPlayerWithUrl(dir / "ten.wav");
    manager->setTimePitchRate(1.0f);
    recorder->speeds.clear();
    manager->setPlayerSpeedStatus(kAudioPlayerSpeedStatusFastForward);
    EXPECT_EQ(manager->currentPlayerStatus(), kAudioPlayerStatusPaused);
    EXPECT_EQ(manager->currentPlayerSpeedStatus(), kAudioPlayerSpeedStatusNormal);
    // The delegate hears of the fast forward but not of the return to normal, although the current
    // speed status already reads normal.
    EXPECT_EQ(recorder->speeds, std::vector<AudioPlayerSpeedStatus>{kAudioPlayerSpeedStatusFastForward});
    EXPECT_FALSE(manager->seekTimerRunning());
    EXPECT_EQ(manager->currentTimeSec(), 0.0);
}

TEST_F(SongAudioPlayerTest, RemoteControlEventsMapToTransport) {
    manager->setPlayerWithUrl(dir / "ten.wav");
    manager->setTimePitchRate(1.0f);
    // From stopped, the toggle acts as play; later in this test, while playing, it acts as pause.
    manager->remoteControlReceivedWithEvent(
        {RemoteControlEvent::kTypeRemoteControl, RemoteControlEvent::kTogglePlayPause});
    EXPECT_EQ(manager->currentPlayerStatus(), kAudioPlayerStatusPlaying);
    render(0.6);
    manager->remoteControlReceivedWithEvent(
        {RemoteControlEvent::kTypeRemoteControl, RemoteControlEvent::kPreviousTrack});
    // Previous track goes back to the start of the same track and keeps playing.
    EXPECT_EQ(manager->currentTimeSec(), 0.0);
    EXPECT_EQ(manager->currentPlayerStatus(), kAudioPlayerStatusPlaying);
    // Another event type, and next track, change nothing.
    manager->remoteControlReceivedWithEvent({1, RemoteControlEvent::kStop});
    manager->remoteControlReceivedWithEvent(
        {RemoteControlEvent::kTypeRemoteControl, RemoteControlEvent::kNextTrack});
    EXPECT_EQ(manager->currentPlayerStatus(), kAudioPlayerStatusPlaying);
    manager->remoteControlReceivedWithEvent(
        {RemoteControlEvent::kTypeRemoteControl, RemoteControlEvent::kBeginSeekingForward});
    EXPECT_EQ(manager->currentPlayerSpeedStatus(), kAudioPlayerSpeedStatusFastForward);
    manager->remoteControlReceivedWithEvent(
        {RemoteControlEvent::kTypeRemoteControl, RemoteControlEvent::kEndSeekingForward});
    EXPECT_EQ(manager->currentPlayerSpeedStatus(), kAudioPlayerSpeedStatusNormal);
    manager->remoteControlReceivedWithEvent(
        {RemoteControlEvent::kTypeRemoteControl, RemoteControlEvent::kTogglePlayPause});
    EXPECT_EQ(manager->currentPlayerStatus(), kAudioPlayerStatusPaused);
    manager->remoteControlReceivedWithEvent(
        {RemoteControlEvent::kTypeRemoteControl, RemoteControlEvent::kStop});
    EXPECT_EQ(manager->currentPlayerStatus(), kAudioPlayerStatusStopped);
}

TEST_F(SongAudioPlayerTest, SeeksAreClampedAndFastForwardPastTheEndEndsTheTrack) {
    loadPlaying("four.wav");
    render(1.0);
    manager->setPlayerSpeedStatus(kAudioPlayerSpeedStatusRewind);
    clock.advance(0.5);
    // Rewinding from about 1 s would land below zero, so the position is held at 0.
    EXPECT_EQ(manager->currentTimeSec(), 0.0);
    manager->setPlayerSpeedStatus(kAudioPlayerSpeedStatusNormal);
    manager->setCurrentTimeSec(2.0);
    manager->setPlayerSpeedStatus(kAudioPlayerSpeedStatusFastForward);
    clock.advance(0.5);
    // A jump of 3 s from 2.0 s would reach 5.0 s, past the 4 s track, and is held at its end.
    EXPECT_NEAR(manager->currentTimeSec(), 4.0, 1e-9);
    render(0.5);
    // Reaching the end by a seek still reports it, and only once, although rendering continues for
    // half a second.
    EXPECT_EQ(recorder->ends, 1);
}

TEST_F(SongAudioPlayerTest, TimeObserverReportsEveryHalfSecondOfPlayerTime) {
    loadPlaying("ten.wav");
    recorder->times.clear();
    render(2.1);
    // 2.1 s of playing crosses the marks 0.5, 1.0, 1.5 and 2.0; a fifth report is tolerated.
    ASSERT_GE(recorder->times.size(), 4u);
    ASSERT_LE(recorder->times.size(), 5u);
    for (std::size_t i = 1; i < recorder->times.size(); ++i) {
        EXPECT_NEAR(recorder->times[i] - recorder->times[i - 1], 0.5, 0.06);
    }
    manager->disableTimeObserver(true);
    recorder->times.clear();
    render(1.0);
    EXPECT_TRUE(recorder->times.empty());
    // Pausing before the observer is enabled again keeps player time still. The short clock step
    // and the clear then discard a report that enabling may cause, so the following 2 s test only
    // the standing time.
    manager->pause();
    manager->disableTimeObserver(false);
    clock.advance(0.2);
    recorder->times.clear();
    clock.advance(2.0); // paused: player time stands
    EXPECT_TRUE(recorder->times.empty());
}

TEST_F(SongAudioPlayerTest, VolumeMinusSixDecibelsHalvesTheRenderedLevel) {
    loadPlaying("ten.wav");
    const auto full = render(1.0);
    // Back to the start, so that both measurements cover the same part of the tone.
    manager->setCurrentTimeSec(0.0);
    manager->setVolumedB(-6.0f);
    EXPECT_EQ(manager->volumedB(), -6.0f);
    const auto quieter = render(1.0);
    // The window leaves out the fade at the start of the tone and the moment of the seek and
    // volume change.
    const auto from = std::size_t(0.3 * kPlayerRate), to = std::size_t(0.9 * kPlayerRate);
    // -6 dB is a factor of 10^(-6/20) = 0.501, slightly more than half.
    EXPECT_NEAR(rms(quieter, from, to) / rms(full, from, to), 0.501, 0.001);
    manager->setVolume(0.0f);
    EXPECT_LT(rms(render(0.3), 0, std::size_t(0.3 * kPlayerRate)), 1e-7);
    // Silencing through the linear volume leaves the decibel setting as it was.
    EXPECT_EQ(manager->volumedB(), -6.0f);
}

// A file that cannot be played changes nothing: the track loaded before goes on playing, and the error
// says why in the user's words.
TEST_F(SongAudioPlayerTest, AFileThatCannotBeDecodedLeavesTheLoadedTrackPlaying) {
    orvane::testing::writeTextFile(dir / "broken.wav", "RIFF\x10\0\0\0WAVEjunk");
    orvane::testing::writeTextFile(dir / "empty.wav", "");
    std::filesystem::create_directories(dir / "folder.wav");
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"broken.wav", "not an audio file the player reads"},
        {"empty.wav", "the file is empty (0 bytes)"},
        {"missing.flac", "the file does not exist"},
        {"folder.wav", "it is a folder"},
    };
    // One track plays through all the cases, so each failed load is tried against a player in use
    // and must leave it as it found it.
    loadPlaying("ten.wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(manager->setPlayerWithUrl(dir / c.file));
        EXPECT_NE(manager->lastError().find(c.reason), std::string::npos) << manager->lastError();
        EXPECT_TRUE(manager->hasPlayer());
        EXPECT_EQ(manager->url().filename(), "ten.wav");
        EXPECT_EQ(manager->currentPlayerStatus(), kAudioPlayerStatusPlaying);
        EXPECT_TRUE(manager->isPlaying());
    }
    // Without a track loaded, play on a failed load reports stopped.
    manager->removePlayer();
    EXPECT_FALSE(manager->setPlayerWithUrl(dir / "broken.wav"));
    EXPECT_FALSE(manager->hasPlayer());
    manager->play();
    EXPECT_EQ(manager->currentPlayerStatus(), kAudioPlayerStatusStopped);
}

// ---- The stretcher ----------------------------------------------------------------------------------------

struct StretchCase {
    AudioFilePlayer::Algorithm algorithm;
    // Playing speed, so lengthFactor is its inverse: 0.5 doubles the length and 1.5 gives two
    // thirds.
    double rate;
    double lengthFactor; // output length over the file's
    double frequency;    // heard frequency of the 440 Hz tone
};

class SongAudioStretchTest : public ::testing::TestWithParam<StretchCase> {};

TEST_P(SongAudioStretchTest, RateChangesLengthAndKeepsOrFollowsPitch) {
    const StretchCase c = GetParam();
    AudioFilePlayer player(kPlayerRate);
    player.setAlgorithm(c.algorithm);
    constexpr double kSeconds = 3.0;
    player.load(toneAudio(kSeconds, 440.0));
    player.setRate(c.rate);
    std::vector<float> out, block(kPlayerBlock * 2);
    std::size_t endFrame = 0;
    // Runs until the player reports the end. The bound keeps a player that never does so from
    // looping forever: at rate 0.5 it is 1033 blocks plus 200 spare ones, about 1.2 s, for delay
    // in the stretcher.
    for (std::size_t b = 0;
         b < std::size_t(kSeconds / c.rate * kPlayerRate / kPlayerBlock) + 200 && endFrame == 0; ++b) {
        player.render(block.data(), 2, kPlayerBlock);
        for (unsigned i = 0; i < kPlayerBlock; ++i)
            out.push_back(block[2 * i]);
        if (player.takeReachedEnd())
            endFrame = out.size();
    }
    ASSERT_GT(endFrame, 0u);
    // Where the tone sounds: first and last sample above a tenth of its amplitude.
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (std::fabs(out[i]) > 0.05f) {
            // Index 0 doubles as "not found yet", which works because the tone fades in from
            // silence and sample 0 stays below the threshold.
            if (first == 0)
                first = i;
            last = i;
        }
    }
    const double expected = kSeconds * kPlayerRate * c.lengthFactor;
    // Measured between the audible edges rather than up to endFrame, so silence before or after
    // the tone does not count. At rate 0.5 the expected length is 264600 samples, give or take
    // 2646.
    EXPECT_NEAR(double(last - first), expected, expected * 0.01);
    const double measured =
        frequencyOf(out, first + (last - first) / 4, last - (last - first) / 4, kPlayerRate);
    EXPECT_NEAR(measured, c.frequency, c.frequency * 0.02);
}

// The first three cases change speed and keep 440 Hz. Varispeed slows the waveform itself, so half
// speed also halves the pitch to 220 Hz.
INSTANTIATE_TEST_SUITE_P(
    Rates, SongAudioStretchTest,
    ::testing::Values(StretchCase{AudioFilePlayer::Algorithm::Finer, 0.5, 2.0, 440.0},
                      StretchCase{AudioFilePlayer::Algorithm::Finer, 1.5, 2.0 / 3.0, 440.0},
                      StretchCase{AudioFilePlayer::Algorithm::FasterShortWindow, 0.5, 2.0, 440.0},
                      StretchCase{AudioFilePlayer::Algorithm::Varispeed, 0.5, 2.0, 220.0}));

// Every block of a song, its first after a load, a seek or a new algorithm included, is rendered without
// allocating, freeing, waiting or touching a file, for each algorithm.
TEST(SongAudioRenderThread, BlocksOfANewSongNeitherAllocateNorFree) {
    // Allocated once, outside the guarded scope, so the test's own buffer is never counted.
    std::vector<float> block(kPlayerBlock * 2);
    for (unsigned a = 0; a < 4; ++a) {
        const auto algorithm = AudioFilePlayer::Algorithm(a);
        SCOPED_TRACE(::testing::Message() << "algorithm " << a);
        AudioFilePlayer player(kPlayerRate);
        player.setAlgorithm(algorithm);
        // The counts are shared between tests and algorithms, so they start from zero for each
        // one.
        orvane::testing::resetRenderThreadViolations();
        auto renderGuarded = [&](int blocks) {
            for (int b = 0; b < blocks; ++b) {
                // The guard lives for one render call. Loading, seeking and changing the rate
                // happen outside it, on the owner's side, where allocation is allowed.
                orvane::testing::RenderThreadGuard guard;
                player.render(block.data(), 2, kPlayerBlock);
            }
        };
        for (int song = 0; song < 3; ++song) {
            player.load(toneAudio(1.0, 330.0 + 110.0 * song));
            // The middle song runs at 1.5 and the others at 1.0, so a new song is also met with a
            // changed rate.
            player.setRate(song == 1 ? 1.5 : 1.0);
            renderGuarded(8);
            player.seek(0.5);
            renderGuarded(4);
        }
        // Switching to another algorithm and back makes the player change twice before the next
        // block; the modulo turns 3 + 1 into 0.
        player.setAlgorithm(AudioFilePlayer::Algorithm((a + 1) % 4));
        player.setAlgorithm(algorithm);
        player.setRate(0.5);
        renderGuarded(4);
        // A rate change while playing keeps the pitch ratio of the stretcher's resampler, except under
        // varispeed, where its new ratio is set up on the audio thread by the library itself.
        if (algorithm != AudioFilePlayer::Algorithm::Varispeed) {
            player.setRate(1.25);
            renderGuarded(8);
        }
        EXPECT_EQ(orvane::testing::renderThreadViolations().total(), 0)
            << orvane::testing::renderThreadViolationSummary();
    }
}

TEST(SongAudioFileDecoding, ReadsWavFlacAndMp3AndRefusesGarbage) {
    orvane::testing::TemporaryDirectory dir;
    const std::vector<std::pair<std::string, int>> formats = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},          {"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}, {"a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    };
    for (const auto& [name, format] : formats) {
        writeTone(dir / name, 1.0, 440.0, format);
        DecodedAudioFile audio;
        std::string error;
        ASSERT_TRUE(orvane::platform::audio::DecodeAudioFile(dir / name, audio, error))
            << name << ": " << error;
        // Lossy encoders work in fixed-size frames and may pad the ends, so the length has 0.06 s
        // of leeway.
        EXPECT_NEAR(audio.seconds(), 1.0, 0.06) << name;
        // Samples 4410 to 39690 are 0.1 to 0.9 s at 44100 Hz. That avoids the fades and padding,
        // and fits even the shortest length accepted above, 0.94 s.
        EXPECT_NEAR(frequencyOf(audio.left, 4410, 39690, audio.sampleRate), 440.0, 4.0) << name;
    }
    // The name promises MP3 but the content is plain text, so the extension alone must not get a
    // file accepted.
    orvane::testing::writeTextFile(dir / "x.mp3", std::string(3000, 'x'));
    DecodedAudioFile audio;
    std::string error;
    EXPECT_FALSE(orvane::platform::audio::DecodeAudioFile(dir / "x.mp3", audio, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
