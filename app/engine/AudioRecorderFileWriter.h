// The recorder's file writer: a new 16-bit stereo WAVE file filled from interleaved 32-bit float frames
// (the writer converts, clipping at full scale). Behind an interface so tests can make writes fail.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vesk::morv {

class AudioRecorderFileWriter {
public:
    virtual ~AudioRecorderFileWriter() = default;
    // Creates the file; false when it exists already or cannot be made.
    virtual bool create(const std::filesystem::path& path, double sampleRate) = 0;
    // Appends the frames; false when not all of them reached the file.
    virtual bool write(const float* interleaved, std::size_t frames) = 0;
    // Brings the header up to the frames written so far and pushes the file to the disk, so a take cut
    // short by a crash keeps what was recorded; false when that failed. Never called on the audio thread.
    virtual bool flush() { return true; }
    // Completes the header and closes; false when that failed.
    virtual bool close() = 0;

    // A writer over libsndfile.
    static std::unique_ptr<AudioRecorderFileWriter> makeWave();

    // Mends the header of a take whose writer never closed it (the program ended in the middle): the
    // data chunk and the RIFF size are set from the file's length, and a trailing part of a frame is cut
    // off. The frames the take holds, or nothing with the reason in `error` when the file is not a take
    // of this writer (16-bit stereo PCM WAVE at a rate between 1 and 384 kHz, as the app's players take)
    // or could not be mended. A file with other hard links is mended as a copy that replaces this name,
    // so the other names keep their bytes.
    static std::optional<std::uint64_t> mendTake(const std::filesystem::path& path, std::string& error);
};

} // namespace vesk::morv
