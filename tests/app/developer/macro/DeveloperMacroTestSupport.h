// Helpers of the developer macro screen tests: real instances from the plug-in factory, their macros
// reset to a known set, and an engine behind the offline audio device on which an instance sits on its
// own track (its placement handed to the screens as their opener does).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/developer/macro/MacroEditor.h"
#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
#include "app/engine/IPhoneAudioIO.h"
#include "app/hosting/PXPindleFactory.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/dispatch/HostClock.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TemporaryDirectory.h"

namespace orvane::testsupport {

inline std::unique_ptr<vesk::morv::AppPluginComponent> makeFactoryInstance(const std::string& name) {
    vesk::morv::PXPindleFactory& factory = vesk::morv::PXPindleFactory::sharedInstance();
    if (factory.count() == 0) {
        vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(factory);
    }
    return factory.create(name);
}

// Replaces the instance's macros by `count` new ones (no curves) and both banks' records by empty ones.
inline void resetMacros(vesk::morv::AppPluginControllable& plugin, std::size_t count) {
    vesk::morv::DeveloperController& macros = *plugin.macroController;
    macros.clearMacros();
    for (std::size_t b = 0; b < vesk::morv::DeveloperController::kBankCount; ++b) {
        while (macros.getBank(b).getNumPrograms() > 0) {
            macros.getBank(b).removeProgram(0);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        macros.appendControl();
    }
    for (std::size_t b = 0; b < vesk::morv::DeveloperController::kBankCount; ++b) {
        macros.getBank(b).resizePrograms(static_cast<std::uint32_t>(count));
    }
}

// Appends a record holding `values` (one per macro) to bank `bank`.
inline void addProgram(vesk::morv::AppPluginControllable& plugin, std::size_t bank,
                       const std::vector<float>& values) {
    vesk::morv::DeveloperController& macros = *plugin.macroController;
    macros.applyValues(values.data(), values.size());
    macros.getBank(bank).addProgram();
}

// The macro's name set straight in its header.
inline void nameMacro(vesk::morv::DeveloperMacro& macro, const std::string& name) {
    vesk::morv::DeveloperMacro::Header header = macro.header();
    std::fill_n(header.begin(), 16, std::uint8_t{0});
    std::memcpy(header.data(), name.data(), std::min<std::size_t>(name.size(), 16));
    macro.setHeader(header);
}

template <typename Condition>
bool waitUntil(Condition condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// An engine behind the offline device (on demand or in real time) with the factory's plug-ins.
class EngineRig {
public:
    static constexpr unsigned kFrames = 256;

    explicit EngineRig(orvane::platform::audio::OfflineAudioDevice::Mode mode)
        : library_(orvane::platform::foundation::kEnvLibraryDir, (home_.path() / "Library").string()),
          tmp_(orvane::platform::foundation::kEnvTemporaryDir, home_.path().string()),
          center_([](std::function<void()> delivery) { delivery(); }),
          settings_("developer-macro", home_.path() / "settings.plist") {
        vesk::bramel::Engine::Options options;
        options.startSequencerThread = false;
        engine_ = std::make_unique<vesk::bramel::Engine>(options);
        auto offline = std::make_unique<orvane::platform::audio::OfflineAudioDevice>(mode, 44100.0);
        device_ = offline.get();
        session_ = std::make_unique<orvane::platform::audio::AudioSession>(std::move(offline), center_);
        io_ = std::make_unique<vesk::morv::IPhoneAudioIO>(
            44100.0f, *session_, settings_, vesk::morv::AudioRecorder::Options{{}, {}, &center_});
        engine_->SetAudioOutput(io_.get());
        io_->SetListener(engine_.get());
        EXPECT_TRUE(io_->open());
        io_->start();
    }
    ~EngineRig() {
        io_.reset();
        session_.reset();
        engine_.reset();
    }

    vesk::bramel::Engine& engine() { return *engine_; }
    vesk::morv::IPhoneAudioIO& output() { return *io_; }
    orvane::platform::audio::OfflineAudioDevice& device() { return *device_; }

    // On demand: one block through the device.
    void render() {
        device_->render(out_.data(), kFrames,
                        orvane::platform::audio::AudioTimeStamp{
                            orvane::platform::dispatch::HostClock::nowNanoseconds(), true});
    }

    // Puts a factory instance on a new instrument track and hands its placement to the screens; the
    // instance stays owned by the engine.
    vesk::morv::AppPluginComponent* place(const std::string& name) {
        auto hosted = std::make_unique<vesk::bramel::HostedPlugin>(makeFactoryInstance(name));
        vesk::bramel::HostedPlugin* plugin = hosted.get();
        const std::string track = engine_->AddInstrumentTrack(0, std::move(hosted));
        const bool placed = waitUntil([&] {
            render(); // in real time the device renders by itself (and this does nothing)
            auto tracks = engine_->ReadTracks();
            for (const auto& candidate : tracks->instrumentTracks) {
                if (candidate->GetName() == track) {
                    return true;
                }
            }
            return false;
        });
        EXPECT_TRUE(placed) << "the track was not made";
        vesk::bramel::Track* holder = engine_->FindTrackByName(track);
        vesk::morv::setDeveloperPlacement(plugin->controllable(), track,
                                          holder != nullptr ? holder->GetPluginIdAt(0) : -1);
        return &plugin->component();
    }

private:
    orvane::testing::TemporaryDirectory home_;
    orvane::testing::ScopedEnvironment library_, tmp_;
    orvane::platform::foundation::NotificationCenter center_;
    orvane::platform::foundation::UserDefaults settings_;
    std::unique_ptr<vesk::bramel::Engine> engine_;
    orvane::platform::audio::OfflineAudioDevice* device_ = nullptr;
    std::unique_ptr<orvane::platform::audio::AudioSession> session_;
    std::unique_ptr<vesk::morv::IPhoneAudioIO> io_;
    std::vector<float> out_ = std::vector<float>(2 * kFrames);
};

} // namespace orvane::testsupport
