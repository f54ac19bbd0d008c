// What the app's start-up and life cycle act on, as small interfaces: the audio output, the sequencer
// thread, the song player, MIDI-CI and the network MIDI setting, the engine's track set, the stored data,
// and the screen's two Settings-pane values. The program binds them to the engine, the MIDI connection
// manager and the settings manager; each may be missing, and what acts on a missing part does nothing.
#pragma once

namespace vesk::morv {

class AppAudioOutput {
public:
    virtual ~AppAudioOutput() = default;
    virtual bool open() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The audio session on and off.
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    // Flags read by the render callback: output fades out and pauses, or comes back.
    virtual void requestSuspend() = 0;
    virtual void requestResume() = 0;
    // Playback that mixes with other programs.
    virtual void resumeSessionCategory() = 0;
    // "background_audio" on, or an inter-app connection that needs the output running.
    virtual bool isBackgroundAudioRunnable() const = 0;
};

class AppSequencerThread {
public:
    virtual ~AppSequencerThread() = default;
    virtual bool isRunning() const = 0;
    virtual void cancel() = 0;
    virtual void restart() = 0;
};

class AppSongPlayer {
public:
    virtual ~AppSongPlayer() = default;
    virtual void pause() = 0;
};

class AppMidiConnections {
public:
    virtual ~AppMidiConnections() = default;
    virtual void startMidiCi() = 0;
    // Stops the responder after telling peers its MUID is no longer valid.
    virtual void suspendMidiCi() = 0;
    virtual void reloadNetworkMidiSetting() = 0;
};

class AppEngine {
public:
    virtual ~AppEngine() = default;
    // The engine builds its fixed track set.
    virtual void onInitializeApp() = 0;
    // The engine is destroyed; nothing of it is used afterwards.
    virtual void destroy() = 0;
};

class AppDataStores {
public:
    virtual ~AppDataStores() = default;
    virtual void saveSetListBackup() = 0;
    virtual void saveSettings() = 0;
    // Reads the stored global settings and applies every value to the engine.
    virtual void loadSettings() = 0;
};

class AppScreen {
public:
    virtual ~AppScreen() = default;
    virtual void setIdleTimerDisabled(bool disabled) = 0;
    virtual void setRotaryKnobGesture(bool rotary) = 0;
};

// The bound parts; null where a part does not exist (yet).
struct AppParts {
    AppAudioOutput* audio = nullptr;
    AppSequencerThread* sequencer = nullptr;
    AppSongPlayer* player = nullptr;
    AppMidiConnections* midi = nullptr;
    AppEngine* engine = nullptr;
    AppDataStores* stores = nullptr;
    AppScreen* screen = nullptr;
};

} // namespace vesk::morv
