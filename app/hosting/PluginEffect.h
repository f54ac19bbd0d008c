// Turns one of the app's effects (limiter, hall reverb, pass-through) into a generator of kind effect
// with two inputs and two outputs. The effect is held by value and describes its parameters as
// integer ranges; the wrapper maps them to normalised values and back.
//
// What an effect T offers (checked at compile time):
//   GetNumParameters(), GetParameterInfo(i) -> const EffectParameterInfo* (null: no row),
//   SetParameter(i, int), GetParameter(i) -> int, Process(inputs, outputs, frames).
// Optional: SetMidiMessages(first, count) (takes the block's timed messages), Reset() (run by
// resume), FormatParameter(i, value) -> std::string (else the decimal value), and a chunk:
//   kChunkSize, WriteChunk(uint8_t*), SetChunk(const uint8_t*, size) (else an empty chunk).
//
// Threads: process2 on the render thread; it allocates nothing. Other operations where the owner
// saves, loads or describes the plug-in.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/hosting/EffectParameterInfo.h"
#include "app/hosting/ParameterRingDrain.h"
#include "core/midi/MidiMessage.h"
#include "core/param/CParameter.h"
#include "core/plugin/Generator.h"
#include "platform/audio/DenormalGuard.h"

namespace vesk::effect {

template <class T>
concept AppEffect = requires(T t, const T ct, float* const* buffers, std::int32_t i) {
    { ct.GetNumParameters() } -> std::convertible_to<std::int32_t>;
    { ct.GetParameterInfo(i) } -> std::same_as<const EffectParameterInfo*>;
    {t.SetParameter(i, i)};
    { ct.GetParameter(i) } -> std::convertible_to<std::int32_t>;
    {t.Process(buffers, buffers, std::uint32_t{})};
};

template <class T>
concept TakesMidiMessages = requires(T t, const morv::MidiMessage* m) {
    t.SetMidiMessages(m, std::size_t{});
};
template <class T>
concept Resettable = requires(T t) {
    t.Reset();
};
template <class T>
concept FormatsParameters = requires(const T t, std::int32_t i) {
    { t.FormatParameter(i, i) } -> std::convertible_to<std::string>;
};
template <class T>
concept HasChunk = requires(T t, const T ct, std::uint8_t* out, const std::uint8_t* in) {
    { T::kChunkSize } -> std::convertible_to<std::size_t>;
    ct.WriteChunk(out);
    { t.SetChunk(in, std::size_t{}) } -> std::convertible_to<bool>;
};

template <AppEffect T> class PluginEffect final : public morv::Generator<float> {
public:
    template <class... Args> explicit PluginEffect(Args&&... args) : effect_(std::forward<Args>(args)...) {}

    T& effect() { return effect_; }
    const T& effect() const { return effect_; }

    std::int32_t numOutputs() const override { return 2; }
    std::int32_t numInputs() const override { return 2; }

    void process2(morv::ProcessDataStructure& data) override {
        orvane::platform::audio::DenormalGuard flush;
        if constexpr (TakesMidiMessages<T>) {
            const std::vector<morv::MidiMessage>* messages = data.midiMessages;
            effect_.SetMidiMessages(messages != nullptr ? messages->data() : nullptr,
                                    messages != nullptr ? messages->size() : 0);
        }
        if (morv::drainParameterRing(data, [this](std::int32_t i, float v) { setParameter(i, v); })) {
            notifyParametersChanged_();
        }
        if (data.inputs == nullptr || data.outputs == nullptr || data.frames == 0) {
            return;
        }
        effect_.Process(data.inputs, data.outputs, data.frames);
    }

    std::int32_t kind() const override { return morv::kGeneratorKindEffect; }
    std::int32_t numParameters() const override { return effect_.GetNumParameters(); }

    void setParameter(std::int32_t index, float value) override {
        if (!inRange_(index)) {
            return;
        }
        const EffectParameterInfo* info = effect_.GetParameterInfo(index);
        if (info == nullptr) {
            return;
        }
        effect_.SetParameter(index, CParameter::QuantizeToInt(value, span_(*info), info->minimum));
    }

    float getParameter(std::int32_t index) const override {
        if (!inRange_(index)) {
            return 0.0f;
        }
        const EffectParameterInfo* info = effect_.GetParameterInfo(index);
        return info != nullptr
                   ? CParameter::RegulateFromInt(effect_.GetParameter(index), span_(*info), info->minimum)
                   : 0.0f;
    }

    bool getParameterDescription(std::int32_t index, morv::ParameterDescription& out) override {
        const EffectParameterInfo* info = index >= 0 ? effect_.GetParameterInfo(index) : nullptr;
        if (info == nullptr) {
            return false;
        }
        out = morv::ParameterDescription{};
        std::memcpy(out.name, info->name, strnlen(info->name, morv::ParameterDescription::kNameSize - 1));
        out.minimum = static_cast<float>(info->minimum);
        out.maximum = static_cast<float>(info->maximum);
        out.defaultValue = static_cast<float>(info->defaultValue);
        out.step = 1.0f / static_cast<float>(span_(*info));
        return true;
    }

    std::string getParameterDisplay(std::int32_t index) override {
        const std::int32_t value = inRange_(index) ? effect_.GetParameter(index) : 0;
        if constexpr (FormatsParameters<T>) {
            return effect_.FormatParameter(index, value);
        } else {
            return std::to_string(value);
        }
    }

    void setTempo(float) override {}
    void setSampleRate(float) override {} // the app's effects run at the engine's fixed rate
    void setMasterTune(float) override {}
    void resume() override {
        if constexpr (Resettable<T>) {
            effect_.Reset();
        }
    }
    void suspend() override {}

    void getChunk(void** data, std::uint32_t* size) override {
        if (data == nullptr || size == nullptr) {
            return;
        }
        *data = nullptr;
        *size = 0;
        if constexpr (HasChunk<T>) {
            auto* bytes = static_cast<std::uint8_t*>(std::malloc(T::kChunkSize));
            if (bytes != nullptr) {
                effect_.WriteChunk(bytes);
                *data = bytes;
                *size = static_cast<std::uint32_t>(T::kChunkSize);
            }
        }
    }

    // A chunk the effect does not accept (wrong size, version or magic) changes nothing.
    void setChunk(const void* data, std::uint32_t size) override {
        if constexpr (HasChunk<T>) {
            if (data != nullptr) {
                effect_.SetChunk(static_cast<const std::uint8_t*>(data), size);
            }
        }
    }

    float getStatus(std::int32_t) const override { return 0.0f; }

private:
    bool inRange_(std::int32_t index) const { return index >= 0 && index < effect_.GetNumParameters(); }
    static std::int32_t span_(const EffectParameterInfo& info) {
        return static_cast<std::int32_t>(static_cast<std::int64_t>(info.maximum) - info.minimum + 1);
    }

    T effect_;
};

} // namespace vesk::effect
