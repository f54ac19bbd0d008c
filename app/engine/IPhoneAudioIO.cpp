/*
 * Connects a pull-style output device to the app's listener and keeps that connection going.
 * open() registers a static callback, and each device block then passes through render_, which
 * settles suspend and resume requests, works out the block's host time and fills the buffer,
 * either chunk by chunk or through a converter that pulls frames back by way of ConverterFeed.
 * Silence travels up as a return value and ends as a memset on the device's buffer. Requests and
 * latency cross threads as atomics, while queued work reaches the object through a shared Lifetime
 * record that the destructor clears.
 */
#include "app/engine/IPhoneAudioIO.h"

#include "app/engine/BramelAudioSession.h"
#include "extension/audiounit/CFsConverterWrapper.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/DenormalGuard.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/HostClock.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vesk::morv {

using orvane::platform::audio::AudioDeviceEvent;
using orvane::platform::audio::AudioSession;
using orvane::platform::audio::AudioStreamFormat;
using orvane::platform::audio::AudioTimeStamp;
using orvane::platform::dispatch::DispatchQueue;

namespace {
constexpr double kNanosecondsPerSecond = 1e9;
// The latency is read again this long after a buffer size was applied (the device may settle late).
constexpr auto kLatencyRecheckDelay = std::chrono::seconds(1);
// How often a lost device is tried again.
constexpr auto kReopenInterval = std::chrono::milliseconds(500);
// Device frames converted in one pass (longer device blocks take several).
constexpr std::uint32_t kConvertedPassFrames = 4096;
// A block whose clock reading is this far from where the frame count puts it starts the count again.
constexpr double kBlockTimeResyncNanoseconds = 2'000'000.0;
// Share of the difference between the clock reading and the count taken at each block (follows drift).
constexpr double kBlockTimeFollow = 0.01;

// Two planar channels into interleaved stereo frames.
void interleave(const float* const* planar, float* destination, std::uint32_t frames) {
    const float* left = planar[0];
    const float* right = planar[1];
    for (std::uint32_t i = 0; i < frames; ++i) {
        destination[2 * i] = left[i];
        destination[2 * i + 1] = right[i];
    }
}
} // namespace

// Hands the converter's requests for output-rate frames to the listener.
class IPhoneAudioIO::ConverterFeed final : public OrvaneAUv3::CFsConvListener {
public:
    explicit ConverterFeed(IPhoneAudioIO& io) : io_(io) {}
    void OnFsConvProcessReplacing(float**, float** outputs, std::uint32_t frames) override {
        render_(outputs, frames, true);
    }
    bool OnFsConvRenderUnlessSilent(float**, float** outputs, std::uint32_t frames) override {
        return render_(outputs, frames, false);
    }

private:
    // Relies on IPhoneAudioIO::render_ having set convertedTarget_ and convertedHostTime_ for the
    // current device block. Each request moves the time on by its own length at the output's rate,
    // so several requests within one block get consecutive times: 512 frames at 44,100 Hz add
    // 11,609,977 ns.
    bool render_(float** outputs, std::uint32_t frames, bool writeSilence) {
        const bool unwritten =
            io_.renderPlanar_(io_.convertedTarget_, outputs, frames, io_.convertedHostTime_, writeSilence);
        io_.convertedHostTime_ +=
            static_cast<std::uint64_t>(double(frames) * kNanosecondsPerSecond / io_.sampleRate_);
        return unwritten;
    }

    IPhoneAudioIO& io_;
};

// Lets work queued for later (the delayed latency check, device events) find out whether the output
// still exists.
struct IPhoneAudioIO::Lifetime {
    // Held for the whole of ifAlive's work, so the destructor, which clears io under the same
    // mutex, waits until running work has finished. The mutex is not recursive: work must neither
    // call ifAlive on the same record nor destroy the output.
    std::mutex mutex;
    IPhoneAudioIO* io = nullptr;

    template <typename F> void ifAlive(F&& work) {
        std::lock_guard lock(mutex);
        if (io != nullptr) {
            work(*io);
        }
    }
};

IPhoneAudioIO* IPhoneAudioIO::GetInstance(float sampleRate) {
    // Nothing here deletes the instance, so static destruction at exit does not tear down the
    // output while other threads may still use it.
    static IPhoneAudioIO* instance = new IPhoneAudioIO(
        sampleRate, AudioSession::shared(), orvane::platform::foundation::UserDefaults::standard());
    return instance;
}

IPhoneAudioIO::IPhoneAudioIO(float sampleRate, AudioSession& session,
                             orvane::platform::foundation::UserDefaults& settings,
                             AudioRecorder::Options recorderOptions)
    : recorder_(std::make_unique<AudioRecorder>(sampleRate, true, std::move(recorderOptions))),
      sampleRate_(sampleRate), platformSession_(session), device_(session.device()),
      channelStorage_(static_cast<std::size_t>(kOutputBuses + kInputBuses) * kMaxFramesPerSlice * kChannels,
                      0.0f),
      lifetime_(std::make_shared<Lifetime>()) {
    // Channel 0 starts at sample 0 of the storage and channel 1 at sample 2048. These pointers
    // stay in use for the object's life, so channelStorage_ must not be resized afterwards. With
    // no input buses, inputChannels_ stays empty.
    for (std::uint32_t channel = 0; channel < kChannels; ++channel) {
        outputChannels_.push_back(channelStorage_.data() +
                                  static_cast<std::size_t>(channel) * kMaxFramesPerSlice);
    }
    // The order from here on matters: ApplyBufferSize queues work that looks up io through
    // lifetime_, and it divides bufferSize_, which has to come from the session wrapper first.
    lifetime_->io = this;
    session_ = std::make_unique<bramel::BramelAudioSession>(session, settings);
    session_->setIo(this);
    bufferSize_ = session_->defaultAudioBufferSize();
    ResumeSessionCategory();
    ApplyBufferSize();
    session_->setActive(true);
}

IPhoneAudioIO::~IPhoneAudioIO() {
    {
        // Cleared before anything is torn down: work already queued then finds null and does
        // nothing. The device is closed before the recorder goes, because the render callback
        // writes to the recorder.
        std::lock_guard lock(lifetime_->mutex);
        lifetime_->io = nullptr;
    }
    if (device_.isRunning() && device_.stop()) {
        send_(kAudioIOEventStopped);
    }
    close();
    recorder_.reset();
    session_.reset();
}

bool IPhoneAudioIO::open() {
    // An open device is left exactly as it is, so a caller that wants a fresh stream has to call
    // close() first, as tryReopen_ does.
    if (device_.isOpen()) {
        return true;
    }
    AudioStreamFormat format;
    format.sampleRate = sampleRate_;
    format.channels = channels_;
    format.bufferFrames = device_.bufferFrames();
    format.clientName = kClientName;
    if (!device_.open(format, &IPhoneAudioIO::renderCallback_, this)) {
        return false;
    }
    // A device at another rate than the output's: its frames come through the converter.
    const double deviceRate = device_.sampleRate();
    // The rate is read back after opening because the device need not run at the one requested.
    // With an output at 44,100 Hz and a device at 48,000 Hz a converter is built; with equal
    // rates, or a reported rate of 0, any earlier converter is dropped and render_ takes the
    // direct path.
    if (deviceRate > 0.0 && deviceRate != double(sampleRate_)) {
        if (converterFeed_ == nullptr)
            converterFeed_ = std::make_unique<ConverterFeed>(*this);
        converter_ = std::make_unique<OrvaneAUv3::CFsConverterWrapper>(converterFeed_.get());
        converter_->setInputSampleRate(sampleRate_);
        converter_->setOutputSampleRate(float(deviceRate));
        // Holds both channels of one pass, left in the first 4096 samples and right in the next
        // 4096. Sizing it here keeps render_ from allocating it on the audio thread.
        deviceStorage_.assign(std::size_t{kConvertedPassFrames} * kChannels, 0.0f);
    } else {
        converter_.reset();
    }
    // Zero means that no count is running, so the first block without a device time starts from
    // the clock.
    expectedBlockTime_ = 0.0;
    // Device events arrive on the device's threads; the session wrapper lives on the main thread.
    std::weak_ptr<Lifetime> weak = lifetime_;
    // The handler and the queued block hold weak pointers only, so a late event cannot keep the
    // record alive, and ifAlive checks once more on the main thread that the output still exists.
    device_.setEventHandler([weak](AudioDeviceEvent event) {
        DispatchQueue::main().async([weak, event] {
            if (auto lifetime = weak.lock()) {
                lifetime->ifAlive([event](IPhoneAudioIO& io) {
                    if (event == AudioDeviceEvent::InterAppConnectionChanged) {
                        io.session().checkIAAConnection();
                    } else {
                        io.deviceLost_();
                    }
                });
            }
        });
    });
    session_->setupRoutingClient(&device_);
    // The device may have chosen another buffer size than the one asked for (a JACK server runs at its
    // own period): the latency follows what it chose.
    UpdateLatencyFromSession();
    return true;
}

void IPhoneAudioIO::deviceLost_() {
    // The device stopped on its own: the output counts as interrupted while running, and the listener
    // hears that it stopped. Interruption observers hear of it through the session.
    device_.stop();
    // Set before the reopen is scheduled, since tryReopen_ gives up when the flag is off.
    setInterrupted(true);
    send_(kAudioIOEventStopped);
    platformSession_.postInterruption(AudioSession::kInterruptionBegan);
    scheduleReopen_();
}

void IPhoneAudioIO::scheduleReopen_() {
    std::weak_ptr<Lifetime> weak = lifetime_;
    // Fires once. A failed tryReopen_ schedules the next attempt, so the retries end as soon as
    // one succeeds or the interruption is over.
    DispatchQueue::main().asyncAfter(kReopenInterval, [weak] {
        if (auto lifetime = weak.lock())
            lifetime->ifAlive([](IPhoneAudioIO& io) { io.tryReopen_(); });
    });
}

void IPhoneAudioIO::tryReopen_() {
    if (!interrupted_)
        return; // started again some other way
    // The lost stream is closed and a new one opened; once the device takes it the interruption ends,
    // and the session wrapper starts the output again.
    close();
    if (!open()) {
        scheduleReopen_();
        return;
    }
    platformSession_.postInterruption(AudioSession::kInterruptionEnded);
}

void IPhoneAudioIO::close() {
    // The handler goes first, so that closing the device does not itself get reported as a device
    // event. open() installs a new one.
    device_.setEventHandler({});
    device_.close();
}

bool IPhoneAudioIO::isOpen() const {
    return device_.isOpen();
}

double IPhoneAudioIO::deviceSampleRate() const {
    return device_.isOpen() ? device_.sampleRate() : 0.0;
}

void IPhoneAudioIO::activate() {
    session_->setActive(true);
}

void IPhoneAudioIO::deactivate() {
    session_->setActive(false);
}

void IPhoneAudioIO::start() {
    // Sent before the device starts, so the listener can prepare before the first block is asked
    // of it.
    send_(kAudioIOEventStarted);
    device_.start();
}

int IPhoneAudioIO::stop() {
    // A device that refuses to stop gives -1 and no event, so the listener is not told of a stop
    // that did not happen.
    if (!device_.stop()) {
        return -1;
    }
    send_(kAudioIOEventStopped);
    return 0;
}

bool IPhoneAudioIO::isRunning() const {
    return device_.isOpen() && device_.isRunning();
}

void IPhoneAudioIO::ApplyBufferSize() {
    // Turns frames into seconds: 512 frames at a session rate of 44,100 Hz ask for about 11.6 ms.
    platformSession_.setPreferredIOBufferDuration(bufferSize_ / platformSession_.sampleRate());
    UpdateLatencyFromSession();
    std::weak_ptr<Lifetime> weak = lifetime_;
    DispatchQueue::global(DispatchQueue::QualityOfService::Background)
        .asyncAfter(kLatencyRecheckDelay, [weak] {
            if (auto lifetime = weak.lock()) {
                // Runs on a background queue, so the listener can receive the latency event on a
                // thread other than the main one.
                lifetime->ifAlive([](IPhoneAudioIO& io) { io.UpdateLatencyFromSession(); });
            }
        });
}

void IPhoneAudioIO::UpdateLatencyFromSession() {
    const double duration = platformSession_.ioBufferDuration();
    // Truncated to whole nanoseconds before doubling, so the result is always even: a duration of
    // 512 / 44,100 s gives 11,609,977 ns and a latency of 23,219,954 ns. An unchanged value sends
    // nothing, which makes repeated calls harmless.
    const auto latency = static_cast<std::int64_t>(std::trunc(duration * kNanosecondsPerSecond)) * 2;
    if (latency != latency_.load(std::memory_order_acquire)) {
        latency_.store(latency, std::memory_order_release);
        send_(kAudioIOEventLatencyChanged);
    }
}

void IPhoneAudioIO::ResumeSessionCategory() {
    platformSession_.setCategory(AudioSession::Category::PlaybackMixWithOthers);
}

bool IPhoneAudioIO::IsIAAConnected() const {
    return session_->iaaConnected();
}

bool IPhoneAudioIO::IsBackgroundAudioRunnable() const {
    return session_->backgroundAudioRunnable();
}

float IPhoneAudioIO::GetCPULoad() const {
    return device_.isOpen() ? device_.cpuLoad() : 0.0f;
}

void IPhoneAudioIO::send_(int code) {
    if (AudioIOListener* target = listener()) {
        target->OnAudioIOEvent(code);
    }
}

void IPhoneAudioIO::renderCallback_(void* context, float* interleaved, unsigned frames,
                                    const AudioTimeStamp& time) {
    static_cast<IPhoneAudioIO*>(context)->render_(interleaved, frames, time);
}

void IPhoneAudioIO::handleSuspendAndResume_(AudioIOListener* target) {
    // suspendRequest_ goes from 0 (none) to 1 (asked for) to 2 (in effect); the step to 2 makes
    // the stop event go out once rather than at every block. Without a listener the state still
    // advances.
    if (suspendRequest_.load(std::memory_order_acquire) == 1) {
        suspendRequest_.store(2, std::memory_order_release);
        if (target != nullptr) {
            target->OnAudioIOEvent(kAudioIOEventStopped);
        }
    }
    // A resume request is consumed even when nothing is suspended, and then sends no event. If
    // both requests are waiting at the same block, the listener hears stopped and then started,
    // and that block is rendered normally.
    if (resumeRequest_.load(std::memory_order_acquire) == 1) {
        resumeRequest_.store(0, std::memory_order_release);
        if (suspendRequest_.load(std::memory_order_acquire) != 0) {
            suspendRequest_.store(0, std::memory_order_release);
            if (target != nullptr) {
                target->OnAudioIOEvent(kAudioIOEventStarted);
            }
        }
    }
}

std::uint64_t IPhoneAudioIO::blockHostTime_(std::uint32_t frames, double deviceRate,
                                            const AudioTimeStamp& time) {
    if (time.hostTimeValid)
        return time.hostTimeNs;
    // Estimates when the block will be heard: the present time plus the output latency.
    const double measured = double(orvane::platform::dispatch::HostClock::nowNanoseconds()) +
                            double(std::max<std::int64_t>(0, getLatency()));
    double blockTime = expectedBlockTime_;
    // A small difference is followed gently, a large one at once. If the count says 1,000,000 ns
    // and the clock 1,500,000 ns, the block gets 1,005,000 ns; a difference of 3 ms would exceed
    // the 2 ms limit and take the clock's value directly.
    if (blockTime == 0.0 || std::fabs(measured - blockTime) > kBlockTimeResyncNanoseconds) {
        blockTime = measured;
    } else {
        blockTime += (measured - blockTime) * kBlockTimeFollow;
    }
    expectedBlockTime_ = blockTime + double(frames) * kNanosecondsPerSecond / deviceRate;
    return static_cast<std::uint64_t>(blockTime);
}

bool IPhoneAudioIO::maySkipSilence_() const {
    const MixSource* source = mixSource_.load(std::memory_order_acquire);
    return (source == nullptr || source->idle()) && !recorder_->isRecording();
}

bool IPhoneAudioIO::renderChunk_(AudioIOListener* target, std::uint32_t frames, std::uint64_t hostTime,
                                 bool skipSilence) {
    // A true result leaves before the recorder and the mix source are reached, so callers may pass
    // skipSilence only after maySkipSilence_ has agreed. `frames` must not exceed 2048, the room
    // each output channel has.
    if (skipSilence) {
        if (target->RenderUnlessSilent(hostTime, inputChannels_, outputChannels_, frames))
            return true;
    } else {
        target->Render(hostTime, inputChannels_, outputChannels_, frames);
    }
    recorder_->write(outputChannels_.data(), frames);
    if (MixSource* source = mixSource_.load(std::memory_order_acquire)) {
        source->mixInto(outputChannels_.data(), channels_, frames);
    }
    return false;
}

bool IPhoneAudioIO::renderPlanar_(AudioIOListener* target, float* const* outputs, std::uint32_t frames,
                                  std::uint64_t hostTime, bool writeSilence) {
    const double ticksPerFrame = kNanosecondsPerSecond / sampleRate_;
    // Skipping ends with the first written chunk, so unwritten frames are always the leading ones.
    // For 5000 frames the chunks are 2048, 2048 and 904: if only the last one sounds, the first
    // 4096 frames are zeroed then and the 904 copied behind them. If all three are silent,
    // `outputs` stays untouched and the result is true.
    bool skipSilence = !writeSilence && maySkipSilence_();
    std::uint32_t unwritten = 0; // leading frames left unwritten (+0)
    for (std::uint32_t offset = 0; offset < frames;) {
        const std::uint32_t chunk = std::min(frames - offset, maxFramesPerSlice_);
        if (renderChunk_(target, chunk, hostTime + static_cast<std::uint64_t>(offset * ticksPerFrame),
                         skipSilence)) {
            unwritten += chunk;
            offset += chunk;
            continue;
        }
        // Once a chunk is written, so is the silence held back for the earlier ones and every later chunk.
        for (std::uint32_t c = 0; c < channels_; ++c) {
            std::memset(outputs[c], 0, sizeof(float) * unwritten);
            std::memcpy(outputs[c] + offset, outputChannels_[c], sizeof(float) * chunk);
        }
        unwritten = 0;
        skipSilence = false;
        offset += chunk;
    }
    // A request for zero frames counts as written, not as silent.
    return frames > 0 && unwritten == frames;
}

void IPhoneAudioIO::render_(float* interleaved, std::uint32_t frames, const AudioTimeStamp& time) {
    orvane::platform::audio::DenormalGuard denormals;
    AudioIOListener* target = listener();
    // Handled before the check below, so a resume takes effect in this very block. While
    // suspended, the callback keeps running and writes silence.
    handleSuspendAndResume_(target);
    if (suspendRequest_.load(std::memory_order_acquire) != 0 || target == nullptr || !device_.isRunning()) {
        std::memset(interleaved, 0, static_cast<std::size_t>(frames) * channels_ * sizeof(float));
        // Time passes uncounted during silence, so the count starts again at the next rendered
        // block. sounding_ and nextHostTime_ keep their values, so a pause that cut off sound is
        // reported as a gap afterwards.
        expectedBlockTime_ = 0.0;
        return;
    }
    // The output's scheduling priority is raised once, by the device, when its audio thread starts.
    const double deviceRate = converter_ != nullptr ? device_.sampleRate() : double(sampleRate_);
    const double ticksPerFrame = kNanosecondsPerSecond / deviceRate;
    const std::uint64_t firstHostTime = blockHostTime_(frames, deviceRate, time);
    // Silence at rest is written once, into the device's buffer, instead of passing through the
    // listener's, the recorder's and the converter's buffers.
    if (converter_ != nullptr) {
        // Both must be set before the converter runs, because ConverterFeed reads them when it is
        // asked for frames. Starting the time afresh at each device block keeps rounding, and
        // requests longer or shorter than the block, from adding up.
        convertedTarget_ = target;
        convertedHostTime_ = firstHostTime;
        float* planar[kChannels] = {deviceStorage_.data(), deviceStorage_.data() + kConvertedPassFrames};
        for (std::uint32_t offset = 0; offset < frames;) {
            const std::uint32_t pass = std::min(frames - offset, kConvertedPassFrames);
            float* destination = interleaved + static_cast<std::size_t>(offset) * channels_;
            if (converter_->processReplacingUnlessSilent(nullptr, planar, pass)) {
                std::memset(destination, 0, sizeof(float) * pass * channels_);
            } else {
                interleave(planar, destination, pass);
            }
            offset += pass;
        }
    } else {
        const bool skipSilence = maySkipSilence_();
        for (std::uint32_t offset = 0; offset < frames;) {
            const std::uint32_t chunk = std::min(frames - offset, maxFramesPerSlice_);
            // Computed from the block's start for each chunk rather than added up, so truncation
            // to whole nanoseconds does not accumulate.
            const auto hostTime = firstHostTime + static_cast<std::uint64_t>(offset * ticksPerFrame);
            float* destination = interleaved + static_cast<std::size_t>(offset) * channels_;
            // Each chunk is settled separately here, since silence can go straight to its place in
            // the device's buffer and need not be held back as in renderPlanar_.
            if (renderChunk_(target, chunk, hostTime, skipSilence)) {
                std::memset(destination, 0, sizeof(float) * chunk * channels_);
            } else {
                interleave(outputChannels_.data(), destination, chunk);
            }
            offset += chunk;
        }
    }
    // A late block matters only if the previous one ended in sound, since a break in silence is
    // not heard. At 48,000 Hz the tolerance of 48 frames is 1 ms. The listener is told after this
    // block has been rendered.
    if (sounding_ && static_cast<double>(firstHostTime) >
                         static_cast<double>(nextHostTime_) + kGapFrames * ticksPerFrame) {
        target->OnAudioIOEvent(kAudioIOEventRenderGap);
    }
    if (frames > 0) {
        const float* last = interleaved + static_cast<std::size_t>(frames - 1) * channels_;
        // The louder channel of the last frame decides: magnitudes of 0.00005 and 0.0002 count as
        // sounding. An empty block leaves the earlier answer in place.
        sounding_ = std::max(std::fabs(last[0]), std::fabs(last[1])) > kSoundingThreshold;
    }
    nextHostTime_ = firstHostTime + static_cast<std::uint64_t>(frames * ticksPerFrame);
}

} // namespace vesk::morv
