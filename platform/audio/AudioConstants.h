// Sizes and names of the audio device layer.
#pragma once

namespace orvane::platform::audio {

// Largest block the offline device renders in one callback when pulled on demand.
inline constexpr unsigned kOfflineMaxPullFrames = 8192;
// Smallest and largest callback sizes a device is asked for.
inline constexpr unsigned kMinBufferFrames = 16;
inline constexpr unsigned kMaxBufferFrames = 8192;

// Settings (user defaults) that choose the back end and the device.
inline constexpr const char* kAudioApiSetting = "audio_api";       // "jack", "alsa", "pulse", "offline"
inline constexpr const char* kAudioDeviceSetting = "audio_device"; // device name; default device when empty

// Smoothing of the measured callback load (weight of the newest callback).
inline constexpr float kCpuLoadSmoothing = 0.1f;

} // namespace orvane::platform::audio
