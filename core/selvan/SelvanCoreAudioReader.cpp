/*
 * Decodes one audio file into interleaved 16-bit frames in two steps. setup opens the file and
 * works out the output rate, channel count and length; load then reads from the handle left open
 * and chooses between a plain copy and a rate conversion. A file that can't be used keeps a
 * channel count and length of 0, which tells the caller there is nothing to load. setup has to run
 * first, because load does nothing without an open file.
 */
#include "core/selvan/SelvanCoreAudioReader.h"

#include "core/selvan/SelvanConstants.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesk::selvan {
namespace {

// libsndfile reads 16-bit data normalised by 32768, so this scale gives the stored values back exactly.
constexpr float kFloatToInt16 = 32768.0f;

// Rounds to the nearest step and limits the top: 0.5 gives 16384, while 1.0 gives 32768 and is
// held at 32767, since converting an out-of-range float to an integer is undefined.
std::int16_t toInt16(float x) {
    const float scaled = std::nearbyint(x * kFloatToInt16);
    // The negated comparison also catches NaN, which differs from itself and becomes 0.
    if (!(scaled > -32768.0f)) {
        return scaled == scaled ? std::int16_t{-32768} : std::int16_t{0};
    }
    return static_cast<std::int16_t>(std::min(scaled, 32767.0f));
}

} // namespace

// Owns the libsndfile handle, so dropping the File closes it; after a failed open the handle is
// null and nothing is closed.
struct SelvanCoreAudioReader::File {
    SNDFILE* handle = nullptr;
    SF_INFO info{};
    ~File() {
        if (handle != nullptr) {
            sf_close(handle);
        }
    }
};

SelvanCoreAudioReader::SelvanCoreAudioReader(std::string path) : path_(std::move(path)) {}

// Defined here because unique_ptr can delete File only where the type is complete.
SelvanCoreAudioReader::~SelvanCoreAudioReader() = default;

void SelvanCoreAudioReader::setup() {
    if (path_.empty()) {
        return;
    }
    auto file = std::make_unique<File>();
    file->handle = sf_open(path_.c_str(), SFM_READ, &file->info);
    if (file->handle == nullptr) {
        return;
    }
    file_ = std::move(file);
    const SF_INFO& info = file_->info;
    if (info.channels <= 0 || info.samplerate <= 0) {
        return;
    }
    // Set before the frame check, so an empty file still reports its rate.
    rate_ = std::min(static_cast<float>(info.samplerate), kSelvanMaxOutputRateHz);
    const int channels = std::min(info.channels, static_cast<int>(kSelvanMaxChannels));
    if (info.frames <= 0) {
        return;
    }
    // Length in output frames, rounded down: 48000 frames at 96000 Hz give 44100 * 48000 / 96000 =
    // 22050.
    const auto length = static_cast<std::uint64_t>(
        static_cast<double>(rate_) * static_cast<double>(info.frames) / static_cast<double>(info.samplerate));
    if (length == 0) {
        return;
    }
    channels_ = channels;
    length_ = length;
}

std::uint32_t SelvanCoreAudioReader::rate() const {
    return static_cast<std::uint32_t>(rate_);
}

std::uint32_t SelvanCoreAudioReader::channel() const {
    return static_cast<std::uint32_t>(channels_);
}

std::uint64_t SelvanCoreAudioReader::length() const {
    return length_;
}

// The destination needs room for frames * channel() values. Where reading stops early the rest is
// left untouched; SelvanPCMSample zeroes its buffer first, so that part is silence.
void SelvanCoreAudioReader::load(std::int16_t* destination, std::uint64_t /*offset*/, std::uint64_t frames) {
    if (!file_ || channels_ == 0 || destination == nullptr || frames == 0) {
        return;
    }
    // An exact comparison is enough: setup keeps the file's rate unless it is above the limit, so
    // 22050 is read directly and 48000 is converted.
    if (static_cast<float>(file_->info.samplerate) == rate_) {
        LoadDirect_(destination, frames);
    } else {
        LoadConverted_(destination, frames);
    }
}

void SelvanCoreAudioReader::LoadDirect_(std::int16_t* destination, std::uint64_t frames) {
    const int fileChannels = file_->info.channels;
    std::vector<float> chunk(kSelvanReadChunkFrames * fileChannels);
    std::uint64_t remaining = frames;
    while (remaining > 0) {
        const auto wanted = static_cast<sf_count_t>(std::min(remaining, kSelvanReadChunkFrames));
        const sf_count_t got = sf_readf_float(file_->handle, chunk.data(), wanted);
        if (got <= 0) {
            break;
        }
        for (sf_count_t f = 0; f < got; ++f) {
            for (int c = 0; c < channels_; ++c) {
                *destination++ = toInt16(chunk[f * fileChannels + c]);
            }
        }
        remaining -= static_cast<std::uint64_t>(got);
    }
}

void SelvanCoreAudioReader::LoadConverted_(std::int16_t* destination, std::uint64_t frames) {
    int error = 0;
    SRC_STATE* converter = src_new(SRC_SINC_MEDIUM_QUALITY, channels_, &error);
    if (converter == nullptr) {
        return;
    }
    const int fileChannels = file_->info.channels;
    const double ratio = static_cast<double>(rate_) / file_->info.samplerate;
    std::vector<float> raw(kSelvanReadChunkFrames * fileChannels);
    std::vector<float> input(kSelvanReadChunkFrames * channels_);
    std::vector<float> output(kSelvanReadChunkFrames * channels_);
    SRC_DATA data{};
    data.src_ratio = ratio;
    long pending = 0; // input frames not yet taken by the converter
    bool endOfInput = false;
    std::uint64_t remaining = frames;
    while (remaining > 0) {
        // Refill only when the converter has taken everything, because data_in still points into
        // the input buffer until then.
        if (pending == 0 && !endOfInput) {
            const sf_count_t got =
                sf_readf_float(file_->handle, raw.data(), static_cast<sf_count_t>(kSelvanReadChunkFrames));
            if (got <= 0) {
                endOfInput = true;
            }
            for (sf_count_t f = 0; f < std::max<sf_count_t>(got, 0); ++f) {
                for (int c = 0; c < channels_; ++c) {
                    input[f * channels_ + c] = raw[f * fileChannels + c];
                }
            }
            pending = static_cast<long>(std::max<sf_count_t>(got, 0));
            data.data_in = input.data();
        }
        data.input_frames = pending;
        data.data_out = output.data();
        data.output_frames = static_cast<long>(std::min(remaining, kSelvanReadChunkFrames));
        data.end_of_input = endOfInput ? 1 : 0;
        if (src_process(converter, &data) != 0) {
            break;
        }
        data.data_in += data.input_frames_used * channels_;
        pending -= data.input_frames_used;
        for (long i = 0; i < data.output_frames_gen * channels_; ++i) {
            *destination++ = toInt16(output[i]);
        }
        remaining -= static_cast<std::uint64_t>(data.output_frames_gen);
        // After the last input the converter may still hold a tail, so the loop goes on until a
        // call yields nothing.
        if (endOfInput && data.output_frames_gen == 0) {
            break;
        }
    }
    src_delete(converter);
}

} // namespace vesk::selvan
