#include "platform/audio/RtAudioDevice.h"

#include "platform/audio/AudioConstants.h"
#include "platform/audio/JackConnectionMonitor.h"
#include "platform/dispatch/BoundedServerCalls.h"
#include "platform/dispatch/DispatchConstants.h"
#include "platform/dispatch/ThreadCancellation.h"

#include <RtAudio.h>
#include <jack/jack.h>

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
// How long a JACK server that answers again may take to run a stalled stream again before the stream
// counts as dropped by it.
constexpr auto kStalledStreamGrace = std::chrono::seconds(2);
// The client that asks whether the JACK server answers.
constexpr const char* kJackProbeClient = "Orvane probe";

RtAudio::Api toApi(RtAudioDevice::BackEnd backEnd) {
    switch (backEnd) {
    case RtAudioDevice::BackEnd::Jack:
        return RtAudio::UNIX_JACK;
    case RtAudioDevice::BackEnd::Alsa:
        return RtAudio::LINUX_ALSA;
    case RtAudioDevice::BackEnd::Pulse:
        return RtAudio::LINUX_PULSE;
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

const char* RtAudioDevice::nameOfBackEnd(BackEnd backEnd) {
    switch (backEnd) {
    case BackEnd::Jack:
        return "jack";
    case BackEnd::Alsa:
        return "alsa";
    case BackEnd::Pulse:
        return "pulse";
    }
    return "";
}

std::optional<RtAudioDevice::BackEnd> RtAudioDevice::firstBackEndWithOutput() {
    for (BackEnd backEnd : {BackEnd::Jack, BackEnd::Alsa, BackEnd::Pulse}) {
        if (!isCompiled(toApi(backEnd))) {
            continue;
        }
        // Listing JACK's devices opens a client of the server: asked on a worker for a bounded time.
        auto found = std::make_shared<bool>(false);
        auto probe = [found, api = toApi(backEnd)] {
            try {
                RtAudio rtAudio(api);
                rtAudio.showWarnings(false);
                *found = findOutputDevice(rtAudio, "").has_value();
            } catch (const std::exception&) {
            }
        };
        if (backEnd == BackEnd::Jack) {
            if (!dispatch::BoundedServerCalls::jack().run(probe))
                continue;
        } else {
            probe();
        }
        if (*found) {
            return backEnd;
        }
    }
    return std::nullopt;
}

RtAudioDevice::JackServerState RtAudioDevice::jackServerState() {
    auto answer = std::make_shared<JackServerState>(JackServerState::NotRunning);
    const bool answered = dispatch::BoundedServerCalls::jack().run([answer] {
        jack_status_t status{};
        jack_client_t* client = jack_client_open(kJackProbeClient, JackNoStartServer, &status);
        if (client == nullptr)
            return;
        *answer = JackServerState::Answers;
        jack_client_close(client);
    });
    return answered ? *answer : JackServerState::NotAnswering;
}

// One RtAudio object and the stream it opens; what a server call made on it found is kept here until the
// device reads it. The stream's callbacks come here first: a stream given up (its server did not answer)
// renders silence should its server ever run it.
struct RtAudioDevice::Stream {
    std::unique_ptr<RtAudio> rtAudio;
    RtAudioDevice* device = nullptr;
    unsigned channels = 2;
    std::atomic<bool> live{true};
    // Callbacks of the stream so far, silent ones included.
    std::atomic<unsigned long> calls{0};
    std::string error;
    unsigned rate = 0;
    unsigned frames = 0;

    void closeNow(bool abort) {
        try {
            if (rtAudio != nullptr && rtAudio->isStreamRunning()) {
                if (abort) {
                    rtAudio->abortStream();
                } else {
                    rtAudio->stopStream();
                }
            }
            if (rtAudio != nullptr && rtAudio->isStreamOpen()) {
                rtAudio->closeStream();
            }
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        rtAudio.reset();
    }
};

RtAudioDevice::RtAudioDevice(BackEnd backEnd, std::string deviceName, double sampleRate)
    : backEnd_(backEnd), deviceName_(std::move(deviceName)), wantedRate_(sampleRate),
      sampleRate_(sampleRate) {}

unsigned RtAudioDevice::chooseSampleRate(unsigned wanted, const std::vector<unsigned>& offered,
                                         unsigned preferred) {
    if (std::find(offered.begin(), offered.end(), wanted) != offered.end())
        return wanted;
    if (preferred != 0)
        return preferred;
    unsigned above = 0, highest = 0;
    for (unsigned rate : offered) {
        if (rate >= wanted && (above == 0 || rate < above))
            above = rate;
        highest = std::max(highest, rate);
    }
    return above != 0 ? above : highest;
}

RtAudioDevice::~RtAudioDevice() {
    close();
    // A stream kept over a stall is ended now, as far as its server lets it.
    endStream_();
}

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
    if (stalled_.load(std::memory_order_acquire) && stream_ != nullptr) {
        switch (resumeStalledStream_()) {
        case StalledStream::Resumed:
            open_ = true;
            return true;
        case StalledStream::StillStalled:
            return false;
        case StalledStream::Closed:
            break;
        }
    }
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

RtAudioDevice::StalledStream RtAudioDevice::resumeStalledStream_() {
    if (!closedOnServerLoss_.load(std::memory_order_acquire)) {
        if (stream_->calls.load(std::memory_order_acquire) != stalledCalls_) {
            // The server runs the stream again: its client, ports and connections are as they were.
            stalled_.store(false, std::memory_order_release);
            answeredSince_.reset();
            stream_->live.store(true, std::memory_order_release);
            return StalledStream::Resumed;
        }
        switch (jackServerState()) {
        case JackServerState::NotAnswering:
            answeredSince_.reset();
            lastError_ = dispatch::BoundedServerCalls::kJackNoAnswer;
            return StalledStream::StillStalled;
        case JackServerState::NotRunning:
            // Gone without a word to the monitor: RtAudio closes the running stream on its own as well.
            closedOnServerLoss_.store(true, std::memory_order_release);
            break;
        case JackServerState::Answers: {
            const auto now = std::chrono::steady_clock::now();
            if (!answeredSince_)
                answeredSince_ = now;
            if (now - *answeredSince_ < kStalledStreamGrace) {
                lastError_ = "the JACK server does not run the stream yet";
                return StalledStream::StillStalled;
            }
            break;
        }
        }
    }
    // The server went away, or answers but no longer runs the stream: it is closed, which frees its
    // client's name for the stream opened next.
    endStream_();
    return StalledStream::Closed;
}

void RtAudioDevice::endStream_() {
    stalled_.store(false, std::memory_order_release);
    answeredSince_.reset();
    awaitServerLossClose_();
    jackMonitor_.reset();
    if (stream_ == nullptr)
        return;
    streamRunning_.store(false, std::memory_order_release);
    std::shared_ptr<Stream> stream = std::move(stream_);
    // Stopping a JACK stream waits for one more cycle of the server, which never comes when the server
    // goes away at this moment (quitting would hang for good); its last cycles carry silence either way,
    // so the stream is ended at once.
    if (serverCall_(stream, [abort = backEnd_ == BackEnd::Jack](Stream& s) { s.closeNow(abort); }) &&
        !stream->error.empty()) {
        lastError_ = stream->error;
    }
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
    auto stream = std::make_shared<Stream>();
    stream->device = this;
    stream->channels = format_.channels;
    stream->frames = bufferFrames_.load(std::memory_order_relaxed);
    const bool answered = serverCall_(stream, [api = toApi(backEnd_), deviceName = deviceName_,
                                               format = format_, wantedRate = wantedRate_,
                                               name = name()](Stream& s) {
        try {
            s.rtAudio = std::make_unique<RtAudio>(api);
            s.rtAudio->showWarnings(false);
            const std::optional<unsigned> device = findOutputDevice(*s.rtAudio, deviceName);
            if (!device) {
                s.error = "no audio output device on " + name;
                s.rtAudio.reset();
                return;
            }
            RtAudio::StreamParameters output;
            output.deviceId = *device;
            output.nChannels = format.channels;
            RtAudio::StreamOptions options;
            options.flags = RTAUDIO_SCHEDULE_REALTIME; // RtAudio falls back to normal scheduling when refused
            options.priority = dispatch::kAudioThreadRealtimePriority;
            options.streamName = format.clientName;
            const RtAudio::DeviceInfo info = s.rtAudio->getDeviceInfo(*device);
            unsigned rate = chooseSampleRate(static_cast<unsigned>(wantedRate), info.sampleRates,
                                             info.preferredSampleRate);
            if (rate == 0)
                rate = static_cast<unsigned>(wantedRate);
            s.rtAudio->openStream(&output, nullptr, RTAUDIO_FLOAT32, rate, &s.frames,
                                  &RtAudioDevice::streamCallback_, &s, &options);
            const unsigned running = s.rtAudio->getStreamSampleRate();
            s.rate = running != 0 ? running : rate;
        } catch (const std::exception& error) {
            s.error = error.what();
            s.rtAudio.reset();
        }
    });
    if (!answered) {
        return false;
    }
    if (stream->rtAudio == nullptr) {
        lastError_ = stream->error;
        return false;
    }
    sampleRate_.store(double(stream->rate), std::memory_order_relaxed);
    bufferFrames_.store(stream->frames, std::memory_order_relaxed);
    stream_ = std::move(stream);
    return true;
}

bool RtAudioDevice::serverCall_(const std::shared_ptr<Stream>& stream, std::function<void(Stream&)> work) {
    stream->error.clear();
    if (backEnd_ != BackEnd::Jack) {
        work(*stream);
        return true;
    }
    const bool answered = dispatch::BoundedServerCalls::jack().run(
        [stream, work = std::move(work)] { work(*stream); }, [stream] { stream->closeNow(true); });
    if (!answered) {
        stream->live.store(false, std::memory_order_release);
        lastError_ = dispatch::BoundedServerCalls::kJackNoAnswer;
    }
    return answered;
}

void RtAudioDevice::giveUp_() {
    stalled_.store(false, std::memory_order_release);
    if (stream_ != nullptr)
        stream_->live.store(false, std::memory_order_release);
    stream_.reset();
    jackMonitor_.reset();
    streamRunning_.store(false, std::memory_order_release);
    running_.store(false, std::memory_order_release);
    open_ = false;
}

void RtAudioDevice::closeStream_() {
    if (stream_ == nullptr) {
        return;
    }
    streamRunning_.store(false, std::memory_order_release);
    std::shared_ptr<Stream> stream = std::move(stream_);
    if (serverCall_(stream, [](Stream& s) { s.closeNow(false); }) && !stream->error.empty()) {
        lastError_ = stream->error;
    }
}

// When the JACK server goes away under a running stream, RtAudio closes that stream on a thread of its
// own, and closing a JACK client (the stream's or the monitor's) alongside it deadlocks inside libjack.
// So before the device touches the stream or the monitor it waits for that close to end. Should it never
// end, the RtAudio object and the monitor are left to it (not closed or destroyed under it).
bool RtAudioDevice::awaitServerLossClose_() {
    if (!closedOnServerLoss_.load(std::memory_order_acquire) || stream_ == nullptr ||
        stream_->rtAudio == nullptr) {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + kServerLossCloseWait;
    while (stream_->rtAudio->isStreamOpen()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            lastError_ = "the JACK stream did not close after its server went away";
            stream_->live.store(false, std::memory_order_release);
            auto& calls = dispatch::BoundedServerCalls::jack();
            calls.keep(std::move(stream_));
            if (jackMonitor_ != nullptr) {
                jackMonitor_->detachCallbacks();
                calls.abandon(std::move(jackMonitor_));
            }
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
    const bool serverStalled =
        stalled_.load(std::memory_order_acquire) || dispatch::BoundedServerCalls::jack().stalled();
    if (backEnd_ == BackEnd::Jack && serverStalled && stream_ != nullptr &&
        !closedOnServerLoss_.load(std::memory_order_acquire)) {
        // The server stalled under the stream but still holds its client: the stream is kept, silent,
        // for the next open to take up (closing it would only wait for the server, and a stream opened
        // beside it would be another client under other names). The callback stays set: the stream
        // does not call it while it is not live.
        stalled_.store(true, std::memory_order_release);
        if (open_) {
            stream_->live.store(false, std::memory_order_release);
            stalledCalls_ = stream_->calls.load(std::memory_order_acquire);
            answeredSince_.reset();
        }
        open_ = false;
        return;
    }
    endStream_();
    open_ = false;
    callback_ = nullptr;
    context_ = nullptr;
}

bool RtAudioDevice::start() {
    if (!open_ || stream_ == nullptr) {
        lastError_ = "the device is not open";
        return false;
    }
    if (running_.load(std::memory_order_acquire)) {
        return true;
    }
    running_.store(true, std::memory_order_release);
    // A JACK stream stopped by stop() still runs (silent): its ports keep their connections. So does one
    // taken up again after its server stalled, which needs no call to the server (that may still be
    // busy with a call made during the stall).
    std::shared_ptr<Stream> stream = stream_;
    if (backEnd_ == BackEnd::Jack && stream->rtAudio != nullptr && stream->rtAudio->isStreamRunning() &&
        !closedOnServerLoss_.load(std::memory_order_acquire)) {
        streamRunning_.store(true, std::memory_order_release);
        startWatchdog_();
        return true;
    }
    const bool answered = serverCall_(stream, [](Stream& s) {
        try {
            if (!s.rtAudio->isStreamRunning())
                s.rtAudio->startStream();
        } catch (const std::exception& error) {
            s.error = error.what();
        }
    });
    if (!answered || !stream->error.empty()) {
        running_.store(false, std::memory_order_release);
        if (!answered) {
            giveUp_();
        } else {
            lastError_ = stream->error;
        }
        return false;
    }
    streamRunning_.store(true, std::memory_order_release);
    startWatchdog_();
    return true;
}

bool RtAudioDevice::stop() {
    stopWatchdog_();
    awaitServerLossClose_();
    if (!running_.exchange(false, std::memory_order_acq_rel) || stream_ == nullptr) {
        return true;
    }
    if (backEnd_ == BackEnd::Jack && !closedOnServerLoss_.load(std::memory_order_acquire)) {
        // Deactivating the JACK client would drop every connection of its ports: the stream keeps
        // running and the owner renders silence while the device does not run. close() ends it.
        return true;
    }
    streamRunning_.store(false, std::memory_order_release);
    std::shared_ptr<Stream> stream = stream_;
    const bool answered = serverCall_(stream, [](Stream& s) {
        try {
            if (s.rtAudio->isStreamRunning())
                s.rtAudio->stopStream();
        } catch (const std::exception& error) {
            s.error = error.what();
        }
    });
    if (!answered) {
        giveUp_();
        return true;
    }
    if (!stream->error.empty()) {
        lastError_ = stream->error;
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
    // Not while closed: the monitor of a stream kept over a stall is not asked while its server stalls.
    return open_ && jackMonitor_ != nullptr && jackMonitor_->isConnectedToOtherClients();
}

int RtAudioDevice::streamCallback_(void* output, void*, unsigned frames, double, unsigned, void* user) {
    // A JACK stream's thread may be cancelled under us when its server goes away (see ThreadCancellation.h).
    const int cancellation = dispatch::holdOffCancellation();
    auto& stream = *static_cast<Stream*>(user);
    stream.calls.fetch_add(1, std::memory_order_release);
    renderBlock_(stream, static_cast<float*>(output), frames);
    dispatch::allowCancellation(cancellation);
    return 0;
}

void RtAudioDevice::renderBlock_(Stream& stream, float* out, unsigned frames) {
    if (!stream.live.load(std::memory_order_acquire)) {
        std::memset(out, 0, sizeof(float) * frames * stream.channels);
        return;
    }
    auto* self = stream.device;
    const std::uint64_t began = self->load_.begin();
    // The stream's host time is not given to us: the block's first frame is heard after the output's
    // latency, which the owner adds when it finds the time stamp not valid.
    self->callback_(self->context_, out, frames, AudioTimeStamp{});
    self->load_.end(began, frames, self->sampleRate_.load(std::memory_order_relaxed));
    self->callbacks_.fetch_add(1, std::memory_order_relaxed);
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
            stalled_.store(true, std::memory_order_release);
            lock.unlock();
            // A JACK server that stopped answering is found out here, off the owner's thread: the owner's
            // calls on it then fail at once instead of each waiting out its bound. (Not once the server
            // is known to be gone: asking it then, beside RtAudio's own close of the stream, breaks the
            // JACK library.)
            if (backEnd_ == BackEnd::Jack && !closedOnServerLoss_.load(std::memory_order_acquire)) {
                static_cast<void>(jackServerState());
            }
            report(AudioDeviceEvent::DeviceLost);
            return;
        }
    }
}

} // namespace orvane::platform::audio
