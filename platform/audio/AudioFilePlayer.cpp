/*
 * Decodes a sound file whole into two float channels and plays it through a Rubber Band stretcher,
 * so that speed can change with or without pitch. Decoding yields a complete result or an error
 * text. The player keeps that audio, the stretcher and the two positions in one track, swapped
 * under a mutex on load and unload. Control calls change rate, position or algorithm under the
 * mutex and feed the stretcher ahead while playing. The render path tries the same mutex,
 * alternates between retrieving output and feeding source, and publishes its state to atomics that
 * the plain getters read without locking.
 */
#include "platform/audio/AudioFilePlayer.h"

#include "platform/audio/DenormalGuard.h"

#include <rubberband/RubberBandStretcher.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace orvane::platform::audio {

namespace {

using RubberBand::RubberBandStretcher;

// These limits are checked before any frame is read. The lowest rate also keeps later divisions by
// the file's rate away from zero, and the channel limit bounds the read buffer at 4096 * 64 =
// 262,144 floats.
constexpr int kMinFileSampleRate = 1000;
constexpr int kMaxFileSampleRate = 384000;
constexpr int kMaxFileChannels = 64;
constexpr sf_count_t kReadChunkFrames = 4096;
constexpr std::array<const char*, 8> kPlayableExtensions = {"wav",  "wave", "aif", "aiff",
                                                            "flac", "ogg",  "oga", "mp3"};

} // namespace

// The extension is compared without its dot and in any case: "WAV" matches, ".wav" does not. It
// judges the name alone; the content is judged by DecodeAudioFile.
bool IsPlayableAudioFileExtension(const std::string& extension) {
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(kPlayableExtensions.begin(), kPlayableExtensions.end(), lower) !=
           kPlayableExtensions.end();
}

namespace {

// Why `path` cannot be opened as a file, before a decoder looks at it; empty when it can.
std::string unopenableFileReason(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Tested before ec, because a missing path may set ec too and would then give the system's
    // text instead of this one.
    if (status.type() == std::filesystem::file_type::not_found)
        return "the file does not exist";
    if (ec)
        return ec.message();
    if (status.type() == std::filesystem::file_type::directory)
        return "it is a folder, not a file";
    // The status follows symbolic links, so a link to a plain file passes. A FIFO stops here;
    // opening one for reading could block until something writes to it.
    if (status.type() != std::filesystem::file_type::regular)
        return "it is not a regular file";
    // If the size cannot be read, the call returns a nonzero value and sets ec, so the file is not
    // reported as empty and the access check below decides.
    if (std::filesystem::file_size(path, ec) == 0 && !ec)
        return "the file is empty (0 bytes)";
    if (::access(path.c_str(), R_OK) != 0)
        return std::error_code(errno, std::generic_category()).message();
    return {};
}

// libsndfile's text of a failed read, without its "Error : " lead.
std::string decoderText(SNDFILE* file) {
    std::string text = sf_strerror(file);
    if (text.rfind("Error : ", 0) == 0)
        text.erase(0, 8);
    // The caller puts this text inside parentheses in its own sentence, so closing full stops go:
    // "Error : bad data." becomes "bad data".
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

// On failure `out` keeps what it held and `error` says why; on success `error` is not touched.
// Frames are collected in a local and moved out at the end, so a caller does not see half a file.
bool DecodeAudioFile(const std::filesystem::path& path, DecodedAudioFile& out, std::string& error) {
    if (std::string reason = unopenableFileReason(path); !reason.empty()) {
        error = reason;
        return false;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        // The library's own text is no help here (an MP3 it cannot parse says the file does not exist).
        error = "it is not an audio file the player reads (WAVE, AIFF, FLAC, Ogg or MP3), or it is damaged";
        return false;
    }
    // Closes the file on each return below, after the return's own expressions have run, so
    // decoderText can still ask the open handle.
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{file};
    if (info.channels < 1 || info.channels > kMaxFileChannels || info.samplerate < kMinFileSampleRate ||
        info.samplerate > kMaxFileSampleRate) {
        error = "its audio format is not supported (" + std::to_string(info.channels) + " channels at " +
                std::to_string(info.samplerate) + " Hz)";
        return false;
    }
    // The length limit in frames depends on the file's rate: 20 minutes at 44100 Hz are 52,920,000
    // frames.
    const auto maxFrames = sf_count_t(AudioFilePlayer::kMaxFileSeconds * info.samplerate);
    DecodedAudioFile audio;
    audio.sampleRate = info.samplerate;
    // The header's frame count serves just to reserve memory. Clamping it keeps a negative or huge
    // claim from becoming a huge allocation; the real length is what the reads deliver.
    const auto expected = std::clamp<sf_count_t>(info.frames, 0, maxFrames);
    audio.left.reserve(std::size_t(expected));
    audio.right.reserve(std::size_t(expected));
    std::vector<float> chunk(std::size_t(kReadChunkFrames * info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_float(file, chunk.data(), kReadChunkFrames);
        // Zero or less ends the loop both at the end of the file and on a read error; sf_error
        // after the loop tells them apart.
        if (got <= 0)
            break;
        // Checked before the chunk is appended, so the vectors stay within the limit even when the
        // header understated the length. A file of exactly maxFrames passes.
        if (sf_count_t(audio.left.size()) + got > maxFrames) {
            error = "it is longer than 20 minutes";
            return false;
        }
        for (sf_count_t i = 0; i < got; ++i) {
            const float* frame = chunk.data() + i * info.channels;
            audio.left.push_back(frame[0]);
            // A mono file plays on both sides; of more than two channels the first two are kept
            // and the others dropped.
            audio.right.push_back(info.channels > 1 ? frame[1] : frame[0]);
        }
    }
    // A read error refuses the file even if earlier chunks decoded well, so a damaged file does
    // not load as a shorter one.
    if (sf_error(file) != SF_ERR_NO_ERROR) {
        error = "the file is damaged or cut short (" + decoderText(file) + ")";
        return false;
    }
    if (audio.left.empty()) {
        error = "the file holds no sound";
        return false;
    }
    out = std::move(audio);
    return true;
}

// ---- Player -----------------------------------------------------------------------------------------------

struct AudioFilePlayer::Track {
    DecodedAudioFile audio;
    std::unique_ptr<RubberBandStretcher> stretcher;
    // Runs ahead of heardFrames by what the stretcher still holds, so a restart sets it back from
    // heardFrames.
    std::size_t sourcePos = 0;    // next source frame handed to the stretcher
    double heardFrames = 0.0;     // source frames heard so far
    std::size_t padRemaining = 0; // silent frames still to hand over before the file's first
    std::size_t skipOutput = 0;   // output frames still to drop (the stretcher's start delay)
    bool fedFinal = false;
    double ratioRate = 1.0; // the rate the stretcher's ratios are set for
    // Sized once in load to kMaxFeedFrames, so feeding and retrieving do not grow them on the
    // audio thread; no block may exceed that size. `zeros` is read but not written after that.
    std::vector<float> inL, inR, outL, outR, zeros;
};

AudioFilePlayer::AudioFilePlayer(double outputSampleRate) : outputRate_(outputSampleRate) {}

AudioFilePlayer::~AudioFilePlayer() = default;

// Decoding runs without the lock, so the old file can go on playing meanwhile. A failed load
// leaves the player empty rather than with the old file.
bool AudioFilePlayer::load(const std::filesystem::path& path, std::string& error) {
    DecodedAudioFile audio;
    if (!DecodeAudioFile(path, audio, error)) {
        unload();
        return false;
    }
    load(std::move(audio));
    return true;
}

void AudioFilePlayer::load(DecodedAudioFile audio) {
    // The buffers and the stretcher are built before the lock is taken, which keeps the time short
    // in which a render finds it held and gives silence.
    auto track = std::make_unique<Track>();
    track->audio = std::move(audio);
    track->inL.assign(kMaxFeedFrames, 0.0f);
    track->inR.assign(kMaxFeedFrames, 0.0f);
    track->outL.assign(kMaxFeedFrames, 0.0f);
    track->outR.assign(kMaxFeedFrames, 0.0f);
    track->zeros.assign(kMaxFeedFrames, 0.0f);
    makeStretcher_(*track);
    // Declared outside the locked block so that the old track is freed after the mutex is
    // released.
    std::unique_ptr<Track> old;
    {
        std::lock_guard lock(mutex_);
        restart_(*track);
        old = std::move(track_);
        track_ = std::move(track);
        // A new file starts paused at its beginning; playing needs a later setRate.
        rate_ = 0.0;
        reachedEnd_ = false;
        publish_();
    }
}

// Called with mutex_ held, after a change to the rate, position, track or end flag. The end flag
// is stored last with release order, so a thread that reads it as set with acquire order also sees
// the time and rate stored before it.
void AudioFilePlayer::publish_() {
    publishedRate_.store(rate_, std::memory_order_relaxed);
    publishedTime_.store(track_ ? track_->heardFrames / track_->audio.sampleRate : 0.0,
                         std::memory_order_relaxed);
    publishedDuration_.store(track_ ? track_->audio.seconds() : 0.0, std::memory_order_relaxed);
    publishedLoaded_.store(track_ != nullptr, std::memory_order_relaxed);
    publishedEnd_.store(reachedEnd_, std::memory_order_release);
}

void AudioFilePlayer::unload() {
    // Declared before the lock, so it is destroyed after it: the track's memory is freed with the
    // mutex already released.
    std::unique_ptr<Track> old;
    std::lock_guard lock(mutex_);
    old = std::move(track_);
    rate_ = 0.0;
    reachedEnd_ = false;
    publish_();
}

bool AudioFilePlayer::isLoaded() const {
    return publishedLoaded_.load(std::memory_order_relaxed);
}

double AudioFilePlayer::duration() const {
    return publishedDuration_.load(std::memory_order_relaxed);
}

// Zero, a negative or non-finite rate, or an empty player means pause. After the end, setting a
// rate alone just reaches the end again; seek back first, then set the rate.
void AudioFilePlayer::setRate(double rate) {
    std::lock_guard lock(mutex_);
    rate_ = (std::isfinite(rate) && rate > 0.0 && track_) ? rate : 0.0;
    // ratioRate outlives a pause: going from 1.5 to 0 and back to 1.5 leaves the stretcher and its
    // buffered sound as they were.
    if (rate_ > 0.0 && track_ && rate_ != track_->ratioRate) {
        track_->ratioRate = rate_;
        applyRatios_(*track_);
    }
    primeIfPlaying_();
    publish_();
}

double AudioFilePlayer::rate() const {
    return publishedRate_.load(std::memory_order_relaxed);
}

void AudioFilePlayer::setAlgorithm(Algorithm algorithm) {
    std::lock_guard lock(mutex_);
    if (algorithm == algorithm_)
        return;
    algorithm_ = algorithm;
    if (track_) {
        // The engine options are fixed when a stretcher is constructed, so a change needs a new
        // one. restart_ then resumes from heardFrames; nothing published changes.
        makeStretcher_(*track_);
        restart_(*track_);
        primeIfPlaying_();
    }
}

AudioFilePlayer::Algorithm AudioFilePlayer::algorithm() const {
    std::lock_guard lock(mutex_);
    return algorithm_;
}

void AudioFilePlayer::setVolume(float gain) {
    std::lock_guard lock(mutex_);
    // The finite test comes first because clamp would pass a NaN through into the samples.
    volume_ = std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 0.0f;
}

float AudioFilePlayer::volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

void AudioFilePlayer::seek(double seconds) {
    std::lock_guard lock(mutex_);
    if (!track_)
        return;
    const double total = double(track_->audio.frames());
    const double target = std::isfinite(seconds) ? seconds * track_->audio.sampleRate : 0.0;
    // Must precede restart_, which takes the next source frame from it.
    track_->heardFrames = std::clamp(target, 0.0, total);
    reachedEnd_ = false;
    restart_(*track_);
    primeIfPlaying_();
    publish_();
}

double AudioFilePlayer::currentTime() const {
    return publishedTime_.load(std::memory_order_relaxed);
}

// Reports one end once. The first test spares a polling caller the lock; the flag is read again
// under it, because a seek or load in between may have cleared it.
bool AudioFilePlayer::takeReachedEnd() {
    if (!publishedEnd_.load(std::memory_order_acquire))
        return false;
    std::lock_guard lock(mutex_);
    const bool ended = reachedEnd_;
    reachedEnd_ = false;
    publish_();
    return ended;
}

void AudioFilePlayer::makeStretcher_(Track& track) const {
    RubberBandStretcher::Options options = RubberBandStretcher::OptionProcessRealTime;
    switch (algorithm_) {
    case Algorithm::Finer:
        options |= RubberBandStretcher::OptionEngineFiner;
        break;
    case Algorithm::FasterShortWindow:
        options |= RubberBandStretcher::OptionEngineFaster | RubberBandStretcher::OptionWindowShort |
                   RubberBandStretcher::OptionPitchHighConsistency;
        break;
    case Algorithm::Faster:
    // Varispeed uses the same engine options as Faster; the difference lies in the pitch that
    // applyRatios_ sets.
    case Algorithm::Varispeed:
        options |= RubberBandStretcher::OptionEngineFaster | RubberBandStretcher::OptionPitchHighConsistency;
        break;
    }
    track.stretcher =
        std::make_unique<RubberBandStretcher>(std::size_t(track.audio.sampleRate), kChannels, options);
    // Tells the stretcher the largest block feed_ hands over, before any processing starts.
    track.stretcher->setMaxProcessSize(kMaxFeedFrames);
    applyRatios_(track);
}

// Source frames at the file's rate become output frames at the output's rate, `ratioRate` times faster;
// the pitch is kept, or follows the rate under varispeed.
void AudioFilePlayer::applyRatios_(Track& track) const {
    // For a 44100 Hz file on a 48000 Hz output at rate 2, this is about 1.088, the time ratio
    // 0.544 and the pitch scale 0.919, which cancels the rise from playing at the higher output
    // rate. Under varispeed the scale is 1.8375, an octave up.
    const double fileToOutput = outputRate_ / track.audio.sampleRate;
    track.stretcher->setTimeRatio(fileToOutput / track.ratioRate);
    const double pitch = (algorithm_ == Algorithm::Varispeed ? track.ratioRate : 1.0) / fileToOutput;
    track.stretcher->setPitchScale(pitch);
}

// Begins again at heardFrames, which it leaves alone. The ratios are set before the pad and delay
// are asked for, since both depend on them.
void AudioFilePlayer::restart_(Track& track) const {
    track.stretcher->reset();
    applyRatios_(track);
    track.sourcePos = std::size_t(std::llround(track.heardFrames));
    track.padRemaining = track.stretcher->getPreferredStartPad();
    track.skipOutput = track.stretcher->getStartDelay();
    track.fedFinal = false;
}

// The stretcher sets up its resampler (allocating it) in the first chunk it processes after a reset. While
// the file plays, the owner hands over here, under the lock, what the render loop would hand over next
// (input while no output is waiting, until the first output or the end), so that chunk runs on this
// thread; the calls reach the stretcher in the same order either way, so the output is the same.
void AudioFilePlayer::primeIfPlaying_() {
    if (!track_ || rate_ <= 0.0)
        return;
    Track& track = *track_;
    for (unsigned turn = 0; turn < kMaxPrimeTurns; ++turn) {
        // Zero means input is wanted; a positive count is output waiting for the render loop, a
        // negative one means the stretcher has finished. If the turn limit is reached first, the
        // render loop feeds the rest.
        if (track.stretcher->available() != 0 || track.fedFinal)
            return;
        feed_(track);
    }
}

void AudioFilePlayer::renderCallback(void* context, float* interleaved, unsigned frames,
                                     const AudioTimeStamp&) {
    // The context given to the device must be the player itself. The callback carries no channel
    // count, so channelsHint_ must equal the stream's, or the frames written here would not match
    // the buffer.
    auto* player = static_cast<AudioFilePlayer*>(context);
    player->render(interleaved, player->channelsHint_, frames);
}

void AudioFilePlayer::render(float* interleaved, unsigned channels, unsigned frames) {
    DenormalGuard denormals;
    // Silence comes first, so an early return, a paused player or a file that ends inside the
    // block leaves no stale samples.
    std::fill(interleaved, interleaved + std::size_t(frames) * channels, 0.0f);
    // The audio thread must not wait for a control call. If the lock is taken, this block is
    // silent and the position stands still.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !track_ || rate_ <= 0.0)
        return;
    renderLocked_(*track_, interleaved, channels, frames);
    publish_();
}

// Hands over one block per call: first the silent pad, then source frames, then an end mark if
// none has been given. The caller holds mutex_.
void AudioFilePlayer::feed_(Track& track) {
    auto& st = *track.stretcher;
    std::size_t need = st.getSamplesRequired();
    // A stretcher that names no need still gets a quarter buffer, so that each turn moves on; a
    // larger need is cut to the buffers' size.
    need = need == 0 ? kMaxFeedFrames / 4 : std::min<std::size_t>(need, kMaxFeedFrames);
    const float* zeros[kChannels] = {track.zeros.data(), track.zeros.data()};
    if (track.padRemaining > 0) {
        const std::size_t n = std::min(need, track.padRemaining);
        st.process(zeros, n, false);
        track.padRemaining -= n;
        return;
    }
    const std::size_t total = track.audio.frames();
    if (track.sourcePos < total) {
        const std::size_t n = std::min(need, total - track.sourcePos);
        std::copy_n(track.audio.left.data() + track.sourcePos, n, track.inL.data());
        std::copy_n(track.audio.right.data() + track.sourcePos, n, track.inR.data());
        track.sourcePos += n;
        const float* in[kChannels] = {track.inL.data(), track.inR.data()};
        // The last source block carries the end mark. With 1000 frames left and a need of 400, the
        // blocks are 400, 400 and 200, the third marked final.
        track.fedFinal = track.sourcePos >= total;
        st.process(in, n, track.fedFinal);
        return;
    }
    // Reached when a restart begins at the very end, as after a seek there: no source block is
    // left to carry the mark, so an empty one does.
    st.process(zeros, 0, true);
    track.fedFinal = true;
}

void AudioFilePlayer::renderLocked_(Track& track, float* interleaved, unsigned channels, unsigned frames) {
    auto& st = *track.stretcher;
    // One output frame stands for this many source frames: 0.91875 for a 44100 Hz file at rate 1
    // on a 48000 Hz output.
    const double sourcePerOutput = track.audio.sampleRate * rate_ / outputRate_;
    const double total = double(track.audio.frames());
    unsigned produced = 0;
    // Each turn either retrieves output or hands input over; the bound keeps a misbehaving stretcher
    // from holding the audio thread.
    for (unsigned turn = 0; produced < frames && turn < frames + 64; ++turn) {
        const int available = st.available();
        if (available > 0) {
            // The start delay is asked for on top of the frames still needed. With 256 needed, 100
            // to skip and enough output and room, 356 are retrieved, 100 dropped and 256 kept.
            const std::size_t want = std::min<std::size_t>(
                {std::size_t(available), kMaxFeedFrames, std::size_t(frames - produced + track.skipOutput)});
            float* out[kChannels] = {track.outL.data(), track.outR.data()};
            const std::size_t got = st.retrieve(out, want);
            const std::size_t drop = std::min(got, track.skipOutput);
            track.skipOutput -= drop;
            const std::size_t keep = std::min<std::size_t>(got - drop, frames - produced);
            for (std::size_t i = 0; i < keep; ++i) {
                float* frame = interleaved + std::size_t(produced + i) * channels;
                const float l = track.outL[drop + i] * volume_, r = track.outR[drop + i] * volume_;
                if (channels == 1) {
                    frame[0] = 0.5f * (l + r);
                } else {
                    // Channels beyond the second keep the silence written by render.
                    frame[0] = l;
                    frame[1] = r;
                }
            }
            produced += unsigned(keep);
            // Dropped frames do not count as heard. The minimum holds the position at the file's
            // end when the stretcher's output runs a little longer.
            track.heardFrames = std::min(total, track.heardFrames + double(keep) * sourcePerOutput);
            continue;
        }
        // Waiting output was tried first, so the tail is heard before this point. What was already
        // written to the block stays, and the rest is silent.
        if (available < 0 || track.fedFinal) {
            // Played to its end: the player pauses there.
            track.heardFrames = total;
            // A zero rate makes later renders return early; render publishes it with the end flag
            // right after this returns.
            rate_ = 0.0;
            reachedEnd_ = true;
            return;
        }
        feed_(track);
    }
}

} // namespace orvane::platform::audio
