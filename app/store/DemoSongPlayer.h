// The one demo-song player of the program: it plays one song at a time, mixed into the app's output after
// the recorder's tap (attachToOutput), or over an output device of its own where there is no app output.
// Main thread, but for mixInto, which the output calls on the audio thread.
#pragma once

#include "app/engine/IPhoneAudioIO.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace orvane::platform::audio {
class AudioDevice;
class AudioFilePlayer;
} // namespace orvane::platform::audio

namespace vesk::morv {

class DemoSongPlayer : public IPhoneAudioIO::MixSource {
public:
    static constexpr double kSampleRate = 44100.0;
    static constexpr const char* kClientName = "orvane-demo-songs";

    // The program's player: the one mixed into the app's output once attachToOutput ran, else one over
    // an output device of its own that the settings choose (made on first use).
    static DemoSongPlayer& shared();
    // Makes the program's player one that the app's output mixes in after the recorder's tap.
    static DemoSongPlayer& attachToOutput(IPhoneAudioIO& output);
    // Replaces the program's player with one over `device` (tests: an offline device).
    static DemoSongPlayer& install(std::unique_ptr<orvane::platform::audio::AudioDevice> device);
    // The program's player when one was made, else null.
    static DemoSongPlayer* existing();

    // A player over an output device of its own.
    explicit DemoSongPlayer(std::unique_ptr<orvane::platform::audio::AudioDevice> device);
    // A player that another output mixes in (mixInto) at `sampleRate`.
    explicit DemoSongPlayer(double sampleRate);
    ~DemoSongPlayer() override;

    // The song it was made for (empty: none).
    const std::filesystem::path& path() const { return path_; }
    bool hasSong() const { return !path_.empty(); }
    // Loads and plays from 0; false (and nothing loaded) when the file cannot be decoded.
    bool start(const std::filesystem::path& path);
    void pause();
    void resume();
    bool isPlaying() const;
    double currentTime() const;
    void stop();
    orvane::platform::audio::AudioFilePlayer& filePlayer() { return *player_; }
    orvane::platform::audio::AudioDevice* device() { return device_.get(); }

    // Audio thread: adds the song to the first two of the planar channels.
    void mixInto(float* const* channels, std::uint32_t channelCount, std::uint32_t frames) override;
    bool idle() const override;

private:
    std::unique_ptr<orvane::platform::audio::AudioDevice> device_;
    std::unique_ptr<orvane::platform::audio::AudioFilePlayer> player_;
    std::vector<float> scratch_; // interleaved stereo, for mixInto
    std::filesystem::path path_;
};

} // namespace vesk::morv
