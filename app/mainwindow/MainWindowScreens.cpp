#include "app/mainwindow/MainWindowScreens.h"

#include "app/engine/BramelEventNotifier.h"
#include "app/engine/Engine.h"
#include "app/engine/IPhoneAudioIO.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/mainwindow/BramelMainViewController.h"
#include "app/mainwindow/BramelMainWindowBinding.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "app/shell/EngineBindings.h"
#include "core/pcm/SampleReaderQueue.h"
#include "core/selvan/SelvanPCMSample.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ScreenCapture.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vesk::bramel {

namespace {

// Settings of the harness's own, so drawing the window stores nothing in the user's. The first launch
// is over, so the pages show without the first launch's tips (their own pictures show those).
orvane::platform::foundation::UserDefaults& screenDefaults() {
    static auto* defaults = [] {
        auto* d = new orvane::platform::foundation::UserDefaults(
            "orvane-screenshots", orvane::platform::ui::screenScratchFolder() / "screenshots.plist");
        d->setBool(BramelMainViewController::kFirstLaunchKey, true);
        return d;
    }();
    return *defaults;
}

// The engine as the program runs it, behind the offline audio device, with the main window's binding
// over it: the pictures show the real programs' names, variations and master-effect values. Made once
// for the run; its blocks are rendered here until the programs are loaded.
class ScreenEngine {
public:
    static ScreenEngine& shared() {
        static ScreenEngine* engine = new ScreenEngine();  // lives for the run (its threads too)
        return *engine;
    }
    BramelAppContext context() {
        BramelAppContext c;
        if (!binding_->isBound()) return c;
        c.engine = engine_.get();
        c.programLayers = {binding_->programLayer(0), binding_->programLayer(1)};
        c.assignableLayer = binding_->assignableLayer();
        return c;
    }
    BramelMainWindowBinding* binding() { return binding_->isBound() ? binding_.get() : nullptr; }

private:
    static constexpr unsigned kFrames = 256;
    static constexpr double kRate = 44100;
    static constexpr auto kLoadWait = std::chrono::seconds(60);

    ScreenEngine() {
        vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(vesk::morv::PXPindleFactory::sharedInstance());
        Engine::Options options;
        options.startSequencerThread = false;
        engine_ = std::make_unique<Engine>(options);
        engine_->SetEventQueue(notifier_.getEventQueue());
        auto offline = std::make_unique<orvane::platform::audio::OfflineAudioDevice>(
            orvane::platform::audio::OfflineAudioDevice::Mode::OnDemand, kRate);
        device_ = offline.get();
        session_ = std::make_unique<orvane::platform::audio::AudioSession>(std::move(offline), center_);
        io_ = std::make_unique<vesk::morv::IPhoneAudioIO>(float(kRate), *session_, defaults(),
                                                          vesk::morv::AudioRecorder::Options{{}, {}, &center_});
        engine_->SetSampleRate(float(kRate));
        engine_->SetAudioOutput(io_.get());
        io_->SetListener(engine_.get());
        bindings_ = std::make_unique<EngineBindings>(*engine_);
        BramelMainWindowBinding::Parts parts;
        parts.engine = engine_.get();
        parts.layerEngine = bindings_.get();
        parts.controlEngine = bindings_.get();
        parts.center = &center_;
        parts.registerPackages = false;
        binding_ = std::make_unique<BramelMainWindowBinding>(parts);
        if (!io_->open()) return;
        engine_->OnInitializeApp();
        io_->start();
        // Blocks until the tracks are bound, then each layer takes the first factory program of its
        // instrument (as a song's first start does) and its sound data is read.
        const auto deadline = std::chrono::steady_clock::now() + kLoadWait;
        bool loaded = false;
        for (int quiet = 0; quiet < 20 && std::chrono::steady_clock::now() < deadline;) {
            render_();
            if (binding_->isBound() && !loaded) {
                loaded = true;
                for (int layer = 0; layer < 2; ++layer) {
                    auto* program = binding_->programLayer(layer);
                    program->LoadProgram(program->GetPluginFactoryProgramFilter(), 0);
                }
            }
            quiet = loaded ? quiet + 1 : 0;
        }
    }
    void render_() {
        std::vector<float> out(2 * kFrames);
        device_->render(out.data(), kFrames, orvane::platform::audio::AudioTimeStamp{now_, true});
        now_ += std::uint64_t(double(kFrames) * 1e9 / kRate);
        vesk::bramel::PCM::SampleReaderQueue::Shared().WaitUntilIdle();
        vesk::selvan::SelvanPCMSample::waitForReaderQueue();
        notifier_.timerFired();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    static orvane::platform::foundation::UserDefaults& defaults() { return screenDefaults(); }

    orvane::platform::foundation::NotificationCenter center_{[](std::function<void()> delivery) { delivery(); }};
    orvane::platform::foundation::RunLoop loop_;
    BramelEventNotifier notifier_{center_, loop_};
    std::unique_ptr<Engine> engine_;
    orvane::platform::audio::OfflineAudioDevice* device_ = nullptr;
    std::unique_ptr<orvane::platform::audio::AudioSession> session_;
    std::unique_ptr<vesk::morv::IPhoneAudioIO> io_;
    std::unique_ptr<EngineBindings> bindings_;
    std::unique_ptr<BramelMainWindowBinding> binding_;
    std::uint64_t now_ = 1'000'000'000;
};

} // namespace

void registerMainWindowScreens(orvane::platform::ui::ScreenRegistry& registry) {
    const char* names[] = {"main-window-set-list", "main-window-orvane", "main-window-store"};
    for (int page = 0; page < 3; ++page) {
        registry.add({names[page], [page](const orvane::platform::ui::ScreenEnvironment&) {
                          // Page 1 shows the program screen, as in the program.
                          if (!AppScreens().programScreen) RegisterProgramScreen(AppScreens());
                          // Over the real engine: the program section, the master effects and the
                          // panels show the loaded programs, as in the program.
                          auto& engine = ScreenEngine::shared();
                          auto main = std::make_shared<BramelMainViewController>(engine.context(), engine.binding(),
                                                                                 screenDefaults());
                          main->view();
                          main->showPage(page);
                          return std::static_pointer_cast<orvane::platform::ui::ViewController>(main);
                      }});
    }
}

} // namespace vesk::bramel
