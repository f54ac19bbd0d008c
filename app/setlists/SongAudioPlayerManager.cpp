/*
 * Plays one song file at a time through an audio device and tells a delegate about status, time
 * and the end of the track. Loading decodes the file, swaps it into the file player that the
 * device's render callback reads, and starts a repeating poll that turns the player's state into
 * delegate calls. Transport requests pass through the status setters, which keep the stored
 * status, the player's rate and the seek timer in step. Without an output device, tracks can still
 * be loaded and their status followed.
 */
#include "app/setlists/SongAudioPlayerManager.h"

#include "platform/audio/AudioSession.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vesk::bramel {

using orvane::platform::audio::AudioDevice;
using orvane::platform::audio::AudioFilePlayer;
using orvane::platform::audio::AudioStreamFormat;
using orvane::platform::ui::Timer;

namespace {
SongAudioPlayerManager* gShared = nullptr;

double deviceRate(const std::unique_ptr<AudioDevice>& device) {
    return device ? device->sampleRate() : SongAudioPlayerManager::kSampleRate;
}
} // namespace

SongAudioPlayerManager& SongAudioPlayerManager::sharedManager() {
    if (gShared == nullptr) {
        // Kept for the whole run, like the engine's output.
        gShared = new SongAudioPlayerManager(orvane::platform::audio::AudioSession::makeDevice(
            orvane::platform::foundation::UserDefaults::standard(), kSampleRate));
    }
    return *gShared;
}

// Null until sharedManager() has been called, so a caller can ask for the player without creating
// it and opening an audio device.
SongAudioPlayerManager* SongAudioPlayerManager::existingManager() {
    return gShared;
}

// The player takes its sample rate from the device, so `device_` must stay declared before
// `player_` in the class. A null device is accepted, and the default rate is used then.
SongAudioPlayerManager::SongAudioPlayerManager(std::unique_ptr<AudioDevice> device)
    : device_(std::move(device)), player_(deviceRate(device_)) {
    if (!device_)
        return;
    AudioStreamFormat format;
    format.sampleRate = device_->sampleRate();
    format.channels = AudioFilePlayer::kChannels;
    format.clientName = kClientName;
    // The device keeps a raw pointer to `player_`, which must stay in place until the device has
    // stopped. If opening or starting fails, the error text is read before the device is closed
    // and dropped.
    if (!device_->open(format, &AudioFilePlayer::renderCallback, &player_) || !device_->start()) {
        std::fprintf(stderr, "orvane: the song player has no audio output: %s\n",
                     device_->lastError().c_str());
        device_->close();
        device_.reset();
    }
}

SongAudioPlayerManager::~SongAudioPlayerManager() {
    // Both timers capture `this` and the device's callback uses `player_`, so all of them are
    // stopped before the members are destroyed.
    stopSeekTimer_();
    stopPoll_();
    if (device_) {
        device_->stop();
        device_->close();
    }
    // Only the shared instance clears the pointer; destroying another instance leaves it alone.
    if (gShared == this)
        gShared = nullptr;
}

// ---- Loading ----------------------------------------------------------------------------------------------

bool SongAudioPlayerManager::setPlayerWithMediaItem(const MusicLibraryItem& item) {
    if (!initPlayer(item.path))
        return false;
    // Set after initPlayer, which clears the media item of the track before.
    mediaItem_ = item;
    return true;
}

bool SongAudioPlayerManager::setPlayerWithUrl(const std::filesystem::path& url) {
    if (!initPlayer(url))
        return false;
    mediaItem_.reset();
    return true;
}

bool SongAudioPlayerManager::initPlayer(const std::filesystem::path& url) {
    // The new file is decoded before the loaded track goes: a file that cannot be played leaves the
    // track before it loaded, where it was.
    orvane::platform::audio::DecodedAudioFile audio;
    std::string error;
    if (!orvane::platform::audio::DecodeAudioFile(url, audio, error)) {
        lastError_ = error;
        std::fprintf(stderr, "orvane: the song player cannot play %s: %s\n", url.c_str(), error.c_str());
        return false;
    }
    removePlayer();
    lastError_.clear();
    url_ = url;
    mediaItem_.reset();
    player_.load(std::move(audio));
    // A new track starts at full gain, as a new player does; the screen pushes its volume next.
    player_.setVolume(1.0f);
    totalTimeSec_ = player_.duration();
    // Tick numbers start at 0, so -1 matches none of them and the first poll reports the time even
    // at the very start of the track.
    lastReportedTick_ = -1;
    startPoll_();
    return true;
}

bool SongAudioPlayerManager::hasPlayer() const {
    return player_.isLoaded();
}

void SongAudioPlayerManager::removePlayer() {
    // Stopping comes before unloading, so that it acts on a player that still has its track.
    stop();
    player_.unload();
    stopPoll_();
}

bool SongAudioPlayerManager::isPlaying() const {
    return player_.rate() > 0.0;
}

// ---- Transport --------------------------------------------------------------------------------------------

void SongAudioPlayerManager::playAtChosenRate_() {
    // A rate above zero is what makes the player run, so this both starts playback and brings back
    // the chosen rate after seeking has raised it.
    player_.setRate(lastTimePitchRate_);
}

// With no track loaded, any request ends as stopped. The delegate is told the status that was
// settled on, which may differ from the one asked for, and is told even when nothing changed.
void SongAudioPlayerManager::setPlayerStatus(AudioPlayerStatus status) {
    if (status == kAudioPlayerStatusStopped || !hasPlayer()) {
        status_ = kAudioPlayerStatusStopped;
        // Stopping is a pause plus a return to the start; a plain pause keeps the position.
        if (hasPlayer()) {
            player_.pause();
            player_.seek(0.0);
        }
    } else {
        status_ = status;
        if (status == kAudioPlayerStatusPaused) {
            player_.pause();
        } else {
            playAtChosenRate_();
        }
    }
    // Seeking goes with playing, so leaving that state also ends the seek timer and returns the
    // speed to normal.
    if (status_ != kAudioPlayerStatusPlaying) {
        speedStatus_ = kAudioPlayerSpeedStatusNormal;
        stopSeekTimer_();
    }
    if (auto d = delegate())
        d->didPlayerStatusChanged(status_);
}

void SongAudioPlayerManager::setPlayerSpeedStatus(AudioPlayerSpeedStatus status) {
    switch (status_) {
    case kAudioPlayerStatusStopped:
        speedStatus_ = status;
        if (status != kAudioPlayerSpeedStatusNormal)
            setPlayerStatus(kAudioPlayerStatusPaused);
        break;
    case kAudioPlayerStatusPlaying:
        speedStatus_ = status;
        // Fast forward and rewind run on the timer while playing. Returning to normal must also
        // restore the rate, because seekTick_ may have raised it.
        if (status != kAudioPlayerSpeedStatusNormal) {
            startSeekTimer_();
        } else {
            stopSeekTimer_();
            playAtChosenRate_();
        }
        break;
    case kAudioPlayerStatusPaused:
        speedStatus_ = status;
        break;
    }
    if (auto d = delegate())
        d->didPlayerSpeedStatusChanged(status);
}

void SongAudioPlayerManager::startSeekTimer_() {
    // Switching straight from fast forward to rewind would otherwise leave two timers jumping at
    // once.
    stopSeekTimer_();
    seekTimer_ = Timer::schedule(kSeekTimerInterval, true, [this](Timer&) { seekTick_(); });
}

void SongAudioPlayerManager::stopSeekTimer_() {
    if (seekTimer_)
        seekTimer_->invalidate();
    seekTimer_.reset();
}

bool SongAudioPlayerManager::seekTimerRunning() const {
    return seekTimer_ && seekTimer_->isValid();
}

void SongAudioPlayerManager::seekTick_() {
    double jump = 0.0;
    if (speedStatus_ == kAudioPlayerSpeedStatusFastForward)
        jump = kSeekJumpSeconds;
    if (speedStatus_ == kAudioPlayerSpeedStatusRewind)
        jump = -kSeekJumpSeconds;
    if (jump == 0.0)
        return;
    setCurrentTimeSec(currentTimeSec() + jump);
    // The rate is raised only if it is below the seek rate, so a faster chosen rate is kept. The
    // status check keeps a tick from restarting a player that is not meant to be playing.
    if (player_.rate() < kSeekModeRate && status_ == kAudioPlayerStatusPlaying)
        player_.setRate(kSeekModeRate);
}

void SongAudioPlayerManager::skipBack() {
    setCurrentTimeSec(0.0);
}

void SongAudioPlayerManager::setCurrentTimeSec(double seconds) {
    // Clamped by the file player to [0, duration]; the end then follows as a played-out track.
    player_.seek(seconds);
}

double SongAudioPlayerManager::currentTimeSec() const {
    return hasPlayer() ? player_.currentTime() : 0.0;
}

void SongAudioPlayerManager::setVolumedB(float decibels) {
    volumedB_ = decibels;
    // Decibels become a linear gain as 10^(dB/20): 0 dB gives 1, -20 dB gives 0.1 and -30 dB about
    // 0.032.
    player_.setVolume(float(std::pow(10.0, double(decibels) * 0.05)));
}

// Sets the gain directly and leaves `volumedB_` at the last decibel value.
void SongAudioPlayerManager::setVolume(float gain) {
    player_.setVolume(gain);
}

void SongAudioPlayerManager::setTimePitchRate(float rate) {
    // The rate is remembered in every state but applied at once just while playing, since giving a
    // paused player a rate would start it. A paused track picks it up when it next plays.
    lastTimePitchRate_ = rate;
    if (isPlaying())
        player_.setRate(rate);
}

void SongAudioPlayerManager::setTimePitchType(unsigned type) {
    timePitchType_ = type;
    // A type beyond the last algorithm is still remembered, but the player keeps the algorithm it
    // has.
    if (type <= unsigned(AudioFilePlayer::Algorithm::Varispeed))
        player_.setAlgorithm(AudioFilePlayer::Algorithm(type));
}

// ---- Time observation -------------------------------------------------------------------------------------

void SongAudioPlayerManager::disableTimeObserver(bool disable) {
    observing_ = !disable;
    // Forgetting the last tick makes the first poll after observation is turned back on report the
    // time at once.
    lastReportedTick_ = -1;
}

void SongAudioPlayerManager::startPoll_() {
    stopPoll_();
    pollTimer_ = Timer::schedule(kPollInterval, true, [this](Timer&) { poll_(); });
}

void SongAudioPlayerManager::stopPoll_() {
    if (pollTimer_)
        pollTimer_->invalidate();
    pollTimer_.reset();
}

void SongAudioPlayerManager::poll_() {
    if (!hasPlayer())
        return;
    if (observing_) {
        const double now = player_.currentTime();
        // Polls that fall in the same interval are reported once. With an interval of 0.5 s, for
        // instance, 1.3 s is tick 2 and the next report comes from 1.5 s on. Comparing for a
        // difference, not for an increase, also catches jumps backward.
        const long tick = long(std::floor(now / kTimeObserverInterval));
        if (tick != lastReportedTick_) {
            lastReportedTick_ = tick;
            if (auto d = delegate())
                d->didChangeCurrentTimeSec(now);
        }
    }
    // Checked outside the observing branch, so the end of the track is reported even while time
    // updates are disabled.
    if (player_.takeReachedEnd()) {
        if (auto d = delegate())
            d->didPlayerReachEnd();
    }
}

// ---- Remote control ---------------------------------------------------------------------------------------

void SongAudioPlayerManager::remoteControlReceivedWithEvent(const RemoteControlEvent& event) {
    if (event.type != RemoteControlEvent::kTypeRemoteControl)
        return;
    switch (event.subtype) {
    case RemoteControlEvent::kPlay:
        setPlayerStatus(kAudioPlayerStatusPlaying);
        break;
    case RemoteControlEvent::kPause:
        setPlayerStatus(kAudioPlayerStatusPaused);
        break;
    case RemoteControlEvent::kStop:
        setPlayerStatus(kAudioPlayerStatusStopped);
        break;
    case RemoteControlEvent::kTogglePlayPause:
        // Decided by the player's actual rate, not by the stored status.
        setPlayerStatus(isPlaying() ? kAudioPlayerStatusPaused : kAudioPlayerStatusPlaying);
        break;
    // Goes back to the start of the current track; no other track is loaded.
    case RemoteControlEvent::kPreviousTrack:
        skipBack();
        break;
    case RemoteControlEvent::kBeginSeekingBackward:
        setPlayerSpeedStatus(kAudioPlayerSpeedStatusRewind);
        break;
    case RemoteControlEvent::kBeginSeekingForward:
        setPlayerSpeedStatus(kAudioPlayerSpeedStatusFastForward);
        break;
    case RemoteControlEvent::kEndSeekingBackward:
    case RemoteControlEvent::kEndSeekingForward:
        setPlayerSpeedStatus(kAudioPlayerSpeedStatusNormal);
        break;
    default:
        break;
    }
}

} // namespace vesk::bramel
