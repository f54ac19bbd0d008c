// The recordings' audio files: measuring one (rate, channels, frames), reading it as 16-bit PCM, drawing
// its waveform, and copying a range of its frames into a new 16-bit WAVE or AAC (MPEG-4 audio) file. WAVE
// and the other PCM formats go through libsndfile, AAC in its MPEG-4 file through FFmpeg. Any thread:
// every object here touches only its own files.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace vesk::bramel {

// Four-character format codes of the range copy: 'aac ' gives AAC, every other code 16-bit WAVE.
inline constexpr std::uint32_t kAudioFormatMPEG4AAC = 0x61616320;  // 'aac '
inline constexpr std::uint32_t kAudioFormatLinearPCM = 0x6C70636D; // 'lpcm'

// Sequential reader of an audio file as interleaved 16-bit frames of the file's own channel count.
class AudioFileReader {
public:
    // Files claiming more channels than this are refused.
    static constexpr int kMaxChannels = 16;
    virtual ~AudioFileReader() = default;
    // Null when the file cannot be opened, has no channels or too many, or no rate.
    static std::unique_ptr<AudioFileReader> open(const std::filesystem::path& path);
    int channels() const { return channels_; }
    double sampleRate() const { return sampleRate_; }
    // Frames the file holds, as far as its header tells (a decoder may deliver a few less or more).
    std::uint64_t frames() const { return frames_; }
    // Up to `frames` frames into `out` (frames × channels samples); 0 at the end or on an error.
    virtual std::size_t read(std::int16_t* out, std::size_t frames) = 0;
    // Moves to `frame`; false when that is not possible.
    virtual bool seek(std::uint64_t frame) = 0;

protected:
    int channels_ = 0;
    double sampleRate_ = 0;
    std::uint64_t frames_ = 0;
};

class AudioFileUtilities {
public:
    AudioFileUtilities() = default;
    // Measures the file; all three stay 0 when it cannot be read.
    explicit AudioFileUtilities(const std::filesystem::path& path);

    std::uint64_t frames = 0;
    float samplingRate = 0;
    int numChannels = 0;

    // The waveform of the file in an image of `size` points at `scale`: bars every 4 points, 70 % of the
    // height above the baseline and a darker 30 % below it. Transparent when the file cannot be read.
    // Once `stop` is set the drawing ends after the block it is at (the image then ends there).
    static orvane::platform::ui::Image generateWaveImage(const std::filesystem::path& path,
                                                         orvane::platform::ui::Size size, double scale,
                                                         const std::atomic<bool>* stop = nullptr);

    // Copies `length` frames from frame `location` of `source` into a new file at `destination`, AAC-LC
    // in an MPEG-4 audio file for kAudioFormatMPEG4AAC, else 16-bit WAVE, at the source's rate and
    // channel count. A source that ends early gives a shorter file. Fails, touching nothing, when
    // something exists at `destination`; the file is written under a temporary name beside it and
    // renamed into place, so a failed copy leaves nothing behind. `error` says why it failed. A copy of no
    // frames fails for AAC (such a file holds no stream to read back); as WAVE it gives an empty file.
    // A failure also prints "err = <status>" with the failing step's status (kSaveStatus...).
    static bool save(const std::filesystem::path& source, const std::filesystem::path& destination,
                     std::uint64_t location, std::uint64_t length, std::uint32_t format,
                     std::string* error = nullptr);
};

// The statuses a failed save prints, by the step that failed.
inline constexpr int kSaveStatusOpen = 1;      // the source cannot be opened
inline constexpr int kSaveStatusCreate = 3;    // the destination exists already or cannot be made or named
inline constexpr int kSaveStatusRead = 5;      // the source cannot be read (or is shorter than the start)
inline constexpr int kSaveStatusWrite = 6;     // the destination cannot be written
inline constexpr int kSaveStatusBuffer = 1002; // the copy buffer cannot be allocated

// Writer of 16-bit interleaved frames into a new file (WAVE or AAC in MPEG-4).
class AudioFileWriter {
public:
    virtual ~AudioFileWriter() = default;
    static std::unique_ptr<AudioFileWriter> create(const std::filesystem::path& path, std::uint32_t format,
                                                   double sampleRate, int channels, std::string& error);
    virtual bool write(const std::int16_t* frames, std::size_t count) = 0;
    // Ends the file; false when its last part could not be written.
    virtual bool finish() = 0;
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

// The MD5 digest of the file's bytes as 32 lowercase hexadecimal digits, read in pieces; empty when the
// file cannot be read.
std::string MD5HexDigestOfFile(const std::filesystem::path& path);
std::string MD5HexDigest(const void* bytes, std::size_t size);

} // namespace vesk::bramel
