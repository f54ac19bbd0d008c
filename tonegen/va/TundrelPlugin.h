// The sound processor of the virtual-analogue instrument "Hybrid": owns the tone generator, its 2x
// output converter, the insert slot and the two master slots, and the 899 plug-in parameters; takes
// MIDI, a parameter-change ring and output buffers per block.
#pragma once

#include "core/plugin/ProcessDataStructure.h"
#include "tonegen/va/TundrelParameterTable.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vesk::bramel::effect {
class OrvaneMultiEffect;
}

namespace vesk::bramel::plugin::va {

class TundrelTG;

class TundrelPlugin {
public:
    // Receives a call after each drain of the parameter ring.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void parametersChanged() = 0;
    };

    TundrelPlugin();
    ~TundrelPlugin();
    TundrelPlugin(const TundrelPlugin&) = delete;
    TundrelPlugin& operator=(const TundrelPlugin&) = delete;

    int numOutputs() const { return 2; }
    int numInputs() const { return 0; }
    int kind() const { return 0; }
    int numParameters() const;

    // Sizes the render buffers for blocks of up to `frames` (off the audio thread). Longer blocks are
    // rendered in pieces of this size. The plug-in starts sized for ProcessDataStructure::kMaxFrames.
    void setMaxBlockSize(std::uint32_t frames);

    void process2(morv::ProcessDataStructure& data);
    void setParameter(int index, float value);
    float getParameter(int index) const;
    bool getParameterDescription(int index, TundrelParameterDescriptor& out);
    std::string getParameterDisplay(int index);
    void setTempo(float bpm);
    void setSampleRate(float hz);
    void setMasterTune(float hz);
    void resume();
    void suspend();
    // A 4-byte block from the C allocator that carries no state; the caller frees it.
    void getChunk(void** data, std::uint32_t* size);
    void setChunk(const void* data, std::uint32_t size);
    float getStatus(std::int32_t selector) const;

    void setListener(Listener* listener) { listener_ = listener; }
    // Introspection.
    TundrelTG* toneGenerator(std::size_t timbre);
    effect::OrvaneMultiEffect* insertEffect(std::size_t timbre);
    effect::OrvaneMultiEffect* modFx();
    effect::OrvaneMultiEffect* ambiFx();
    bool isResumed() const;
    int renderState() const;
    float outputLevel() const;

private:
    struct Impl;
    Listener* listener_ = nullptr;
    std::unique_ptr<Impl> impl_;
};

} // namespace vesk::bramel::plugin::va
