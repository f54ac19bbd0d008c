// The app's audio output over the offline device: blocks are rendered in chunks of at most 2048 frames
// with their host times, suspension and resumption are reported once each, render gaps only after sound,
// the buffer size comes from "audio_latency" (validated and written back), and the session wrapper
// follows interruptions, the foreground and inter-app connections.
#include "app/engine/BramelAudioSession.h"
#include "app/engine/IPhoneAudioIO.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/dispatch/HostClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/engine/AudioIOTestListener.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using orvane::platform::audio::AudioSession;
using orvane::platform::audio::AudioTimeStamp;
using orvane::platform::audio::OfflineAudioDevice;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::RunLoop;
using orvane::platform::foundation::UserDefaults;
using orvane::testing::AudioIOTestListener;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;
using vesk::bramel::BramelAudioSession;
using vesk::morv::IPhoneAudioIO;

namespace {

// Drives an output block by block over a device that renders only when a test asks, then compares
// the samples, the listener's counts and the names of posted notifications with what is expected.
// OutputRig joins the parts and keeps a simulated host clock, so gaps between blocks are exact and
// need no real waiting. Each test builds its own rig, which keeps settings, counts and clock
// apart. The last test swaps in its own listener and mix source to compare two runs bit by bit.
constexpr float kRate = 44100.0f;
constexpr double kFrameNs = 1e9 / 44100.0;

// Drops the fraction of a nanosecond: 2048 frames are 46439909.3 ns and give 46439909.
std::uint64_t framesToNs(double frames) {
    return static_cast<std::uint64_t>(frames * kFrameNs);
}

// One output over an on-demand offline device, with its own settings file and notification center
// (notifications delivered at once on the posting thread).
struct OutputRig {
    // Members are destroyed in reverse order, so the declaration order matters: the output goes
    // before the session it refers to, then the listener, the settings and the notification
    // center, and the directory holding the settings file goes last.
    TemporaryDirectory home;
    ScopedEnvironment tmp{"ORVANE_TMPDIR", home.path().string()};
    std::vector<std::string> posted;
    NotificationCenter center{[](std::function<void()> delivery) { delivery(); }};
    UserDefaults settings{"audio-test", home / "settings.plist"};
    // Not owned: the device belongs to the session, so this pointer is good only while the session
    // lives.
    OfflineAudioDevice* device = nullptr;
    // The listener outlives the output, which tells it of its stop when it goes.
    AudioIOTestListener listener;
    // Session and output are optional so that the constructor can build them in its body, after
    // the setting is stored and the device's address is taken.
    std::optional<AudioSession> session;
    std::optional<IPhoneAudioIO> io;
    std::uint64_t clock = 1'000'000'000;

    explicit OutputRig(std::optional<std::int64_t> audioLatency = std::nullopt) {
        if (audioLatency) {
            // Stored before the output is built, because tests expect the buffer size to follow
            // the setting as soon as the rig exists.
            settings.setInteger("audio_latency", *audioLatency);
        }
        auto offline = std::make_unique<OfflineAudioDevice>(OfflineAudioDevice::Mode::OnDemand, kRate);
        // Taken before the move below, which leaves `offline` empty.
        device = offline.get();
        session.emplace(std::move(offline), center);
        // Registered before the output is built, so that names posted during its construction can
        // be recorded too. The callback holds `this`, so a rig must stay where it was built.
        center.addObserver("", [this](const Notification& n) { posted.push_back(n.name); });
        io.emplace(kRate, *session, settings, vesk::morv::AudioRecorder::Options{{}, {}, &center});
        io->SetListener(&listener);
    }
    // Returns void because the ASSERT macros need it. A failed check leaves only this helper, and
    // the calling test carries on.
    void openAndStart() {
        ASSERT_TRUE(io->open());
        io->start();
        ASSERT_TRUE(io->isRunning());
    }
    // Renders `frames` frames whose first frame is heard at `clock` (moved on by the block), after a
    // pause of `pauseFrames`.
    std::vector<float> render(unsigned frames, double pauseFrames = 0.0) {
        clock += framesToNs(pauseFrames);
        // Two interleaved floats a frame, filled beforehand with a value no test plays: a sample
        // that the device leaves untouched shows up as -7 and cannot pass for silence.
        std::vector<float> out(static_cast<std::size_t>(frames) * 2, -7.0f);
        // EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(device->render(out.data(), frames, AudioTimeStamp{clock, true}));
        // The next block starts where this one ends, so consecutive calls without a pause leave no
        // gap beyond the rounding of framesToNs.
        clock += framesToNs(frames);
        return out;
    }
    int count(const std::string& name) const {
        return static_cast<int>(std::count(posted.begin(), posted.end(), name));
    }
};

TEST(AudioOutput, LargeRequestIsRenderedInChunksOf2048WithTheirHostTimes) {
    OutputRig rig;
    rig.openAndStart();
    rig.listener.setLevel(0.25f, -0.5f);
    // Kept before rendering, because render() moves the clock on by the whole block.
    const std::uint64_t first = rig.clock;
    const std::vector<float> out = rig.render(4096);
    ASSERT_EQ(rig.listener.renderCount(), 2u);
    EXPECT_EQ(rig.listener.call(0).frames, 2048u);
    EXPECT_EQ(rig.listener.call(1).frames, 2048u);
    EXPECT_EQ(rig.listener.call(0).hostTime, first);
    // The second chunk is heard 2048 frames after the first, 46439909 ns later, although the
    // device passed just one time for the whole block.
    EXPECT_EQ(rig.listener.call(1).hostTime - rig.listener.call(0).hostTime, framesToNs(2048));
    EXPECT_EQ(rig.listener.inputsSeen(), 0u);
    for (std::size_t frame = 0; frame < 4096; ++frame) {
        ASSERT_EQ(out[2 * frame], 0.25f) << frame;
        ASSERT_EQ(out[2 * frame + 1], -0.5f) << frame;
    }
}

TEST(AudioOutput, ChunkSizesForOtherRequests) {
    struct Case {
        unsigned frames;
        std::vector<unsigned> chunks;
    };
    // The cases sit around the limit: 2048 still fits one chunk, 2049 leaves a chunk of a single
    // frame, and 5000 gives two full chunks and the remaining 904.
    const Case cases[] = {
        {1, {1}}, {256, {256}}, {2048, {2048}}, {2049, {2048, 1}}, {5000, {2048, 2048, 904}}};
    for (const Case& c : cases) {
        // A new rig for each case, so the listener's log starts at index 0.
        OutputRig rig;
        rig.openAndStart();
        rig.render(c.frames);
        ASSERT_EQ(rig.listener.renderCount(), c.chunks.size()) << c.frames;
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_EQ(rig.listener.call(i).frames, c.chunks[i]) << c.frames << " chunk " << i;
        }
    }
}

// Event 3 reports a start and event 4 a stop. The second start checks that a stopped output can
// run again without another open().
TEST(AudioOutput, StartAndStopSendTheirEvents) {
    OutputRig rig;
    ASSERT_TRUE(rig.io->open());
    rig.io->start();
    EXPECT_EQ(rig.listener.events(3), 1);
    EXPECT_EQ(rig.io->stop(), 0);
    EXPECT_EQ(rig.listener.events(4), 1);
    EXPECT_FALSE(rig.io->isRunning());
    std::vector<float> out(64);
    EXPECT_FALSE(rig.device->render(out.data(), 32)); // a stopped device does not call back
    rig.io->start();
    EXPECT_EQ(rig.listener.events(3), 2);
    EXPECT_TRUE(rig.io->isRunning());
}

TEST(AudioOutput, SuspendAndResumeEachSendTheirEventOnce) {
    OutputRig rig;
    rig.openAndStart();
    rig.listener.setLevel(0.5f, 0.5f);
    // Forgets the event 3 sent by start(), so that the counts below come from suspending and
    // resuming alone.
    rig.listener.clear();

    rig.io->RequestSuspend();
    // Several blocks, so that an event sent again for each suspended block would count 3 and not
    // 1.
    for (int block = 0; block < 3; ++block) {
        const std::vector<float> out = rig.render(256);
        for (float sample : out) {
            ASSERT_EQ(sample, 0.0f) << "suspended output must be silent";
        }
    }
    EXPECT_EQ(rig.listener.events(4), 1);
    EXPECT_EQ(rig.listener.events(3), 0);
    // While suspended the output does not ask the listener at all, so the source does not advance.
    EXPECT_EQ(rig.listener.renderCount(), 0u);

    rig.io->RequestResume();
    for (int block = 0; block < 3; ++block) {
        const std::vector<float> out = rig.render(256);
        // The first sample after the request already has the full level: sound comes back with the
        // very next block and without a fade.
        EXPECT_EQ(out[0], 0.5f);
    }
    EXPECT_EQ(rig.listener.events(3), 1);
    EXPECT_EQ(rig.listener.events(4), 1);
    // Exactly the three blocks since the resume; the suspended ones are not made up for.
    EXPECT_EQ(rig.listener.renderCount(), 3u);

    // A resume without a suspension sends nothing.
    rig.io->RequestResume();
    rig.render(256);
    EXPECT_EQ(rig.listener.events(3), 1);
}

TEST(AudioOutput, NoListenerGivesSilence) {
    OutputRig rig;
    rig.openAndStart();
    rig.io->SetListener(nullptr);
    // The buffer comes in filled with -7, so zeros prove that silence was really written.
    const std::vector<float> out = rig.render(128);
    for (float sample : out) {
        ASSERT_EQ(sample, 0.0f);
    }
}

TEST(AudioOutput, GapEventComesOnlyAfterSound) {
    struct Case {
        const char* name;
        float level;
        double pauseFrames;
        int gaps;
    };
    // A second is 44100 frames. The tolerance for lateness lies between the last two cases: 47
    // frames are about 1.066 ms and pass, 50 frames are about 1.134 ms and count as a gap. A level
    // of exactly 1e-4 still counts as silence.
    const Case cases[] = {
        {"sounding, 1 s pause", 0.5f, 44100.0, 1},          {"silent, 1 s pause", 0.0f, 44100.0, 0},
        {"at the threshold, 1 s pause", 1e-4f, 44100.0, 0}, {"sounding, no pause", 0.5f, 0.0, 0},
        {"sounding, 47 frames late", 0.5f, 47.0, 0},        {"sounding, 50 frames late", 0.5f, 50.0, 1},
    };
    for (const Case& c : cases) {
        OutputRig rig;
        rig.openAndStart();
        // Opposite signs on the two channels: a check that added them would get 0 and miss the
        // sound.
        rig.listener.setLevel(c.level, -c.level);
        // Two blocks without a pause first: they give the output a previous block to measure from,
        // and must not send a gap event themselves.
        rig.render(256);
        rig.render(256);
        EXPECT_EQ(rig.listener.events(5), 0) << c.name;
        rig.render(256, c.pauseFrames);
        EXPECT_EQ(rig.listener.events(5), c.gaps) << c.name;
    }
}

TEST(AudioOutput, MissingHostTimeMeansNowPlusLatency) {
    OutputRig rig;
    rig.openAndStart();
    const std::int64_t latency = rig.io->getLatency();
    // Also makes the casts to an unsigned type below valid.
    ASSERT_GT(latency, 0);
    std::vector<float> out(512);
    // The output reads the clock somewhere between these two readings, so the time it passes on
    // must lie between both of them plus the latency. This needs no assumption about how long the
    // render takes.
    const std::uint64_t before = orvane::platform::dispatch::HostClock::nowNanoseconds();
    ASSERT_TRUE(rig.device->render(out.data(), 256, AudioTimeStamp{}));
    const std::uint64_t after = orvane::platform::dispatch::HostClock::nowNanoseconds();
    ASSERT_EQ(rig.listener.renderCount(), 1u);
    EXPECT_GE(rig.listener.call(0).hostTime, before + static_cast<std::uint64_t>(latency));
    EXPECT_LE(rig.listener.call(0).hostTime, after + static_cast<std::uint64_t>(latency));
}

TEST(AudioOutput, LatencyIsTwiceTheBufferDuration) {
    OutputRig rig(512);
    EXPECT_EQ(rig.io->GetBufferSize(), 512u);
    EXPECT_EQ(rig.device->bufferFrames(), 512u);
    // 512 frames last 11609977.3 ns; cut to whole nanoseconds and doubled, this gives 23219954.
    EXPECT_EQ(rig.io->getLatency(), static_cast<std::int64_t>(std::trunc(512.0 / 44100.0 * 1e9)) * 2);
    // Applying the size already in effect changes nothing and sends no event.
    rig.listener.clear();
    rig.io->ApplyBufferSize();
    EXPECT_EQ(rig.listener.events(2), 0);
    // Another size changes the latency and sends event 2 once.
    rig.io->SetBufferSize(128);
    rig.io->ApplyBufferSize();
    EXPECT_EQ(rig.listener.events(2), 1);
    EXPECT_EQ(rig.io->getLatency(), static_cast<std::int64_t>(std::trunc(128.0 / 44100.0 * 1e9)) * 2);
}

TEST(AudioSessionWrapper, ValidateBufferSize) {
    // Powers of two from 64 to 1024 are kept, 0 becomes 256 and 32 is raised to 64. Everything
    // else listed falls to 128, including 2048 and 4096, which are powers of two but too large.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 256},  {32, 64},   {64, 64},   {128, 128}, {256, 256},  {512, 512},  {1024, 1024},      {1, 128},
        {16, 128}, {100, 128}, {255, 128}, {257, 128}, {2048, 128}, {4096, 128}, {UINT32_MAX, 128},
    };
    for (const auto& [asked, expected] : cases) {
        EXPECT_EQ(BramelAudioSession::validateBufferSize(asked), expected) << asked;
    }
}

TEST(AudioSessionWrapper, AudioLatencySettingIsValidatedAndWrittenBack) {
    struct Case {
        std::optional<std::int64_t> stored;
        std::uint32_t frames;
    };
    // The setting is 64 bits wide and the buffer size 32, so the last two cases check the
    // narrowing. The low 32 bits of 1 << 40 are all zero: a plain cast would yield 0 and so 256,
    // whereas 128 is expected.
    const Case cases[] = {{std::nullopt, 256}, {32, 64}, {100, 128}, {0, 256},
                          {512, 512},          {64, 64}, {-1, 128},  {std::int64_t{1} << 40, 128}};
    for (const Case& c : cases) {
        const std::string label = c.stored ? std::to_string(*c.stored) : "missing";
        OutputRig rig(c.stored);
        EXPECT_EQ(rig.io->GetBufferSize(), c.frames) << label;
        EXPECT_EQ(rig.device->bufferFrames(), c.frames) << label;
        // Written back, and in the file a fresh reader sees.
        UserDefaults reread("audio-test", rig.home / "settings.plist");
        // Read through a second UserDefaults on the same file, so the value must have left the
        // memory of the first one.
        EXPECT_EQ(reread.integerForKey("audio_latency"), static_cast<std::int64_t>(c.frames)) << label;
    }
}

TEST(AudioSessionWrapper, InterruptionStopsARunningOutputAndRestartsItAfterwards) {
    OutputRig rig;
    rig.openAndStart();
    // The rig's center delivers on the posting thread, so the output has already reacted when this
    // call returns and no run loop is needed.
    rig.session->postInterruption(AudioSession::kInterruptionBegan);
    EXPECT_FALSE(rig.io->isRunning());
    EXPECT_TRUE(rig.io->interrupted());
    rig.session->postInterruption(AudioSession::kInterruptionEnded);
    EXPECT_TRUE(rig.io->isRunning());
    EXPECT_FALSE(rig.io->interrupted());
    // After the restart the session must again have its category and be active, not just the
    // output be running.
    EXPECT_EQ(rig.session->category(), AudioSession::Category::PlaybackMixWithOthers);
    EXPECT_TRUE(rig.session->isActive());
}

// Opened but never started: the end of an interruption may restart only what the interruption
// itself stopped.
TEST(AudioSessionWrapper, InterruptionOfAStoppedOutputLeavesItStopped) {
    OutputRig rig;
    ASSERT_TRUE(rig.io->open());
    rig.session->postInterruption(AudioSession::kInterruptionBegan);
    rig.session->postInterruption(AudioSession::kInterruptionEnded);
    EXPECT_FALSE(rig.io->isRunning());
}

TEST(AudioSessionWrapper, LostDeviceStopsTheOutputAndTellsTheListener) {
    OutputRig rig;
    rig.openAndStart();
    rig.listener.clear();
    // Unlike a posted interruption, the loss is reported through the main run loop, so the test
    // has to run the loop until the notification is seen, for at most 5 seconds.
    rig.device->simulateDeviceLoss();
    ASSERT_TRUE(
        RunLoop::main().runUntil(5s, [&] { return rig.count(AudioSession::kInterruptionNotification) > 0; }));
    EXPECT_FALSE(rig.io->isRunning());
    // No end of the interruption follows, so the output stays marked as interrupted.
    EXPECT_TRUE(rig.io->interrupted());
    EXPECT_EQ(rig.listener.events(4), 1);
}

TEST(AudioSessionWrapper, ForegroundAppliesAChangedBufferSizeAndKeepsRunning) {
    OutputRig rig;
    rig.openAndStart();
    rig.listener.clear();
    // Changes only the stored value; the output still uses 256 frames until the application comes
    // to the foreground.
    rig.settings.setInteger("audio_latency", 1024);
    rig.center.post(vesk::bramel::kApplicationWillEnterForegroundNotification);
    EXPECT_EQ(rig.io->GetBufferSize(), 1024u);
    EXPECT_EQ(rig.device->bufferFrames(), 1024u);
    EXPECT_TRUE(rig.io->isRunning());
    // One size change, one stop and one start: the new size is applied by a single restart. The
    // start in openAndStart() is not counted, because the listener was cleared after it.
    EXPECT_EQ(rig.listener.events(2), 1);
    EXPECT_EQ(rig.listener.events(4), 1);
    EXPECT_EQ(rig.listener.events(3), 1);
    // The same size again: nothing restarts.
    rig.center.post(vesk::bramel::kApplicationWillEnterForegroundNotification);
    EXPECT_EQ(rig.listener.events(4), 1);
}

TEST(AudioSessionWrapper, BackgroundRuleFollowsSettingAndInterAppConnection) {
    OutputRig rig;
    rig.openAndStart();
    BramelAudioSession& wrapper = rig.io->session();
    rig.center.post(vesk::bramel::kApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(wrapper.inForeground());
    // With neither the setting nor a connection, the output may not run in the background.
    EXPECT_FALSE(rig.io->IsBackgroundAudioRunnable());

    // Another application takes our output: inter-app audio counts even with "background_audio" off.
    rig.device->simulateInterAppConnection(true);
    // The change arrives through the main run loop. Waiting for a count of exactly 1 here and 2
    // after the disconnection ties each check to its own change.
    ASSERT_TRUE(RunLoop::main().runUntil(
        5s, [&] { return rig.count(vesk::bramel::BramelEventIAAConnectionChanged) == 1; }));
    EXPECT_TRUE(rig.io->IsIAAConnected());
    EXPECT_TRUE(rig.io->IsBackgroundAudioRunnable());

    rig.device->simulateInterAppConnection(false);
    ASSERT_TRUE(RunLoop::main().runUntil(
        5s, [&] { return rig.count(vesk::bramel::BramelEventIAAConnectionChanged) == 2; }));
    EXPECT_FALSE(rig.io->IsBackgroundAudioRunnable());

    // The setting alone must now be enough, since the connection is gone. The background
    // notification is posted again before the rule is asked.
    rig.settings.setBool("background_audio", true);
    rig.center.post(vesk::bramel::kApplicationDidEnterBackgroundNotification);
    EXPECT_TRUE(rig.io->IsBackgroundAudioRunnable());
}

TEST(AudioSessionWrapper, RoutingClientIsAlwaysDisconnectedAndHasNoBuiltInKey) {
    OutputRig rig;
    rig.openAndStart();
    BramelAudioSession& wrapper = rig.io->session();
    // These two are ASSERTs because the wrapper's pointer is dereferenced right after them.
    ASSERT_NE(wrapper.routingController(), nullptr);
    ASSERT_NE(wrapper.auWrapper(), nullptr);
    EXPECT_EQ(wrapper.auWrapper()->name, "Orvane");
    EXPECT_EQ(wrapper.auWrapper()->title, "Orvane App Output");
    EXPECT_EQ(BramelAudioSession::retrieveAUComponentSubType(), 0x6f72766eu);
    EXPECT_EQ(wrapper.retrieveRoutingAPIKey(), "");
    rig.settings.setString("routing_api_key", "key-from-settings");
    // Looked up in the settings when asked: a value stored after the wrapper was built is
    // returned.
    EXPECT_EQ(wrapper.retrieveRoutingAPIKey(), "key-from-settings");
    // A connection change of the routing client never stops a foreground output.
    wrapper.routingConnectionChanged();
    EXPECT_FALSE(wrapper.connected());
    EXPECT_TRUE(rig.io->isRunning());
}

TEST(AudioOutput, RecorderReceivesEveryRenderedChunk) {
    OutputRig rig;
    rig.openAndStart();
    rig.listener.setLevel(0.5f, -0.25f);
    rig.io->recorder().start();
    ASSERT_TRUE(rig.io->recorder().isRecording());
    rig.render(4096);
    rig.render(1000);
    // 5096 frames are 115.55 ms, cut to 115. The recorder has to add up frames before converting:
    // cutting each block first would give 92 + 22 = 114.
    EXPECT_EQ(rig.io->recorder().elapsedMilliseconds(), static_cast<std::uint32_t>(5096 * 1000 / 44100));
    rig.io->recorder().requestStop();
    // The stop request needs one more rendered block to reach the recorder.
    rig.render(256);
    // At most 12000 waits of 5 ms, about a minute, so a stuck writer fails the check below and
    // does not hang the test.
    for (int i = 0; i < 12000 && rig.io->recorder().hasOpenFile(); ++i) {
        std::this_thread::sleep_for(5ms); // the recorder's writer thread closes the file
    }
    ASSERT_FALSE(rig.io->recorder().hasOpenFile());
    EXPECT_EQ(rig.count("VSKRecordAudio"), 1);
    EXPECT_TRUE(std::filesystem::exists(rig.io->recorder().fileURL()));
}

// Plays bursts between rests (a decaying tone, a stretch of -0, then +0). With `skipSilence`, a call
// that is +0 throughout is left unwritten (the buffers get garbage instead) and reported so.
class BurstIOListener final : public vesk::morv::AudioIOListener {
public:
    explicit BurstIOListener(bool skipSilence) : skipSilence_(skipSilence) {}

    void Render(std::uint64_t, const std::vector<float*>&, const std::vector<float*>& outputs,
                std::uint32_t frames) override {
        for (std::uint32_t i = 0; i < frames; ++i) {
            const float value = valueAt_(frame_ + i);
            outputs[0][i] = value;
            outputs[1][i] = 0.25f * value;
        }
        // The signal depends on the frame number alone, so the way a block is cut into chunks
        // cannot change it.
        frame_ += frames;
    }
    // Returning true means that the buffers hold nothing usable and the caller must supply the
    // silence itself; false means that they were written as by Render.
    bool RenderUnlessSilent(std::uint64_t hostTime, const std::vector<float*>& inputs,
                            const std::vector<float*>& outputs, std::uint32_t frames) override {
        bool silent = skipSilence_;
        for (std::uint32_t i = 0; i < frames && silent; ++i) {
            const float value = valueAt_(frame_ + i);
            // -0 compares equal to 0, so the sign bit has to be checked as well. A chunk with a -0
            // in it must be written out, or the bits played would change.
            silent = value == 0.0f && !std::signbit(value);
        }
        if (!silent) {
            Render(hostTime, inputs, outputs, frames);
            return false;
        }
        // If the output passed these buffers along, the NaN and the 3 would fail the comparison of
        // samples.
        for (std::uint32_t i = 0; i < frames; ++i) {
            outputs[0][i] = std::numeric_limits<float>::quiet_NaN();
            outputs[1][i] = 3.0f;
        }
        // Time goes on for an unwritten chunk too; otherwise the next burst would come late and
        // the two runs would drift apart.
        frame_ += frames;
        ++unwrittenCalls;
        return true;
    }
    void OnAudioIOEvent(int) override {}

    int unwrittenCalls = 0;

private:
    // A period is 9000 frames: 2500 of a tone fading from 0.6 to about 0.08, 300 of -0 and 6200 of
    // +0, long enough to hold whole chunks of silence. The shift by 4000 starts frame 0 inside the
    // rest, so the first tone begins at frame 5000.
    static float valueAt_(std::uint64_t frame) {
        const std::uint64_t t = (frame + 4000) % 9000;
        if (t < 2500)
            return static_cast<float>(0.6 * std::exp(-2.0 * double(t) / 2500.0) * std::sin(0.03 * double(t)));
        return t < 2800 ? -0.0f : 0.0f;
    }
    const bool skipSilence_;
    std::uint64_t frame_ = 0;
};

// Adds a constant to whatever the output plays, or (idle) nothing.
class ConstantMix final : public IPhoneAudioIO::MixSource {
public:
    explicit ConstantMix(bool idle) : idle_(idle) {}
    void mixInto(float* const* channels, std::uint32_t channelCount, std::uint32_t frames) override {
        if (idle_)
            return;
        for (std::uint32_t c = 0; c < channelCount; ++c) {
            for (std::uint32_t i = 0; i < frames; ++i)
                channels[c][i] += 0.125f;
        }
    }
    // Tells the output that mixInto would add nothing, so silence can still be left to it.
    bool idle() const override { return idle_; }

private:
    const bool idle_;
};

// At rest the output writes the device's silence itself instead of passing the listener's zeros along;
// what is played (and recorded, and mixed in) stays the same bits, and silence is left to the output
// only while nothing records or is mixed in.
TEST(AudioOutput, SilenceLeftToTheOutputPlaysAndRecordsTheSameBits) {
    enum class Extra { None, Recording, MixSource, IdleMixSource };
    struct Take {
        std::vector<float> played;
        int unwrittenCalls = 0;
        std::uint32_t recordedMilliseconds = 0;
    };
    // Plays one run on a rig of its own and returns what was heard. Calling it twice with the same
    // `extra` gives two runs that differ only in whether the listener skips its silence.
    auto play = [](Extra extra, bool skipSilence) {
        OutputRig rig;
        BurstIOListener listener(skipSilence);
        ConstantMix mix(extra == Extra::IdleMixSource);
        rig.io->SetListener(&listener);
        rig.openAndStart();
        if (extra == Extra::Recording)
            rig.io->recorder().start();
        if (extra == Extra::MixSource || extra == Extra::IdleMixSource)
            rig.io->SetMixSource(&mix);
        Take take;
        for (int block = 0; block < 60; ++block) {
            // Blocks 3, 10, 17 and so on have 3000 frames and are split into 2048 and 952; the
            // others fit one chunk. Chunk borders thus fall at shifting places in the signal. The
            // 60 blocks make 79224 frames, almost nine periods.
            const std::vector<float> out = rig.render(block % 7 == 3 ? 3000u : 1024u);
            take.played.insert(take.played.end(), out.begin(), out.end());
        }
        take.unwrittenCalls = listener.unwrittenCalls;
        if (extra == Extra::Recording)
            take.recordedMilliseconds = rig.io->recorder().elapsedMilliseconds();
        // The mix source and the listener are local and are destroyed before the rig, so the
        // output must let go of both first. It still tells its listener of its stop when it goes,
        // hence the return to the rig's own listener.
        rig.io->SetMixSource(nullptr);
        rig.io->stop();
        rig.io->SetListener(&rig.listener);
        return take;
    };
    for (const auto& [extra, name] :
         {std::pair{Extra::None, "nothing else"}, std::pair{Extra::Recording, "recording"},
          std::pair{Extra::MixSource, "a mix source"},
          std::pair{Extra::IdleMixSource, "a mix source that adds nothing"}}) {
        SCOPED_TRACE(name);
        // The reference run, in which the listener writes every zero itself.
        const Take written = play(extra, false);
        const Take skipped = play(extra, true);
        ASSERT_EQ(written.played.size(), skipped.played.size());
        for (std::size_t i = 0; i < written.played.size(); ++i) {
            // Compared as bits, because == would take -0 and +0 for the same value.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(written.played[i]),
                      std::bit_cast<std::uint32_t>(skipped.played[i]))
                << "sample " << i;
        }
        EXPECT_EQ(skipped.recordedMilliseconds, written.recordedMilliseconds);
        // A source that is idle does not stand in the way of skipping. When something records or
        // is mixed in, real samples are needed, so the output must use plain Render even for
        // silent chunks and the count stays 0.
        if (extra == Extra::None || extra == Extra::IdleMixSource) {
            EXPECT_GT(skipped.unwrittenCalls, 0) << "no silence was left to the output";
        } else {
            EXPECT_EQ(skipped.unwrittenCalls, 0) << "silence was left out although it was needed";
        }
    }
}

} // namespace
