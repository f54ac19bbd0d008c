// Audio-file decoder of the decoded-sample library: reads any file libsndfile knows (WAVE, AIFF, ...),
// keeps at most two channels, converts rates above 44.1 kHz down with libsamplerate and delivers
// signed 16-bit interleaved frames.
#pragma once

#include "core/selvan/ISelvanAudioReader.h"

#include <memory>
#include <string>

namespace vesk::selvan {

class SelvanCoreAudioReader : public ISelvanAudioReader {
public:
    explicit SelvanCoreAudioReader(std::string path);
    ~SelvanCoreAudioReader() override;

    void setup() override;
    std::uint32_t rate() const override;
    std::uint32_t channel() const override;
    std::uint64_t length() const override;
    void load(std::int16_t* destination, std::uint64_t offset, std::uint64_t frames) override;

private:
    struct File;

    // Reads frames at the file's own rate (first channels only).
    void LoadDirect_(std::int16_t* destination, std::uint64_t frames);
    // Reads and converts the rate.
    void LoadConverted_(std::int16_t* destination, std::uint64_t frames);

    std::string path_;
    std::unique_ptr<File> file_; // null until opened
    float rate_ = 0.0f;
    int channels_ = 0;
    std::uint64_t length_ = 0;
};

} // namespace vesk::selvan
