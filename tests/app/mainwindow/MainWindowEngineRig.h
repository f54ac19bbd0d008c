// The engine as the app runs it behind the offline audio device, with the main window's binding over
// it: the rig of the tests of the window and of the screens that need real program and control layers.
#pragma once

#include "app/engine/BramelEventNotifier.h"
#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
#include "app/engine/IPhoneAudioIO.h"
#include "app/engine/TrackMidiRing.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/mainwindow/BramelMainWindowBinding.h"
#include "app/shell/BramelSettingDataManager.h"
#include "app/shell/EngineBindings.h"
#include "app/shell/EngineMidiCiState.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/foundation/RunLoop.h"
#include "tests/app/engine/EngineTestSupport.h"
#include "tests/app/setlists/SetListTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vesk::bramel::testing {

using orvane::platform::audio::AudioSession;
using orvane::platform::audio::AudioTimeStamp;
using orvane::platform::audio::OfflineAudioDevice;

inline constexpr unsigned kRigFrames = 256;

// The engine as the app runs it, rendered block by block, with the main window's binding observing its
// announcements from before the tracks are made.
class MainWindowEngineRig {
public:
    // `makePlugin`: the engine's plug-in maker (the factory's components when empty).
    explicit MainWindowEngineRig(Engine::PluginMaker makePlugin = {})
        : tmp_(orvane::platform::foundation::kEnvTemporaryDir, home.home.path().string()),
          notifier_(home.center, loop_), settings(home.defaults) {
        static bool prepared = false;
        if (!prepared) {
            vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(
                vesk::morv::PXPindleFactory::sharedInstance());
            prepared = true;
        }
        Engine::Options options;
        options.startSequencerThread = false;
        options.makePlugin = std::move(makePlugin);
        engine_ = std::make_unique<Engine>(options);
        engine_->SetEventQueue(notifier_.getEventQueue());
        auto offline = std::make_unique<OfflineAudioDevice>(OfflineAudioDevice::Mode::OnDemand, 44100.0);
        device_ = offline.get();
        session_ = std::make_unique<AudioSession>(std::move(offline), home.center);
        io_ = std::make_unique<vesk::morv::IPhoneAudioIO>(
            44100.0f, *session_, home.defaults, vesk::morv::AudioRecorder::Options{{}, {}, &home.center});
        engine_->SetAudioOutput(io_.get());
        io_->SetListener(engine_.get());
        bindings_ = std::make_unique<EngineBindings>(*engine_);
        midiCi = std::make_unique<EngineMidiCiState>(
            *engine_, [] { return 0; }, [this] { return settings.getMidiCCSettings(); });
        home.center.addObserver(
            BramelEventMacroProgramChanged,
            [this](const orvane::platform::foundation::Notification&) { ++programChanges; });
        home.center.addObserver(
            BramelEventTrackAdded,
            [this](const orvane::platform::foundation::Notification&) { ++announcements; });
    }
    ~MainWindowEngineRig() {
        binding.reset();
        manager.reset();
        io_.reset();
        session_.reset();
        engine_.reset();
        vesk::bramel::testing::TakeEngineEvents();
    }

    // Binds (observing first), then starts the output as the app's start-up does.
    bool start() {
        manager = setListCenter != nullptr
                      ? std::make_unique<BramelSetListDataManager>(home.defaults, *setListCenter)
                      : home.makeManager();
        BramelMainWindowBinding::Parts parts;
        parts.engine = engine_.get();
        parts.layerEngine = bindings_.get();
        parts.controlEngine = bindings_.get();
        parts.setLists = manager.get();
        parts.settings = &settings;
        parts.midiCi = midiCi.get();
        parts.center = &home.center;
        parts.registerPackages = false;
        binding = std::make_unique<BramelMainWindowBinding>(parts);
        if (!io_->open())
            return false;
        engine_->OnInitializeApp();
        io_->start();
        render(4);
        return binding->isBound();
    }
    void render(int blocks) {
        std::vector<float> out(2 * kRigFrames);
        for (int b = 0; b < blocks; ++b) {
            device_->render(out.data(), kRigFrames, AudioTimeStamp{vesk::bramel::testing::Now(), true});
        }
        notifier_.timerFired();
    }
    // Renders until the program loads under way have all been announced.
    void settle() {
        int quiet = 0;
        for (int i = 0; i < 400 && quiet < 15; ++i) {
            const int before = programChanges;
            render(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            quiet = programChanges == before ? quiet + 1 : 0;
        }
    }
    Engine& engine() { return *engine_; }
    EngineBindings& bindings() { return *bindings_; }

    orvane::testsupport::SetListHome home;
    // Where the set-list manager posts (the home's centre when null); set before start().
    orvane::platform::foundation::NotificationCenter* setListCenter = nullptr;
    int programChanges = 0;
    int announcements = 0;
    std::unique_ptr<BramelSetListDataManager> manager;
    std::unique_ptr<BramelMainWindowBinding> binding;

protected:
    orvane::testing::ScopedEnvironment tmp_;
    orvane::platform::foundation::RunLoop loop_;
    BramelEventNotifier notifier_;

public:
    BramelSettingDataManager settings;
    std::unique_ptr<EngineMidiCiState> midiCi;

protected:
    std::unique_ptr<Engine> engine_;
    OfflineAudioDevice* device_ = nullptr;
    std::unique_ptr<AudioSession> session_;
    std::unique_ptr<vesk::morv::IPhoneAudioIO> io_;
    std::unique_ptr<EngineBindings> bindings_;
};

// The energy of x[from, to).
inline double energy(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double e = 0;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        e += double(x[i]) * x[i];
    return e;
}

// The rig with the engine's output kept, left channel.
class RecordingRig : public MainWindowEngineRig, private vesk::morv::AudioIOListener {
public:
    RecordingRig() { io_->SetListener(this); }
    ~RecordingRig() override { io_->SetListener(engine_.get()); }
    std::vector<float> left;

    // The instrument plug-in of a keyboard layer's track of `type`, and that track's name.
    HostedPlugin* plugin(int layer, BramelInstrumentType type, std::string& track) {
        track = binding->toolkit(layer).trackKeys.at(type);
        Track* t = engine().FindTrackByName(track);
        return t != nullptr ? dynamic_cast<HostedPlugin*>(t->GetPluginAt(0)) : nullptr;
    }
    // Plays C4 on `track` for `seconds` and lets it ring out as long again; what was heard.
    std::vector<float> play(const std::string& track, double seconds) {
        const int blocks = int(seconds * 44100 / kRigFrames);
        left.clear();
        engine().ReceiveMidi(track, RingMidiMessage::Make(0x90, 60, 100, vesk::bramel::testing::Now()));
        render(blocks);
        engine().ReceiveMidi(track, RingMidiMessage::Make(0x80, 60, 0, vesk::bramel::testing::Now()));
        render(blocks);
        std::vector<float> heard = left;
        // Silence before the next take.
        render(blocks * 2);
        return heard;
    }
    // The note as heard once two takes in a row agree (within 0.05 dB): on a loaded machine a program's
    // sound data may still be arriving during the first take (seen: 3.8 dB quieter).
    std::vector<float> steadyPlay(const std::string& track, double seconds) {
        std::vector<float> take = play(track, seconds);
        for (int more = 0; more < 20; ++more) {
            std::vector<float> again = play(track, seconds);
            const double before = energy(take, 0, take.size()), now = energy(again, 0, again.size());
            const double change = 10 * std::log10(std::max(now, 1e-30) / std::max(before, 1e-30));
            take = std::move(again);
            if (std::fabs(change) < 0.05)
                break;
            std::printf("a take changed by %+.2f dB from the one before it: played again\n", change);
        }
        return take;
    }

private:
    void Render(std::uint64_t hostTime, const std::vector<float*>& inputs, const std::vector<float*>& outputs,
                std::uint32_t frames) override {
        engine_->Render(hostTime, inputs, outputs, frames);
        if (!outputs.empty() && outputs[0] != nullptr)
            left.insert(left.end(), outputs[0], outputs[0] + frames);
    }
    void OnAudioIOEvent(int code) override { engine_->OnAudioIOEvent(code); }
};

} // namespace vesk::bramel::testing
