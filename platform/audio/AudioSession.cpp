/*
 * Picks an output device and wraps it in a session that keeps flags, converts buffer durations to
 * frames and posts notifications. A process-wide choice, guarded by its own mutex, overrides the
 * stored settings when a device is made. The shared session makes its device once, on first use,
 * so a choice recorded later does not move it; it affects only later makeDevice calls.
 */
#include "platform/audio/AudioSession.h"

#include "platform/audio/AudioConstants.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/audio/RtAudioDevice.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

namespace orvane::platform::audio {

namespace {
constexpr double kSharedSampleRate = 44100.0;

struct ChosenOutput {
    std::mutex mutex;
    std::optional<std::pair<std::string, std::string>> apiAndDevice;
};

ChosenOutput& chosenOutput() {
    // Allocated once and not deleted, so the mutex stays usable even while other static objects
    // are destroyed at exit.
    static auto* chosen = new ChosenOutput;
    return *chosen;
}
} // namespace

void AudioSession::chooseOutput(std::string api, std::string deviceName) {
    std::lock_guard lock(chosenOutput().mutex);
    chosenOutput().apiAndDevice.emplace(std::move(api), std::move(deviceName));
}

AudioSession& AudioSession::shared() {
    static AudioSession* session =
        new AudioSession(makeDevice(foundation::UserDefaults::standard(), kSharedSampleRate));
    return *session;
}

std::unique_ptr<AudioDevice> AudioSession::makeDevice(foundation::UserDefaults& settings, double sampleRate) {
    std::string api = settings.stringForKey(kAudioApiSetting).value_or("");
    std::string deviceName = settings.stringForKey(kAudioDeviceSetting).value_or("");
    {
        std::lock_guard lock(chosenOutput().mutex);
        // Replaces both values together, even with empty strings, so a chosen API is not paired
        // with the device name from the settings.
        if (const auto& chosen = chosenOutput().apiAndDevice)
            std::tie(api, deviceName) = *chosen;
    }
    if (api == "offline") {
        return std::make_unique<OfflineAudioDevice>(OfflineAudioDevice::Mode::RealTime, sampleRate);
    }
    if (auto backEnd = RtAudioDevice::backEndFromName(api)) {
        return std::make_unique<RtAudioDevice>(*backEnd, deviceName, sampleRate);
    }
    // Reached when the name matches no back end, including the empty default; the device name is
    // still passed on.
    if (auto backEnd = RtAudioDevice::firstBackEndWithOutput()) {
        return std::make_unique<RtAudioDevice>(*backEnd, deviceName, sampleRate);
    }
    return std::make_unique<OfflineAudioDevice>(OfflineAudioDevice::Mode::RealTime, sampleRate);
}

AudioSession::AudioSession(std::unique_ptr<AudioDevice> device, foundation::NotificationCenter& center)
    : device_(std::move(device)), center_(center) {}

AudioSession::AudioSession(std::unique_ptr<AudioDevice> device)
    : AudioSession(std::move(device), foundation::NotificationCenter::defaultCenter()) {}

bool AudioSession::setCategory(Category category) {
    // Relaxed order is enough because the flag publishes no other data.
    category_.store(category, std::memory_order_relaxed);
    return true;
}

bool AudioSession::setActive(bool active) {
    active_.store(active, std::memory_order_relaxed);
    return true;
}

bool AudioSession::setPreferredIOBufferDuration(double seconds) {
    // Written as a negation so that NaN is refused along with zero and negative durations.
    if (!(seconds > 0.0)) {
        return false;
    }
    const double frames = std::round(seconds * device_->sampleRate());
    // Clamped while still a double, since converting an out-of-range value to unsigned is
    // undefined. At 44100 Hz, 0.01 s asks for 441 frames, before the limits apply.
    device_->setPreferredBufferFrames(static_cast<unsigned>(
        std::clamp(frames, static_cast<double>(kMinBufferFrames), static_cast<double>(kMaxBufferFrames))));
    return true;
}

double AudioSession::ioBufferDuration() const {
    return device_->bufferFrames() / device_->sampleRate();
}

void AudioSession::postInterruption(InterruptionType type) {
    center_.post(kInterruptionNotification, this, {{kInterruptionTypeKey, static_cast<int>(type)}});
}

void AudioSession::postRouteChange() {
    center_.post(kRouteChangeNotification, this);
}

} // namespace orvane::platform::audio
