// The render kernel of the instrument audio unit: it builds the six instruments (processor and macro
// controller from each instrument's folder in the bundle), the knob lists and the 68 public parameters
// the host sees, and the program layer that plays them; it renders host calls through the sample-rate
// converter (the instruments always run at 44,100 Hz), cutting the converter's requests into
// sub-blocks at the host's parameter and MIDI event times.
//
// Threads follow the program layer's policy (OrvaneAUv3ProgramLayer.h). Set-up (constructor,
// initialize, reset, setMusicalContextBlock) runs on the host's main thread before rendering. The
// render thread runs processWithEvents and everything it calls; it never allocates, waits or touches a
// file once the converter's buffer is as large as the largest call. Notices to the screens and the
// refresh of host-visible values after a program change are flags the render and load threads set and
// serviceMainThread() (the main thread's timer) acts on.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/plugin/AbstractOrvaneAUProcessor.h"
#include "core/program/BramelInstrumentType.h"
#include "core/program/UIKnobInfo.h"
#include "extension/audiounit/CFsConverterWrapper.h"
#include "extension/audiounit/OrvaneAUv3ProgramLayer.h"
#include "extension/audiounit/Q68410SynthListener.h"
#include "platform/audiounit/AudioUnitBase.h"

namespace orvane::platform::foundation {
class RunLoopTimer;
}

class OrvaneAUv3Kernel : public Q68410SynthListener, public OrvaneAUv3::CFsConvListener {
public:
    using AudioBufferList = orvane::platform::audiounit::AudioBufferList;
    using AudioTimeStamp = orvane::platform::audiounit::AudioTimeStamp;
    using RenderEvent = orvane::platform::audiounit::RenderEvent;
    using MusicalContextBlock = orvane::platform::audiounit::MusicalContextBlock;
    // Host clock in nanoseconds (replaceable for tests).
    using HostClock = std::uint64_t (*)();

    static constexpr float kDspSampleRate = 44100.0f;
    // Largest block the program layer renders at once.
    static constexpr std::uint32_t kMaxProcessFrames = OrvaneAUv3ProgramLayer::kMaxFrames;
    // Shortest time between two dispatches of parameter notices (1/30 s).
    static constexpr std::uint64_t kNoticeIntervalNanoseconds = 33333333;
    // Address layout of the public parameters: type << 16 | knob index.
    static constexpr std::uint32_t kAddressTypeShift = 16;
    static constexpr std::uint64_t kAddressIndexMask = 0xFFFF;
    static constexpr std::uint64_t kNoAddress = ~0ull;

    OrvaneAUv3Kernel();
    ~OrvaneAUv3Kernel() override;
    OrvaneAUv3Kernel(const OrvaneAUv3Kernel&) = delete;
    OrvaneAUv3Kernel& operator=(const OrvaneAUv3Kernel&) = delete;

    // Set by the owning unit before initialize (its parameter tree shows the current values).
    void setAudioUnit(orvane::platform::audiounit::AudioUnitBase* unit) { audioUnit_ = unit; }
    // The folder holding the instrument folders; the main bundle's resource folder by default.
    void setResourceDirectory(std::filesystem::path directory) { resourceDirectory_ = std::move(directory); }
    // The container folder of this instance's user programs and bindings file; the process's app-group
    // container by default. Set before initialize.
    void setContainerDirectory(std::filesystem::path directory) {
        containerDirectory_ = std::move(directory);
    }
    // Builds instruments, parameters and the program layer, and loads the first program.
    void initialize();

    OrvaneAUv3ProgramLayer* programLayer() const { return programLayer_.get(); }
    float hostSampleRate() const { return hostSampleRate_; }
    // Instrument folders that could not be set up, one line each.
    const std::vector<std::string>& setupErrors() const { return setupErrors_; }

    // ---- Public parameters ----
    std::size_t getNumberOfAUParameters() const { return auPublicParams_.size(); }
    std::uint64_t getAUParameterAddress(std::size_t index) const;
    float getAUParameterMinimum(std::uint64_t) const { return 0.0f; }
    float getAUParametermaximum(std::uint64_t) const { return 1.0f; }
    float getAUParameter(std::uint64_t address) const;
    // Grows whenever a value getAUParameter answers may have changed (read it before the values).
    std::uint64_t parameterChangeCount() const;
    // Snaps, applies at once and answers the snapped value.
    float setAUParameter(std::uint64_t address, float value);
    std::string getAUParameterName(std::uint64_t address) const;
    std::string getAUParameterExpression(std::uint64_t address, float value) const;
    // The value on the knob's step grid; effect-type knobs and unknown knobs keep the value.
    float alignParameterValue_(BramelInstrumentType type, std::int32_t index, float value) const;

    // ---- Rendering ----
    void setBuffers(AudioBufferList* outputs) { outBufferListPtr_ = outputs; }
    // Render thread: one host call of `frames` (at most kMaxProcessFrames) into the buffers set before.
    void processWithEvents(const AudioTimeStamp* timeStamp, std::uint32_t frames, const RenderEvent* events);
    // Whether a call whose engine frames and converter hold only silence writes +0 without converting and
    // clamping (on unless a test compares the two), and how many calls did so.
    void setRestShortcut(bool on) { restShortcut_.store(on, std::memory_order_relaxed); }
    std::uint64_t restedCalls() const { return restedCalls_.load(std::memory_order_relaxed); }
    // Host rate and channel count of the output bus.
    void reset(float sampleRate, std::uint32_t channelCount);
    // Render thread: the instrument's sound, the converter and the clocks events are placed on start
    // afresh, so that a render from here on (an offline bounce) does not depend on how many frames the
    // host ran before it.
    void restartRenderClock();
    void setMusicalContextBlock(MusicalContextBlock block) { musicalContext_ = std::move(block); }
    void OnFsConvProcessReplacing(float** inputs, float** outputs, std::uint32_t frames) override;
    // Renders as OnFsConvProcessReplacing; true when every frame came out +0.
    bool OnFsConvRenderUnlessSilent(float** inputs, float** outputs, std::uint32_t frames) override;
    void synthDidProgramChange() override;

    // Main thread: posts the parameter notices the render thread marked due, and after a program change
    // the program-change notice and the refresh of every host-visible value. Run by a timer of the
    // main run loop, or by a plug-in host's worker thread (never two at once). True when it announced a
    // program change.
    bool serviceMainThread();
    // Whether serviceMainThread has something to do (notices due, a program change, bindings learnt
    // and not yet saved). Any thread, lock-free.
    bool mainThreadWorkDue() const;
    // A host that runs serviceMainThread itself (a plug-in host's worker thread) ends the timer.
    void stopMainThreadTimer();
    // Tests: the clock the notice throttle reads, and how often notices were marked due.
    void setHostClock(HostClock clock) { clock_ = clock; }
    std::uint64_t noticeDispatchCount() const { return noticeDispatches_.load(std::memory_order_relaxed); }

private:
    void setupVst_();
    void setupInstrument_(BramelInstrumentType type, const std::string& folder);
    void loadUserPrograms_(OrvaneAUMacroController& controller, const std::string& folder);
    void registerPackageInformation_();
    void renderFrames_(float** outputs, std::uint32_t offset, std::uint32_t frames);
    void applyEvent_(const RenderEvent& event);
    void handleMIDIEvent_(const std::uint8_t* bytes, std::uint32_t length);
    bool handleUserAssignableCC_(std::uint8_t channel, std::uint8_t cc, std::uint8_t value);
    void notifyProgramDidChange_();
    void refreshAllAUParameters_();
    void refreshAUParameter_(std::uint64_t address);
    // The first engine frame at or after host frame `hostFrame` (counted since the rate was set).
    std::uint64_t engineFrameAt_(std::uint64_t hostFrame) const;
    void reportSetupError_(const std::string& folder, const std::string& why);

    orvane::platform::audiounit::AudioUnitBase* audioUnit_ = nullptr;
    float dspSampleRate_ = kDspSampleRate;
    float hostSampleRate_ = kDspSampleRate;
    std::uint32_t hostChannelCount_ = 2;
    std::uint64_t interval_ = 0;
    std::uint64_t lastTimeStamp_ = 0;
    std::unique_ptr<OrvaneAUv3::CFsConverterWrapper> fsConverter_;
    AudioBufferList* outBufferListPtr_ = nullptr;
    std::vector<float> tempBufferForFsConverter_;
    std::atomic<bool> restShortcut_{true};
    std::atomic<std::uint64_t> restedCalls_{0};
    std::int64_t now_ = 0;
    // Between different rates events are placed on the engine's own clock: the host frames and engine
    // frames rendered since the host rate was last set, so where an event lands depends only on its
    // time, never on where the host's blocks begin and end. `callStart_` is the time stamp of the call.
    std::int64_t callStart_ = 0;
    std::uint64_t hostFramesDone_ = 0;
    std::uint64_t engineFramesDone_ = 0;
    const RenderEvent* auEvents_ = nullptr;
    MusicalContextBlock musicalContext_;
    std::map<BramelInstrumentType, std::unique_ptr<AbstractOrvaneAUProcessor>> instruments_;
    std::map<BramelInstrumentType, std::unique_ptr<OrvaneAUMacroController>> macroControllers_;
    std::map<BramelInstrumentType, std::vector<vesk::dspif::UIKnobInfo>> knobDescs_;
    std::map<BramelInstrumentType, std::vector<std::int32_t>> dspAssigns_;
    std::vector<std::uint64_t> auPublicParams_;
    std::map<std::uint64_t, std::string> auPublicParamNames1_;
    std::map<std::uint64_t, std::string> auPublicParamNames2_;
    std::unique_ptr<OrvaneAUv3ProgramLayer> programLayer_;

    std::filesystem::path resourceDirectory_;
    std::filesystem::path containerDirectory_;
    std::vector<std::string> setupErrors_;
    HostClock clock_;
    std::atomic<bool> noticeDue_{false};
    std::atomic<bool> programChanged_{false};
    std::atomic<std::uint64_t> noticeDispatches_{0};
    std::shared_ptr<orvane::platform::foundation::RunLoopTimer> mainThreadTimer_;
};
