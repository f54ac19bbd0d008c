// The one shared player of the song audio a set-list song links to: a track of the music library (or any
// audio file) played beside the performance at a chosen rate with its pitch kept, at a volume in dB. It
// reports the play position every half second of player time and the end of the track to one delegate,
// and has a fast-forward and rewind mode driven by a half-second timer, plus the mapping of remote-control
// events. The set-list manager drops its track before another song becomes current; the app delegate
// pauses it when the app leaves the foreground without background audio.
//
// Main thread only. The sound goes out through an output device of its own (the back end the settings
// choose, next to the engine's output); tests hand it an offline device and pull the blocks.
#pragma once

#include "app/setlists/AudioPlayerMusicLibrary.h"
#include "app/setlists/SetListParts.h"
#include "app/shell/AppLifecycleParts.h"
#include "platform/audio/AudioFilePlayer.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orvane::platform::audio {
class AudioDevice;
}
namespace orvane::platform::ui {
class Timer;
}

namespace vesk::bramel {

enum AudioPlayerStatus : unsigned {
    kAudioPlayerStatusPlaying = 0,
    kAudioPlayerStatusPaused = 1,
    kAudioPlayerStatusStopped = 2,
};

enum AudioPlayerSpeedStatus : unsigned {
    kAudioPlayerSpeedStatusNormal = 0,
    kAudioPlayerSpeedStatusFastForward = 1,
    kAudioPlayerSpeedStatusRewind = 2,
};

// The receiver of the player's reports; every callback is optional.
class AudioPlayerManagerDelegate {
public:
    virtual ~AudioPlayerManagerDelegate() = default;
    virtual void didPlayerStatusChanged(AudioPlayerStatus) {}
    virtual void didPlayerSpeedStatusChanged(AudioPlayerSpeedStatus) {}
    virtual void didChangeCurrentTimeSec(double) {}
    virtual void didPlayerReachEnd() {}
};

// A remote-control (lock-screen) event: its type and subtype.
struct RemoteControlEvent {
    static constexpr int kTypeRemoteControl = 2;
    enum Subtype : int {
        kPlay = 100,
        kPause = 101,
        kStop = 102,
        kTogglePlayPause = 103,
        kNextTrack = 104,
        kPreviousTrack = 105,
        kBeginSeekingBackward = 106,
        kEndSeekingBackward = 107,
        kBeginSeekingForward = 108,
        kEndSeekingForward = 109,
    };
    int type = kTypeRemoteControl;
    int subtype = 0;
};

class SongAudioPlayerManager final : public AudioPlayerManager, public vesk::morv::AppSongPlayer {
public:
    static constexpr double kSeekTimerInterval = 0.5; // seconds
    static constexpr double kSeekJumpSeconds = 3.0;
    static constexpr double kSeekModeRate = 2.0;
    static constexpr double kTimeObserverInterval = 0.5; // seconds of player time
    static constexpr double kPollInterval = 0.05;        // how often the main thread looks at the player
    static constexpr double kSampleRate = 44100.0;
    static constexpr const char* kClientName = "Orvane Song Player";

    // The process-wide player over the output the settings choose, made on first use.
    static SongAudioPlayerManager& sharedManager();
    // The process-wide player, when it was made.
    static SongAudioPlayerManager* existingManager();

    // A player sounding through `device` (opened and started here, at the device's rate); without a
    // device it plays silently.
    explicit SongAudioPlayerManager(std::unique_ptr<orvane::platform::audio::AudioDevice> device);
    ~SongAudioPlayerManager() override;
    SongAudioPlayerManager(const SongAudioPlayerManager&) = delete;
    SongAudioPlayerManager& operator=(const SongAudioPlayerManager&) = delete;

    // Each loads the file and tells whether it could; see initPlayer.
    bool setPlayerWithMediaItem(const MusicLibraryItem& item);
    bool setPlayerWithUrl(const std::filesystem::path& url);
    // Replaces the loaded track; the new one stands stopped at 0. A file that cannot be decoded changes
    // nothing (the track loaded before stays, playing or not): false, and lastError() says why.
    bool initPlayer(const std::filesystem::path& url);
    bool hasPlayer() const override;
    void removePlayer() override;
    bool isPlaying() const;

    void play() { setPlayerStatus(kAudioPlayerStatusPlaying); }
    void pause() override { setPlayerStatus(kAudioPlayerStatusPaused); }
    void stop() { setPlayerStatus(kAudioPlayerStatusStopped); }
    void setPlayerStatus(AudioPlayerStatus status);
    void setPlayerSpeedStatus(AudioPlayerSpeedStatus status);
    void skipBack();
    // Seeks, clamped to [0, totalTimeSec].
    void setCurrentTimeSec(double seconds);
    // 0 without a player.
    double currentTimeSec() const;
    void setVolumedB(float decibels);
    void setVolume(float gain);
    void setTimePitchRate(float rate);
    void setTimePitchType(unsigned type);
    void disableTimeObserver(bool disable);
    void remoteControlReceivedWithEvent(const RemoteControlEvent& event);

    // The underlying player's rate (0 while paused or stopped).
    double rate() const { return player_.rate(); }
    float volumedB() const { return volumedB_; }
    float lastTimePitchRate() const { return lastTimePitchRate_; }
    AudioPlayerStatus currentPlayerStatus() const { return status_; }
    AudioPlayerSpeedStatus currentPlayerSpeedStatus() const { return speedStatus_; }
    unsigned currentTimePitchType() const { return timePitchType_; }
    const std::filesystem::path& url() const { return url_; }
    double totalTimeSec() const { return totalTimeSec_; }
    const std::optional<MusicLibraryItem>& currentMediaItem() const { return mediaItem_; }
    const std::string& lastError() const { return lastError_; }
    bool seekTimerRunning() const;
    bool timeObserverRunning() const { return observing_ && hasPlayer(); }

    std::shared_ptr<AudioPlayerManagerDelegate> delegate() const { return delegate_.lock(); }
    // Held weakly: the delegate (a screen) owns its own life.
    void setDelegate(std::weak_ptr<AudioPlayerManagerDelegate> delegate) { delegate_ = std::move(delegate); }

    orvane::platform::audio::AudioFilePlayer& filePlayer() { return player_; }

private:
    void startSeekTimer_();
    void stopSeekTimer_();
    void seekTick_();
    void startPoll_();
    void stopPoll_();
    void poll_();
    void playAtChosenRate_();

    std::unique_ptr<orvane::platform::audio::AudioDevice> device_;
    orvane::platform::audio::AudioFilePlayer player_;
    std::weak_ptr<AudioPlayerManagerDelegate> delegate_;
    float volumedB_ = 0.0f;
    float lastTimePitchRate_ = 0.0f;
    AudioPlayerStatus status_ = kAudioPlayerStatusStopped;
    AudioPlayerSpeedStatus speedStatus_ = kAudioPlayerSpeedStatusNormal;
    unsigned timePitchType_ = 0;
    std::filesystem::path url_;
    double totalTimeSec_ = 0.0;
    std::optional<MusicLibraryItem> mediaItem_;
    std::string lastError_;
    bool observing_ = true;
    long lastReportedTick_ = -1;
    std::shared_ptr<orvane::platform::ui::Timer> seekTimer_;
    std::shared_ptr<orvane::platform::ui::Timer> pollTimer_;
};

} // namespace vesk::bramel
