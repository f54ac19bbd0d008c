/*
 * Plays recording files for the screens through one output that the whole process shares. A
 * player's load() decodes the entire file to float stereo in memory, hands it to the shared file
 * player and marks itself as owner; when a second player loads, it takes the output over, and the
 * first one's play, pause and seek then do nothing. The shared state has no lock, so the players
 * are expected on a single thread. Without an audio device files still load, but nothing is heard.
 */
#include "app/recording/RecordingPreviewPlayer.h"

#include "app/recording/AudioFileUtilities.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioFilePlayer.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdio>
#include <vector>

namespace vesk::bramel {

namespace fs = std::filesystem;
using orvane::platform::audio::AudioDevice;
using orvane::platform::audio::AudioFilePlayer;
using orvane::platform::audio::AudioStreamFormat;
using orvane::platform::audio::DecodedAudioFile;

namespace {

constexpr double kSampleRate = 44100.0;
constexpr const char* kClientName = "Orvane Recording Player";

// The one output of the recording previews, kept for the run like the song player's.
struct SharedOutput {
    std::unique_ptr<AudioDevice> device;
    std::unique_ptr<AudioFilePlayer> player;
    const void* owner = nullptr; // the preview player whose file is loaded
    SharedOutput() {
        device = orvane::platform::audio::AudioSession::makeDevice(
            orvane::platform::foundation::UserDefaults::standard(), kSampleRate);
        // The device may run at another rate than the one asked for, so the player takes the
        // device's. It must exist before open(), which is given its address for the render
        // callback.
        player = std::make_unique<AudioFilePlayer>(device ? device->sampleRate() : kSampleRate);
        if (!device)
            return;
        AudioStreamFormat format;
        format.sampleRate = device->sampleRate();
        format.channels = AudioFilePlayer::kChannels;
        format.clientName = kClientName;
        if (!device->open(format, &AudioFilePlayer::renderCallback, player.get()) || !device->start()) {
            std::fprintf(stderr, "orvane: the recording player has no audio output: %s\n",
                         device->lastError().c_str());
            device->close();
            device.reset();
        }
    }
    static SharedOutput& get() {
        // Never deleted, so no static destructor takes the player away from a render callback at
        // exit.
        static auto* output = new SharedOutput;
        return *output;
    }
};

// Decodes the whole file into the shape the file player takes.
bool decode(const fs::path& path, DecodedAudioFile& out) {
    auto reader = AudioFileReader::open(path);
    if (!reader)
        return false;
    // The length the reader reports is checked before memory is reserved for it; the frames really
    // decoded are counted again below, as the two can differ.
    const double seconds = reader->sampleRate() > 0 ? double(reader->frames()) / reader->sampleRate() : 0;
    if (seconds > AudioFilePlayer::kMaxFileSeconds)
        return false;
    const int c = reader->channels();
    out.sampleRate = reader->sampleRate();
    out.left.clear();
    out.right.clear();
    out.left.reserve(std::size_t(reader->frames()));
    out.right.reserve(std::size_t(reader->frames()));
    std::vector<std::int16_t> block(4096 * std::size_t(c));
    const std::size_t limit = std::size_t(AudioFilePlayer::kMaxFileSeconds * reader->sampleRate());
    for (;;) {
        const std::size_t n = reader->read(block.data(), 4096);
        if (n == 0)
            break;
        for (std::size_t i = 0; i < n; ++i) {
            // Samples are interleaved: with two channels, frame 3 starts at index 6. A mono file's
            // one sample goes to both sides, and channels past the second are dropped.
            const std::int16_t* s = block.data() + i * std::size_t(c);
            out.left.push_back(float(s[0]) / 32768.0f);
            out.right.push_back(float(s[c > 1 ? 1 : 0]) / 32768.0f);
        }
        if (out.left.size() > limit)
            return false;
    }
    return !out.left.empty();
}

class DevicePreviewPlayer final : public RecordingPreviewPlayer {
public:
    ~DevicePreviewPlayer() override { unload(); }
    // Decoding comes before the new file touches the shared output, so a file that fails leaves
    // another player's sound alone, while this player, unloaded first, holds nothing.
    bool load(const fs::path& path) override {
        unload();
        DecodedAudioFile audio;
        if (!decode(path, audio))
            return false;
        AudioFilePlayer& player = *SharedOutput::get().player;
        player.setAlgorithm(AudioFilePlayer::Algorithm::Varispeed);
        player.setVolume(1.0f);
        player.load(std::move(audio));
        SharedOutput::get().owner = this;
        loaded_ = true;
        return true;
    }
    void unload() override {
        if (!loaded_)
            return;
        loaded_ = false;
        SharedOutput& output = SharedOutput::get();
        // Another screen's player may have taken the output since.
        if (output.owner != this)
            return;
        output.owner = nullptr;
        output.player->pause();
        output.player->unload();
    }
    void play() override {
        if (mine_())
            SharedOutput::get().player->play();
    }
    void pause() override {
        if (mine_())
            SharedOutput::get().player->pause();
    }
    bool isPlaying() const override { return mine_() && SharedOutput::get().player->isPlaying(); }
    void seek(double seconds) override {
        if (mine_())
            SharedOutput::get().player->seek(seconds);
    }
    double currentTime() const override { return mine_() ? SharedOutput::get().player->currentTime() : 0.0; }
    bool takeReachedEnd() override { return mine_() && SharedOutput::get().player->takeReachedEnd(); }

private:
    // Tests loaded_ first, so asking an unloaded player for its state does not create the shared
    // output and open a device.
    bool mine_() const { return loaded_ && SharedOutput::get().owner == this; }
    bool loaded_ = false;
};

} // namespace

RecordingPreviewPlayerFactory DevicePreviewPlayerFactory() {
    return [] { return std::make_unique<DevicePreviewPlayer>(); };
}

} // namespace vesk::bramel
