#include "platform/audio/RtAudioDevice.h"

#include "platform/audio/AudioConstants.h"
#include "platform/audio/JackConnectionMonitor.h"
#include "platform/dispatch/DispatchConstants.h"

#include <RtAudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace orvane::platform::audio {

namespace {

// A running stream that has not called back for this long is taken as lost; the watchdog looks once a
// second (so a loss is noticed 2 to 3 s after the last block, and a stream at rest costs one wake-up a
// second).
constexpr auto kWatchdogPeriod = std::chrono::seconds(1);
constexpr auto kLostAfter = std::chrono::seconds(2);
// How long the device waits for RtAudio's own close of a stream whose JACK server went away.
constexpr auto kServerLossCloseWait = std::chrono::seconds(20);

RtAudio::Api toApi(RtAudioDevice::BackEnd backEnd) {
    switch (backEnd) {
    case RtAudioDevice::BackEnd::Jack: return RtAudio::UNIX_JACK;
    case RtAudioDevice::BackEnd::Alsa: return RtAudio::LINUX_ALSA;
    case RtAudioDevice::BackEnd::Pulse: return RtAudio::LINUX_PULSE;
    }
    return RtAudio::UNSPECIFIED;
}

bool isCompiled(RtAudio::Api api) {
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

// The output device to open: the one named `name`, else the default output; nothing when there is none.
std::optional<unsigned> findOutputDevice(RtAudio& rtAudio, const std::string& name) {
    const unsigned count = rtAudio.getDeviceCount();
    if (!name.empty()) {
        for (unsigned id = 0; id < count; ++id) {
            const RtAudio::DeviceInfo info = rtAudio.getDeviceInfo(id);
            if (info.probed && info.outputChannels >= 2 && info.name == name) {
                return id;
            }
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    const unsigned id = rtAudio.getDefaultOutputDevice();
    if (id < count && rtAudio.getDeviceInfo(id).outputChannels >= 2) {
        return id;
    }
    return std::nullopt;
}

} // namespace

std::optional<RtAudioDevice::BackEnd> RtAudioDevice::backEndFromName(std::string_view name) {
    if (name == "jack") {
        return BackEnd::Jack;
    }
    if (name == "alsa") {
        return BackEnd::Alsa;
    }
    if (name == "pulse") {
        return BackEnd::Pulse;
    }
    return std::nullopt;
}

std::optional<RtAudioDevice::BackEnd> RtAudioDevice::firstBackEndWithOutput() {
    for (BackEnd backEnd : {BackEnd::Jack, BackEnd::Alsa, BackEnd::Pulse}) {
        if (!isCompiled(toApi(backEnd))) {
            continue;
        }
        try {
            RtAudio rtAudio(toApi(backEnd));
            rtAudio.showWarnings(false);
            if (findOutputDevice(rtAudio, "")) {
                return backEnd;
            }
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

RtAudioDevice::RtAudioDevice(BackEnd backEnd, std::string deviceName, double sampleRate)
    : backEnd_(backEnd), deviceName_(std::move(deviceName)), wantedRate_(sampleRate), sampleRate_(sampleRate) {}

unsigned RtAudioDevice::chooseSampleRate(unsigned wanted, const std::vector<unsigned>& offered, unsigned preferred) {
    if (std::find(offered.begin(), offered.end(), wanted) != offered.end()) return wanted;
    if (preferred != 0) return preferred;
    unsigned above = 0, highest = 0;
    for (unsigned rate : offered) {
        if (rate >= wanted && (above == 0 || rate < above)) above = rate;
        highest = std::max(highest, rate);
    }
    return above != 0 ? above : highest;
}

RtAudioDevice::~RtAudioDevice() { close(); }

std::string RtAudioDevice::name() const {
    const std::string api = RtAudio::getApiName(toApi(backEnd_));
    return deviceName_.empty() ? api : api + ": " + deviceName_;
}

bool RtAudioDevice::open(const AudioStreamFormat& format, RenderCallback callback, void* context) {
    // The format's rate is the one asked for; the stream may run at the device's own.
    if (!acceptsFormat(open_, format, callback, format.sampleRate)) {
        return false;
    }
    wantedRate_ = format.sampleRate;
    format_ = format;
    callback_ = callback;
    context_ = context;
    bufferFrames_.store(std::clamp(format.bufferFrames, kMinBufferFrames, kMaxBufferFrames),
                        std::memory_order_relaxed);
    if (!openStream_()) {
        callback_ = nullptr;
        context_ = nullptr;
        return false;
    }
    open_ = true;
    startMonitor_();
    return true;
}

void RtAudioDevice::startMonitor_() {
    if (backEnd_ == BackEnd::Jack) {
        closedOnServerLoss_.store(false, std::memory_order_release);
        jackMonitor_ = JackConnectionMonitor::create(
            format_.clientName, [this] { report(AudioDeviceEvent::InterAppConnectionChanged); },
            [this] {
                // Also after stop(): the JACK stream still runs then, and RtAudio closes it on its own.
                if (streamRunning_.load(std::memory_order_acquire)) {
                    closedOnServerLoss_.store(true, std::memory_order_release);
                }
            });
    }
}

bool RtAudioDevice::openStream_() {
    try {
        rtAudio_ = std::make_unique<RtAudio>(toApi(backEnd_));
        rtAudio_->showWarnings(false);
        const std::optional<unsigned> device = findOutputDevice(*rtAudio_, deviceName_);
        if (!device) {
            lastError_ = "no audio output device on " + name();
            rtAudio_.reset();
            return false;
        }
        RtAudio::StreamParameters output;
        output.deviceId = *device;
        output.nChannels = format_.channels;
        RtAudio::StreamOptions options;
        options.flags = RTAUDIO_SCHEDULE_REALTIME; // RtAudio falls back to normal scheduling when refused
        options.priority = dispatch::kAudioThreadRealtimePriority;
        options.streamName = format_.clientName;
        unsigned frames = bufferFrames_.load(std::memory_order_relaxed);
        const RtAudio::DeviceInfo info = rtAudio_->getDeviceInfo(*device);
        unsigned rate = chooseSampleRate(static_cast<unsigned>(wantedRate_), info.sampleRates, info.preferredSampleRate);
        if (rate == 0) rate = static_cast<unsigned>(wantedRate_);
        rtAudio_->openStream(&output, nullptr, RTAUDIO_FLOAT32, rate, &frames, &RtAudioDevice::streamCallback_, this,
                             &options);
        const unsigned running = rtAudio_->getStreamSampleRate();
        sampleRate_.store(running != 0 ? double(running) : double(rate), std::memory_order_relaxed);
        bufferFrames_.store(frames, std::memory_order_relaxed);
        return true;
    } catch (const std::exception& error) {
        lastError_ = error.what();
        rtAudio_.reset();
        return false;
    }
}

void RtAudioDevice::closeStream_() {
    if (rtAudio_ == nullptr) {
        return;
    }
    streamRunning_.store(false, std::memory_order_release);
    try {
        if (rtAudio_->isStreamOpen()) {
            rtAudio_->closeStream();
        }
    } catch (const std::exception& error) {
        lastError_ = error.what();
    }
    rtAudio_.reset();
}

// When the JACK server goes away under a running stream, RtAudio closes that stream on a thread of its
// own, and closing a JACK client (the stream's or the monitor's) alongside it deadlocks inside libjack.
// So before the device touches the stream or the monitor it waits for that close to end. Should it never
// end, the RtAudio object and the monitor are left to it (not closed or destroyed under it).
bool RtAudioDevice::awaitServerLossClose_() {
    if (!closedOnServerLoss_.load(std::memory_order_acquire) || rtAudio_ == nullptr) {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + kServerLossCloseWait;
    while (rtAudio_->isStreamOpen()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            lastError_ = "the JACK stream did not close after its server went away";
            static_cast<void>(rtAudio_.release());
            static_cast<void>(jackMonitor_.release());
            running_.store(false, std::memory_order_release);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    closedOnServerLoss_.store(false, std::memory_order_release);
    return true;
}

void RtAudioDevice::close() {
    stop();
    awaitServerLossClose_();
    try {
        if (rtAudio_ != nullptr && rtAudio_->isStreamRunning()) {
            streamRunning_.store(false, std::memory_order_release);
            // Stopping a JACK stream waits for one more cycle of the server, which never comes when the
            // server goes away at this moment (quitting would hang for good); its last cycles carry
            // silence either way, so the stream is ended at once.
            if (backEnd_ == BackEnd::Jack) {
                rtAudio_->abortStream();
            } else {
                rtAudio_->stopStream();
            }
        }
    } catch (const std::exception& error) {
        lastError_ = error.what();
    }
    jackMonitor_.reset();
    closeStream_();
    open_ = false;
    callback_ = nullptr;
    context_ = nullptr;
}

bool RtAudioDevice::start() {
    if (!open_ || rtAudio_ == nullptr) {
        lastError_ = "the device is not open";
        return false;
    }
    if (running_.load(std::memory_order_acquire)) {
        return true;
    }
    running_.store(true, std::memory_order_release);
    try {
        // A JACK stream stopped by stop() still runs (silent): its ports keep their connections.
        if (!rtAudio_->isStreamRunning()) rtAudio_->startStream();
        streamRunning_.store(true, std::memory_order_release);
    } catch (const std::exception& error) {
        running_.store(false, std::memory_order_release);
        lastError_ = error.what();
        return false;
    }
    startWatchdog_();
    return true;
}

bool RtAudioDevice::stop() {
    stopWatchdog_();
    awaitServerLossClose_();
    if (!running_.exchange(false, std::memory_order_acq_rel) || rtAudio_ == nullptr) {
        return true;
    }
    if (backEnd_ == BackEnd::Jack && !closedOnServerLoss_.load(std::memory_order_acquire)) {
        // Deactivating the JACK client would drop every connection of its ports: the stream keeps
        // running and the owner renders silence while the device does not run. close() ends it.
        return true;
    }
    try {
        if (rtAudio_->isStreamRunning()) {
            streamRunning_.store(false, std::memory_order_release);
            rtAudio_->stopStream();
        }
    } catch (const std::exception& error) {
        lastError_ = error.what();
        return false;
    }
    return true;
}

void RtAudioDevice::setPreferredBufferFrames(unsigned frames) {
    frames = std::clamp(frames, kMinBufferFrames, kMaxBufferFrames);
    if (isRunning()) {
        format_.bufferFrames = frames; // taken at the next open
        return;
    }
    format_.bufferFrames = frames;
    if (open_ && backEnd_ == BackEnd::Jack) {
        return; // a JACK server runs at its own period: reopening would only drop the ports' connections
    }
    bufferFrames_.store(frames, std::memory_order_relaxed);
    if (open_) {
        awaitServerLossClose_();
        jackMonitor_.reset();
        closeStream_();
        open_ = openStream_();
        if (open_) {
            startMonitor_();
        }
    }
}

bool RtAudioDevice::isInterAppConnected() const {
    return jackMonitor_ != nullptr && jackMonitor_->isConnectedToOtherClients();
}

int RtAudioDevice::streamCallback_(void* output, void*, unsigned frames, double, unsigned, void* user) {
    auto* self = static_cast<RtAudioDevice*>(user);
    auto* out = static_cast<float*>(output);
    const std::uint64_t began = self->load_.begin();
    // The stream's host time is not given to us: the block's first frame is heard after the output's
    // latency, which the owner adds when it finds the time stamp not valid.
    self->callback_(self->context_, out, frames, AudioTimeStamp{});
    self->load_.end(began, frames, self->sampleRate_.load(std::memory_order_relaxed));
    self->callbacks_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void RtAudioDevice::startWatchdog_() {
    stopWatchdog_();
    {
        std::lock_guard lock(watchdogMutex_);
        watchdogStop_ = false;
    }
    watchdog_ = std::thread([this] { watchdogLoop_(); });
}

void RtAudioDevice::stopWatchdog_() {
    {
        std::lock_guard lock(watchdogMutex_);
        watchdogStop_ = true;
    }
    watchdogWake_.notify_all();
    if (watchdog_.joinable() && watchdog_.get_id() != std::this_thread::get_id()) {
        watchdog_.join();
    }
}

void RtAudioDevice::watchdogLoop_() {
    unsigned long lastCount = callbacks_.load(std::memory_order_relaxed);
    auto lastProgress = std::chrono::steady_clock::now();
    std::unique_lock lock(watchdogMutex_);
    while (!watchdogWake_.wait_for(lock, kWatchdogPeriod, [this] { return watchdogStop_; })) {
        const unsigned long count = callbacks_.load(std::memory_order_relaxed);
        const auto now = std::chrono::steady_clock::now();
        if (count != lastCount) {
            lastCount = count;
            lastProgress = now;
            continue;
        }
        if (now - lastProgress >= kLostAfter) {
            running_.store(false, std::memory_order_release);
            lock.unlock();
            report(AudioDeviceEvent::DeviceLost);
            return;
        }
    }
}

} // namespace orvane::platform::audio
