// The sound processor of the virtual-analogue instrument "Hybrid", a framework sound generator: owns
// the tone generator, its 2x output converter, the insert slot and the two master slots, and the 899
// plug-in parameters; takes MIDI, a parameter-change ring and output buffers per block.
#pragma once

#include "core/plugin/Generator.h"
#include "core/plugin/ProcessDataStructure.h"
#include "tonegen/va/TundrelParameterTable.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesk::morv {
class MidiMessage;
}

namespace vesk::bramel::effect {
class OrvaneMultiEffect;
}

namespace vesk::bramel::plugin::va {

class TundrelTG;

class TundrelPlugin : public morv::Generator<float> {
public:
    // Receives a call after each drain of a non-empty parameter ring.
    using Listener = morv::PluginListener;

    TundrelPlugin();
    ~TundrelPlugin() override;
    TundrelPlugin(const TundrelPlugin&) = delete;
    TundrelPlugin& operator=(const TundrelPlugin&) = delete;

    std::int32_t numOutputs() const override { return 2; }
    std::int32_t numInputs() const override { return 0; }
    std::int32_t kind() const override { return morv::kGeneratorKindInstrument; }
    std::int32_t numParameters() const override;

    // Sizes the render buffers for blocks of up to `frames` (off the audio thread). Longer blocks are
    // rendered in pieces of this size. The plug-in starts sized for ProcessDataStructure::kMaxFrames.
    void setMaxBlockSize(std::uint32_t frames);

    void process2(morv::ProcessDataStructure& data) override;
    void setParameter(std::int32_t index, float value) override;
    float getParameter(std::int32_t index) const override;
    bool getParameterDescription(std::int32_t index, morv::ParameterDescription& out) override;
    std::string getParameterDisplay(std::int32_t index) override;
    void setTempo(float bpm) override;
    void setSampleRate(float hz) override;
    void setMasterTune(float hz) override;
    void resume() override;
    void suspend() override;
    // A 4-byte block from the C allocator that carries no state; the caller frees it.
    void getChunk(void** data, std::uint32_t* size) override;
    // Programs reach the plug-in only as parameter values: the chunk is ignored.
    void setChunk(const void* data, std::uint32_t size) override;
    float getStatus(std::int32_t selector) const override;

    // Introspection.
    TundrelTG* toneGenerator(std::size_t timbre);
    effect::OrvaneMultiEffect* insertEffect(std::size_t timbre);
    effect::OrvaneMultiEffect* modFx();
    effect::OrvaneMultiEffect* ambiFx();
    bool isResumed() const;
    int renderState() const;
    float outputLevel() const;

protected:
    struct Impl;

    // `timbres`: 1 (the plug-in), or 2 for a build that switches between two tone generators, each with
    // its own converter, buffers, insert slot and gain (other counts are taken as the nearer of the two).
    explicit TundrelPlugin(std::size_t timbres);

    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

    // The three steps of a block: the messages to the current timbre while resumed; the parameter
    // changes of the block's ring (true when there were any); the render into the outputs.
    void routeMessages_(const std::vector<morv::MidiMessage>& messages);
    bool drainParameters_(morv::ProcessDataStructure& data);
    void renderBlock_(float* const* outputs, std::uint32_t frames);
    // A stored value applied to one timbre's tone generator, converter, gain or insert slot (the master
    // slots and the knobs act for the current timbre).
    void applyParameter_(std::size_t timbre, std::int32_t index, float value);
    // The MIDI offset of a message for a timbre's tone generator (which may run at twice the rate).
    std::uint32_t midiOffset_(std::size_t timbre, const morv::MidiMessage& message) const;

private:
    // Writes the timbre's frames to `out` as if added to +0 (out is not read first), then runs its effects
    // and gain over them.
    void renderTimbre_(std::size_t timbre, float* const* out, std::uint32_t frames);
    void runFade_(float* const* out, std::uint32_t frames);

    std::unique_ptr<Impl> impl_;
};

} // namespace vesk::bramel::plugin::va
