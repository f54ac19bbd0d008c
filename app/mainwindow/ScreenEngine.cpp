/*
 * Builds one engine over an offline audio device and renders it by hand, block by block, instead
 * of letting a sound card pull the audio. The constructor wires the engine, audio session, I/O and
 * main-window binding together, then renders until the binding has its tracks or the wait runs
 * out. After that, most accessors first ask the binding whether it is bound and give back an empty
 * result if it is not. showFirstPrograms loads programs through the bound layers and renders more
 * blocks so that their samples arrive. The audio clock moves on only inside render().
 */
#include "app/mainwindow/ScreenEngine.h"

#include "app/engine/BramelEventNotifier.h"
#include "app/engine/Engine.h"
#include "app/engine/IPhoneAudioIO.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/mainwindow/BramelMainViewController.h"
#include "app/mainwindow/BramelMainWindowBinding.h"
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
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vesk::bramel {

namespace {

constexpr unsigned kFrames = 256;
constexpr double kRate = 44100;
constexpr auto kLoadWait = std::chrono::seconds(60);
// Blocks rendered after a program load once the sample readers are idle.
constexpr int kQuietBlocks = 20;

} // namespace

// Members are built from top to bottom. The notifier takes the center and the loop, so both must
// stay declared above it.
struct ScreenEngine::Parts {
    // Runs each delivery as soon as it is handed over, with no queue in between.
    orvane::platform::foundation::NotificationCenter center{
        [](std::function<void()> delivery) { delivery(); }};
    orvane::platform::foundation::RunLoop loop;
    BramelEventNotifier notifier{center, loop};
    std::unique_ptr<Engine> engine;
    // Not owned: the session holds the device, so this pointer is good only as long as the session
    // lives.
    orvane::platform::audio::OfflineAudioDevice* device = nullptr;
    std::unique_ptr<orvane::platform::audio::AudioSession> session;
    std::unique_ptr<vesk::morv::IPhoneAudioIO> io;
    std::unique_ptr<EngineBindings> bindings;
    std::unique_ptr<BramelMainWindowBinding> binding;
    // These values stand when start-up ends before the tracks are bound.
    std::array<BramelInstrumentType, 2> startInstruments{BramelInstrumentAPiano, BramelInstrumentAPiano};
    std::uint64_t now = 1'000'000'000;

    // Renders one block of 256 stereo frames (512 floats) and throws the sound away. It then waits
    // for both sample readers to go idle before firing the notifier, so events are handled with
    // the block's reads done.
    void render() {
        std::vector<float> out(2 * kFrames);
        device->render(out.data(), kFrames, orvane::platform::audio::AudioTimeStamp{now, true});
        // One block lasts 256 / 44100 s, so the clock moves on by 5,804,988 ns, the fraction cut
        // off.
        now += std::uint64_t(double(kFrames) * 1e9 / kRate);
        vesk::bramel::PCM::SampleReaderQueue::Shared().WaitUntilIdle();
        vesk::selvan::SelvanPCMSample::waitForReaderQueue();
        notifier.timerFired();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Twenty blocks make about 116 ms of audio.
    void settle() {
        for (int block = 0; block < kQuietBlocks; ++block)
            render();
    }
};

orvane::platform::foundation::UserDefaults& ScreenEngine::defaults() {
    // Allocated once and not destroyed, so the reference handed out stays valid while the process
    // ends.
    static auto* defaults = [] {
        auto* d = new orvane::platform::foundation::UserDefaults(
            "orvane-screenshots", orvane::platform::ui::screenScratchFolder() / "screenshots.plist");
        d->setBool(BramelMainViewController::kFirstLaunchKey, true);
        return d;
    }();
    return *defaults;
}

ScreenEngine& ScreenEngine::shared() {
    static ScreenEngine* engine = new ScreenEngine(); // lives for the run (its threads too)
    return *engine;
}

ScreenEngine::ScreenEngine() : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(vesk::morv::PXPindleFactory::sharedInstance());
    Engine::Options options;
    options.startSequencerThread = false;
    p.engine = std::make_unique<Engine>(options);
    p.engine->SetEventQueue(p.notifier.getEventQueue());
    auto offline = std::make_unique<orvane::platform::audio::OfflineAudioDevice>(
        orvane::platform::audio::OfflineAudioDevice::Mode::OnDemand, kRate);
    // Taken before the move below, which leaves the unique_ptr empty.
    p.device = offline.get();
    p.session = std::make_unique<orvane::platform::audio::AudioSession>(std::move(offline), p.center);
    p.io = std::make_unique<vesk::morv::IPhoneAudioIO>(float(kRate), *p.session, defaults(),
                                                       vesk::morv::AudioRecorder::Options{{}, {}, &p.center});
    p.engine->SetSampleRate(float(kRate));
    p.engine->SetAudioOutput(p.io.get());
    p.io->SetListener(p.engine.get());
    p.bindings = std::make_unique<EngineBindings>(*p.engine);
    BramelMainWindowBinding::Parts parts;
    parts.engine = p.engine.get();
    parts.layerEngine = p.bindings.get();
    parts.controlEngine = p.bindings.get();
    parts.center = &p.center;
    parts.registerPackages = false;
    p.binding = std::make_unique<BramelMainWindowBinding>(parts);
    // Returning here leaves a constructed object whose accessors still work, since they test
    // isBound() first.
    if (!p.io->open())
        return;
    p.engine->OnInitializeApp();
    p.io->start();
    // Blocks until the tracks are bound; the layers start on the instruments the engine gives them.
    const auto deadline = std::chrono::steady_clock::now() + kLoadWait;
    while (!p.binding->isBound() && std::chrono::steady_clock::now() < deadline)
        p.render();
    // The loop also ends at the deadline, and programLayer() is asked only once the tracks are
    // bound.
    if (!p.binding->isBound())
        return;
    // Read once, before showFirstPrograms can move the layers to other instruments.
    for (int layer = 0; layer < 2; ++layer)
        p.startInstruments[std::size_t(layer)] = p.binding->programLayer(layer)->GetCurrentInstrument();
}

ScreenEngine::~ScreenEngine() = default;

BramelAppContext ScreenEngine::context() {
    BramelAppContext c;
    if (!parts_->binding->isBound())
        return c;
    c.engine = parts_->engine.get();
    c.programLayers = {parts_->binding->programLayer(0), parts_->binding->programLayer(1)};
    c.assignableLayer = parts_->binding->assignableLayer();
    return c;
}

BramelMainWindowBinding* ScreenEngine::binding() {
    return parts_->binding->isBound() ? parts_->binding.get() : nullptr;
}

BramelInstrumentType ScreenEngine::startInstrument(int layer) const {
    // The mask keeps the index inside the two entries: layer 2 reads entry 0, layer 3 entry 1.
    return parts_->startInstruments[std::size_t(layer & 1)];
}

std::string ScreenEngine::firstProgramName(BramelInstrumentType instrument) {
    if (!parts_->binding->isBound())
        return {};
    // The first layer is asked for every instrument, whichever one it is playing itself.
    auto* program = parts_->binding->programLayer(0);
    return program->GetProgramDescriptor(program->GetPluginFactoryProgramFilter(instrument), 0)
        .Program.ProgramName;
}

void ScreenEngine::showFirstPrograms(BramelInstrumentType first, BramelInstrumentType second) {
    if (!parts_->binding->isBound())
        return;
    bool loaded = false;
    for (int layer = 0; layer < 2; ++layer) {
        auto* program = parts_->binding->programLayer(layer);
        const BramelInstrumentType type = layer == 0 ? first : second;
        // Both the instrument and the program name must match, so a layer on the right instrument
        // but another program is loaded again.
        if (program->GetCurrentInstrument() == type &&
            program->GetCurrentProgramDescriptor().Program.ProgramName == firstProgramName(type))
            continue;
        program->LoadProgram(program->GetPluginFactoryProgramFilter(type), 0);
        loaded = true;
    }
    // One wait covers both loads, and a call that finds both layers in place renders nothing.
    if (loaded)
        parts_->settle();
}

} // namespace vesk::bramel
