// An audio device without a sound card. On demand, the owner pulls blocks of any size through the render
// callback on its own thread (tests, rendering to files). In real time, a thread of the device calls the
// callback once per buffer period, paced by the host clock, as a sound card would.
#pragma once

#include "platform/audio/AudioDevice.h"
#include "platform/audio/CpuLoadMeter.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::platform::audio {

class OfflineAudioDevice final : public AudioDevice {
public:
    enum class Mode { OnDemand, RealTime };

    explicit OfflineAudioDevice(Mode mode = Mode::OnDemand, double sampleRate = 44100.0);
    ~OfflineAudioDevice() override;

    bool open(const AudioStreamFormat& format, RenderCallback callback, void* context) override;
    void close() override;
    bool isOpen() const override { return open_; }
    bool start() override;
    bool stop() override;
    bool isRunning() const override { return running_.load(std::memory_order_acquire); }
    unsigned bufferFrames() const override { return bufferFrames_.load(std::memory_order_relaxed); }
    void setPreferredBufferFrames(unsigned frames) override;
    double sampleRate() const override { return sampleRate_; }
    float cpuLoad() const override { return load_.load(); }
    bool isInterAppConnected() const override { return interAppConnected_.load(std::memory_order_relaxed); }
    std::string name() const override { return "offline"; }

    // On demand: renders `frames` interleaved frames into `interleaved` through the callback on the
    // calling thread; false (nothing rendered) while the device is not running or not on demand.
    bool render(float* interleaved, unsigned frames, const AudioTimeStamp& time = {});
    // Number of callbacks made since the device was opened.
    unsigned long callbackCount() const { return callbacks_.load(std::memory_order_relaxed); }

    // What another application connecting to or leaving our output looks like (for tests): stores the
    // state and reports InterAppConnectionChanged.
    void simulateInterAppConnection(bool connected);
    // What a lost device looks like: stops the stream and reports DeviceLost.
    void simulateDeviceLoss();

private:
    void realTimeLoop_();

    const Mode mode_;
    const double sampleRate_;
    AudioStreamFormat format_;
    RenderCallback callback_ = nullptr;
    void* context_ = nullptr;
    bool open_ = false;
    std::atomic<bool> running_{false};
    std::atomic<unsigned> bufferFrames_{256};
    std::atomic<unsigned long> callbacks_{0};
    std::atomic<bool> interAppConnected_{false};
    std::vector<float> buffer_; // one real-time period, interleaved
    std::thread thread_;
    CpuLoadMeter load_;
};

} // namespace orvane::platform::audio
