// The MIDI-CI responder as the app runs it, over the engine with the factory's real instruments: the
// audio thread renders both keyboard layers (whose instruments stream their sound data) while the main
// thread plays notes, loads programs on both layers and posts the notifications that refresh what
// MIDI-CI reports, and an initiator on its own thread reads every resource. Under the thread sanitizer
// this shows the engine, its streaming and loader threads and the responder free of data races; in every
// build each reply is a whole 7-bit message. ORVANE_STRESS_SECONDS sets the length (default 3 s).
#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
#include "app/engine/IPhoneAudioIO.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/hosting/ProgramChange.h"
#include "app/midi/MidiClient.h"
#include "app/shell/BramelSettingRecord.h"
#include "app/shell/EngineMidiCiState.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/dispatch/HostClock.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/midi/LoopbackMidiServices.h"
#include "tests/app/midi/MidiCiTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace vesk::bramel;
using orvane::platform::audio::AudioSession;
using orvane::platform::audio::AudioTimeStamp;
using orvane::platform::audio::OfflineAudioDevice;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::UserDefaults;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;

namespace {

// Frames per rendered block. Buffers hold twice as many floats, for two channels.
constexpr unsigned kFrames = 256;

// An unset variable, text that is not a number, zero and a negative number all end in 3 seconds,
// because atof gives 0 for text it cannot read.
double renderStressSeconds() {
    const char* text = std::getenv("ORVANE_STRESS_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 3.0;
}

std::uint64_t now() {
    return orvane::platform::dispatch::HostClock::nowNanoseconds();
}

// Writes 28 bits as four 7-bit groups, lowest first, because data bytes inside a SysEx message
// must stay below 0x80. 0x0C0FFEE becomes 6E 7F 03 06. Higher bits would be lost.
void writeMuid(std::vector<std::uint8_t>& m, std::uint32_t value) {
    for (int g = 0; g < 4; ++g)
        m.push_back(static_cast<std::uint8_t>((value >> (7 * g)) & 0x7F));
}

// Builds a one-chunk Get request with the sender's MUID before the receiver's. The header must be
// 7-bit text shorter than 16384 characters, since its length is sent in two 7-bit bytes, low byte
// first.
std::vector<std::uint8_t> getRequest(std::uint32_t from, std::uint32_t to, std::uint8_t requestId,
                                     const std::string& header) {
    std::vector<std::uint8_t> m{0xF0, 0x7E, 0x7F, 0x0D, 0x34, 0x01};
    writeMuid(m, from);
    writeMuid(m, to);
    m.push_back(requestId);
    m.push_back(static_cast<std::uint8_t>(header.size() & 0x7F));
    m.push_back(static_cast<std::uint8_t>(header.size() >> 7));
    m.insert(m.end(), header.begin(), header.end());
    // One chunk in total, this is chunk 1, no property data, then the end of the SysEx message.
    for (std::uint8_t b : {1, 0, 1, 0, 0, 0, 0xF7})
        m.push_back(b);
    return m;
}

TEST(MidiCiRender, ResponderAnswersWhileBothLayersPlayAndLoadPrograms) {
    // Declared first so that it is destroyed last: the library, the temporary files and the
    // settings used below all live under this directory.
    TemporaryDirectory home;
    ScopedEnvironment library(orvane::platform::foundation::kEnvLibraryDir,
                              (home.path() / "Library").string());
    ScopedEnvironment tmp(orvane::platform::foundation::kEnvTemporaryDir, home.path().string());
    NotificationCenter center([](std::function<void()> delivery) { delivery(); });
    UserDefaults settings("midi-ci-render", home.path() / "settings.plist");
    vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(vesk::morv::PXPindleFactory::sharedInstance());

    Engine::Options options;
    options.startSequencerThread = false;
    Engine engine(options);
    auto offline = std::make_unique<OfflineAudioDevice>(OfflineAudioDevice::Mode::OnDemand, 44100.0);
    // Taken before the move below hands the device to the session. The session owns it from then
    // on, and the audio thread renders through this reference.
    OfflineAudioDevice& device = *offline;
    AudioSession session(std::move(offline), center);
    vesk::morv::IPhoneAudioIO io(44100.0f, session, settings,
                                 vesk::morv::AudioRecorder::Options{{}, {}, &center});
    engine.SetAudioOutput(&io);
    io.SetListener(&engine);
    ASSERT_TRUE(io.open());
    engine.OnInitializeApp();
    io.start();
    std::vector<float> out(2 * kFrames);
    device.render(out.data(), kFrames, AudioTimeStamp{now(), true});
    auto tracks = engine.ReadTracks();
    // Six instrument tracks for each keyboard layer, so the second layer starts at index 6. The
    // raw pointers below rely on the tracks staying in scope until the test ends.
    ASSERT_EQ(tracks->instrumentTracks.size(), 12u);
    // The acoustic piano of each keyboard layer.
    Track* layers[2] = {tracks->instrumentTracks[0].get(), tracks->instrumentTracks[6].get()};

    // MIDI-CI as the app starts it, reporting the engine; replies leave at once on the replying thread.
    EngineMidiCiState reported(
        engine, [] { return 0; }, [] { return BramelSettingRecord::createDefaultMidiCCSettings(); });
    orvane::platform::midi::LoopbackMidiServices services;
    NotificationCenter notifications([](std::function<void()> delivery) { delivery(); });
    // Replies are delivered on whichever thread sends them, either the initiator's or the main
    // one, so the list of messages needs a lock while the threads run.
    std::mutex heardLock;
    std::vector<std::vector<std::uint8_t>> heard;
    const auto hostOut = services.AddSource("Host Out", "Host", std::nullopt, false);
    services.AddDestination(
        "Host In", "Host",
        [&](const auto& sent) {
            std::lock_guard guard(heardLock);
            heard.push_back(sent.bytes);
        },
        false);
    ManualScheduler scheduler;
    MidiClientEnvironment environment;
    environment.services = &services;
    environment.notifications = &notifications;
    environment.defaults = &settings;
    environment.postToMain = [](std::function<void()> task) { task(); };
    environment.scheduler = &scheduler;
    environment.shortVersion = "1.0.0";
    environment.midiCiApp = &reported;
    // The client works through pointers to the services, centre, settings, scheduler and state
    // declared above, so it has to be destroyed before them.
    auto client = std::make_unique<MidiClient>("Orvane", &engine, std::move(environment));
    client->StartMidiCi();
    ASSERT_TRUE(client->MidiCiStarted());
    // Known only once MIDI-CI has started; every request below is addressed to it.
    const std::uint32_t responder = client->DeviceManager()->Muid();

    std::atomic<bool> stop{false};
    std::atomic<bool> sounded{false};
    std::thread audio([&] {
        std::vector<float> block(2 * kFrames);
        while (!stop.load()) {
            device.render(block.data(), kFrames, AudioTimeStamp{now(), true});
            for (float sample : block) {
                // A failed ASSERT inside the lambda leaves only the lambda: the audio thread ends,
                // the test is marked as failed, and the other threads run on to their normal end.
                ASSERT_TRUE(std::isfinite(sample));
                if (std::fabs(sample) > 1e-3f)
                    sounded.store(true);
            }
            // A block lasts about 5.8 ms at 44100 Hz, so this short pause lets rendering run
            // faster than real time and meet the other threads more often.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::atomic<int> gets{0};
    std::thread initiator([&] {
        constexpr std::uint32_t kInitiator = 0x0C0FFEE;
        std::uint8_t requestId = 0;
        while (!stop.load()) {
            for (const char* resource :
                 {"ChannelList", "X-ParameterList", "X-ProgramEdit", "DeviceInfo", "ProgramList"}) {
                const std::string header = std::string("{ \"resource\" : \"") + resource + "\" }";
                // The mask keeps the request id in 7 bits: after 127 comes 0 again, and the wrap
                // of the byte from 255 to 0 fits the same cycle.
                services.Play(hostOut,
                              {{now(), getRequest(kInitiator, responder, requestId++ & 0x7F, header)}});
                gets.fetch_add(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    // The main thread: notes on both layers and a program load on one of them every half second.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(renderStressSeconds());
    int round = 0;
    for (; std::chrono::steady_clock::now() < end; ++round) {
        // Rounds alternate between the layers. Keys step by 7 within 48 to 71: 48, 55, 62, 69,
        // then 52.
        Track& track = *layers[round % 2];
        const int key = 48 + (round * 7) % 24;
        engine.ReceiveMidi(track.GetName(), RingMidiMessage::Make(0x90, std::uint8_t(key), 100, 0));
        auto& controllable = static_cast<HostedPlugin*>(track.GetPluginAt(0))->controllable();
        const auto programs =
            static_cast<std::uint32_t>(controllable.macroController->getBank(0).getNumPrograms());
        engine.ApplySmoothSoundTransitionMode();
        // The program goes round the bank by the round number: with 3 programs, round 4 loads
        // program 1. The maximum with 1 avoids a division by zero for an empty bank.
        EXPECT_TRUE(vesk::morv::postProgramChange(
            controllable,
            vesk::morv::makeProgramSelection(0, std::uint32_t(round) % std::max(programs, 1u))));
        engine.RenderScratchPass();
        // The centre delivers on the posting thread, so the refresh runs here on the main thread
        // while the initiator may be reading.
        notifications.post(BramelEventMacroProgramChangedName);
        notifications.post("BramelEventPluginParameterUpdated");
        // The note is held across the load, so the program changes while the layer is sounding.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        engine.ReceiveMidi(track.GetName(), RingMidiMessage::Make(0x80, std::uint8_t(key), 0, 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    stop.store(true);
    // Both threads are joined before the client goes, because the initiator plays requests into
    // it. After that nothing adds to the messages, so they are read below without the lock.
    initiator.join();
    audio.join();
    client.reset();

    // More than one round means that both layers were played and loaded.
    EXPECT_GT(round, 1);
    EXPECT_TRUE(sounded.load()) << "the layers played";
    EXPECT_GT(gets.load(), 0);
    std::size_t replies = 0;
    for (const auto& message : heard) {
        ASSERT_GE(message.size(), 2u);
        EXPECT_EQ(message.front(), 0xF0);
        EXPECT_EQ(message.back(), 0xF7);
        for (std::size_t i = 1; i + 1 < message.size(); ++i)
            ASSERT_LT(message[i], 0x80);
        // 0x35 at the fifth byte marks a reply to a Get request; the size is checked first because
        // shorter messages may be present.
        replies += message.size() > 4 && message[4] == 0x35;
    }
    // At least one reply for each request counted. There may be more, since a long body is split
    // into several messages.
    EXPECT_GE(replies, static_cast<std::size_t>(gets.load()));
}

} // namespace
