#include "app/engine/IPhoneAudioIO.h"

#include "app/engine/BramelAudioSession.h"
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
} // namespace

// Lets work queued for later (the delayed latency check, device events) find out whether the output
// still exists.
struct IPhoneAudioIO::Lifetime {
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
    static IPhoneAudioIO* instance =
        new IPhoneAudioIO(sampleRate, AudioSession::shared(), orvane::platform::foundation::UserDefaults::standard());
    return instance;
}

IPhoneAudioIO::IPhoneAudioIO(float sampleRate, AudioSession& session,
                             orvane::platform::foundation::UserDefaults& settings,
                             AudioRecorder::Options recorderOptions)
    : recorder_(std::make_unique<AudioRecorder>(sampleRate, true, std::move(recorderOptions))),
      sampleRate_(sampleRate),
      platformSession_(session),
      device_(session.device()),
      channelStorage_(static_cast<std::size_t>(kOutputBuses + kInputBuses) * kMaxFramesPerSlice * kChannels, 0.0f),
      lifetime_(std::make_shared<Lifetime>()) {
    for (std::uint32_t channel = 0; channel < kChannels; ++channel) {
        outputChannels_.push_back(channelStorage_.data() + static_cast<std::size_t>(channel) * kMaxFramesPerSlice);
    }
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
    // Device events arrive on the device's threads; the session wrapper lives on the main thread.
    std::weak_ptr<Lifetime> weak = lifetime_;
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
    setInterrupted(true);
    send_(kAudioIOEventStopped);
    platformSession_.postInterruption(AudioSession::kInterruptionBegan);
}

void IPhoneAudioIO::close() {
    device_.setEventHandler({});
    device_.close();
}

bool IPhoneAudioIO::isOpen() const { return device_.isOpen(); }

void IPhoneAudioIO::activate() { session_->setActive(true); }

void IPhoneAudioIO::deactivate() { session_->setActive(false); }

void IPhoneAudioIO::start() {
    send_(kAudioIOEventStarted);
    device_.start();
}

int IPhoneAudioIO::stop() {
    if (!device_.stop()) {
        return -1;
    }
    send_(kAudioIOEventStopped);
    return 0;
}

bool IPhoneAudioIO::isRunning() const { return device_.isOpen() && device_.isRunning(); }

void IPhoneAudioIO::ApplyBufferSize() {
    platformSession_.setPreferredIOBufferDuration(bufferSize_ / platformSession_.sampleRate());
    UpdateLatencyFromSession();
    std::weak_ptr<Lifetime> weak = lifetime_;
    DispatchQueue::global(DispatchQueue::QualityOfService::Background).asyncAfter(kLatencyRecheckDelay, [weak] {
        if (auto lifetime = weak.lock()) {
            lifetime->ifAlive([](IPhoneAudioIO& io) { io.UpdateLatencyFromSession(); });
        }
    });
}

void IPhoneAudioIO::UpdateLatencyFromSession() {
    const double duration = platformSession_.ioBufferDuration();
    const auto latency = static_cast<std::int64_t>(std::trunc(duration * kNanosecondsPerSecond)) * 2;
    if (latency != latency_.load(std::memory_order_acquire)) {
        latency_.store(latency, std::memory_order_release);
        send_(kAudioIOEventLatencyChanged);
    }
}

void IPhoneAudioIO::ResumeSessionCategory() {
    platformSession_.setCategory(AudioSession::Category::PlaybackMixWithOthers);
}

bool IPhoneAudioIO::IsIAAConnected() const { return session_->iaaConnected(); }

bool IPhoneAudioIO::IsBackgroundAudioRunnable() const { return session_->backgroundAudioRunnable(); }

float IPhoneAudioIO::GetCPULoad() const { return device_.isOpen() ? device_.cpuLoad() : 0.0f; }

void IPhoneAudioIO::send_(int code) {
    if (AudioIOListener* target = listener()) {
        target->OnAudioIOEvent(code);
    }
}

void IPhoneAudioIO::renderCallback_(void* context, float* interleaved, unsigned frames, const AudioTimeStamp& time) {
    static_cast<IPhoneAudioIO*>(context)->render_(interleaved, frames, time);
}

void IPhoneAudioIO::handleSuspendAndResume_(AudioIOListener* target) {
    if (suspendRequest_.load(std::memory_order_acquire) == 1) {
        suspendRequest_.store(2, std::memory_order_release);
        if (target != nullptr) {
            target->OnAudioIOEvent(kAudioIOEventStopped);
        }
    }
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

void IPhoneAudioIO::render_(float* interleaved, std::uint32_t frames, const AudioTimeStamp& time) {
    orvane::platform::audio::DenormalGuard denormals;
    AudioIOListener* target = listener();
    handleSuspendAndResume_(target);
    if (suspendRequest_.load(std::memory_order_acquire) != 0 || target == nullptr || !device_.isRunning()) {
        std::memset(interleaved, 0, static_cast<std::size_t>(frames) * channels_ * sizeof(float));
        return;
    }
    // The output's scheduling priority is raised once, by the device, when its audio thread starts.
    const double ticksPerFrame = kNanosecondsPerSecond / sampleRate_;
    const std::uint64_t firstHostTime =
        time.hostTimeValid ? time.hostTimeNs
                           : orvane::platform::dispatch::HostClock::nowNanoseconds() +
                                 static_cast<std::uint64_t>(std::max<std::int64_t>(0, getLatency()));
    float* left = outputChannels_[0];
    float* right = outputChannels_[1];
    for (std::uint32_t offset = 0; offset < frames;) {
        const std::uint32_t chunk = std::min(frames - offset, maxFramesPerSlice_);
        const auto hostTime = firstHostTime + static_cast<std::uint64_t>(offset * ticksPerFrame);
        target->Render(hostTime, inputChannels_, outputChannels_, chunk);
        recorder_->write(outputChannels_.data(), chunk);
        float* destination = interleaved + static_cast<std::size_t>(offset) * channels_;
        for (std::uint32_t i = 0; i < chunk; ++i) {
            destination[2 * i] = left[i];
            destination[2 * i + 1] = right[i];
        }
        offset += chunk;
    }
    if (sounding_ && static_cast<double>(firstHostTime) > static_cast<double>(nextHostTime_) + kGapFrames * ticksPerFrame) {
        target->OnAudioIOEvent(kAudioIOEventRenderGap);
    }
    if (frames > 0) {
        const float* last = interleaved + static_cast<std::size_t>(frames - 1) * channels_;
        sounding_ = std::max(std::fabs(last[0]), std::fabs(last[1])) > kSoundingThreshold;
    }
    nextHostTime_ = firstHostTime + static_cast<std::uint64_t>(frames * ticksPerFrame);
}

} // namespace vesk::morv
