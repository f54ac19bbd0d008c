#include "app/shell/AppPartBindings.h"

#include "app/engine/BramelAudioSession.h"
#include "app/engine/IPhoneAudioIO.h"
#include "app/midi/MidiClient.h"

namespace vesk::morv {

bool AudioOutputPart::open() {
    return io_.open();
}
void AudioOutputPart::start() {
    io_.start();
}
void AudioOutputPart::stop() {
    io_.stop();
}
bool AudioOutputPart::isRunning() const {
    return io_.isRunning();
}
void AudioOutputPart::activate() {
    io_.activate();
}
void AudioOutputPart::deactivate() {
    io_.deactivate();
}
void AudioOutputPart::requestSuspend() {
    io_.RequestSuspend();
}
void AudioOutputPart::requestResume() {
    io_.RequestResume();
}
void AudioOutputPart::resumeSessionCategory() {
    io_.ResumeSessionCategory();
}
bool AudioOutputPart::isBackgroundAudioRunnable() const {
    // The session's copy of "background_audio" follows the background notification, which is delivered
    // later on the main queue; the policy needs the setting as it is now.
    auto& session = io_.session();
    session.setRunBackground(session.isRunInBacground());
    return io_.IsBackgroundAudioRunnable();
}

void MidiConnectionsPart::startMidiCi() {
    client_.StartMidiCi();
}
void MidiConnectionsPart::suspendMidiCi() {
    client_.SuspendMidiCi();
}
void MidiConnectionsPart::reloadNetworkMidiSetting() {
    client_.ReloadNetworkMidiSetting();
}

} // namespace vesk::morv
