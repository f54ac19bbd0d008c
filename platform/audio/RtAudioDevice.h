// The sound card through RtAudio: ALSA, PulseAudio or JACK. On JACK the stream is a JACK client whose
// output ports other JACK clients see and connect to. The callback thread asks RtAudio for real-time
// scheduling, which RtAudio skips when the system refuses it. A watchdog reports DeviceLost when a
// running stream stops calling back (JACK server gone, device unplugged).
// The stream runs at the rate asked for when the device offers it, else at the device's own rate (a
// JACK server runs at one rate only); sampleRate() says which, and the owner converts.
// A JACK server may stop answering (stopped, hung) while its socket stays open, and every call of the
// JACK library that waits for it would then wait for good: on JACK the stream is opened, started and
// closed on a worker for a bounded time (BoundedServerCalls). A stream whose server did not answer is
// given up - left to its worker and silent should it ever run - and the device counts as closed.
// A JACK stream that stops calling back while its server is still there (stopped or hung for a while)
// is kept when the device is closed: the server still holds its client, under our client and port names
// and with their connections. The next open takes it up again once the server runs it again, and only
// closes it (to open a new one under the same names) when the server answers but no longer runs it.
#pragma once

#include "platform/audio/AudioDevice.h"
#include "platform/audio/CpuLoadMeter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

class RtAudio;

namespace orvane::platform::audio {

class JackConnectionMonitor;

class RtAudioDevice final : public AudioDevice {
public:
    enum class BackEnd { Jack, Alsa, Pulse };

    // "jack", "alsa" or "pulse"; nothing for any other name.
    static std::optional<BackEnd> backEndFromName(std::string_view name);
    // The name backEndFromName takes for `backEnd`.
    static const char* nameOfBackEnd(BackEnd backEnd);
    // The first back end (JACK, then ALSA, then PulseAudio) that offers an output device; a JACK server
    // that does not answer offers none.
    static std::optional<BackEnd> firstBackEndWithOutput();

    enum class JackServerState { Answers, NotRunning, NotAnswering };
    // Whether the JACK server (JACK_DEFAULT_SERVER's) runs and answers, asked with a client of our own
    // within a bounded time; never starts a server.
    static JackServerState jackServerState();

    // `deviceName` empty: the back end's default output. `sampleRate` is the rate asked for.
    RtAudioDevice(BackEnd backEnd, std::string deviceName, double sampleRate);
    // The rate to open `offered` at when `wanted` is asked for: `wanted` when offered, else the device's
    // preferred rate, else the offered rate nearest above `wanted` (else the highest); 0 for no rate.
    static unsigned chooseSampleRate(unsigned wanted, const std::vector<unsigned>& offered,
                                     unsigned preferred);
    ~RtAudioDevice() override;

    bool open(const AudioStreamFormat& format, RenderCallback callback, void* context) override;
    void close() override;
    bool isOpen() const override { return open_; }
    bool start() override;
    bool stop() override;
    bool isRunning() const override { return running_.load(std::memory_order_acquire); }
    unsigned bufferFrames() const override { return bufferFrames_.load(std::memory_order_relaxed); }
    void setPreferredBufferFrames(unsigned frames) override;
    // The stream's rate once open; the rate asked for before.
    double sampleRate() const override { return sampleRate_.load(std::memory_order_relaxed); }
    float cpuLoad() const override { return load_.load(); }
    bool isInterAppConnected() const override;
    std::string name() const override;

    BackEnd backEnd() const { return backEnd_; }

private:
    struct Stream;
    static int streamCallback_(void* output, void* input, unsigned frames, double streamTime, unsigned status,
                               void* user);
    static void renderBlock_(Stream& stream, float* out, unsigned frames);
    bool openStream_();
    enum class StalledStream { Resumed, StillStalled, Closed };
    // For open(): takes up the stream kept when the device was closed while the server stalled, or
    // closes it once the server answers without running it (or went away).
    StalledStream resumeStalledStream_();
    // Ends the stream and the monitor (bounded; left to the server when it does not answer).
    void endStream_();
    void closeStream_();
    bool serverCall_(const std::shared_ptr<Stream>& stream, std::function<void(Stream&)> work);
    void giveUp_();
    void startMonitor_();
    bool awaitServerLossClose_();
    void startWatchdog_();
    void stopWatchdog_();
    void watchdogLoop_();

    const BackEnd backEnd_;
    const std::string deviceName_;
    double wantedRate_;
    std::atomic<double> sampleRate_;
    // The open stream, shared with a worker while one of its server calls runs.
    std::shared_ptr<Stream> stream_;
    std::unique_ptr<JackConnectionMonitor> jackMonitor_;
    AudioStreamFormat format_;
    RenderCallback callback_ = nullptr;
    void* context_ = nullptr;
    bool open_ = false;
    std::atomic<bool> running_{false};
    // RtAudio's stream runs: from start() to our own stopStream or close (a JACK stream keeps running,
    // silent, after stop()).
    std::atomic<bool> streamRunning_{false};
    // Set when the JACK server went away under the running stream: RtAudio then closes the stream itself.
    std::atomic<bool> closedOnServerLoss_{false};
    // Set by the watchdog when a running JACK stream stopped calling back; cleared when it is taken up
    // again or closed.
    std::atomic<bool> stalled_{false};
    // While the device is closed over a stalled stream: its callbacks counted at the close, and when the
    // server was first found answering again without running it.
    unsigned long stalledCalls_ = 0;
    std::optional<std::chrono::steady_clock::time_point> answeredSince_;
    std::atomic<unsigned> bufferFrames_{256};
    std::atomic<unsigned long> callbacks_{0};
    CpuLoadMeter load_;

    std::mutex watchdogMutex_;
    std::condition_variable watchdogWake_;
    bool watchdogStop_ = false;
    std::thread watchdog_;
};

} // namespace orvane::platform::audio
