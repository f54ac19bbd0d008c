// The app process: starts every part in one fixed order, and applies the policy for going to the
// background, returning to the foreground and terminating to the audio output, the sequencer thread
// and MIDI-CI. It also owns the start-up chores that need no engine: the voice limit, the preinstalled
// documents, the app-group version and the Settings-pane values. Main thread only.
#pragma once

#include "app/shell/AppLifecycleParts.h"
#include "app/shell/HostedServiceSettings.h"
#include "app/shell/OrvaneURLScheme.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orvane::platform::foundation {
class NotificationCenter;
class UserDefaults;
} // namespace orvane::platform::foundation

namespace vesk::morv {

class OrvaneAppDelegate {
public:
    // The start-up steps that create what the program is made of, in the order they run. Each may be
    // empty; the creating steps bind their parts through parts().
    struct StartUpSteps {
        std::function<void()> createWindow;
        std::function<void()> preparePindleFactory;
        std::function<void()> createEngine;      // engine with the notifier's queue, 44,100 Hz
        std::function<void()> createAudioOutput; // 44,100 Hz, the engine as listener
        std::function<void()> createMidiClient;  // with the engine's MIDI input
        std::function<void()> setupViewController;
        std::function<void()> showWindow;
    };

    // Where the preinstalled documents come from and go to.
    struct Folders {
        std::filesystem::path documents;
        std::filesystem::path preinstalled;
    };
    // The app's own folders (Documents and the bundle's "preinstalled").
    static Folders defaultFolders();

    // Settings-pane values come from `defaults` (the standard store).
    explicit OrvaneAppDelegate(orvane::platform::foundation::UserDefaults& defaults);
    OrvaneAppDelegate(orvane::platform::foundation::UserDefaults& defaults, Folders folders);

    AppParts& parts() { return parts_; }
    void setHostedServices(AppHostedServices* services) { services_ = services; }
    void setDeviceGeneration(int generation) { deviceGeneration_ = generation; }
    void setTerminationPause(std::chrono::milliseconds pause) { terminationPause_ = pause; }
    // Where the background and foreground notifications are posted (the default center unless set).
    void setNotificationCenter(orvane::platform::foundation::NotificationCenter& center) {
        center_ = &center;
    }
    bool initialized() const { return initialized_; }
    bool observingBackgroundAudio() const { return observedBackgroundAudio_; }
    bool observingEnableMidiCi() const { return observedEnableMidiCi_; }

    // Life cycle. All but termination do nothing until start-up has finished. Going to the background
    // and returning post their notifications first, so the audio session reads "background_audio"
    // before the policy asks whether audio may keep running.
    bool didFinishLaunching(const StartUpSteps& steps);
    void didEnterBackground();
    void willEnterForeground();
    void willResignActive() {}
    void didBecomeActive();
    void willTerminate();
    OrvaneURLScheme::Outcome openURL(std::string_view url,
                                     const std::optional<std::string>& sourceApplication);

    // A watched setting ("background_audio", "enable_midi_ci") changed: read again and applied.
    void observeValueForKeyPath(const std::string& key);
    // Compares the watched settings with their last values and applies the ones that changed (the
    // program calls it from a timer, since the settings file may be changed by another process).
    void pollObservedSettings();

    void resumeAudio();
    void suspendAudio();
    bool backgroundAudioPlaybackEnabled() const;
    void resumeMidiCi();
    void suspendMidiCi(bool force = false);
    bool midiCIEnabled();
    void pauseAudioPlayer();
    void restartSequencerThread();
    void cancelSequencerThread();
    bool isSequencerThreadRunning() const;

    void loadSettingBundle();
    void loadKnobGestureSetting();
    void onInitializeApp();
    // The voice limit from "max_voice_num", set process-wide; the value set.
    std::int32_t setupMaxVoice();
    std::int32_t defaultVoiceNumber() const { return defaultVoiceNumber(deviceGeneration_); }
    static std::int32_t defaultVoiceNumber(int generation);
    // Copies the bundle's preinstalled property lists into Documents unless the marker is there, and
    // writes the marker with that first copy; the number of files copied.
    static int preparePreinstalledData(const Folders& folders);
    void setupAppGroup();
    void saveData();
    void saveSettings();
    void loadSettings();

private:
    void registerObserver_(const char* key, bool& flag, bool& lastValue);
    void post_(const char* name);

    orvane::platform::foundation::UserDefaults& defaults_;
    Folders folders_;
    AppParts parts_;
    AppHostedServices* services_ = nullptr;
    orvane::platform::foundation::NotificationCenter* center_;
    int deviceGeneration_;
    std::chrono::milliseconds terminationPause_;
    bool initialized_ = false;
    bool observedBackgroundAudio_ = false;
    bool observedEnableMidiCi_ = false;
    bool lastBackgroundAudio_ = false;
    bool lastEnableMidiCi_ = true;
};

} // namespace vesk::morv
