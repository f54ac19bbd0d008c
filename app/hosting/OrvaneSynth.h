// Turns the app build of the sample-based tone generator into a generator of kind instrument (no
// inputs, two outputs) and gives it a sample list. Everything but the block's message hand-over and
// the parameter ring is forwarded to the tone generator T.
//
// What T offers (checked at compile time): kNumParameters; RouteMessages(messages) (the block's timed
// messages, before the parameter changes); ProcessReplacing(inputs, outputs, frames); SwitchTimbre();
// SetSmoothSoundTransition(bool); SetParameter(i, x); GetParameter(i); GetParameterDescription(i, out)
// -> bool; GetParameterDisplay(i) -> std::string; SetHostTempo, SetSampleRate, SetMasterTune (float);
// Resume(); Suspend(); GetChunk(const void*& data, std::size_t& size) (T keeps the buffer);
// SetChunkAllData(data, size); ResetToDefaults(); GetProgramName(); SetProgramName(text);
// GetStatus(selector) -> float; SetForcePoly(bool).
//
// Threads: process2 and switchTimbre on the render thread; setSmoothSoundTransition on any thread;
// the rest where the owner loads, saves or describes the plug-in. Every call that changes the tone
// generator counts as a render input once done: the render core takes an instrument found at rest to
// stay so until an input arrives.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/hosting/CQR7SampleLibrary.h"
#include "app/hosting/ParameterRingDrain.h"
#include "app/hosting/RenderInputs.h"
#include "core/midi/MidiMessage.h"
#include "core/plugin/Generator.h"
#include "platform/audio/DenormalGuard.h"

namespace vesk::bramel {

template <class T>
concept AppToneGenerator = requires(T t, const T ct, const std::vector<morv::MidiMessage>& messages,
                                    float** buffers, morv::ParameterDescription& description,
                                    const void*& chunk, std::size_t& size) {
    { T::kNumParameters } -> std::convertible_to<std::int32_t>;
    t.RouteMessages(messages);
    t.ProcessReplacing(buffers, buffers, 0);
    t.SwitchTimbre();
    t.SetSmoothSoundTransition(true);
    t.SetParameter(0, 0.0f);
    { ct.GetParameter(0) } -> std::convertible_to<float>;
    { t.GetParameterDescription(0, description) } -> std::convertible_to<bool>;
    { t.GetParameterDisplay(0) } -> std::convertible_to<std::string>;
    t.SetHostTempo(120.0f);
    t.SetSampleRate(44100.0f);
    t.SetMasterTune(440.0f);
    t.Resume();
    t.Suspend();
    t.GetChunk(chunk, size);
    t.SetChunkAllData(chunk, size);
    t.ResetToDefaults();
    { ct.GetProgramName() } -> std::convertible_to<std::string>;
    t.SetProgramName(std::string());
    { ct.GetStatus(0) } -> std::convertible_to<float>;
    t.SetForcePoly(true);
};

template <AppToneGenerator T> class OrvaneSynth final : public morv::Generator<float> {
public:
    // Builds T from `args`, then its sample list, then sets force-poly.
    template <class... Args>
    explicit OrvaneSynth(bool forcePoly, Args&&... args)
        : tg_(std::forward<Args>(args)...), library_(std::make_unique<morv::CQR7SampleLibrary>()) {
        tg_.SetForcePoly(forcePoly);
    }
    // The sample list goes before the tone generator.
    ~OrvaneSynth() override { library_.reset(); }

    T& toneGenerator() { return tg_; }
    const T& toneGenerator() const { return tg_; }

    std::int32_t numOutputs() const override { return 2; }
    std::int32_t numInputs() const override { return 0; }

    void process2(morv::ProcessDataStructure& data) override {
        orvane::platform::audio::DenormalGuard flush;
        tg_.RouteMessages(data.midiMessages != nullptr ? *data.midiMessages : noMessages_);
        if (morv::drainParameterRing(data, [this](std::int32_t i, float v) { setParameter(i, v); })) {
            notifyParametersChanged_();
        }
        if (data.outputs == nullptr || data.frames == 0) {
            return;
        }
        tg_.ProcessReplacing(data.inputs, data.outputs, static_cast<int>(data.frames));
    }

    // At rest when T says so (a T that cannot tell never is).
    bool isAtRest() const override {
        if constexpr (requires(const T& t) {
                          { t.AtRest() } -> std::convertible_to<bool>;
                      }) {
            return tg_.AtRest();
        } else {
            return false;
        }
    }

    void switchTimbre() override {
        tg_.SwitchTimbre();
        morv::NoteRenderInput();
    }
    void setSmoothSoundTransition(bool on) override {
        tg_.SetSmoothSoundTransition(on);
        morv::NoteRenderInput();
    }

    std::int32_t kind() const override { return morv::kGeneratorKindInstrument; }
    std::int32_t numParameters() const override { return T::kNumParameters; }
    void setParameter(std::int32_t index, float value) override {
        tg_.SetParameter(index, value);
        morv::NoteRenderInput();
    }
    float getParameter(std::int32_t index) const override { return tg_.GetParameter(index); }
    bool getParameterDescription(std::int32_t index, morv::ParameterDescription& out) override {
        return tg_.GetParameterDescription(index, out);
    }
    std::string getParameterDisplay(std::int32_t index) override { return tg_.GetParameterDisplay(index); }

    void setTempo(float bpm) override {
        tg_.SetHostTempo(bpm);
        morv::NoteRenderInput();
    }
    void setSampleRate(float hz) override {
        tg_.SetSampleRate(hz);
        morv::NoteRenderInput();
    }
    void setMasterTune(float hz) override {
        tg_.SetMasterTune(hz);
        morv::NoteRenderInput();
    }
    void resume() override {
        tg_.Resume();
        morv::NoteRenderInput();
    }
    void suspend() override {
        tg_.Suspend();
        morv::NoteRenderInput();
    }

    // A copy of the tone generator's chunk from the C allocator, owned by the caller.
    void getChunk(void** data, std::uint32_t* size) override {
        if (data == nullptr || size == nullptr) {
            return;
        }
        *data = nullptr;
        *size = 0;
        const void* chunk = nullptr;
        std::size_t bytes = 0;
        tg_.GetChunk(chunk, bytes);
        if (chunk == nullptr || bytes == 0 || bytes > UINT32_MAX) {
            return;
        }
        if (void* copy = std::malloc(bytes)) {
            std::memcpy(copy, chunk, bytes);
            *data = copy;
            *size = static_cast<std::uint32_t>(bytes);
        }
    }
    void setChunk(const void* data, std::uint32_t size) override {
        if (data != nullptr) {
            tg_.SetChunkAllData(data, size);
            morv::NoteRenderInput();
        }
    }

    void resetToDefaults() override {
        tg_.ResetToDefaults();
        morv::NoteRenderInput();
    }
    std::string getProgramName() const override { return tg_.GetProgramName(); }
    void setProgramName(const std::string& text) override { tg_.SetProgramName(text); }
    // Selectors 0 and 1: the tone generator's status values; 0 for any other.
    float getStatus(std::int32_t selector) const override {
        return selector == 0 || selector == 1 ? tg_.GetStatus(selector) : 0.0f;
    }
    morv::SampleLibrary* getSampleLibrary() override { return library_.get(); }

private:
    T tg_;
    std::unique_ptr<morv::CQR7SampleLibrary> library_;
    const std::vector<morv::MidiMessage> noMessages_;
};

} // namespace vesk::bramel
