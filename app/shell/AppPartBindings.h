// The app process's parts bound to the real audio output and MIDI connection manager.
#pragma once

#include "app/shell/AppLifecycleParts.h"

// Adapters that let code written against the abstract app parts drive the real audio output and
// MIDI client. Each one keeps a reference to an object it does not own and passes calls on to it,
// so that object must outlive the adapter.
class MidiClient;

namespace vesk::morv {

class IPhoneAudioIO;

class AudioOutputPart final : public AppAudioOutput {
public:
    explicit AudioOutputPart(IPhoneAudioIO& io) : io_(io) {}
    bool open() override;
    void start() override;
    void stop() override;
    bool isRunning() const override;
    void activate() override;
    void deactivate() override;
    void requestSuspend() override;
    void requestResume() override;
    void resumeSessionCategory() override;
    // More than a plain forward: it refreshes the session's background flag before asking.
    bool isBackgroundAudioRunnable() const override;

private:
    IPhoneAudioIO& io_;
};

class MidiConnectionsPart final : public AppMidiConnections {
public:
    explicit MidiConnectionsPart(MidiClient& client) : client_(client) {}
    void startMidiCi() override;
    void suspendMidiCi() override;
    void reloadNetworkMidiSetting() override;

private:
    MidiClient& client_;
};

} // namespace vesk::morv
