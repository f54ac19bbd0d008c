// The whole engine with the factory's real plug-ins behind the offline audio device: notes on both
// keyboard layers' instruments through their channel strips, the reverb bus and the master limiter, and
// a program change during held notes with the smooth transition on and off.
#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
#include "app/engine/IPhoneAudioIO.h"
#include "app/hosting/ChannelStrip.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/hosting/ProgramChange.h"
#include "core/param/CParameter.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/engine/EngineTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

using namespace vesk::bramel;
using namespace vesk::bramel::testing;
using orvane::platform::audio::AudioSession;
using orvane::platform::audio::AudioTimeStamp;
using orvane::platform::audio::OfflineAudioDevice;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::UserDefaults;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;

namespace {

constexpr unsigned kFrames = 256;

float peak(const float* samples, std::size_t count) {
    float p = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        p = std::max(p, std::fabs(samples[i]));
    return p;
}

class EngineEndToEndTest : public ::testing::Test {
protected:
    EngineEndToEndTest()
        : library_(orvane::platform::foundation::kEnvLibraryDir, (home_.path() / "Library").string()),
          tmp_(orvane::platform::foundation::kEnvTemporaryDir, home_.path().string()),
          center_([](std::function<void()> delivery) { delivery(); }),
          settings_("engine-end-to-end", home_.path() / "settings.plist") {
        static bool prepared = false;
        if (!prepared) {
            vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(
                vesk::morv::PXPindleFactory::sharedInstance());
            prepared = true;
        }
        Engine::Options options;
        options.startSequencerThread = false;
        engine_ = std::make_unique<Engine>(options);
        auto offline = std::make_unique<OfflineAudioDevice>(OfflineAudioDevice::Mode::OnDemand, 44100.0);
        device_ = offline.get();
        session_ = std::make_unique<AudioSession>(std::move(offline), center_);
        io_ = std::make_unique<vesk::morv::IPhoneAudioIO>(
            44100.0f, *session_, settings_, vesk::morv::AudioRecorder::Options{{}, {}, &center_});
        engine_->SetAudioOutput(io_.get());
        io_->SetListener(engine_.get());
        TakeEngineEvents();
    }
    ~EngineEndToEndTest() override {
        io_.reset();
        session_.reset();
        engine_.reset();
        TakeEngineEvents();
    }

    // Renders `blocks` blocks through the device; the peak of the output.
    float render(int blocks) {
        float p = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            device_->render(out_.data(), kFrames, AudioTimeStamp{Now(), true});
            p = std::max(p, peak(out_.data(), 2 * kFrames));
        }
        return p;
    }
    float slotPeak(Track& track, int position, int channel) {
        const PluginSlot* slot = engine_->GetRenderCore().GetSlot(track.GetPluginIdAt(position));
        return slot == nullptr || channel >= slot->outputCount
                   ? 0.0f
                   : peak(slot->outputs[std::size_t(channel)], kFrames);
    }
    // Time 0: due at the next block.
    void note(const std::string& track, bool on, int key) {
        engine_->ReceiveMidi(track,
                             RingMidiMessage::Make(on ? 0x90 : 0x80, std::uint8_t(key), on ? 110 : 0, 0));
    }

    TemporaryDirectory home_;
    ScopedEnvironment library_, tmp_;
    NotificationCenter center_;
    UserDefaults settings_;
    std::unique_ptr<Engine> engine_;
    OfflineAudioDevice* device_ = nullptr;
    std::unique_ptr<AudioSession> session_;
    std::unique_ptr<vesk::morv::IPhoneAudioIO> io_;
    std::vector<float> out_ = std::vector<float>(2 * kFrames);
};

TEST_F(EngineEndToEndTest, NotesOnBothLayersSoundThroughStripsBusAndLimiter) {
    ASSERT_TRUE(io_->open());
    engine_->OnInitializeApp();
    io_->start();
    render(1);
    auto tracks = engine_->ReadTracks();
    ASSERT_EQ(tracks->instrumentTracks.size(), 12u);
    Track& organ = *tracks->instrumentTracks[3];  // layer 1
    Track& synth = *tracks->instrumentTracks[11]; // layer 2
    Track& bus = *tracks->busTracks[0];
    Track& master = *tracks->masterTrack;
    // Every strip starts at 0 dB and centred.
    for (const auto& track : tracks->instrumentTracks) {
        auto* strip = static_cast<HostedPlugin*>(track->GetPluginAt(1));
        EXPECT_EQ(strip->name, "ChannelStrip");
        EXPECT_EQ(CParameter::QuantizeToInt(strip->macroValue(vesk::morv::ChannelStrip::kLevel), 128, 0),
                  101);
        EXPECT_EQ(CParameter::QuantizeToInt(strip->macroValue(vesk::morv::ChannelStrip::kPan), 128, 0), 64);
    }
    EXPECT_TRUE(bus.GetPluginAt(1)->active.load()) << "the shipped reverb is switched on";
    EXPECT_TRUE(master.GetPluginAt(1)->active.load()) << "the shipped limiter is switched on";
    EXPECT_LT(render(4), 1e-6f) << "silence before any note";

    // Both tracks send to the reverb bus.
    engine_->SendTrackParameterEvent(organ.GetName(), vesk::morv::ChannelStrip::kSend1, 0.8f);
    engine_->SendTrackParameterEvent(synth.GetName(), vesk::morv::ChannelStrip::kSend1, 0.8f);
    render(1);
    // Instruments may still be reading their sound data in the background, and a note struck while they
    // do stays silent: render until both sound, striking a silent one again now and then (within a
    // generous time, since silent blocks cost next to nothing and a count of them says nothing about how
    // long the loading had), then some more for the reverb.
    float organPeak = 0.0f, synthPeak = 0.0f, busPeak = 0.0f, limiterPeak = 0.0f, outPeak = 0.0f;
    int extra = 80;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    for (int block = 0; extra > 0 && std::chrono::steady_clock::now() < deadline; ++block) {
        if (organPeak > 1e-3f && synthPeak > 1e-3f) {
            --extra;
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            if (block % 200 == 0) {
                if (organPeak <= 1e-3f)
                    note(organ.GetName(), false, 60), note(organ.GetName(), true, 60);
                if (synthPeak <= 1e-3f)
                    note(synth.GetName(), false, 67), note(synth.GetName(), true, 67);
            }
        }
        outPeak = std::max(outPeak, render(1));
        organPeak = std::max(organPeak, slotPeak(organ, 0, 0));
        synthPeak = std::max(synthPeak, slotPeak(synth, 0, 0));
        busPeak = std::max(busPeak, slotPeak(bus, 1, 0));
        limiterPeak = std::max(limiterPeak, slotPeak(master, 1, 0));
    }
    EXPECT_GT(organPeak, 1e-3f);
    EXPECT_GT(synthPeak, 1e-3f);
    EXPECT_GT(busPeak, 1e-4f) << "the hall reverb hears the sends";
    EXPECT_GT(limiterPeak, 1e-3f);
    EXPECT_GT(outPeak, 1e-3f);
    EXPECT_LE(outPeak, 1.0f);
}

// Drives the offline device from its own thread, as the audio hardware would, keeping each block's peak.
class DeviceThread {
public:
    explicit DeviceThread(OfflineAudioDevice& device)
        : thread_([this, &device] {
              std::vector<float> out(2 * kFrames);
              while (!stop_.load()) {
                  device.render(out.data(), kFrames, AudioTimeStamp{Now(), true});
                  const float p = peak(out.data(), out.size());
                  {
                      std::lock_guard guard(lock_);
                      peaks_.push_back(p);
                  }
                  std::this_thread::sleep_for(std::chrono::microseconds(300));
              }
          }) {}
    ~DeviceThread() {
        stop_.store(true);
        thread_.join();
    }
    std::size_t Blocks() {
        std::lock_guard guard(lock_);
        return peaks_.size();
    }
    // Waits for `count` more blocks; their peaks.
    std::vector<float> Next(std::size_t count) {
        const std::size_t from = Blocks();
        EXPECT_TRUE(WaitFor([&] { return Blocks() >= from + count; }));
        std::lock_guard guard(lock_);
        return std::vector<float>(peaks_.begin() + std::ptrdiff_t(from), peaks_.end());
    }
    std::vector<float> Since(std::size_t from) {
        std::lock_guard guard(lock_);
        return std::vector<float>(peaks_.begin() + std::ptrdiff_t(from), peaks_.end());
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<float> peaks_;
    std::thread thread_;
};

float minimum(const std::vector<float>& v) {
    return v.empty() ? 0.0f : *std::min_element(v.begin(), v.end());
}
float maximum(const std::vector<float>& v) {
    return v.empty() ? 0.0f : *std::max_element(v.begin(), v.end());
}

TEST_F(EngineEndToEndTest, ProgramChangeDuringHeldNotesFollowsTheTransitionSetting) {
    ASSERT_TRUE(io_->open());
    engine_->OnInitializeApp();
    io_->start();
    render(1);
    engine_->GetRenderCore().GetOutputFader().SetHandshakeTimeout(60000);
    Track* organTrack = engine_->ReadTracks()->instrumentTracks[3].get();
    const std::string organ = organTrack->GetName();
    auto& controllable = static_cast<HostedPlugin*>(organTrack->GetPluginAt(0))->controllable();
    ASSERT_GE(controllable.macroController->getBank(0).getNumPrograms(), 3u);

    // A note struck while the organ reads its sound data stays silent (after the start, and after a
    // change of the transition setting, which loads the program into the first timbre again), so keys
    // are struck again until heard, within a generous time: how long a load takes says nothing here.
    const auto strikeUntilHeard = [&](DeviceThread& audio, std::initializer_list<int> keys) {
        return WaitFor(
            [&] {
                for (int key : keys)
                    note(organ, true, key);
                const bool heard = maximum(audio.Next(8)) > 1e-3f;
                if (!heard)
                    for (int key : keys)
                        note(organ, false, key);
                return heard;
            },
            180);
    };
    for (bool smooth : {true, false}) {
        SCOPED_TRACE(smooth ? "transition on" : "transition off");
        engine_->SetSmoothSoundTransitionAvailable(smooth);
        engine_->SetSmoothSoundTransitionEnabled(smooth);
        DeviceThread audio(*device_);
        audio.Next(2); // the instrument takes the new setting before any note
        ASSERT_TRUE(strikeUntilHeard(audio, {60, 64})) << "the held notes sound";
        audio.Next(20);
        const std::size_t start = audio.Blocks();
        engine_->ApplySmoothSoundTransitionMode();
        const std::vector<float> loading = audio.Next(8);
        ASSERT_TRUE(
            vesk::morv::postProgramChange(controllable, vesk::morv::makeProgramSelection(0, smooth ? 1 : 2)));
        engine_->RenderScratchPass();
        audio.Next(40);
        const std::vector<float> all = audio.Since(start);
        if (smooth) {
            EXPECT_GT(minimum(all), 1e-3f)
                << "the held notes keep sounding through the change: " << ::testing::PrintToString(all);
        } else {
            EXPECT_LT(minimum(loading), 1e-6f)
                << "silent while the program loads: " << ::testing::PrintToString(loading);
            EXPECT_LT(maximum(std::vector<float>(all.end() - 10, all.end())), 1e-4f)
                << "the held notes are cut: " << ::testing::PrintToString(all);
            EXPECT_TRUE(strikeUntilHeard(audio, {67})) << "a new note sounds after the load";
            note(organ, false, 67);
        }
        EXPECT_EQ(controllable.macroController->getCurrentProgramIndex(), smooth ? 1u : 2u);
        note(organ, false, 60);
        note(organ, false, 64);
        audio.Next(60);
    }
}

TEST_F(EngineEndToEndTest, ParameterEventsTheHostingLayerQueuesReachThePlugin) {
    ASSERT_TRUE(io_->open());
    engine_->OnInitializeApp();
    io_->start();
    render(1);
    Track& track = *engine_->ReadTracks()->instrumentTracks[0];
    auto* strip = static_cast<HostedPlugin*>(track.GetPluginAt(1));
    auto& generator = static_cast<vesk::morv::ChannelStrip&>(*strip->controllable().generator);
    ASSERT_EQ(generator.GetStoredValue(vesk::morv::ChannelStrip::kPan), 64);
    // As a macro program reset does: parameter events in the component's own ring, and a macro event
    // through the engine, both taken at the next block.
    ASSERT_TRUE(strip->controllable().eventRing->push(vesk::morv::PluginEvent{
        vesk::morv::kPluginEventParameter, vesk::morv::ChannelStrip::kPan, 0.0f, 0, 0}));
    engine_->SetTrackChannelStripValue(track.GetName(), 0.0f);
    render(1);
    EXPECT_EQ(generator.GetStoredValue(vesk::morv::ChannelStrip::kPan), 0);
    EXPECT_EQ(generator.GetStoredValue(vesk::morv::ChannelStrip::kLevel), 0);
}

} // namespace
