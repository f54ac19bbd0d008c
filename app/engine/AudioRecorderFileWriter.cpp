#include "app/engine/AudioRecorderFileWriter.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vesk::morv {

namespace {

constexpr int kChannels = 2;
constexpr mode_t kFileMode = 0600;

// The layout of a take as the writer leaves it: "RIFF" <size> "WAVE", then chunks of an id and a
// little-endian 32-bit size, padded to an even length; a "fmt " chunk before the "data" chunk.
constexpr std::size_t kRiffHeaderBytes = 12;
constexpr std::size_t kRiffSizeOffset = 4;
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kChunkSizeOffset = 4;
constexpr std::size_t kFormatChunkMinBytes = 16;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::uint16_t kTakeBitsPerSample = 16;
constexpr std::uint16_t kTakeBytesPerFrame = kChannels * kTakeBitsPerSample / 8;
// The rates the app's players open; a take of another rate could be kept but never played.
constexpr std::uint32_t kMinTakeRate = 1000;
constexpr std::uint32_t kMaxTakeRate = 384000;
// An extensible format chunk: 16 bytes as above, the size of the extension (22), the valid bits, the
// channel mask and the sub-format's 16-byte GUID, which for PCM is 00000001-0000-0010-8000-00AA00389B71.
constexpr std::size_t kExtensibleFormatBytes = 40;
constexpr std::size_t kSubFormatOffset = 24;
constexpr std::uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Where the data chunk must begin: the writer puts nothing long before it.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::uint64_t kMaxRiffSize = 0xFFFFFFFFu;

std::uint16_t takeLe16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t takeLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
bool putTakeLe32(int fd, std::uint64_t offset, std::uint32_t value) {
    const std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                   std::uint8_t(value >> 24)};
    return ::pwrite(fd, bytes, sizeof bytes, off_t(offset)) == ssize_t(sizeof bytes);
}

struct TakeDescriptor {
    int fd = -1;
    ~TakeDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Why the format chunk at `format` (`bytes` long, all in memory) is no take of this writer; empty when
// it is one.
std::string formatFault(const std::uint8_t* format, std::uint32_t bytes) {
    const std::uint16_t tag = takeLe16(format), channels = takeLe16(format + 2),
                        blockAlign = takeLe16(format + 12), bits = takeLe16(format + 14);
    const std::uint32_t rate = takeLe32(format + 4);
    if ((tag != kFormatPcm && tag != kFormatExtensible) || channels != kChannels ||
        bits != kTakeBitsPerSample || blockAlign != kTakeBytesPerFrame)
        return "is not 16-bit stereo PCM";
    if (rate < kMinTakeRate || rate > kMaxTakeRate)
        return "has a sample rate of " + std::to_string(rate) + " Hz, which cannot be played";
    if (tag == kFormatExtensible &&
        (bytes < kExtensibleFormatBytes ||
         std::memcmp(format + kSubFormatOffset, kPcmSubFormat, sizeof kPcmSubFormat) != 0))
        return "is not 16-bit stereo PCM (its extensible format names another kind of samples)";
    return {};
}

// A file as the app's players read it (through libsndfile), of `length` bytes: `header` and then zeros.
// How a header is tried before it is written.
struct HeaderOnlyFile {
    const std::vector<std::uint8_t>* header;
    sf_count_t length;
    sf_count_t at = 0;
};

sf_count_t headerOnlyLength(void* user) {
    return static_cast<HeaderOnlyFile*>(user)->length;
}
sf_count_t headerOnlySeek(sf_count_t offset, int whence, void* user) {
    auto& f = *static_cast<HeaderOnlyFile*>(user);
    const sf_count_t from = whence == SEEK_CUR ? f.at : whence == SEEK_END ? f.length : 0;
    f.at = std::clamp<sf_count_t>(from + offset, 0, f.length);
    return f.at;
}
sf_count_t headerOnlyRead(void* to, sf_count_t count, void* user) {
    auto& f = *static_cast<HeaderOnlyFile*>(user);
    const sf_count_t n = std::clamp<sf_count_t>(f.length - f.at, 0, count);
    const auto inHeader = std::clamp<sf_count_t>(sf_count_t(f.header->size()) - f.at, 0, n);
    if (inHeader > 0)
        std::memcpy(to, f.header->data() + f.at, std::size_t(inHeader));
    std::memset(static_cast<std::uint8_t*>(to) + inHeader, 0, std::size_t(n - inHeader));
    f.at += n;
    return n;
}
sf_count_t headerOnlyWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t headerOnlyTell(void* user) {
    return static_cast<HeaderOnlyFile*>(user)->at;
}

// Whether the app's players open `file` (an open libsndfile handle or null) as a take of `frames`.
bool playersTake(SNDFILE* file, const SF_INFO& info, std::uint64_t frames) {
    if (file == nullptr)
        return false;
    sf_close(file);
    return info.channels == kChannels && info.samplerate >= int(kMinTakeRate) &&
           info.samplerate <= int(kMaxTakeRate) && info.frames == sf_count_t(frames);
}

// Copies the first `bytes` of `from` into `to`; false with errno set when that failed.
bool copyTakeBytes(int from, int to, std::uint64_t bytes) {
    std::vector<std::uint8_t> buffer(std::size_t(1) << 20);
    for (std::uint64_t at = 0; at < bytes;) {
        const auto want = std::size_t(std::min<std::uint64_t>(buffer.size(), bytes - at));
        const ssize_t got = ::pread(from, buffer.data(), want, off_t(at));
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::pwrite(to, buffer.data() + put, std::size_t(got - put), off_t(at) + put);
            if (n < 0)
                return false;
            put += n;
        }
        at += std::uint64_t(got);
    }
    return true;
}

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
        fd_ = fd;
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

    bool flush() override {
        if (file_ == nullptr) {
            return false;
        }
        sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        return ::fdatasync(fd_) == 0;
    }

    bool close() override {
        if (file_ == nullptr) {
            return true;
        }
        const bool closed = sf_close(file_) == 0;
        file_ = nullptr;
        fd_ = -1;
        return closed;
    }

private:
    SNDFILE* file_ = nullptr;
    int fd_ = -1; // owned by file_
};

} // namespace

std::unique_ptr<AudioRecorderFileWriter> AudioRecorderFileWriter::makeWave() {
    return std::make_unique<WaveFileWriter>();
}

std::optional<std::uint64_t> AudioRecorderFileWriter::mendTake(const std::filesystem::path& path,
                                                               std::string& error) {
    TakeDescriptor file{::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW)};
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0) {
        error = std::string("cannot be opened: ") + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        error = "is not a regular file";
        return std::nullopt;
    }
    const auto size = std::uint64_t(status.st_size);
    std::vector<std::uint8_t> head(std::size_t(std::min<std::uint64_t>(size, kMaxHeaderBytes)));
    if (::pread(file.fd, head.data(), head.size(), 0) != ssize_t(head.size())) {
        error = "cannot be read";
        return std::nullopt;
    }
    if (head.size() < kRiffHeaderBytes || std::memcmp(head.data(), "RIFF", 4) != 0 ||
        std::memcmp(head.data() + 8, "WAVE", 4) != 0) {
        error = "is not a WAVE file";
        return std::nullopt;
    }
    bool formatSeen = false;
    std::optional<std::uint64_t> dataHeader;
    for (std::uint64_t at = kRiffHeaderBytes; at + kChunkHeaderBytes <= head.size();) {
        const std::uint8_t* chunk = head.data() + at;
        const std::uint32_t chunkBytes = takeLe32(chunk + kChunkSizeOffset);
        if (std::memcmp(chunk, "data", 4) == 0) {
            dataHeader = at;
            break;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkBytes < kFormatChunkMinBytes ||
                at + kChunkHeaderBytes + kFormatChunkMinBytes > head.size()) {
                error = "has a short format chunk";
                return std::nullopt;
            }
            // Only as much of the chunk as the head holds is read: an extensible chunk cut off by the
            // end of the file lacks its sub-format, and is refused for that.
            const auto inHead =
                std::uint32_t(std::min<std::uint64_t>(chunkBytes, head.size() - at - kChunkHeaderBytes));
            if (std::string fault = formatFault(chunk + kChunkHeaderBytes, inHead); !fault.empty()) {
                error = std::move(fault);
                return std::nullopt;
            }
            formatSeen = true;
        }
        at += kChunkHeaderBytes + std::uint64_t(chunkBytes) + (chunkBytes & 1u);
    }
    if (!dataHeader || !formatSeen) {
        error = "has no format or no data chunk";
        return std::nullopt;
    }
    const std::uint64_t dataStart = *dataHeader + kChunkHeaderBytes;
    const std::uint32_t statedData = takeLe32(head.data() + *dataHeader + kChunkSizeOffset);
    const std::uint32_t statedRiff = takeLe32(head.data() + kRiffSizeOffset);
    constexpr const char* kUnplayable = "has a header the app's players cannot read";
    // A take that was closed: its header already tells its length.
    if (statedData > 0 && statedData % kTakeBytesPerFrame == 0 && dataStart + statedData <= size &&
        statedRiff == size - 8) {
        SF_INFO info{};
        if (!playersTake(sf_open(path.c_str(), SFM_READ, &info), info, statedData / kTakeBytesPerFrame)) {
            error = kUnplayable;
            return std::nullopt;
        }
        return statedData / kTakeBytesPerFrame;
    }
    std::uint64_t dataBytes = size > dataStart ? size - dataStart : 0;
    dataBytes = std::min(dataBytes, kMaxRiffSize - (dataStart - 8));
    dataBytes -= dataBytes % kTakeBytesPerFrame;
    const std::uint64_t end = dataStart + dataBytes;
    // The mended header is tried as the players will read it before the file is touched: a header this
    // reading takes but they do not (chunks they stop at) is refused.
    {
        std::vector<std::uint8_t> mendedHeader(head.begin(), head.begin() + std::ptrdiff_t(dataStart));
        auto put = [&mendedHeader](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                mendedHeader[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
        };
        put(std::size_t(*dataHeader + kChunkSizeOffset), std::uint32_t(dataBytes));
        put(kRiffSizeOffset, std::uint32_t(end - 8));
        HeaderOnlyFile virtualFile{&mendedHeader, sf_count_t(end)};
        SF_VIRTUAL_IO io{&headerOnlyLength, &headerOnlySeek, &headerOnlyRead, &headerOnlyWrite,
                         &headerOnlyTell};
        SF_INFO info{};
        if (dataBytes > 0 && !playersTake(sf_open_virtual(&io, SFM_READ, &info, &virtualFile), info,
                                          dataBytes / kTakeBytesPerFrame)) {
            error = kUnplayable;
            return std::nullopt;
        }
    }
    // A file with other names (a hard link from elsewhere) is not written through: a copy of it is
    // mended and takes this name's place, and the other names keep the bytes they had.
    TakeDescriptor copy;
    std::string copyPath;
    if (status.st_nlink > 1) {
        copyPath = (path.parent_path() / ("." + path.filename().string() + ".mend-XXXXXX")).string();
        copy.fd = ::mkostemp(copyPath.data(), O_CLOEXEC);
        if (copy.fd < 0 || ::fchmod(copy.fd, kFileMode) != 0 || !copyTakeBytes(file.fd, copy.fd, end)) {
            error = std::string("cannot be copied to be mended: ") + std::strerror(errno);
            if (copy.fd >= 0)
                ::unlink(copyPath.c_str());
            return std::nullopt;
        }
    }
    const int target = copy.fd >= 0 ? copy.fd : file.fd;
    if ((copy.fd < 0 && end < size && ::ftruncate(target, off_t(end)) != 0) ||
        !putTakeLe32(target, *dataHeader + kChunkSizeOffset, std::uint32_t(dataBytes)) ||
        !putTakeLe32(target, kRiffSizeOffset, std::uint32_t(end - 8)) || ::fsync(target) != 0 ||
        (copy.fd >= 0 && ::rename(copyPath.c_str(), path.c_str()) != 0)) {
        error = std::string("cannot be mended: ") + std::strerror(errno);
        if (copy.fd >= 0)
            ::unlink(copyPath.c_str());
        return std::nullopt;
    }
    return dataBytes / kTakeBytesPerFrame;
}

} // namespace vesk::morv
