// The app's one audio output: renders the listener in blocks of at most 2048 frames into the output
// device's interleaved stereo buffer, feeds every block to the recorder, and reports start, stop,
// latency changes and render gaps to the listener. The listener always renders at the output's rate
// (the engine's 44,100 Hz); a device that runs at another rate (a JACK server at 48 or 96 kHz) gets
// the blocks through the sample-rate converter. It owns the app's session wrapper, which picks the
// buffer size and follows interruptions, route changes and inter-app connections.
#pragma once

#include "app/engine/AudioIO.h"
#include "app/engine/AudioRecorder.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvane::platform::audio {
class AudioDevice;
class AudioSession;
struct AudioTimeStamp;
} // namespace orvane::platform::audio

namespace orvane::platform::foundation {
class UserDefaults;
}

namespace vesk::bramel {
class BramelAudioSession;
}
namespace OrvaneAUv3 {
class CFsConverterWrapper;
}

namespace vesk::morv {

class IPhoneAudioIO final : public AudioIO {
public:
    static constexpr std::uint32_t kMaxFramesPerSlice = 2048;
    static constexpr std::uint32_t kChannels = 2;
    static constexpr std::uint32_t kOutputBuses = 1;
    static constexpr std::uint32_t kInputBuses = 0;
    // A render that begins more than this many frames after the last one ended is a gap.
    static constexpr double kGapFrames = 48.0;
    // The last frame counts as sounding above this magnitude.
    static constexpr float kSoundingThreshold = 1e-4f;
    static constexpr const char* kClientName = "Orvane";

    // The process-wide output, created on the first call with that rate over the shared session and the
    // standard settings; later calls ignore the argument.
    static IPhoneAudioIO* GetInstance(float sampleRate);

    // An output over `session` (which owns the device) and `settings` ("audio_latency",
    // "background_audio").
    IPhoneAudioIO(float sampleRate, orvane::platform::audio::AudioSession& session,
                  orvane::platform::foundation::UserDefaults& settings,
                  AudioRecorder::Options recorderOptions = {});
    ~IPhoneAudioIO() override;
    IPhoneAudioIO(const IPhoneAudioIO&) = delete;
    IPhoneAudioIO& operator=(const IPhoneAudioIO&) = delete;

    bool open() override;
    void close() override;
    bool isOpen() const override;
    void activate() override;
    void deactivate() override;
    void start() override;
    int stop() override;
    bool isRunning() const override;
    std::int64_t getLatency() const override { return latency_.load(std::memory_order_acquire); }

    void ApplyBufferSize();
    void ResumeSessionCategory();
    std::uint32_t GetBufferSize() const { return bufferSize_; }
    bool IsIAAConnected() const;
    bool IsBackgroundAudioRunnable() const;
    float GetCPULoad() const;
    void RequestSuspend() { suspendRequest_.store(1, std::memory_order_release); }
    void RequestResume() { resumeRequest_.store(1, std::memory_order_release); }

    // A sound played beside the instrument (the package page's demo songs): added to the output after
    // the recorder's tap, so recordings keep only the instrument. mixInto runs on the audio thread and
    // adds `frames` frames at sampleRate() to the planar channels without waiting or allocating.
    class MixSource {
    public:
        virtual ~MixSource() = default;
        virtual void mixInto(float* const* channels, std::uint32_t channelCount, std::uint32_t frames) = 0;
        // Audio thread: true while mixInto adds nothing (a player that does not play), so the output may
        // write silence at rest without calling it.
        virtual bool idle() const { return false; }
    };
    // Main thread; the source must stay alive while it is set.
    void SetMixSource(MixSource* source) { mixSource_.store(source, std::memory_order_release); }

    AudioRecorder& recorder() { return *recorder_; }
    bramel::BramelAudioSession& session() { return *session_; }
    float sampleRate() const { return sampleRate_; }
    // The rate the open device runs at (0 while closed); frames are converted when it differs from
    // sampleRate().
    double deviceSampleRate() const;

    // Used by the session wrapper (main thread).
    void SetBufferSize(std::uint32_t frames) { bufferSize_ = frames; }
    bool interrupted() const { return interrupted_; }
    void setInterrupted(bool interrupted) { interrupted_ = interrupted; }
    // Reads the session's I/O buffer duration; when twice it differs from the latency, stores it and
    // sends event 2.
    void UpdateLatencyFromSession();
    orvane::platform::audio::AudioSession& platformSession() { return platformSession_; }

private:
    struct Lifetime;

    static void renderCallback_(void* context, float* interleaved, unsigned frames,
                                const orvane::platform::audio::AudioTimeStamp& time);
    void render_(float* interleaved, std::uint32_t frames,
                 const orvane::platform::audio::AudioTimeStamp& time);
    // Renders `frames` frames at the output's rate from `hostTime` on into the planar `outputs`. With
    // `writeSilence` off, frames that are +0 throughout (the listener's, with nothing recorded or mixed
    // in) are left unwritten and true returned.
    bool renderPlanar_(AudioIOListener* target, float* const* outputs, std::uint32_t frames,
                       std::uint64_t hostTime, bool writeSilence = true);
    // Renders one chunk of at most kMaxFramesPerSlice frames into the output channels and hands it to the
    // recorder and the mix source; with `skipSilence`, a chunk of +0 is left unwritten (true).
    bool renderChunk_(AudioIOListener* target, std::uint32_t frames, std::uint64_t hostTime,
                      bool skipSilence);
    // Whether a block may be left unwritten when the listener's frames are +0: nothing records and the
    // mix source, if any, adds nothing.
    bool maySkipSilence_() const;
    // The host time of a device block's first frame: the device's own when it gives one, else counted on
    // from the last block by its frames, so the callback's wake-up jitter does not move the events.
    std::uint64_t blockHostTime_(std::uint32_t frames, double deviceRate,
                                 const orvane::platform::audio::AudioTimeStamp& time);
    class ConverterFeed;
    void handleSuspendAndResume_(AudioIOListener* listener);
    void send_(int code);
    void deviceLost_();
    // A lost device is opened again every half second until it comes back (main thread).
    void scheduleReopen_();
    void tryReopen_();

    std::unique_ptr<AudioRecorder> recorder_;
    std::atomic<MixSource*> mixSource_{nullptr};
    const std::uint32_t maxFramesPerSlice_ = kMaxFramesPerSlice;
    const std::uint32_t channels_ = kChannels;
    std::uint32_t bufferSize_ = 0;
    const float sampleRate_;
    orvane::platform::audio::AudioSession& platformSession_;
    orvane::platform::audio::AudioDevice& device_;
    bool interrupted_ = false;
    // Audio thread only.
    std::uint64_t nextHostTime_ = 0;
    double expectedBlockTime_ = 0.0;      // host time the next device block was expected to begin at
    std::uint64_t convertedHostTime_ = 0; // host time of the next frame the converter asks for
    AudioIOListener* convertedTarget_ = nullptr;
    std::unique_ptr<ConverterFeed> converterFeed_;
    std::unique_ptr<OrvaneAUv3::CFsConverterWrapper> converter_; // only while the device rate differs
    std::vector<float> deviceStorage_; // planar device-rate frames of one converted pass
    bool sounding_ = false;
    std::atomic<std::int64_t> latency_{0};
    std::vector<float> channelStorage_;
    std::vector<float*> outputChannels_;
    std::vector<float*> inputChannels_;
    std::atomic<std::int32_t> suspendRequest_{0};
    std::atomic<std::int32_t> resumeRequest_{0};
    std::unique_ptr<bramel::BramelAudioSession> session_;
    std::shared_ptr<Lifetime> lifetime_;
};

} // namespace vesk::morv
