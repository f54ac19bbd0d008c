// An audio output device: a stream of interleaved 32-bit float frames whose render callback runs on the
// device's audio thread. Back ends: RtAudio (ALSA, PulseAudio, JACK) and an offline device that renders
// on demand or in real time without a sound card. The owner opens, starts, stops and closes the device
// from one thread (the main thread); only the render callback runs on the audio thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace orvane::platform::audio {

// When the first frame of a block is heard, on the host clock (nanoseconds, CLOCK_MONOTONIC).
struct AudioTimeStamp {
    std::uint64_t hostTimeNs = 0;
    bool hostTimeValid = false;
};

// Fills `frames` interleaved frames of the stream's channel count into `interleaved`. Runs on the audio
// thread: no allocation, no waiting lock, no file or console I/O, no exception.
using RenderCallback = void (*)(void* context, float* interleaved, unsigned frames,
                                const AudioTimeStamp& time);

// Changes a device reports to its owner, never from the render callback's thread of work itself.
enum class AudioDeviceEvent {
    DeviceLost,                // the stream stopped on its own (server gone, device unplugged)
    InterAppConnectionChanged, // other applications connected to or disconnected from our output
};
using AudioDeviceEventHandler = std::function<void(AudioDeviceEvent)>;

struct AudioStreamFormat {
    double sampleRate = 44100.0;
    unsigned channels = 2;
    unsigned bufferFrames = 256;       // preferred frames per callback; the device may choose another size
    std::string clientName = "Orvane"; // the name other applications see (JACK client name)
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    // Opens a stream in `format` calling `callback` with `context`; false (with lastError()) on failure.
    virtual bool open(const AudioStreamFormat& format, RenderCallback callback, void* context) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    // Safe from any thread, the audio thread included.
    virtual bool isRunning() const = 0;

    // Frames per callback now in effect (the preferred size while closed).
    virtual unsigned bufferFrames() const = 0;
    // Asks for another callback size; an open stream that is not running is reopened with it, a running
    // one takes it at its next open.
    virtual void setPreferredBufferFrames(unsigned frames) = 0;
    virtual double sampleRate() const = 0;
    // Fraction of the callback period spent rendering, 0 when unknown.
    virtual float cpuLoad() const { return 0.0f; }
    // True while other applications take our output (JACK ports connected to a client other than the
    // sound card's own playback ports).
    virtual bool isInterAppConnected() const { return false; }
    virtual std::string name() const = 0;
    const std::string& lastError() const { return lastError_; }

    // Handler for device events; called on a thread other than the audio thread.
    void setEventHandler(AudioDeviceEventHandler handler) {
        std::lock_guard lock(handlerMutex_);
        handler_ = std::move(handler);
    }

protected:
    // Calls the event handler (never from the audio thread).
    void report(AudioDeviceEvent event) {
        AudioDeviceEventHandler handler;
        {
            std::lock_guard lock(handlerMutex_);
            handler = handler_;
        }
        if (handler) {
            handler(event);
        }
    }
    // Checks what every back end needs of a stream before it opens one; false with lastError() set.
    bool acceptsFormat(bool alreadyOpen, const AudioStreamFormat& format, RenderCallback callback,
                       double deviceSampleRate) {
        if (alreadyOpen) {
            lastError_ = "the device is already open";
            return false;
        }
        if (callback == nullptr || format.channels == 0 || format.sampleRate != deviceSampleRate) {
            lastError_ = "unsupported stream format";
            return false;
        }
        return true;
    }

    std::string lastError_;

private:
    std::mutex handlerMutex_;
    AudioDeviceEventHandler handler_;
};

} // namespace orvane::platform::audio
