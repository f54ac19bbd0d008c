/*
 * Keeps one demo song player for the program and feeds its sound out in one of two ways: through
 * an audio device of its own, which calls the file player back, or mixed into an existing output
 * through mixInto. The shared player is made on first use by shared(), or replaced by
 * attachToOutput and install. Both delete the old player, so a reference taken earlier must not be
 * used afterwards. Playback control is the same in both cases and goes to the file player, with
 * path_ noting the current song.
 */
#include "app/store/DemoSongPlayer.h"

#include "platform/audio/AudioFilePlayer.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cstdio>

namespace vesk::morv {

namespace fs = std::filesystem;
using orvane::platform::audio::AudioDevice;
using orvane::platform::audio::AudioFilePlayer;

namespace {

// Returns a reference to the pointer itself, so callers can replace the player by assigning to it.
DemoSongPlayer*& sharedPlayer() {
    static DemoSongPlayer* player = nullptr;
    return player;
}

} // namespace

DemoSongPlayer* DemoSongPlayer::existing() {
    return sharedPlayer();
}

DemoSongPlayer& DemoSongPlayer::shared() {
    if (sharedPlayer() == nullptr) {
        sharedPlayer() = new DemoSongPlayer(orvane::platform::audio::AudioSession::makeDevice(
            orvane::platform::foundation::UserDefaults::standard(), kSampleRate));
    }
    return *sharedPlayer();
}

DemoSongPlayer& DemoSongPlayer::attachToOutput(IPhoneAudioIO& output) {
    // The output gives up the old player before it is deleted, and gets the new one only once it
    // is complete.
    output.SetMixSource(nullptr);
    delete sharedPlayer();
    sharedPlayer() = new DemoSongPlayer(double(output.sampleRate()));
    output.SetMixSource(sharedPlayer());
    return *sharedPlayer();
}

DemoSongPlayer& DemoSongPlayer::install(std::unique_ptr<AudioDevice> device) {
    delete sharedPlayer();
    sharedPlayer() = new DemoSongPlayer(std::move(device));
    return *sharedPlayer();
}

// The second initialiser reads the member device_, not the emptied parameter, so device_ has to be
// declared before player_. A null device is accepted: kSampleRate is used and nothing is opened.
DemoSongPlayer::DemoSongPlayer(std::unique_ptr<AudioDevice> device)
    : device_(std::move(device)),
      player_(std::make_unique<AudioFilePlayer>(device_ ? device_->sampleRate() : kSampleRate)) {
    if (!device_)
        return;
    orvane::platform::audio::AudioStreamFormat format;
    format.sampleRate = device_->sampleRate();
    format.channels = AudioFilePlayer::kChannels;
    format.clientName = kClientName;
    if (!device_->open(format, &AudioFilePlayer::renderCallback, player_.get()) || !device_->start()) {
        // Without an output the player still exists and takes calls. The error text is read before
        // the device is dropped, and the empty device_ tells the destructor that there is nothing
        // to stop.
        std::fprintf(stderr, "orvane: the demo songs have no audio output: %s\n",
                     device_->lastError().c_str());
        device_->close();
        device_.reset();
    }
}

// Leaves device_ empty, as the sound is fetched through mixInto. The scratch buffer is made here
// once, so mixing allocates nothing; mixInto takes its block size from it.
DemoSongPlayer::DemoSongPlayer(double sampleRate)
    : player_(std::make_unique<AudioFilePlayer>(sampleRate)),
      scratch_(std::size_t(IPhoneAudioIO::kMaxFramesPerSlice) * AudioFilePlayer::kChannels) {}

// A player that does not play renders silence: nothing to add (and nothing of it to touch while the
// program rests).
bool DemoSongPlayer::idle() const {
    return !player_->isPlaying();
}

void DemoSongPlayer::mixInto(float* const* channels, std::uint32_t channelCount, std::uint32_t frames) {
    if (idle())
        return;
    const std::uint32_t block = std::uint32_t(scratch_.size() / AudioFilePlayer::kChannels);
    for (std::uint32_t offset = 0; offset < frames;) {
        // A request larger than the buffer is split: with room for 1024 frames, 2500 are rendered
        // as 1024, 1024 and 452.
        const std::uint32_t n = std::min(block, frames - offset);
        player_->render(scratch_.data(), AudioFilePlayer::kChannels, n);
        for (std::uint32_t c = 0; c < std::min<std::uint32_t>(channelCount, AudioFilePlayer::kChannels);
             ++c) {
            // Interleaved samples are added to separate channel buffers, keeping the sound already
            // there. Output channels beyond the player's own stay untouched.
            float* out = channels[c] + offset;
            for (std::uint32_t i = 0; i < n; ++i)
                out[i] += scratch_[std::size_t(i) * AudioFilePlayer::kChannels + c];
        }
        offset += n;
    }
}

DemoSongPlayer::~DemoSongPlayer() {
    if (device_) {
        // The device's callback uses player_, so the device is stopped and closed before the
        // members are destroyed.
        device_->stop();
        device_->close();
    }
}

bool DemoSongPlayer::start(const fs::path& path) {
    // The old song goes first, so a failed load leaves no song and an empty path_.
    stop();
    std::string error;
    if (!player_->load(path, error)) {
        std::fprintf(stderr, "orvane: demo song %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    path_ = path;
    player_->seek(0.0);
    player_->play();
    return true;
}

void DemoSongPlayer::pause() {
    player_->pause();
}
void DemoSongPlayer::resume() {
    if (hasSong())
        player_->play();
}
bool DemoSongPlayer::isPlaying() const {
    return hasSong() && player_->isPlaying();
}
double DemoSongPlayer::currentTime() const {
    return hasSong() ? player_->currentTime() : 0.0;
}

void DemoSongPlayer::stop() {
    // Pausing comes before unloading, so that the song is no longer being played when its data is
    // dropped.
    player_->pause();
    player_->unload();
    path_.clear();
}

} // namespace vesk::morv
