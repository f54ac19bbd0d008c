// The process's audio session: the category the app plays in, whether it is active, the preferred and
// actual I/O buffer duration of its output device, and the notifications for interruptions (the
// device was lost) and route changes. The session owns the output device; the shared session picks the
// device from the settings "audio_api" and "audio_device".
#pragma once

#include "platform/audio/AudioDevice.h"

#include <atomic>
#include <memory>
#include <string>

namespace orvane::platform::foundation {
class NotificationCenter;
class UserDefaults;
} // namespace orvane::platform::foundation

namespace orvane::platform::audio {

class AudioSession {
public:
    enum class Category { SoloAmbient, PlaybackMixWithOthers };
    enum InterruptionType { kInterruptionEnded = 0, kInterruptionBegan = 1 };

    // Posted on the session's notification center with the session as object. The interruption carries
    // kInterruptionTypeKey (an int, InterruptionType).
    static constexpr const char* kInterruptionNotification = "AudioSessionInterruptionNotification";
    static constexpr const char* kInterruptionTypeKey = "AudioSessionInterruptionTypeKey";
    static constexpr const char* kRouteChangeNotification = "AudioSessionRouteChangeNotification";

    // The process-wide session over the device the standard settings choose.
    static AudioSession& shared();
    // The device that `settings` choose: "audio_api" = "offline" gives the real-time offline device;
    // "jack", "alsa" or "pulse" that RtAudio back end; anything else the first back end with an output
    // device, or the real-time offline device when there is none. "audio_device" names the device.
    // Once an output was chosen for the run (chooseOutput), that choice stands in for the two settings.
    static std::unique_ptr<AudioDevice> makeDevice(foundation::UserDefaults& settings, double sampleRate);
    // The output the program plays on, as the user chose it (the command line before the settings):
    // `api` "offline", "jack", "alsa" or "pulse" (empty: the first back end with an output) and the
    // device's name. The app's other players (song, previews) then open their outputs there too.
    static void chooseOutput(std::string api, std::string deviceName);

    AudioSession(std::unique_ptr<AudioDevice> device, foundation::NotificationCenter& center);
    explicit AudioSession(std::unique_ptr<AudioDevice> device);
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

    bool setCategory(Category category);
    Category category() const { return category_.load(std::memory_order_relaxed); }
    bool setActive(bool active);
    bool isActive() const { return active_.load(std::memory_order_relaxed); }

    // Asks for callbacks of `seconds` (rounded to whole frames at the device's rate).
    bool setPreferredIOBufferDuration(double seconds);
    // The buffer duration the device runs with (its preferred one while closed), in seconds.
    double ioBufferDuration() const;
    double sampleRate() const { return device_->sampleRate(); }

    AudioDevice& device() { return *device_; }
    foundation::NotificationCenter& notificationCenter() { return center_; }

    void postInterruption(InterruptionType type);
    void postRouteChange();

private:
    std::unique_ptr<AudioDevice> device_;
    foundation::NotificationCenter& center_;
    std::atomic<Category> category_{Category::SoloAmbient};
    std::atomic<bool> active_{false};
};

} // namespace orvane::platform::audio
