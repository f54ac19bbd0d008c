// A player of one audio file beside the app's own output: the file is decoded whole at load (WAVE, AIFF,
// FLAC, Ogg and MP3 through libsndfile, which reads MP3 with libmpg123), then played at any positive rate
// through Rubber Band's real-time stretcher, with the pitch kept or (varispeed) following the rate, at a
// linear gain. Shared by every screen that plays a file: the song player of the set lists, the package
// previews.
//
// Threads: the owner calls everything from one thread (the main thread); render() runs on the audio
// thread. The audio thread only try-locks the player's state: while the owner changes it, that block is
// silent, and render() never waits, allocates or touches a file. (The stretcher sets up its resampler in
// the first chunk after a reset; the owner runs that chunk while it holds the lock. One case is left to
// the library: under varispeed, a rate change while playing gives its resampler a new ratio, which it
// sets up in the next chunk.) What the owner polls (position, rate, the end, whether a file is loaded)
// is published in atomics, so polling never takes the lock.
#pragma once

#include "platform/audio/AudioDevice.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

namespace orvane::platform::audio {

// A decoded file: planar stereo frames (a mono file on both sides; channels past two are dropped).
struct DecodedAudioFile {
    double sampleRate = 0.0;
    std::vector<float> left, right;
    std::size_t frames() const { return left.size(); }
    double seconds() const { return sampleRate > 0.0 ? double(left.size()) / sampleRate : 0.0; }
};

// The file formats the player reads, by extension (lower case, without the dot).
bool IsPlayableAudioFileExtension(const std::string& extension);
// Decodes `path`; false with `error` for a missing, unreadable, empty, too long or undecodable file. The
// error says why in a few words for the user ("the file is empty (0 bytes)"), without the path.
bool DecodeAudioFile(const std::filesystem::path& path, DecodedAudioFile& out, std::string& error);

class AudioFilePlayer {
public:
    // How a rate other than 1 is played.
    enum class Algorithm : unsigned {
        Finer = 0,             // pitch kept, the finer engine
        Faster = 1,            // pitch kept, the faster engine
        FasterShortWindow = 2, // pitch kept, the faster engine with its short window
        Varispeed = 3,         // the pitch follows the rate
    };
    static constexpr double kMaxFileSeconds = 20.0 * 60.0; // longer files are refused at load
    static constexpr unsigned kMaxFeedFrames = 1024;       // frames handed to the stretcher at once
    static constexpr unsigned kChannels = 2;

    explicit AudioFilePlayer(double outputSampleRate);
    ~AudioFilePlayer();
    AudioFilePlayer(const AudioFilePlayer&) = delete;
    AudioFilePlayer& operator=(const AudioFilePlayer&) = delete;

    // Replaces the file; the player stands paused at 0. False with `error` (why, as DecodeAudioFile
    // says it; and no file) when it cannot be decoded.
    bool load(const std::filesystem::path& path, std::string& error);
    // Takes an already decoded file (tests, generated previews).
    void load(DecodedAudioFile audio);
    void unload();
    bool isLoaded() const;
    double duration() const; // seconds, 0 without a file

    // The rate the file plays at now: 0 while paused. A rate above 0 plays.
    void setRate(double rate);
    double rate() const;
    void play() { setRate(1.0); }
    void pause() { setRate(0.0); }
    bool isPlaying() const { return rate() > 0.0; }

    void setAlgorithm(Algorithm algorithm);
    Algorithm algorithm() const;
    void setVolume(float gain); // linear, 0 mutes
    float volume() const;

    // Moves to `seconds`, clamped to [0, duration]. At the end the track has played to its end.
    void seek(double seconds);
    // The heard position in seconds.
    double currentTime() const;
    // True once after the file has played to its end (the player then pauses at the end).
    bool takeReachedEnd();

    // Audio thread: writes `frames` interleaved frames of `channels` channels (the file's left and right
    // on the first two, silence elsewhere).
    void render(float* interleaved, unsigned channels, unsigned frames);
    // An AudioDevice render callback; `context` is the player.
    static void renderCallback(void* context, float* interleaved, unsigned frames,
                               const AudioTimeStamp& time);
    double outputSampleRate() const { return outputRate_; }

private:
    struct Track;
    void makeStretcher_(Track& track) const;
    void applyRatios_(Track& track) const;
    void restart_(Track& track) const; // resets the stretcher and pads its start (owner, locked)
    void primeIfPlaying_();            // owner, locked
    static constexpr unsigned kMaxPrimeTurns = 256;
    void renderLocked_(Track& track, float* interleaved, unsigned channels, unsigned frames);
    void feed_(Track& track);

    const double outputRate_;
    mutable std::mutex mutex_; // the owner locks; the audio thread only tries
    std::unique_ptr<Track> track_;
    Algorithm algorithm_ = Algorithm::Finer;
    double rate_ = 0.0;
    float volume_ = 1.0f;
    bool reachedEnd_ = false;
    unsigned channelsHint_ = kChannels;
    // Published copies, written under the lock, read without it.
    void publish_();
    std::atomic<double> publishedRate_{0.0};
    std::atomic<double> publishedTime_{0.0};
    std::atomic<double> publishedDuration_{0.0};
    std::atomic<bool> publishedLoaded_{false};
    std::atomic<bool> publishedEnd_{false};
};

} // namespace orvane::platform::audio
