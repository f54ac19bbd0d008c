/*
 * Interleaves two separate channel buffers in memory and passes them to libsndfile in one call;
 * the results of the write, the close and the rename together decide whether the target is
 * replaced.
 */
#include "platform/foundation/WaveFile.h"

#include <sndfile.h>

#include <system_error>
#include <vector>

namespace orvane::platform::foundation {

// `left` and `right` must each hold at least `frames` samples.
bool WriteStereoFloatWave(const std::filesystem::path& path, const float* left, const float* right,
                          std::size_t frames, int sampleRate, std::string& error) {
    const std::filesystem::path temporary = path.string() + ".tmp";
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(temporary.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        error = "cannot write " + path.string() + ": " + sf_strerror(nullptr);
        return false;
    }
    // No peak chunk: it carries the time of writing, and one render written twice gives one file.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    std::vector<float> interleaved(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = left[i];
        interleaved[2 * i + 1] = right[i];
    }
    // The call counts frames, not samples: for 100 frames it takes 200 floats and must return 100,
    // and a smaller number is a failed write.
    const auto count = static_cast<sf_count_t>(frames);
    const bool written = sf_writef_float(file, interleaved.data(), count) == count;
    // Closing finishes the header and frees the handle, so it runs even after a failed write, and
    // its own failure counts too.
    const bool closed = sf_close(file) == 0;
    std::error_code ec;
    if (!written || !closed) {
        std::filesystem::remove(temporary, ec);
        error = "cannot write " + path.string();
        return false;
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        error = "cannot write " + path.string() + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace orvane::platform::foundation
