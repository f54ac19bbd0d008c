/*
 * Drives a render callback without audio hardware, either inside render() on the caller's thread
 * or from a paced thread launched by start(). open() has to succeed before start() does, and both
 * paths time the callback through load_ and count it in callbacks_. The flag running_ ties them
 * together: start() sets it, render() and the loop check it before each block, and stop() clears
 * it.
 */
#include "platform/audio/OfflineAudioDevice.h"

#include "platform/audio/AudioConstants.h"
#include "platform/dispatch/DispatchConstants.h"
#include "platform/dispatch/HostClock.h"
#include "platform/dispatch/ThreadName.h"
#include "platform/dispatch/ThreadPriority.h"

#include <algorithm>
#include <chrono>

namespace orvane::platform::audio {

namespace {
unsigned clampFrames(unsigned frames) {
    return std::clamp(frames, kMinBufferFrames, kMaxBufferFrames);
}
} // namespace

OfflineAudioDevice::OfflineAudioDevice(Mode mode, double sampleRate) : mode_(mode), sampleRate_(sampleRate) {}

OfflineAudioDevice::~OfflineAudioDevice() {
    close();
}

bool OfflineAudioDevice::open(const AudioStreamFormat& format, RenderCallback callback, void* context) {
    if (!acceptsFormat(open_, format, callback, sampleRate_)) {
        return false;
    }
    format_ = format;
    callback_ = callback;
    context_ = context;
    bufferFrames_.store(clampFrames(format.bufferFrames), std::memory_order_relaxed);
    // Sized for the largest period, so setPreferredBufferFrames() can change the block length
    // later without touching the buffer.
    buffer_.assign(static_cast<std::size_t>(kMaxBufferFrames) * format.channels, 0.0f);
    callbacks_.store(0, std::memory_order_relaxed);
    open_ = true;
    return true;
}

void OfflineAudioDevice::close() {
    // Joins the thread first, because the loop reads callback_ and context_ without a lock.
    stop();
    open_ = false;
    callback_ = nullptr;
    context_ = nullptr;
}

bool OfflineAudioDevice::start() {
    if (!open_) {
        lastError_ = "the device is not open";
        return false;
    }
    // A repeated start() succeeds here without assigning over a joinable thread_, which would
    // terminate the program.
    if (running_.exchange(true, std::memory_order_acq_rel)) {
        return true;
    }
    if (mode_ == Mode::RealTime) {
        thread_ = std::thread([this] { realTimeLoop_(); });
    }
    return true;
}

bool OfflineAudioDevice::stop() {
    running_.store(false, std::memory_order_release);
    // False on demand and after an earlier stop(), so repeated calls do nothing more.
    if (thread_.joinable()) {
        thread_.join();
    }
    return true;
}

void OfflineAudioDevice::setPreferredBufferFrames(unsigned frames) {
    if (!isRunning()) {
        bufferFrames_.store(clampFrames(frames), std::memory_order_relaxed);
    }
}

bool OfflineAudioDevice::render(float* interleaved, unsigned frames, const AudioTimeStamp& time) {
    if (mode_ != Mode::OnDemand || !isRunning() || interleaved == nullptr) {
        return false;
    }
    const std::uint64_t began = load_.begin();
    callback_(context_, interleaved, frames, time);
    load_.end(began, frames, sampleRate_);
    callbacks_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void OfflineAudioDevice::realTimeLoop_() {
    dispatch::ThreadName::setCurrent("Orvane audio");
    dispatch::ThreadPriority::requestRealtime(dispatch::kAudioThreadRealtimePriority); // skipped when refused
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now();
    while (running_.load(std::memory_order_acquire)) {
        const unsigned frames = bufferFrames_.load(std::memory_order_relaxed);
        // 256 frames at 44100 Hz give 5804988 ns, the fraction being cut off.
        const auto period = std::chrono::nanoseconds(static_cast<long long>(frames * 1e9 / sampleRate_));
        const std::uint64_t began = load_.begin();
        callback_(context_, buffer_.data(), frames, AudioTimeStamp{began, true});
        load_.end(began, frames, sampleRate_);
        callbacks_.fetch_add(1, std::memory_order_relaxed);
        // Advancing from the previous deadline, not from now, keeps callback time and late
        // wake-ups from adding up as drift.
        deadline += period;
        const auto now = Clock::now();
        // With a 5.8 ms period, waking 4 ms late keeps the schedule and shortens the next sleep; 7
        // ms late restarts it.
        if (deadline + period < now) {
            deadline = now; // far behind (the machine stalled): start counting again instead of catching up
        }
        std::this_thread::sleep_until(deadline);
    }
}

void OfflineAudioDevice::simulateInterAppConnection(bool connected) {
    interAppConnected_.store(connected, std::memory_order_relaxed);
    report(AudioDeviceEvent::InterAppConnectionChanged);
}

void OfflineAudioDevice::simulateDeviceLoss() {
    // Stopped before the report, so isRunning() is already false then, while the device stays
    // open.
    stop();
    report(AudioDeviceEvent::DeviceLost);
}

} // namespace orvane::platform::audio
