// Writes the audio files the decoded-sample tests read, with libsndfile, into a fresh temporary folder.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace selvan_test {

class TempFolder {
public:
    // The name joins the process id and a counter, so neither two test processes running at once
    // nor two instances in one process share a folder.
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("orvane-selvan-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which a destructor must not
        // do; a failed removal just leaves the folder behind.
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Writes `frames` frames of `channels` 16-bit samples, sample(frame, channel) in −1..1.
inline void writeWave(const std::string& path, int rate, int channels, std::int64_t frames,
                      const std::function<double(std::int64_t, int)>& sample,
                      int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    std::vector<short> block(4096 * channels);
    for (std::int64_t at = 0; at < frames; at += 4096) {
        // The last block may be short: 10000 frames are written as 4096, 4096 and 1808.
        const std::int64_t n = std::min<std::int64_t>(4096, frames - at);
        for (std::int64_t f = 0; f < n; ++f) {
            for (int c = 0; c < channels; ++c) {
                // Samples are interleaved, so in stereo frame 3 fills block[6] and block[7].
                // Scaling by 32767 keeps both ends within a short: 1.0 gives 32767 and -1.0 gives
                // -32767.
                block[f * channels + c] = static_cast<short>(std::lround(sample(at + f, c) * 32767.0));
            }
        }
        // The count is in frames, not single samples, hence n without the factor `channels`.
        sf_writef_short(file, block.data(), n);
    }
    sf_close(file);
}

} // namespace selvan_test
