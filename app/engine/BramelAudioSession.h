// The app's wrapper around the audio session: picks the I/O buffer size from the "audio_latency"
// setting, keeps the session in the playback category with mixing allowed, stops and restarts the
// output around interruptions (a lost device), re-applies the buffer size after route changes and on
// return to the foreground, tells whether audio may run in the background, and follows inter-app
// connections (other JACK clients taking our output). Main thread only.
//
// The outside routing client of other platforms has no counterpart here: its controller always reports
// itself disconnected, and its API key is a setting ("routing_api_key"), never part of the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orvane::platform::audio {
class AudioDevice;
class AudioSession;
} // namespace orvane::platform::audio

namespace orvane::platform::foundation {
class UserDefaults;
struct Notification;
} // namespace orvane::platform::foundation

namespace vesk::morv {
class IPhoneAudioIO;
}

namespace vesk::bramel {

inline constexpr const char* BramelEventIAAConnectionChanged = "BramelEventIAAConnectionChanged";
// Posted by the app shell on the default notification center when the app leaves or returns to the
// foreground.
inline constexpr const char* kApplicationDidEnterBackgroundNotification =
    "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "ApplicationWillEnterForegroundNotification";
// Posted when the app ends, before it saves its settings: screens store what they keep in hand.
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";

inline constexpr const char* kAudioLatencySetting = "audio_latency";
inline constexpr const char* kBackgroundAudioSetting = "background_audio";
inline constexpr const char* kRoutingApiKeySetting = "routing_api_key";

// The outside routing client: a controller made with an API key and one sender port over our output.
struct BramelRoutingSenderPort {
    std::string name;
    std::string title;
    std::uint32_t componentType = 0;
    std::uint32_t componentSubType = 0;
    std::uint32_t componentManufacturer = 0;
    orvane::platform::audio::AudioDevice* unit = nullptr;
};

class BramelRoutingController {
public:
    explicit BramelRoutingController(std::string apiKey) : apiKey_(std::move(apiKey)) {}
    void addSenderPort(const BramelRoutingSenderPort& port) { port_ = port; }
    const BramelRoutingSenderPort& senderPort() const { return port_; }
    // No routing app exists on this system: never connected, and our app is never seen running by one.
    bool connected() const { return false; }
    bool appIsRunning() const { return false; }
    // Inter-app audio: other applications connected to the sender port's output.
    bool interAppAudioConnected() const;

private:
    std::string apiKey_;
    BramelRoutingSenderPort port_;
};

class BramelAudioSession {
public:
    static constexpr std::uint32_t kDeviceDefaultBufferSize = 256;
    static constexpr std::uint32_t kMinBufferSize = 64;
    static constexpr std::uint32_t kMaxBufferSize = 1024;
    static constexpr std::uint32_t kFallbackBufferSize = 128;
    static constexpr const char* kSenderPortName = "Orvane";
    static constexpr const char* kSenderPortTitle = "Orvane App Output";
    static constexpr std::uint32_t kRoutingComponentType = 0x61757267;         // 'aurg'
    static constexpr std::uint32_t kRoutingComponentSubType = 0x6f72766e;      // 'orvn'
    static constexpr std::uint32_t kRoutingComponentManufacturer = 0x7665736b; // 'vesk'

    // `inForeground`: whether the application is in the foreground now.
    BramelAudioSession(orvane::platform::audio::AudioSession& session,
                       orvane::platform::foundation::UserDefaults& settings, bool inForeground = true);
    ~BramelAudioSession();
    BramelAudioSession(const BramelAudioSession&) = delete;
    BramelAudioSession& operator=(const BramelAudioSession&) = delete;

    morv::IPhoneAudioIO* io() const { return io_; }
    void setIo(morv::IPhoneAudioIO* io) { io_ = io; }
    orvane::platform::audio::AudioDevice* au() const { return au_; }
    void setAu(orvane::platform::audio::AudioDevice* au) { au_ = au; }
    bool inForeground() const { return inForeground_; }
    void setInForeground(bool value) { inForeground_ = value; }
    bool connected() const { return connected_; }
    void setConnected(bool value) { connected_ = value; }
    bool runBackground() const { return runBackground_; }
    void setRunBackground(bool value) { runBackground_ = value; }
    bool iaaConnected() const { return iaaConnected_; }
    void setIaaConnected(bool value) { iaaConnected_ = value; }
    bool playing() const { return playing_; }
    void setPlaying(bool value) { playing_ = value; }
    bool recording() const { return recording_; }
    void setRecording(bool value) { recording_ = value; }
    const BramelRoutingSenderPort* auWrapper() const { return auWrapper_.get(); }
    BramelRoutingController* routingController() const { return routingController_.get(); }

    static std::uint32_t defaultAudioBufferSizeByDevice() { return kDeviceDefaultBufferSize; }
    // 0 gives the device default; 32..1024 in powers of two are clamped to 64..1024; others give 128.
    static std::uint32_t validateBufferSize(std::uint32_t frames);
    // "audio_latency" (or the device default) validated; written back when missing or changed.
    std::uint32_t defaultAudioBufferSize();
    bool isRunInBacground();
    void setActive(bool active);

    void appHasGoneInBackground();
    void appHasGoneForeground();
    void sessionDidInterrupt(const orvane::platform::foundation::Notification& notification);
    void sessionRouteDidChange(const orvane::platform::foundation::Notification& notification);
    bool backgroundAudioRunnable() const;

    std::string retrieveRoutingAPIKey();
    static std::uint32_t retrieveAUComponentSubType() { return kRoutingComponentSubType; }
    void setupRoutingClient(orvane::platform::audio::AudioDevice* unit);
    void routingConnectionChanged();
    bool isIAAConnected() const;
    void checkIAAConnection();
    void notifyIAAConnectionChanged();

private:
    void reapplyBufferSize_();

    bool inForeground_ = true;
    bool connected_ = false;
    bool runBackground_ = false;
    bool iaaConnected_ = false;
    bool playing_ = false;
    bool recording_ = false;
    morv::IPhoneAudioIO* io_ = nullptr;
    orvane::platform::audio::AudioDevice* au_ = nullptr;
    std::unique_ptr<BramelRoutingSenderPort> auWrapper_;
    std::unique_ptr<BramelRoutingController> routingController_;

    orvane::platform::audio::AudioSession& session_;
    orvane::platform::foundation::UserDefaults& settings_;
    std::uint64_t observers_[4] = {};
};

} // namespace vesk::bramel
