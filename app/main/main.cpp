// orvane: the instrument as a program. Starts the engine, the audio output, the MIDI connections and
// MIDI-CI in the app's start-up order and plays both keyboard layers until Ctrl-C; or plays a Standard
// MIDI File live; or renders one into a WAVE file as fast as the machine can.
#include "app/browser/ProgramBrowserRegistration.h"
#include "app/content/OrvaneContentStartUp.h"
#include "app/developer/DeveloperHost.h"
#include "app/engine/BramelEventNotifier.h"
#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
#include "app/engine/IPhoneAudioIO.h"
#include "app/engine/RecordingTakeFolder.h"
#include "app/hosting/AppPathResolver.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/hosting/PluginFileOperations.h"
#include "app/hosting/ProgramChange.h"
#include "app/info/InfoScreenRegistration.h"
#include "app/main/OrvaneSong.h"
#include "app/mainwindow/BramelIAATransportView.h"
#include "app/mainwindow/BramelMainViewController.h"
#include "app/mainwindow/BramelMainWindowBinding.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "app/mainwindow/OrvaneWindow.h"
#include "app/mainwindow/SettingsWriteAlert.h"
#include "app/midi/MidiClient.h"
#include "app/recording/InterruptedRecordings.h"
#include "app/recording/RecordingScreens.h"
#include "app/recording/VQAudioImageCache.h"
#include "app/setlists/BramelMidiPlayerViewController.h"
#include "app/setlists/ScoreScreens.h"
#include "app/setlists/SetListAppBinding.h"
#include "app/setlists/SetListDocumentScreens.h"
#include "app/setlists/SongAudioPlayerScreens.h"
#include "app/setlistscreen/SetListScreen.h"
#include "app/settings/SettingsScreens.h"
#include "app/sharing/SharingScreens.h"
#include "app/sharing/service/VQSoundCloudAPI.h"
#include "app/shell/AppPartBindings.h"
#include "app/shell/BramelSettingDataManager.h"
#include "app/shell/EngineBindings.h"
#include "app/shell/EngineMidiCiState.h"
#include "app/shell/OrvaneAppDelegate.h"
#include "app/shell/OrvaneCommandLine.h"
#include "app/shell/OrvaneURLScheme.h"
#include "app/shell/RunLoopWakeFd.h"
#include "app/shell/TerminationSignals.h"
#include "app/store/DemoSongPlayer.h"
#include "app/store/StorePageScreens.h"
#include "app/voicing/BramelVoicingEditorViewController.h"
#include "core/pcm/SampleReaderQueue.h"
#include "core/pcm/stream/VirtualPCMEngine.h"
#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "core/program/BramelInstrumentType.h"
#include "core/selvan/SelvanPCMSample.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/audio/RtAudioDevice.h"
#include "platform/dispatch/BackgroundWork.h"
#include "platform/dispatch/BoundedServerCalls.h"
#include "platform/dispatch/HostClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WaveFile.h"
#include "platform/midi/JackMidiInput.h"
#include "platform/midi/LoopbackMidiServices.h"

#include <alsa/asoundlib.h>
#include <ebur128.h>
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace vesk::bramel;
using orvane::platform::audio::AudioDevice;
using orvane::platform::audio::AudioSession;
using orvane::platform::audio::AudioTimeStamp;
using orvane::platform::audio::OfflineAudioDevice;
using orvane::platform::audio::RtAudioDevice;
using orvane::platform::foundation::RunLoop;
using orvane::platform::foundation::UserDefaults;
using vesk::morv::OrvaneCommandLine;
using vesk::morv::OrvaneOptions;

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr unsigned kRenderFrames = 256;
// Exit status when no audio output device can be opened (`make run` then renders instead).
constexpr int kExitNoAudioDevice = 3;
// The JACK MIDI input beside the JACK output: client, port, and the source id its messages carry.
constexpr const char* kJackMidiClient = "Orvane MIDI";
constexpr const char* kJackMidiPort = "Orvane";
constexpr const char* kJackMidiOutputPort = "MIDI-CI out";
// A song played live goes by the output's own clock (the frames rendered) and its messages are stamped
// this long after their tick, plus two of the device's buffers: longer than a sequencer pass, a late one
// on a busy machine and the blocks rendered meanwhile, so each reaches the audio thread before its
// block and sounds on its own sample.
constexpr std::uint64_t kLiveSongDelayNanoseconds = 50'000'000;
constexpr std::uint32_t kJackMidiSourceId = 0x4A4D4944;

// ALSA's library reports every device it probes and cannot open on stderr; the program says in one
// line of its own when no output can be had.
void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}
// The JACK library's own lines (a server that is not there, shared memory it could not reach) would come
// before and between ours; what matters of them our messages say.
void quietJackMessage(const char*) {}

std::uint64_t hostNow() {
    return orvane::platform::dispatch::HostClock::nowNanoseconds();
}

void preparePlugins() {
    vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(vesk::morv::PXPindleFactory::sharedInstance());
}

// The track each keyboard layer's program layer plays now.
LayerTracks currentLayerTracks(const BramelMainWindowBinding& binding) {
    auto trackOf = [&](int layer) {
        const auto* program = binding.programLayer(layer);
        if (program == nullptr)
            return std::string();
        const auto& keys = binding.toolkit(layer).trackKeys;
        const auto it = keys.find(program->GetCurrentInstrument());
        return it == keys.end() ? std::string() : it->second;
    };
    return {trackOf(0), trackOf(1)};
}

// The voicing editor in a window of its own, on one keyboard layer's current instrument: its plug-in,
// knobs, program layer and knob assigns; entering Program or Variation mode brings the main window's
// instrument page up. When the layer changes its instrument the editor is made again for the new one
// (in the same mode). Closing the window releases the editor; Ctrl+E in the main window opens it again.
class VoicingEditorWindow final : public vesk::voicing::BramelVoicingEditorViewControllerDelegate,
                                  public std::enable_shared_from_this<VoicingEditorWindow> {
public:
    static constexpr const char* kTitle = "Orvane Voicing Editor";

    void open(BramelMainWindowBinding& binding, int layerIndex, std::weak_ptr<BramelMainViewController> main,
              orvane::platform::ui::UserInterfaceIdiom mainIdiom) {
        m_binding = &binding;
        m_layerIndex = layerIndex;
        m_main = std::move(main);
        m_mainIdiom = mainIdiom;
        bind_(vesk::voicing::BramelVoicingEditorViewController::kModeNormal, false);
    }
    // Opens the editor again on the layer it was last opened on (the lower one when it never was).
    void reopen(BramelMainWindowBinding& binding, std::weak_ptr<BramelMainViewController> main,
                orvane::platform::ui::UserInterfaceIdiom mainIdiom) {
        if (isOpen())
            return;
        open(binding, m_binding != nullptr ? m_layerIndex : 0, std::move(main), mainIdiom);
    }
    // Follows the layer to the instrument it plays now.
    void follow() {
        if (!isOpen() || m_binding == nullptr)
            return;
        const auto* layer = m_binding->programLayer(m_layerIndex);
        if (layer == nullptr || layer->GetCurrentInstrument() == m_type)
            return;
        bind_(m_editor ? m_editor->soundMode()
                       : vesk::voicing::BramelVoicingEditorViewController::kModeNormal,
              true);
    }
    // Closes the window and lets the editor go.
    void close() {
        m_window.reset();
        m_editor.reset();
        closed = false;
    }
    bool isOpen() const { return m_window != nullptr; }
    void requestInstrumentView() override {
        if (auto main = m_main.lock())
            main->requestInstrumentView();
    }

    bool closed = false;

private:
    // Makes the editor for the layer's current instrument in `mode`; `following` when the layer changed it.
    void bind_(std::int32_t mode, bool following) {
        auto* layer = m_binding->programLayer(m_layerIndex);
        if (layer == nullptr)
            return;
        const auto& toolkit = m_binding->toolkit(m_layerIndex);
        const BramelInstrumentType type = layer->GetCurrentInstrument();
        const auto plugin = toolkit.plugins.find(type);
        const auto knobs = toolkit.uis.find(type);
        if (plugin == toolkit.plugins.end() || knobs == toolkit.uis.end())
            return;
        if (m_window == nullptr) {
            OrvaneWindow::Events events;
            events.closed = [this] { closed = true; };
            // The editor has one layout, made for the pad; the main window keeps its own idiom.
            m_window = std::make_unique<OrvaneWindow>(orvane::platform::ui::UserInterfaceIdiom::Pad,
                                                      std::move(events), kTitle);
            orvane::platform::ui::Device::setIdiom(m_mainIdiom);
        }
        m_type = type;
        m_window->setRootViewController(nullptr);
        m_editor = std::make_shared<vesk::voicing::BramelVoicingEditorViewController>();
        m_editor->setProgramLayer(layer);
        m_editor->setPlugin(plugin->second);
        m_editor->setUilayer(knobs->second);
        m_editor->setDspAssigns(layer->GetDspAssigns());
        m_editor->setDelegate(shared_from_this());
        m_editor->setSoundMode(mode);
        m_window->setRootViewController(
            std::make_shared<orvane::platform::ui::NavigationController>(m_editor));
        m_window->show();
        const char* layerName = m_layerIndex == 0 ? "lower" : "upper";
        if (following) {
            std::printf("orvane: the voicing editor follows the %s layer to its %s\n", layerName,
                        kBramelInstrumentDisplayNames[type]);
        } else {
            std::printf("orvane: the voicing editor is open on the %s layer's %s\n", layerName,
                        kBramelInstrumentDisplayNames[type]);
        }
        std::fflush(stdout);
    }

    BramelMainWindowBinding* m_binding = nullptr;
    int m_layerIndex = 0;
    BramelInstrumentType m_type{};
    orvane::platform::ui::UserInterfaceIdiom m_mainIdiom{};
    std::weak_ptr<BramelMainViewController> m_main;
    std::unique_ptr<OrvaneWindow> m_window;
    std::shared_ptr<vesk::voicing::BramelVoicingEditorViewController> m_editor;
};

// One line per program a keyboard layer takes.
void logProgramChange(int layer, const std::string& name) {
    std::printf("orvane: layer %d: %s\n", layer + 1, name.c_str());
    std::fflush(stdout);
}

// ---- Rendering into a file -------------------------------------------------------------------------

struct Rendered {
    std::vector<float> left, right;
};

float peakOf(const float* samples, std::size_t count) {
    float p = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        p = std::max(p, std::fabs(samples[i]));
    return p;
}

bool writeWave(const std::filesystem::path& path, const Rendered& audio, std::string& error) {
    return orvane::platform::foundation::WriteStereoFloatWave(path, audio.left.data(), audio.right.data(),
                                                              audio.left.size(), int(kSampleRate), error);
}

double loudnessOf(const Rendered& audio) {
    ebur128_state* state = ebur128_init(2, unsigned(kSampleRate), EBUR128_MODE_I);
    if (state == nullptr)
        return -HUGE_VAL;
    std::vector<float> interleaved(audio.left.size() * 2);
    for (std::size_t i = 0; i < audio.left.size(); ++i) {
        interleaved[2 * i] = audio.left[i];
        interleaved[2 * i + 1] = audio.right[i];
    }
    ebur128_add_frames_float(state, interleaved.data(), audio.left.size());
    double lufs = -HUGE_VAL;
    ebur128_loudness_global(state, &lufs);
    ebur128_destroy(&state);
    return lufs;
}

// Renders the song through the engine behind the offline device: the sequencer's passes and the blocks
// follow the song's own clock, not the wall clock, so it goes as fast as the machine allows.
int renderSong(const OrvaneOptions& options, vesk::morv::TerminationSignals& termination) {
    // Nothing plays live: every sample read waits for the disk, so the file does not depend on the
    // machine's speed.
    vesk::bramel::PCM::VirtualPCM::VirtualPCMEngine::OfflineRenderScope offlineRender;
    std::uint64_t now = 1'000'000'000;
    Engine::Options engineOptions;
    engineOptions.startSequencerThread = false;
    engineOptions.clock = [&now] { return now; };
    Engine engine(engineOptions);
    orvane::platform::foundation::NotificationCenter center(
        [](std::function<void()> delivery) { delivery(); });
    // The engine's notifications are drained after every block (no run loop runs here).
    BramelEventNotifier notifier(center, RunLoop::main());
    engine.SetEventQueue(notifier.getEventQueue());
    auto offline = std::make_unique<OfflineAudioDevice>(OfflineAudioDevice::Mode::OnDemand, kSampleRate);
    OfflineAudioDevice& device = *offline;
    AudioSession session(std::move(offline), center);
    vesk::morv::IPhoneAudioIO io(kSampleRate, session, UserDefaults::standard(),
                                 vesk::morv::AudioRecorder::Options{{}, {}, &center});
    engine.SetSampleRate(kSampleRate);
    engine.SetAudioOutput(&io);
    io.SetListener(&engine);
    EngineBindings bindings(engine);
    auto& settings = BramelSettingDataManager::sharedManager();
    settings.setEngine(&bindings);
    // The main window's binding, without a window: the program layers and the control layer over the
    // engine's tracks once it announces them. A render plays no set list.
    BramelMainWindowBinding::Parts bindingParts;
    bindingParts.engine = &engine;
    bindingParts.layerEngine = &bindings;
    bindingParts.controlEngine = &bindings;
    bindingParts.settings = &settings;
    bindingParts.center = &center;
    BramelMainWindowBinding binding(bindingParts);
    if (!io.open()) {
        std::fprintf(stderr, "orvane: the offline audio device could not be opened\n");
        return 1;
    }
    engine.OnInitializeApp();
    io.start();
    settings.loadData();

    std::vector<float> block(2 * kRenderFrames);
    // The instruments read their sound data in the background (a program's recordings, and the ones a
    // note asks for): each block waits until every read asked for so far is made, so a read always
    // lands before the same block whatever the machine's speed, and two renders of a song are the same.
    auto awaitSampleReads = [] {
        vesk::bramel::PCM::SampleReaderQueue::Shared().WaitUntilIdle();
        vesk::selvan::SelvanPCMSample::waitForReaderQueue();
    };
    // The sequencer runs over a block's span before the block renders, so every message lands on its
    // own sample in that block.
    auto renderBlock = [&](Rendered* keep) {
        const std::uint64_t end = now + std::uint64_t(double(kRenderFrames) * 1e9 / kSampleRate);
        for (std::uint64_t t = now; t < end; t += PindleSequencer::kPassNanoseconds) {
            engine.GetSequencer().Advance(
                t, std::min<std::uint64_t>(PindleSequencer::kPassNanoseconds, end - t));
        }
        device.render(block.data(), kRenderFrames, AudioTimeStamp{now, true});
        awaitSampleReads();
        notifier.timerFired();
        now = end;
        if (keep != nullptr) {
            for (unsigned i = 0; i < kRenderFrames; ++i) {
                keep->left.push_back(block[2 * i]);
                keep->right.push_back(block[2 * i + 1]);
            }
        }
        return peakOf(block.data(), block.size());
    };
    renderBlock(nullptr);
    renderBlock(nullptr);
    // A song plays the first layer's acoustic piano and the second layer's electric piano, both layers on.
    if (binding.isBound()) {
        binding.programLayer(1)->SetCurrentInstrument(BramelInstrumentEPiano);
        binding.programLayer(0)->EnableLayer();
        binding.programLayer(1)->EnableLayer();
        // Each layer at the full level the app's single set-up gives it, so a song renders as it plays live.
        binding.programLayer(0)->SetLayerLevel(1.0f);
        binding.programLayer(1)->SetLayerLevel(1.0f);
        renderBlock(nullptr);
    }
    const LayerTracks layers = currentLayerTracks(binding);
    if (layers.first.empty() || layers.second.empty()) {
        std::fprintf(stderr, "orvane: the instruments could not be created\n");
        return 1;
    }

    // A probe note on each layer (not kept) until both sound, then silence again, so the song starts
    // with every instrument ready.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto slotPeak = [&](const std::string& name) {
        auto tracks = engine.ReadTracks();
        for (const auto& track : tracks->instrumentTracks) {
            if (track->GetName() != name)
                continue;
            const PluginSlot* slot = engine.GetRenderCore().GetSlot(track->GetPluginIdAt(0));
            return slot == nullptr || slot->outputCount == 0 ? 0.0f : peakOf(slot->outputs[0], kRenderFrames);
        }
        return 0.0f;
    };
    for (const std::string* name : {&layers.first, &layers.second}) {
        engine.ReceiveMidi(*name, RingMidiMessage::Make(0x90, 60, 64, 0));
        bool sounded = false;
        while (!sounded && std::chrono::steady_clock::now() < deadline) {
            renderBlock(nullptr);
            sounded = slotPeak(*name) > 1e-4f;
            if (!sounded)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        engine.ReceiveMidi(*name, RingMidiMessage::Make(0x80, 60, 0, 0));
        if (!sounded) {
            std::fprintf(stderr, "orvane: the instruments did not become ready\n");
            return 1;
        }
    }
    for (int quiet = 0, b = 0; quiet < 40 && b < 4000; ++b)
        quiet = renderBlock(nullptr) < 1e-5f ? quiet + 1 : 0;

    const std::string error = LoadSongIntoSequencer(engine.GetSequencer(), options.playFile.string(), layers);
    if (!error.empty()) {
        std::fprintf(stderr, "orvane: %s\n", error.c_str());
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    Rendered audio;
    engine.GetSequencer().StartSong(now);
    bool playing = false, interrupted = false;
    const std::size_t maxFrames = std::size_t(kSampleRate) * 60 * 30; // half an hour
    int quietBlocks = 0;
    while (audio.left.size() < maxFrames) {
        const float p = renderBlock(&audio);
        const bool songPlaying = engine.GetSequencer().IsSongPlaying();
        playing = playing || songPlaying;
        if (playing && !songPlaying) {
            quietBlocks = p < 1e-4f ? quietBlocks + 1 : 0;
            if (quietBlocks * kRenderFrames > kSampleRate)
                break; // a second of quiet after the song
        }
        if ((audio.left.size() / kRenderFrames) % 64 == 0 && termination.wait(std::chrono::milliseconds(0))) {
            interrupted = true;
            break;
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    engine.GetSequencer().AllNotesOff(now);
    io.stop();
    std::string writeError;
    if (!writeWave(options.renderFile, audio, writeError)) {
        std::fprintf(stderr, "orvane: %s\n", writeError.c_str());
        return 1;
    }
    const double seconds = double(audio.left.size()) / kSampleRate;
    const float peak = std::max(peakOf(audio.left.data(), audio.left.size()),
                                peakOf(audio.right.data(), audio.right.size()));
    std::printf("%s: %.2f s, peak %.1f dBFS, loudness %.1f LUFS, rendered at %.1fx real time%s\n",
                options.renderFile.c_str(), seconds, 20.0 * std::log10(std::max(peak, 1e-9f)),
                loudnessOf(audio), wall > 0.0 ? seconds / wall : 0.0, interrupted ? " (interrupted)" : "");
    settings.setEngine(nullptr);
    return interrupted ? 130 : 0;
}

// ---- Playing live -------------------------------------------------------------------------------------

// The output device the options or settings choose; null when none can be had. `notice` gets what the
// window says for as long as the run plays on a device other than the one chosen (else it stays empty).
std::unique_ptr<AudioDevice> makeOutputDevice(const OrvaneOptions& options, UserDefaults& settings,
                                              std::string& notice) {
    std::unique_ptr<AudioDevice> device;
    if (options.audioApi == "offline") {
        device = std::make_unique<OfflineAudioDevice>(OfflineAudioDevice::Mode::RealTime, kSampleRate);
    } else if (!options.audioApi.empty() || !options.device.empty()) {
        auto backEnd = options.audioApi.empty() ? RtAudioDevice::firstBackEndWithOutput()
                                                : RtAudioDevice::backEndFromName(options.audioApi);
        if (!backEnd)
            return nullptr;
        device = std::make_unique<RtAudioDevice>(*backEnd, options.device, kSampleRate);
    } else {
        device = AudioSession::makeDevice(settings, kSampleRate);
        const std::string api = settings.stringForKey("audio_api").value_or("");
        // The settings fall back to the offline device when no sound card exists; that is no output here.
        if (device != nullptr && device->name() == "offline" && api != "offline")
            return nullptr;
    }
    // A JACK server that runs but does not answer (stopped, hung) would hold every call made on it: the
    // program plays on the offline device instead, so that it opens, answers and quits as ever.
    auto* rt = dynamic_cast<RtAudioDevice*>(device.get());
    if (rt != nullptr && rt->backEnd() == RtAudioDevice::BackEnd::Jack &&
        RtAudioDevice::jackServerState() == RtAudioDevice::JackServerState::NotAnswering) {
        std::printf("orvane: %s; %s\n", orvane::platform::dispatch::BoundedServerCalls::kJackNoAnswer,
                    BramelMainViewController::kOfflineOutputAdvice);
        std::fflush(stdout);
        notice = BramelMainViewController::offlineOutputNotice(
            orvane::platform::dispatch::BoundedServerCalls::kJackNoAnswer);
        device = std::make_unique<OfflineAudioDevice>(OfflineAudioDevice::Mode::RealTime, kSampleRate);
        rt = nullptr;
    }
    if (device != nullptr && options.bufferFrames)
        device->setPreferredBufferFrames(*options.bufferFrames);
    // The song player and the previews play where the program does.
    if (dynamic_cast<OfflineAudioDevice*>(device.get()) != nullptr) {
        AudioSession::chooseOutput("offline", "");
    } else if (rt != nullptr) {
        AudioSession::chooseOutput(RtAudioDevice::nameOfBackEnd(rt->backEnd()),
                                   options.device.empty() && options.audioApi.empty()
                                       ? settings.stringForKey("audio_device").value_or("")
                                       : options.device);
    }
    return device;
}

class EnginePart final : public vesk::morv::AppEngine {
public:
    explicit EnginePart(Engine& engine) : engine_(engine) {}
    // The tracks are made by the next audio blocks (the output is started again right after this).
    void onInitializeApp() override { engine_.OnInitializeApp(); }
    // The engine lives for the whole process; what ends with it here are the sounding notes.
    void destroy() override { engine_.GetSequencerHost().AllNotesOff(hostNow()); }

private:
    Engine& engine_;
};

class SequencerPart final : public vesk::morv::AppSequencerThread {
public:
    explicit SequencerPart(Engine& engine) : engine_(engine) {}
    bool isRunning() const override { return engine_.GetSequencerHost().IsRunning(); }
    void cancel() override { engine_.GetSequencerHost().StopThread(); }
    void restart() override { engine_.GetSequencerHost().StartThread(); }

private:
    Engine& engine_;
};

class SettingsPart final : public vesk::morv::AppDataStores {
public:
    void saveSetListBackup() override { BramelSetListDataManager::sharedManager().saveRecordToBackup(); }
    void saveSettings() override { BramelSettingDataManager::sharedManager().saveData(); }
    void loadSettings() override { BramelSettingDataManager::sharedManager().loadData(); }
};

int playLive(const OrvaneOptions& options, vesk::morv::TerminationSignals& termination) {
    UserDefaults& settings = UserDefaults::standard();
    vesk::morv::OrvaneAppDelegate delegate(settings);
    Engine* engine = nullptr;
    std::unique_ptr<EngineBindings> bindings;
    std::unique_ptr<AudioSession> session;
    std::unique_ptr<vesk::morv::IPhoneAudioIO> io;
    std::unique_ptr<vesk::morv::AudioOutputPart> audioPart;
    std::unique_ptr<vesk::morv::MidiConnectionsPart> midiPart;
    std::unique_ptr<orvane::platform::midi::JackMidiInput> jackMidi;
    // The JACK MIDI port MIDI-CI replies go to, until it closes (the manager lives on).
    struct JackReplies {
        std::mutex mutex;
        orvane::platform::midi::JackMidiInput* port = nullptr;
    };
    auto jackReplies = std::make_shared<JackReplies>();
    bool alsaInput = false;
    orvane::platform::midi::ReadCallback jackReader;
    // Opens the JACK MIDI ports (again after the server came back; a client of a server that went away
    // is left alone, as closing it could wait on the server for good).
    auto openJackMidi = [&] {
        std::string error;
        auto ports = orvane::platform::midi::JackMidiInput::create(kJackMidiClient, kJackMidiPort, jackReader,
                                                                   &error, kJackMidiOutputPort);
        if (ports == nullptr) {
            std::fprintf(stderr, "orvane: no JACK MIDI input: %s\n", error.c_str());
            return;
        }
        std::lock_guard lock(jackReplies->mutex);
        // Kept reachable for the rest of the run, never closed.
        static auto* const abandoned = new std::vector<orvane::platform::midi::JackMidiInput*>();
        if (jackMidi != nullptr)
            abandoned->push_back(jackMidi.release());
        jackMidi = std::move(ports);
        jackReplies->port = jackMidi.get();
    };
    std::unique_ptr<EnginePart> enginePart;
    std::unique_ptr<SequencerPart> sequencerPart;
    SettingsPart settingsPart;
    LayerTracks layers;
    EngineMidiCiState* midiCiState = nullptr;
    std::unique_ptr<BramelMainWindowBinding> binding;
    vesk::morv::OrvaneContentStartUp content(
        settings); // backend client (off without settings), package store
    delegate.setHostedServices(&content.services());

    // Without a device nothing would render the engine's blocks: say so before starting anything else.
    std::string outputNotice;
    std::unique_ptr<AudioDevice> device = makeOutputDevice(options, settings, outputNotice);
    if (device == nullptr) {
        if (orvane::platform::dispatch::BoundedServerCalls::jack().stalled()) {
            std::fprintf(stderr, "orvane: %s\n",
                         orvane::platform::dispatch::BoundedServerCalls::kJackNoAnswer);
        }
        std::fprintf(
            stderr,
            "orvane: no audio output device could be opened (use --render OUT.wav to render to a file)\n");
        return kExitNoAudioDevice;
    }

    // The window: with a display unless --headless; the app goes to the background when it is out of
    // sight and ends as on SIGTERM when it is closed.
    std::unique_ptr<OrvaneWindow> window;
    std::shared_ptr<BramelMainViewController> mainViewController;
    bool windowClosed = false;
    bool voicingEditorAsked = false;
    vesk::morv::OrvaneAppDelegate::StartUpSteps steps;
    steps.createWindow = [&] {
        if (options.headless)
            return;
        std::string reason;
        if (!OrvaneWindow::openDisplay(reason)) {
            std::printf("orvane: %s; running headless\n", reason.c_str());
            std::fflush(stdout);
            return;
        }
        OrvaneWindow::Events events;
        events.didEnterBackground = [&delegate] { delegate.didEnterBackground(); };
        events.willEnterForeground = [&delegate] { delegate.willEnterForeground(); };
        events.closed = [&windowClosed] { windowClosed = true; };
        events.voicingEditorKey = [&voicingEditorAsked] { voicingEditorAsked = true; };
        window = std::make_unique<OrvaneWindow>(options.idiom == "phone"
                                                    ? orvane::platform::ui::UserInterfaceIdiom::Phone
                                                    : orvane::platform::ui::UserInterfaceIdiom::Pad,
                                                std::move(events));
    };
    steps.setupViewController = [&] {
        if (window == nullptr)
            return;
        BramelAppContext context;
        context.engine = engine;
        context.interAppConnected = [&io] { return io != nullptr && io->IsIAAConnected(); };
        context.recorder = [&io]() -> vesk::morv::AudioRecorder* {
            return io != nullptr ? &io->recorder() : nullptr;
        };
        context.setLists = &BramelSetListDataManager::sharedManager();
        context.settings = &BramelSettingDataManager::sharedManager();
        mainViewController = std::make_shared<BramelMainViewController>(context, binding.get(), settings);
        window->setRootViewController(mainViewController);
        mainViewController->setNotice(outputNotice);
        vesk::bramel::SettingsWriteAlert::setPresenter(mainViewController);
        // A set-list backup found unreadable or naming no set-list file was kept aside: said once.
        if (const auto notice = BramelSetListDataManager::sharedManager().takeBackupNotice())
            mainViewController->presentErrorAlert(std::string(vesk::bramel::kSetListBackupKeptAsideTitle),
                                                  *notice);
        if (options.diagnostics)
            AttachDiagnosticsOverlay(*mainViewController, window->window(),
                                     [&io] { return io ? io->GetCPULoad() : 0.0f; });
    };
    steps.showWindow = [&] {
        if (window != nullptr)
            window->show();
    };
    steps.preparePindleFactory = preparePlugins;
    steps.createEngine = [&] {
        engine = &Engine::GetInstance();
        engine->SetEventQueue(BramelEventNotifier::sharedInstance().getEventQueue());
        engine->SetSampleRate(kSampleRate);
        // Program loads and received program changes reach the set lists as notifications; the set list
        // of the last run (its backup first) is read now.
        BramelSetListDataManager::sharedManager();
        bindings = std::make_unique<EngineBindings>(*engine);
        BramelSettingDataManager::sharedManager().setEngine(bindings.get());
        // MIDI-CI reports what the engine plays; it lives as long as the MIDI connection manager (the run).
        static auto* songs = new SetListMidiCiReader(BramelSetListDataManager::sharedManager());
        static auto* reported = new EngineMidiCiState(
            *engine, [] { return BramelSettingDataManager::sharedManager().getMidiChannel(); },
            [] { return BramelSettingDataManager::sharedManager().getMidiCCSettings(); });
        reported->SetSetListReader(songs);
        midiCiState = reported;
        // The main window's binding observes the track announcements before the engine makes its tracks.
        BramelMainWindowBinding::Parts parts;
        parts.engine = engine;
        parts.layerEngine = bindings.get();
        parts.controlEngine = bindings.get();
        parts.setLists = &BramelSetListDataManager::sharedManager();
        parts.settings = &BramelSettingDataManager::sharedManager();
        parts.midiCi = midiCiState;
        parts.center = &orvane::platform::foundation::NotificationCenter::defaultCenter();
        binding = std::make_unique<BramelMainWindowBinding>(parts);
        binding->onProgramChanged = logProgramChange;
        enginePart = std::make_unique<EnginePart>(*engine);
        sequencerPart = std::make_unique<SequencerPart>(*engine);
        delegate.parts().engine = enginePart.get();
        delegate.parts().sequencer = sequencerPart.get();
        delegate.parts().stores = &settingsPart;
        delegate.parts().player = &SongAudioPlayerForApp();
    };
    steps.createAudioOutput = [&] {
        session = std::make_unique<AudioSession>(std::move(device));
        io = std::make_unique<vesk::morv::IPhoneAudioIO>(kSampleRate, *session, settings);
        io->SetListener(engine);
        engine->SetAudioOutput(io.get());
        // The package page's demo songs play beside the instrument, after the recorder's tap.
        vesk::morv::DemoSongPlayer::attachToOutput(*io);
        audioPart = std::make_unique<vesk::morv::AudioOutputPart>(*io);
        delegate.parts().audio = audioPart.get();
    };
    steps.createMidiClient = [&] {
        MidiClient& midiClient = MidiClient::GetInstance(engine, midiCiState);
        // Without an ALSA sequencer the client runs on the in-process loopback: nothing outside can reach it.
        alsaInput =
            midiClient.ClientCreated() && dynamic_cast<const orvane::platform::midi::LoopbackMidiServices*>(
                                              &midiClient.Services()) == nullptr;
        midiPart = std::make_unique<vesk::morv::MidiConnectionsPart>(midiClient);
        delegate.parts().midi = midiPart.get();
        // Playing through JACK, the keyboard comes in through JACK too: a MIDI port beside the output's.
        std::string api = session != nullptr ? session->device().name() : "";
        std::transform(api.begin(), api.end(), api.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (api.rfind("jack", 0) == 0) {
            jackReader = midiClient.AddForeignInput(kJackMidiSourceId);
            openJackMidi();
            // MIDI-CI replies reach a JACK initiator through the output beside the input.
            midiClient.AddForeignOutput([jackReplies](std::uint64_t, const std::vector<std::uint8_t>& bytes) {
                std::lock_guard lock(jackReplies->mutex);
                if (jackReplies->port != nullptr)
                    jackReplies->port->send(bytes.data(), bytes.size());
            });
        }
    };
    delegate.didFinishLaunching(steps);
    if (io == nullptr || !io->isRunning()) {
        std::fprintf(
            stderr,
            "orvane: no audio output device could be opened (use --render OUT.wav to render to a file)\n");
        delegate.willTerminate();
        return kExitNoAudioDevice;
    }
    // A termination asked for before the main loop ends the run as one asked for in it.
    bool terminationAsked = false;
    // The engine announces its tracks once the output has rendered a block or two; the binding then makes
    // the program layers and loads the current song (a program load for each layer): the ready line
    // comes once a program reached an instrument (a note played then sounds), and MIDI-CI starts with it.
    {
        // Both layers take their programs one after the other: the loads are over once none came for a
        // moment (a load under way fades the output, which would cut into the first notes).
        int programsLoaded = 0;
        auto lastLoad = std::chrono::steady_clock::now();
        auto& center = orvane::platform::foundation::NotificationCenter::defaultCenter();
        const auto loaded = center.addObserver(BramelEventMacroProgramChanged,
                                               [&](const orvane::platform::foundation::Notification&) {
                                                   ++programsLoaded;
                                                   lastLoad = std::chrono::steady_clock::now();
                                               });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto loading = [&] {
            return !binding->isBound() || programsLoaded == 0 ||
                   std::chrono::steady_clock::now() - lastLoad < std::chrono::milliseconds(300);
        };
        while (loading() && std::chrono::steady_clock::now() < deadline) {
            if (termination.wait(std::chrono::milliseconds(0))) {
                terminationAsked = true;
                break;
            }
            if (window != nullptr)
                window->processEvents();
            RunLoop::main().runUntil(std::chrono::milliseconds(5));
        }
        center.removeObserver(loaded);
    }
    if (!binding->isBound()) {
        if (!terminationAsked)
            std::fprintf(stderr, "orvane: the instruments could not be created\n");
        delegate.willTerminate();
        return terminationAsked ? 0 : 1;
    }
    layers = currentLayerTracks(*binding);
    delegate.didBecomeActive();
    // Takes a crash cut short are offered back; takes this run leaves unsaved are kept when it ends.
    if (mainViewController)
        vesk::bramel::OfferInterruptedRecordings(*mainViewController);
    // The developer host: the mock studio on the running engine, in a window of its own.
    std::unique_ptr<vesk::morv::PluginFileOperations> developerFiles;
    std::unique_ptr<vesk::morv::DeveloperHostWindow> developerWindow;
    if (options.developerHost) {
        if (window == nullptr) {
            std::fprintf(stderr, "orvane: --developer-host needs a window; not opened\n");
        } else {
            developerFiles =
                std::make_unique<vesk::morv::PluginFileOperations>(io.get(), [](const std::string& name) {
                    return vesk::morv::PXPindleFactory::sharedInstance().create(name);
                });
            vesk::morv::DeveloperHostContext developer;
            developer.engine = engine;
            developer.factory = &vesk::morv::PXPindleFactory::sharedInstance();
            developer.files = developerFiles.get();
            developer.gate = std::make_shared<vesk::morv::MacroEditGate>(io.get());
            vesk::morv::installDeveloperEditScreens(developer);
            developerWindow = std::make_unique<vesk::morv::DeveloperHostWindow>(developer);
            developerWindow->setScreenShown([](const std::string& title) {
                std::printf("orvane: developer host shows %s\n", title.c_str());
                std::fflush(stdout);
            });
            developerWindow->show();
            std::printf("orvane: developer host open\n");
        }
    }
    content.reportAudioSetUp(static_cast<std::int32_t>(io->GetBufferSize()),
                             plugin::OrvaneSharedVoiceCounter::GetMaxVoice());
    content.start(options.downloadPackage.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{options.downloadPackage});
    for (const std::string& url : options.urls) {
        const auto outcome = delegate.openURL(url, std::nullopt);
        if (!outcome.accepted && !outcome.error.empty())
            std::fprintf(stderr, "orvane: %s: %s\n", url.c_str(), outcome.error.c_str());
    }
    while (vesk::morv::OrvaneURLScheme::pendingWork() > 0) {
        RunLoop::main().runUntil(std::chrono::milliseconds(100));
    }
    {
        // Every song played live goes by the output's clock: the file given with --play, the window's
        // MIDI-file player and the program browser's auditions alike.
        RenderCore& renderCore = engine->GetRenderCore();
        engine->GetSequencer().SetSongClock([&renderCore] { return renderCore.OutputClockNanoseconds(); });
        const double bufferSeconds =
            double(session->device().bufferFrames()) / std::max(1.0, io->deviceSampleRate());
        engine->GetSequencer().SetSongDelay(kLiveSongDelayNanoseconds + std::uint64_t(2e9 * bufferSeconds));
    }
    bool songLoaded = false;
    if (!options.playFile.empty()) {
        const std::string error =
            LoadSongIntoSequencer(engine->GetSequencer(), options.playFile.string(), layers);
        if (!error.empty()) {
            std::fprintf(stderr, "orvane: %s\n", error.c_str());
            delegate.willTerminate();
            return 1;
        }
        engine->GetSequencerHost().StartSong(hostNow() + 200'000'000);
        songLoaded = true;
    }
    // Losing the output and getting it back are said in one line each.
    const auto interruptions = session->notificationCenter().addObserver(
        AudioSession::kInterruptionNotification,
        [&](const orvane::platform::foundation::Notification& notification) {
            const int* type = notification.value<int>(AudioSession::kInterruptionTypeKey);
            if (type == nullptr)
                return;
            if (*type == AudioSession::kInterruptionBegan) {
                const std::string lost = BramelMainViewController::lostOutputNotice(session->device().name());
                std::printf("orvane: %c%s\n", char(std::tolower(static_cast<unsigned char>(lost[0]))),
                            lost.c_str() + 1);
                // The window says so too, until the output is back.
                if (mainViewController != nullptr)
                    mainViewController->setNotice(lost);
            } else {
                std::printf("orvane: the audio output %s is back at %d Hz\n",
                            session->device().name().c_str(),
                            int(std::lround(session->device().sampleRate())));
                if (mainViewController != nullptr)
                    mainViewController->setNotice(outputNotice);
                // The MIDI client of a server that only stalled still works (its ports keep their name
                // and connections); one whose server went away is replaced by one on the server now
                // running.
                if (jackMidi != nullptr && jackMidi->serverGone())
                    openJackMidi();
            }
            std::fflush(stdout);
        },
        session.get());
    std::string inputs;
    if (alsaInput)
        inputs = "ALSA sequencer port \"Orvane\"";
    if (jackMidi != nullptr)
        inputs += (inputs.empty() ? "" : ", ") + std::string("JACK port ") + jackMidi->portName();
    const double deviceRate = io->deviceSampleRate();
    std::string rate = std::to_string(int(std::lround(deviceRate))) + " Hz";
    if (deviceRate != double(kSampleRate))
        rate += ", converted from " + std::to_string(int(kSampleRate)) + " Hz";
    auto voicingEditor = std::make_shared<VoicingEditorWindow>();
    if (options.voicingEditorLayer) {
        if (window == nullptr) {
            std::printf("orvane: the voicing editor needs a window; not opened\n");
        } else {
            voicingEditor->open(*binding, *options.voicingEditorLayer, mainViewController,
                                options.idiom == "phone" ? orvane::platform::ui::UserInterfaceIdiom::Phone
                                                         : orvane::platform::ui::UserInterfaceIdiom::Pad);
        }
    }
    if (inputs.empty())
        inputs = alsaInput ? "none" : "none, no ALSA sequencer here";
    std::printf("orvane: playing on %s at %s (MIDI input: %s); Ctrl-C quits\n",
                session->device().name().c_str(), rate.c_str(), inputs.c_str());
    std::fflush(stdout);

    auto songStarted = std::chrono::steady_clock::now();
    bool songSeenPlaying = false;
    int exitCode = 0;
    auto nextSettingsPoll = std::chrono::steady_clock::now();
    // Without a window the loop polls the signal pipe and this descriptor, which work queued on the main
    // run loop makes readable.
    std::optional<vesk::morv::RunLoopWakeFd> runLoopWake;
    if (window == nullptr)
        runLoopWake.emplace();
    while (!terminationAsked) {
        // The loop sleeps until an event (in the window system's event loop when there is a window), a
        // signal, work for the main run loop or its next timer comes, or the next settings poll (while
        // a song plays, a tenth of a second for its end).
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(
            std::min(RunLoop::main().nextTimerTime(), nextSettingsPoll) - std::chrono::steady_clock::now());
        if (songLoaded)
            wait = std::min(wait, std::chrono::milliseconds(100));
        wait = std::max(wait, std::chrono::milliseconds(0));
        if (window != nullptr) {
            window->waitForEvents(wait, termination.fd());
            if (termination.wait(std::chrono::milliseconds(0)))
                break;
            if (windowClosed)
                break;
        } else {
            // Without the descriptor, queued work is looked at every 50 ms.
            if (runLoopWake->fd() < 0)
                wait = std::min(wait, std::chrono::milliseconds(50));
            if (termination.wait(wait, runLoopWake->fd()))
                break;
            runLoopWake->clear();
        }
        RunLoop::main().runPending();
        if (voicingEditor->closed)
            voicingEditor->close();
        if (voicingEditorAsked) {
            voicingEditorAsked = false;
            voicingEditor->reopen(*binding, mainViewController,
                                  options.idiom == "phone" ? orvane::platform::ui::UserInterfaceIdiom::Phone
                                                           : orvane::platform::ui::UserInterfaceIdiom::Pad);
        }
        voicingEditor->follow();
        if (std::chrono::steady_clock::now() >= nextSettingsPoll) {
            delegate.pollObservedSettings();
            // Unsaved set-list edits reach the backup within about a second, whatever ends the run.
            BramelSetListDataManager::sharedManager().backupIfChanged();
            nextSettingsPoll = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        }
        if (songLoaded) {
            const bool playing = engine->GetSequencerHost().IsSongPlaying();
            songSeenPlaying = songSeenPlaying || playing;
            if (songSeenPlaying && !playing) {
                // Let the last notes ring out, then end as after Ctrl-C.
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (std::chrono::steady_clock::now() < end &&
                       !termination.wait(std::chrono::milliseconds(50))) {
                }
                break;
            }
            if (!songSeenPlaying &&
                std::chrono::steady_clock::now() - songStarted > std::chrono::seconds(30)) {
                std::fprintf(stderr, "orvane: the song did not start\n");
                exitCode = 1;
                break;
            }
        }
    }
    session->notificationCenter().removeObserver(interruptions);
    delegate.willTerminate();
    // The screens go before the binding whose layers they show.
    voicingEditor->close();
    developerWindow.reset();
    window.reset();
    mainViewController.reset();
    // Drawing and saving the screens left on workers ends before anything else goes.
    orvane::platform::dispatch::BackgroundWork::stopAndWaitForAll();
    // The waveform pictures this run drew are not left in the temporary folder.
    vesk::bramel::VQAudioImageCache::removeSharedImageFiles();
    // The sharing service's sign-in object goes at termination (its user model saves the feed).
    vesk::bramel::VQSoundCloudAPI::cleanup();
    {
        std::lock_guard lock(jackReplies->mutex);
        jackReplies->port = nullptr;
    }
    jackMidi.reset(); // no more keyboard input once the notes are released
    if (io != nullptr)
        io->close();
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    const auto parsed = OrvaneCommandLine::parse(argc, argv);
    if (!parsed.options) {
        std::fprintf(stderr, "orvane: %s\n", parsed.error.c_str());
        return 2;
    }
    const OrvaneOptions& options = *parsed.options;
    if (options.help) {
        std::fputs(OrvaneCommandLine::usage().c_str(), stdout);
        return 0;
    }
    vesk::morv::TerminationSignals termination; // before any thread starts
    // The screens other parts of the app provide.
    RegisterInterAppTransportBar(AppScreens());
    RegisterProgramScreen(AppScreens());
    RegisterProgramBrowser(AppScreens());
    RegisterMidiFilePlayer(AppScreens());
    RegisterDocumentScreens(AppScreens());
    RegisterSettingsScreens(AppScreens());
    RegisterScoreScreens(AppScreens());
    RegisterSongPlayer(AppScreens());
    RegisterInfoScreen(AppScreens());
    vesk::morv::RegisterStorePage(AppScreens());
    RegisterSetListScreen(AppScreens()); // after the stand-ins of the Set List page: takes the page over
    RegisterRecordingPanel(AppScreens());
    RegisterShareScreen(); // the take editor's Save goes on to it
    // Opening the output again after its JACK server went away must not start a server of its own.
    ::setenv("JACK_NO_START_SERVER", "1", 0);
    snd_lib_error_set_handler(&quietAlsaError);
    jack_set_error_function(&quietJackMessage);
    jack_set_info_function(&quietJackMessage);
    PCM::AppPathResolver::Install();
    vesk::bramel::SettingsWriteAlert::install(); // before the first settings write
    vesk::morv::OrvaneURLScheme::configuration().confirmRemoval =
        OrvaneCommandLine::makeConfirmation(options.assumeYes, isatty(0) != 0, std::cin, std::cout);
    if (!options.renderFile.empty()) {
        // Said before the render, not after it.
        std::error_code error;
        if (std::filesystem::is_directory(options.renderFile, error)) {
            std::fprintf(stderr, "orvane: cannot write %s: it is a folder\n", options.renderFile.c_str());
            return 1;
        }
        const std::filesystem::path folder = options.renderFile.parent_path();
        if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
            std::fprintf(stderr, "orvane: cannot write %s: the folder %s does not exist\n",
                         options.renderFile.c_str(), folder.c_str());
            return 1;
        }
        preparePlugins();
        return renderSong(options, termination);
    }
    const int status = playLive(options, termination);
    // A call to a JACK server that never answered is still under way on a worker, inside the JACK
    // library: the ordinary exit (which tears that library down) could wait for it for good. The user's
    // work is saved by now.
    if (orvane::platform::dispatch::BoundedServerCalls::jack().timedOut() > 0) {
        // What the exit work would do for the takes: kept, and the run's take folder gone.
        vesk::morv::RecordingTakeFolder::endRun();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    }
    return status;
}
