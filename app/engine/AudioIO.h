// The app's audio output as its client sees it: an output that opens, starts and stops, and a listener
// that renders 32-bit float stereo blocks on the audio thread and hears about the output's events.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace vesk::morv {

// Event codes sent to AudioIOListener::OnAudioIOEvent.
enum AudioIOEvent : int {
    kAudioIOEventLatencyChanged = 2, // the I/O buffer duration (and so the latency) changed
    kAudioIOEventStarted = 3,        // output started (or resumed after a suspension)
    kAudioIOEventStopped = 4,        // output stopped (or suspended)
    kAudioIOEventRenderGap = 5,      // a render began more than 48 frames late after a sounding one
};

class AudioIOListener {
public:
    virtual ~AudioIOListener() = default;
    // Audio thread: fills `frames` frames (at most 2048) of every output channel. `hostTime` is the host
    // time (nanoseconds) at which the block's first frame is heard; there are no inputs.
    virtual void Render(std::uint64_t hostTime, const std::vector<float*>& inputs,
                        const std::vector<float*>& outputs, std::uint32_t frames) = 0;
    // The same, except that a block that is +0 throughout may be left unwritten, which returning true
    // says (the output then writes the silence where it goes); false: the outputs were written.
    virtual bool RenderUnlessSilent(std::uint64_t hostTime, const std::vector<float*>& inputs,
                                    const std::vector<float*>& outputs, std::uint32_t frames) {
        Render(hostTime, inputs, outputs, frames);
        return false;
    }
    // Events 3 and 4 come from the main thread or the audio thread, 2 from the main thread or a
    // background queue, 5 from the audio thread.
    virtual void OnAudioIOEvent(int code) = 0;
};

class AudioIO {
public:
    virtual ~AudioIO() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    virtual void start() = 0;
    // 0 when the output stopped.
    virtual int stop() = 0;
    virtual bool isRunning() const = 0;
    // Nanoseconds from rendering a frame to hearing it.
    virtual std::int64_t getLatency() const = 0;
    virtual void reserved() {}

    // The listener outlives the output (or is cleared first): a running output tells it of its stop when
    // it is destroyed.
    void SetListener(AudioIOListener* listener) { listener_.store(listener, std::memory_order_release); }

protected:
    AudioIOListener* listener() const { return listener_.load(std::memory_order_acquire); }

private:
    std::atomic<AudioIOListener*> listener_{nullptr};
};

} // namespace vesk::morv
