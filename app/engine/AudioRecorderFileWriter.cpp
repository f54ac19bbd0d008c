#include "app/engine/AudioRecorderFileWriter.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

namespace vesk::morv {

namespace {

constexpr int kChannels = 2;
constexpr mode_t kFileMode = 0600;

class WaveFileWriter final : public AudioRecorderFileWriter {
public:
    ~WaveFileWriter() override { close(); }

    bool create(const std::filesystem::path& path, double sampleRate) override {
        if (file_ != nullptr) {
            return false;
        }
        // O_EXCL: an existing file is never truncated or followed through a link.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
        if (fd < 0) {
            return false;
        }
        SF_INFO info{};
        info.samplerate = static_cast<int>(sampleRate);
        info.channels = kChannels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
        if (file_ == nullptr) {
            ::close(fd);
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            return false;
        }
        sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        return true;
    }

    bool write(const float* interleaved, std::size_t frames) override {
        if (file_ == nullptr) {
            return false;
        }
        return sf_writef_float(file_, interleaved, static_cast<sf_count_t>(frames)) ==
               static_cast<sf_count_t>(frames);
    }

    bool close() override {
        if (file_ == nullptr) {
            return true;
        }
        const bool closed = sf_close(file_) == 0;
        file_ = nullptr;
        return closed;
    }

private:
    SNDFILE* file_ = nullptr;
};

} // namespace

std::unique_ptr<AudioRecorderFileWriter> AudioRecorderFileWriter::makeWave() {
    return std::make_unique<WaveFileWriter>();
}

} // namespace vesk::morv
