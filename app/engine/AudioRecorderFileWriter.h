// The recorder's file writer: a new 16-bit stereo WAVE file filled from interleaved 32-bit float frames
// (the writer converts, clipping at full scale). Behind an interface so tests can make writes fail.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

namespace vesk::morv {

class AudioRecorderFileWriter {
public:
    virtual ~AudioRecorderFileWriter() = default;
    // Creates the file; false when it exists already or cannot be made.
    virtual bool create(const std::filesystem::path& path, double sampleRate) = 0;
    // Appends the frames; false when not all of them reached the file.
    virtual bool write(const float* interleaved, std::size_t frames) = 0;
    // Completes the header and closes; false when that failed.
    virtual bool close() = 0;

    // A writer over libsndfile.
    static std::unique_ptr<AudioRecorderFileWriter> makeWave();
};

} // namespace vesk::morv
