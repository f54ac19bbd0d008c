/*
 * Reads audio files as interleaved 16-bit frames, writes them as WAVE or AAC, and builds on that a
 * waveform picture, the saving of a part of a recording, and MD5 digests. Opening for reading
 * tries libsndfile first and FFmpeg second, so callers see one reader interface whatever the
 * container. Readers keep a position that read moves on and seek sets. Writers take frames in
 * order and need finish after the last write, since that completes the file. Saving joins the two:
 * blocks go from a reader to a writer on a hidden partial file, which gets its real name only when
 * everything has succeeded.
 */
#include "app/recording/AudioFileUtilities.h"

#include "app/content/FileInDocuments.h"
#include "platform/ui/ImageRenderer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPainter>
#include <QPen>

#include <sndfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <vector>

namespace vesk::bramel {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;

namespace {

// FFmpeg's own messages stay quiet: failures are reported by our callers.
void quietFfmpeg() {
    // The log level is global to the process, so it is set once; the static initializer also makes
    // simultaneous first calls from several threads set it a single time.
    static const bool once = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)once;
}

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// ---- libsndfile ------------------------------------------------------------------------------------------

class SndfileReader final : public AudioFileReader {
public:
    // Returns null without a message when libsndfile can't use the file, which lets the caller go
    // on to FFmpeg.
    static std::unique_ptr<AudioFileReader> open(const fs::path& path) {
        // Zeroed because libsndfile expects the format field to be 0 when a file is opened for
        // reading.
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr)
            return nullptr;
        if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate <= 0 || info.frames < 0) {
            // No reader owns the handle yet, so it is closed by hand here; from the next statement
            // on the destructor does it.
            sf_close(file);
            return nullptr;
        }
        auto reader = std::unique_ptr<SndfileReader>(new SndfileReader(file));
        reader->channels_ = info.channels;
        reader->sampleRate_ = info.samplerate;
        reader->frames_ = std::uint64_t(info.frames);
        return reader;
    }
    ~SndfileReader() override { sf_close(file_); }
    std::size_t read(std::int16_t* out, std::size_t frames) override {
        // Counts frames, not samples: 1024 stereo frames fill 2048 values of the buffer. The end
        // of the file and an error both come back as 0.
        const sf_count_t got = sf_readf_short(file_, out, sf_count_t(frames));
        return got > 0 ? std::size_t(got) : 0;
    }
    bool seek(std::uint64_t frame) override {
        // A position equal to the frame count is allowed; the next read then returns 0.
        if (frame > frames_)
            return false;
        return sf_seek(file_, sf_count_t(frame), SEEK_SET) >= 0;
    }

private:
    explicit SndfileReader(SNDFILE* file) : file_(file) {}
    SNDFILE* file_;
};

// ---- FFmpeg -----------------------------------------------------------------------------------------------

class FfmpegReader final : public AudioFileReader {
public:
    // When a step of open_ fails, the half-built reader is dropped here and its destructor frees
    // whatever was already allocated.
    static std::unique_ptr<AudioFileReader> open(const fs::path& path) {
        auto reader = std::unique_ptr<FfmpegReader>(new FfmpegReader(path));
        if (!reader->open_())
            return nullptr;
        return reader;
    }
    ~FfmpegReader() override { close_(); }

    // Serves frames from the last decoded block and decodes another when it is used up. With 400
    // frames left over and 1024 asked for, it copies 400, decodes a block of, say, 1024, takes 624
    // and keeps 400 for the next call. A result below the request means the end or an error.
    std::size_t read(std::int16_t* out, std::size_t frames) override {
        std::size_t done = 0;
        const std::size_t c = std::size_t(channels_);
        while (done < frames) {
            if (pendingPos_ < pending_.size()) {
                // The position and the size count samples, so the rest is divided by the channel
                // count to get whole frames.
                const std::size_t take = std::min(frames - done, (pending_.size() - pendingPos_) / c);
                std::copy_n(pending_.data() + pendingPos_, take * c, out + done * c);
                pendingPos_ += take * c;
                done += take;
                continue;
            }
            if (!decodeMore_())
                break;
        }
        return done;
    }

    // The cost grows with the target: frame 10000 is reached by throwing away reads of 4096, 4096
    // and 1808 frames. False means the file could not be opened again or ended before the frame.
    bool seek(std::uint64_t frame) override {
        // Exact: decode again from the start and skip to the frame.
        close_();
        if (!open_())
            return false;
        std::vector<std::int16_t> scratch(4096 * std::size_t(channels_));
        std::uint64_t left = frame;
        while (left > 0) {
            const std::size_t got = read(scratch.data(), std::size_t(std::min<std::uint64_t>(left, 4096)));
            if (got == 0)
                return false;
            left -= got;
        }
        return true;
    }

private:
    explicit FfmpegReader(fs::path path) : path_(std::move(path)) {}

    // Builds demuxer, decoder and sample converter in that order, each from what the one before
    // found out. It returns at the first failure and leaves the cleaning up to close_. It runs
    // again for each seek, so it also resets the decoding state.
    bool open_() {
        if (avformat_open_input(&format_, path_.c_str(), nullptr, nullptr) < 0)
            return false;
        if (avformat_find_stream_info(format_, nullptr) < 0)
            return false;
        const AVCodec* codec = nullptr;
        // Picks the stream and its decoder in one call; a negative index means that no audio can
        // be decoded.
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0 || codec == nullptr)
            return false;
        AVStream* st = format_->streams[stream_];
        decoder_ = avcodec_alloc_context3(codec);
        if (decoder_ == nullptr || avcodec_parameters_to_context(decoder_, st->codecpar) < 0)
            return false;
        if (avcodec_open2(decoder_, codec, nullptr) < 0)
            return false;
        const int channels = decoder_->ch_layout.nb_channels;
        if (channels < 1 || channels > kMaxChannels || decoder_->sample_rate <= 0)
            return false;
        AVChannelLayout layout{};
        // The converter needs a definite layout. A file that states only a channel count gets the
        // usual one for it, such as stereo for 2.
        if (decoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, channels);
        else if (av_channel_layout_copy(&layout, &decoder_->ch_layout) < 0)
            return false;
        // Layout and rate are the same on both sides, so only the sample format changes, to
        // interleaved 16-bit, and n frames in give n frames out.
        const int made =
            swr_alloc_set_opts2(&resampler_, &layout, AV_SAMPLE_FMT_S16, decoder_->sample_rate, &layout,
                                decoder_->sample_fmt, decoder_->sample_rate, 0, nullptr);
        // Released before the result is looked at, so the failure path below doesn't leak it.
        av_channel_layout_uninit(&layout);
        if (made < 0 || swr_init(resampler_) < 0)
            return false;
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (packet_ == nullptr || frame_ == nullptr)
            return false;
        channels_ = channels;
        sampleRate_ = decoder_->sample_rate;
        std::int64_t duration = st->duration;
        AVRational base = st->time_base;
        // Without a duration of the stream itself the container's is used, which counts
        // microseconds: 2500000 at 44100 Hz gives 110250 frames. If that is missing too, the count
        // is 0. The figure comes from the headers; where reading really ends is decided by the
        // decoder.
        if (duration == AV_NOPTS_VALUE || duration <= 0) {
            duration = format_->duration;
            base = AV_TIME_BASE_Q;
        }
        frames_ = duration > 0
                      ? std::uint64_t(av_rescale_q(duration, base, AVRational{1, decoder_->sample_rate}))
                      : 0;
        // Drops samples left from before a seek and lifts the end flags, without which a reader
        // that had reached its end would return nothing more.
        pending_.clear();
        pendingPos_ = 0;
        draining_ = false;
        ended_ = false;
        return true;
    }

    // Each of these calls accepts a null pointer and sets its pointer to null, so this works after
    // an open_ that stopped half way and may run more than once.
    void close_() {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        swr_free(&resampler_);
        avcodec_free_context(&decoder_);
        avformat_close_input(&format_);
    }

    // Decodes the next frame of the stream into `pending_`; false at the end or on an error.
    bool decodeMore_() {
        // Asks the decoder for a frame first and feeds a packet only when it wants more input,
        // since one packet can give no frame or several.
        while (!ended_) {
            const int got = avcodec_receive_frame(decoder_, frame_);
            if (got == 0) {
                const int n = frame_->nb_samples;
                // Sized for the most the conversion can give; it is cut down to the real count
                // afterwards.
                pending_.assign(std::size_t(std::max(n, 0)) * std::size_t(channels_), 0);
                pendingPos_ = 0;
                // Interleaved output has a single plane, so one pointer is enough for any number
                // of channels.
                std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(pending_.data())};
                const int converted =
                    n > 0 ? swr_convert(resampler_, out, n,
                                        const_cast<const std::uint8_t**>(frame_->extended_data), n)
                          : 0;
                av_frame_unref(frame_);
                if (converted < 0) {
                    ended_ = true;
                    return false;
                }
                // When nothing came out the block is empty and the loop goes on, so that true is
                // returned only with samples to read.
                pending_.resize(std::size_t(converted) * std::size_t(channels_));
                if (converted > 0)
                    return true;
                continue;
            }
            if (got == AVERROR_EOF) {
                ended_ = true;
                return false;
            }
            if (got != AVERROR(EAGAIN)) {
                ended_ = true;
                return false;
            }
            // The end was already announced and the decoder still wants input; stopping here keeps
            // the loop from running forever.
            if (draining_) {
                ended_ = true;
                return false;
            }
            // Feed the next packet of our stream, or the end.
            for (;;) {
                const int read = av_read_frame(format_, packet_);
                if (read < 0) {
                    // The decoder may still hold frames. The null packet makes it give them out,
                    // so the stream is not marked as ended yet. A read error is handled like the
                    // end of the file.
                    draining_ = true;
                    avcodec_send_packet(decoder_, nullptr);
                    break;
                }
                // Packets of other streams, such as a cover picture, are released and passed over.
                if (packet_->stream_index != stream_) {
                    av_packet_unref(packet_);
                    continue;
                }
                const int sent = avcodec_send_packet(decoder_, packet_);
                av_packet_unref(packet_);
                // A damaged packet is skipped; the decoder goes on with the next.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    ended_ = true;
                    return false;
                }
                break;
            }
        }
        return false;
    }

    // Kept because a seek opens the file again.
    fs::path path_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    // Interleaved samples of the last decoded frame; those from pendingPos_ on have not been
    // handed out.
    std::vector<std::int16_t> pending_;
    std::size_t pendingPos_ = 0;
    // Set once the null packet has been sent, while held frames may still follow; ended_ means
    // that no more will come until open_ runs again.
    bool draining_ = false;
    bool ended_ = false;
};

class WaveWriter final : public AudioFileWriter {
public:
    static std::unique_ptr<AudioFileWriter> create(const fs::path& path, double rate, int channels,
                                                   std::string& error) {
        SF_INFO info{};
        // The header holds a whole number of hertz, so 44099.7 becomes 44100.
        info.samplerate = int(std::lround(rate));
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (file == nullptr) {
            // There is no handle to ask after a failed open; null asks for the library's last
            // general error.
            error = sf_strerror(nullptr);
            return nullptr;
        }
        return std::unique_ptr<AudioFileWriter>(new WaveWriter(file));
    }
    // Closes the file of a writer that was given up before finish, which sets the handle to null
    // and so prevents a second close.
    ~WaveWriter() override {
        if (file_ != nullptr)
            sf_close(file_);
    }
    bool write(const std::int16_t* frames, std::size_t count) override {
        // A short count, as on a full disk, is taken as a failure of the whole write.
        if (sf_writef_short(file_, frames, sf_count_t(count)) != sf_count_t(count)) {
            error_ = sf_strerror(file_);
            return false;
        }
        return true;
    }
    // Closing brings the sizes in the WAVE header up to date and can itself fail, so its result is
    // passed on. No write may follow, as the handle is gone.
    bool finish() override {
        const int closed = sf_close(file_);
        file_ = nullptr;
        if (closed != 0)
            error_ = "the WAVE file could not be closed";
        return closed == 0;
    }

private:
    explicit WaveWriter(SNDFILE* file) : file_(file) {}
    SNDFILE* file_;
};

// AAC Low Complexity through FFmpeg's own encoder into an MPEG-4 audio file.
class AacWriter final : public AudioFileWriter {
public:
    static std::unique_ptr<AudioFileWriter> create(const fs::path& path, double rate, int channels,
                                                   std::string& error) {
        auto writer = std::unique_ptr<AacWriter>(new AacWriter);
        if (!writer->open_(path, int(std::lround(rate)), channels)) {
            // The text is copied out before the writer that holds it is destroyed.
            error = writer->error_;
            return nullptr;
        }
        return writer;
    }
    ~AacWriter() override { close_(); }

    // Splits the interleaved input into one plane per channel and encodes each time a full block
    // has gathered. With blocks of 1024, a write of 2500 frames encodes two and leaves 452 for the
    // next write or for finish.
    bool write(const std::int16_t* frames, std::size_t count) override {
        const std::size_t c = std::size_t(channels_);
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t ch = 0; ch < c; ++ch)
                planes_[ch].push_back(float(frames[i * c + ch]) / 32768.0f);
            // The planes grow in step, so the first one's size stands for all.
            if (planes_[0].size() == std::size_t(frameSize_) && !encodePending_())
                return false;
        }
        return true;
    }

    // The order is fixed: the short last block, then the null frame that draws out packets the
    // encoder still holds, then the trailer, then the close. The trailer carries the index,
    // without which players can't open the file.
    bool finish() override {
        if (!planes_[0].empty() && !encodePending_())
            return false;
        if (!encode_(nullptr))
            return false;
        const int trailer = av_write_trailer(format_);
        trailerWritten_ = true;
        if (trailer < 0) {
            error_ = "cannot end the file: " + avError(trailer);
            return false;
        }
        // Buffered data may reach the disk only here, so a failure counts. The call also sets the
        // pointer to null, which keeps close_ from closing it again.
        if (avio_closep(&format_->pb) < 0) {
            error_ = "cannot close the file";
            return false;
        }
        return true;
    }

private:
    // Returns false so that a caller can record the error and leave in one statement.
    bool fail_(const std::string& what, int code) {
        error_ = what + ": " + avError(code);
        return false;
    }

    bool open_(const fs::path& path, int rate, int channels) {
        channels_ = channels;
        // The muxer is named outright because the partial file's name ends in a random suffix,
        // from which FFmpeg could not guess the format.
        int code = avformat_alloc_output_context2(&format_, nullptr, "ipod", path.c_str());
        if (code < 0 || format_ == nullptr)
            return fail_("no MPEG-4 audio muxer", code);
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (codec == nullptr)
            return fail_("no AAC encoder", AVERROR_ENCODER_NOT_FOUND);
        stream_ = avformat_new_stream(format_, nullptr);
        encoder_ = avcodec_alloc_context3(codec);
        if (stream_ == nullptr || encoder_ == nullptr)
            return fail_("out of memory", AVERROR(ENOMEM));
        // FFmpeg's AAC encoder takes planar float, which is why write fills separate planes.
        encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder_->sample_rate = rate;
        av_channel_layout_default(&encoder_->ch_layout, channels);
        // 64 kbit/s for each channel, so stereo gets 128000.
        encoder_->bit_rate = 64000 * std::int64_t(channels);
        encoder_->profile = FF_PROFILE_AAC_LOW;
        // One tick is one frame, so time stamps are plain frame counts.
        encoder_->time_base = AVRational{1, rate};
        // An MPEG-4 file keeps the codec setup in its header and not in the packets. The flag must
        // be set before the encoder is opened, so that the setup is there when the parameters are
        // copied to the stream.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER)
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((code = avcodec_open2(encoder_, codec, nullptr)) < 0)
            return fail_("cannot open the AAC encoder", code);
        if ((code = avcodec_parameters_from_context(stream_->codecpar, encoder_)) < 0)
            return fail_("encoder parameters", code);
        // Only a wish: writing the header may change the stream's time base, so encode_ converts
        // the time stamps of each packet.
        stream_->time_base = encoder_->time_base;
        if ((code = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
            return fail_("cannot create the file", code);
        if ((code = avformat_write_header(format_, nullptr)) < 0)
            return fail_("cannot write the file header", code);
        // Known only after the encoder has been opened; 1024 stands in if it names no size.
        frameSize_ = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (frame_ == nullptr || packet_ == nullptr)
            return fail_("out of memory", AVERROR(ENOMEM));
        planes_.assign(std::size_t(channels), {});
        for (auto& plane : planes_)
            plane.reserve(std::size_t(frameSize_));
        return true;
    }

    // Sends what the planes hold as one frame. It is a full block when called from write; only the
    // last one, from finish, may be shorter.
    bool encodePending_() {
        const int n = int(planes_[0].size());
        // The unref at the end clears these fields, so they are set for each frame, and before the
        // buffer call, which works out its size from them.
        frame_->nb_samples = n;
        frame_->format = AV_SAMPLE_FMT_FLTP;
        frame_->sample_rate = encoder_->sample_rate;
        if (av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout) < 0)
            return fail_("channel layout", AVERROR(ENOMEM));
        int code = av_frame_get_buffer(frame_, 0);
        if (code < 0)
            return fail_("out of memory", code);
        for (int ch = 0; ch < channels_; ++ch)
            std::copy(planes_[std::size_t(ch)].begin(), planes_[std::size_t(ch)].end(),
                      reinterpret_cast<float*>(frame_->data[ch]));
        // The stamp is the number of frames sent before this one: 0, 1024, 2048 and so on.
        frame_->pts = samplesSent_;
        samplesSent_ += n;
        for (auto& plane : planes_)
            plane.clear();
        const bool ok = encode_(frame_);
        av_frame_unref(frame_);
        return ok;
    }

    // Sends one frame and writes every packet that is ready. A null frame starts the flush, after
    // which the loop runs to the end of the stream. Both "needs more input" and "end" count as
    // success.
    bool encode_(AVFrame* frame) {
        int code = avcodec_send_frame(encoder_, frame);
        if (code < 0)
            return fail_("cannot encode", code);
        for (;;) {
            code = avcodec_receive_packet(encoder_, packet_);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            if (code < 0)
                return fail_("cannot encode", code);
            av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            code = av_interleaved_write_frame(format_, packet_);
            av_packet_unref(packet_);
            if (code < 0)
                return fail_("cannot write", code);
        }
    }

    // Also serves a writer that failed or was never finished. The output must be closed before the
    // context that points to it is freed. The file itself stays on disk for the caller to remove.
    void close_() {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&encoder_);
        if (format_ != nullptr) {
            if (format_->pb != nullptr)
                avio_closep(&format_->pb);
            avformat_free_context(format_);
            format_ = nullptr;
        }
    }

    AVFormatContext* format_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    // Belongs to format_ and is freed with it.
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int channels_ = 0;
    int frameSize_ = 1024;
    // Frames handed to the encoder so far, which is the time stamp of the next block.
    std::int64_t samplesSent_ = 0;
    bool trailerWritten_ = false;
    std::vector<std::vector<float>> planes_;
};

// A fresh name beside `destination` that no listing of recordings shows.
fs::path partialPathFor(const fs::path& destination) {
    // "Take.m4a" becomes something like ".Take.m4a.partial-0012ab34". It lies in the same folder
    // so that the final rename stays within one file system and needs no copy.
    std::random_device random;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".partial-%08x", unsigned(random()));
    return destination.parent_path() / ("." + destination.filename().string() + suffix);
}

} // namespace

std::unique_ptr<AudioFileReader> AudioFileReader::open(const fs::path& path) {
    std::error_code ec;
    // With the error code passed in, a missing path or a folder gives null and throws nothing.
    if (!fs::is_regular_file(path, ec))
        return nullptr;
    if (auto reader = SndfileReader::open(path))
        return reader;
    quietFfmpeg();
    return FfmpegReader::open(path);
}

std::unique_ptr<AudioFileWriter> AudioFileWriter::create(const fs::path& path, std::uint32_t format,
                                                         double sampleRate, int channels,
                                                         std::string& error) {
    if (channels < 1 || sampleRate <= 0) {
        error = "no channels or no sample rate";
        return nullptr;
    }
    quietFfmpeg();
    // Any format other than AAC is written as 16-bit WAVE.
    return format == kAudioFormatMPEG4AAC ? AacWriter::create(path, sampleRate, channels, error)
                                          : WaveWriter::create(path, sampleRate, channels, error);
}

// If the file can't be opened the fields keep their initial values. For files read through FFmpeg
// the frame count is the one worked out from the headers.
AudioFileUtilities::AudioFileUtilities(const fs::path& path) {
    if (auto reader = AudioFileReader::open(path)) {
        frames = reader->frames();
        samplingRate = float(reader->sampleRate());
        numChannels = reader->channels();
    }
}

// Reads the file once from start to end and draws the bars of each block as it arrives, so memory
// use doesn't grow with the recording. A file that can't be read, or has no frames, leaves the
// picture undrawn.
ui::Image AudioFileUtilities::generateWaveImage(const fs::path& path, ui::Size size, double scale,
                                                const std::atomic<bool>* stop) {
    return ui::renderImage(size, scale, [&](ui::GraphicsContext& context) {
        const double w = size.width, h = size.height;
        const double areaLeft = 1.0, areaWidth = w - 2.0;
        if (areaWidth <= 0)
            return;
        auto reader = AudioFileReader::open(path);
        if (!reader)
            return;
        const std::uint64_t total = reader->frames();
        if (total == 0)
            return;
        const int c = reader->channels();
        const double N = double(total);
        const double W = areaWidth - 1.0;
        // The base line lies at 70 % of the height: at height 100 a full-scale peak reaches from
        // 70 up to 0 and down to 100.
        const double y0 = 0.7 * h;
        // An area one unit wide makes W zero, and the guard avoids dividing by it.
        const double invN = 1.0 / N, invW = W > 0 ? 1.0 / W : 0.0;
        QPainter& painter = context.painter();
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen lower(QColor(119, 119, 122), 3.0, Qt::SolidLine, Qt::FlatCap);
        QPen upper(QColor(153, 153, 154), 3.0, Qt::SolidLine, Qt::FlatCap);
        constexpr std::size_t kBlock = 16384;
        std::vector<std::int16_t> block(kBlock * std::size_t(c));
        std::uint64_t t = 0;
        // Looks a frame up by its number in the whole file and gives 0 outside the current block,
        // which keeps the access inside the buffer. With two or more channels it is the mean of
        // the first two: 100 and 50 give 75.
        auto value = [&](std::uint64_t frame, std::size_t n) -> int {
            if (frame < t || frame >= t + n)
                return 0;
            const std::int16_t* s = block.data() + (frame - t) * std::size_t(c);
            return c == 1 ? int(s[0]) : (int(s[0]) + int(s[1])) >> 1;
        };
        while (t < total) {
            // Checked once per block; after a stop the picture holds the bars drawn so far.
            if (stop != nullptr && stop->load(std::memory_order_relaxed))
                break;
            const std::size_t want = std::size_t(std::min<std::uint64_t>(kBlock, total - t));
            const std::size_t n = reader->read(block.data(), want);
            // The frame count may promise more than the decoder delivers; without this the loop
            // would never end.
            if (n == 0)
                break;
            // The block covers the columns from W*t/N up to W*(t+n)/N. With W 400 and N 65536, the
            // first 16384 frames give columns 0 to 99, so bars at 0, 4 up to 96, and the next
            // block starts at 100.
            const long end = long(std::trunc(W * double(t + n) * invN));
            for (long x = long(std::trunc(W * double(t) * invN)); x < end; x += 4) {
                // The frames behind one bar, b not included. With the same numbers the bar at x 4
                // covers frames 655 to 1309.
                const auto a = std::uint32_t(std::trunc(double(x) * (N - 1) * invW));
                const auto b = std::uint32_t(std::trunc(double(x + 4) * (N - 1) * invW));
                int hi = value(a, n), lo = hi;
                for (std::uint64_t f = std::uint64_t(a) + 1; f < b; ++f) {
                    const int v = value(f, n);
                    hi = std::max(hi, v);
                    lo = std::min(lo, v);
                }
                // The larger swing sets both halves, so they differ only in scale. The values are
                // int, so the size of -32768 fits.
                const double peak = std::max(std::abs(hi), std::abs(lo));
                const double X = areaLeft + 1 + double(x);
                painter.setPen(lower);
                painter.drawLine(QPointF(X, y0), QPointF(X, y0 + h * 0.3 * peak / 32768.0));
                painter.setPen(upper);
                painter.drawLine(QPointF(X, y0), QPointF(X, y0 - h * 0.7 * peak / 32768.0));
            }
            t += n;
        }
    });
}

// Copies length frames from location on into a new file and never replaces an existing one. A
// source that ends sooner gives a shorter file and still succeeds. Failures go to stderr and, if
// given, to error.
bool AudioFileUtilities::save(const fs::path& source, const fs::path& destination, std::uint64_t location,
                              std::uint64_t length, std::uint32_t format, std::string* error) {
    std::string why;
    auto failed = [&](int status, std::string what) {
        std::fprintf(stderr, "orvane: cannot save %s: %s\n", destination.c_str(), what.c_str());
        std::fprintf(stderr, "err = %d\n", status);
        if (error != nullptr)
            *error = std::move(what);
        return false;
    };
    std::error_code ec;
    // Looks at the link itself, so a symbolic link that leads nowhere also counts as existing.
    // Checking now spares a copy that could not be named at the end.
    if (fs::exists(fs::symlink_status(destination, ec)))
        return failed(kSaveStatusCreate, "the file exists already");
    auto reader = AudioFileReader::open(source);
    if (!reader)
        return failed(kSaveStatusOpen, "the recording cannot be read");
    // Starting at 0 needs no seek, which for an FFmpeg reader would mean opening the file a second
    // time.
    if (location > 0 && !reader->seek(location))
        return failed(kSaveStatusRead, "the recording is shorter than the start");
    const fs::path partial = partialPathFor(destination);
    bool ok = false;
    int status = kSaveStatusWrite;
    {
        // The inner block ends the writer's life, and with it the open file, before the partial
        // file is removed or renamed below.
        auto writer = AudioFileWriter::create(partial, format, reader->sampleRate(), reader->channels(), why);
        if (!writer) {
            fs::remove(partial, ec);
            return failed(kSaveStatusCreate, why);
        }
        constexpr std::size_t kBuffer = 1024;
        std::vector<std::int16_t> buffer;
        try {
            buffer.resize(kBuffer * std::size_t(reader->channels()));
        } catch (const std::bad_alloc&) {
            // The writer is let go first, so the file is closed when it is removed.
            writer.reset();
            fs::remove(partial, ec);
            return failed(kSaveStatusBuffer, "no memory for the copy");
        }
        std::uint64_t written = 0;
        ok = true;
        while (written < length) {
            const std::size_t n = reader->read(buffer.data(), kBuffer);
            if (n == 0)
                break;
            // Cuts the last block to the wanted length: for 2500 frames the blocks give 1024, 1024
            // and 452.
            const std::size_t keep = std::size_t(std::min<std::uint64_t>(n, length - written));
            if (!writer->write(buffer.data(), keep)) {
                ok = false;
                break;
            }
            written += keep;
        }
        // Finishing is tried only after clean writes; its failure makes the save fail too, as the
        // file would be incomplete.
        if (ok && !writer->finish())
            ok = false;
        if (!ok)
            why = writer->error();
        // An MPEG-4 file without a single AAC frame holds no audio stream a reader opens: refused.
        if (ok && written == 0 && format == kAudioFormatMPEG4AAC) {
            ok = false;
            why = "no frames to save: an AAC file needs at least one";
        }
    }
    if (!ok) {
        fs::remove(partial, ec);
        return failed(status, why);
    }
    // Into place without replacing anything that appeared meanwhile.
    if (!vesk::morv::renameWithoutReplacing(partial, destination)) {
        // Taken at once, because removing the partial file may change errno.
        const int code = errno;
        fs::remove(partial, ec);
        return failed(kSaveStatusCreate, std::string("cannot name the file: ") + std::strerror(code));
    }
    return true;
}

// Gives 32 lower-case hex digits, for empty input too. The bytes are viewed in place and not
// copied.
std::string MD5HexDigest(const void* bytes, std::size_t size) {
    return QCryptographicHash::hash(QByteArrayView(static_cast<const char*>(bytes), qsizetype(size)),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// Feeds the file through the hash from the device, so it need not fit in memory as a whole. An
// empty string means it could not be opened or read; a real digest is never empty.
std::string MD5HexDigestOfFile(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex().toStdString();
}

} // namespace vesk::bramel
