// The plug-in framework's sound-generator interface: what a host calls on an instrument, an effect or a
// mixer to render blocks, set and describe parameters, pass tempo, sample rate and master tune, resume,
// suspend, exchange chunks and read status. Operations are declared in the framework's slot order.
#pragma once

#include "core/plugin/ProcessDataStructure.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace vesk::morv {

class SampleLibrary;

// Receives a generator's report after it has applied the parameter changes queued in a block's ring.
class PluginListener {
public:
    virtual ~PluginListener() = default;
    virtual void pluginParametersChanged() = 0;
};

// One parameter as a generator describes it (32 bytes): its name, range, default and the distance
// between neighbouring values in normalised units (0 for a continuous parameter).
struct ParameterDescription {
    static constexpr int kNameSize = 16; // NUL-padded

    char name[kNameSize];
    float minimum;
    float maximum;
    float defaultValue;
    float step;
};
static_assert(sizeof(ParameterDescription) == 32);

// What `kind` answers.
enum GeneratorKind : std::int32_t {
    kGeneratorKindInstrument = 0,
    kGeneratorKindEffect = 1,
    kGeneratorKindMixer = 3,
};

template <typename Sample> class Generator {
    // The processing record carries float buffers; the framework builds generators for float only.
    static_assert(std::is_same_v<Sample, float>, "generators render float samples");

public:
    Generator() = default;
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;
    virtual ~Generator() = default;

    virtual std::int32_t numOutputs() const = 0;
    virtual std::int32_t numInputs() const = 0;
    // Applies the block's MIDI messages and queued parameter changes, then renders `data.frames` frames
    // into the record's outputs. Called on the render thread.
    virtual void process2(ProcessDataStructure& data) = 0;
    // Program-change support of the app's hosts (the plug-in's host never calls these two). Render
    // thread: called just before a program change is applied; a tone generator moves to its other
    // timbre (smooth transition) or cuts its sound. Any thread: turns the smooth transition on or off.
    virtual void switchTimbre() {}
    virtual void setSmoothSoundTransition(bool) {}
    virtual std::int32_t kind() const = 0;
    // Render thread: whether nothing sounds and a block with no messages, no parameter changes and silent
    // inputs would write only +0 and change no state, so a host may leave such blocks out. False unless
    // the generator can tell.
    virtual bool isAtRest() const { return false; }
    // An integer query without meaning for this build's generators.
    virtual std::int32_t reservedQuery1() const { return 0; }

    virtual std::int32_t numParameters() const = 0;
    // Normalised value; what an index outside the generator's list does is the generator's business.
    virtual void setParameter(std::int32_t index, float value) = 0;
    virtual float getParameter(std::int32_t index) const = 0;
    virtual bool getParameterDescription(std::int32_t index, ParameterDescription& out) = 0;
    virtual std::string getParameterDisplay(std::int32_t index) = 0;

    virtual void setTempo(float beatsPerMinute) = 0;
    virtual void setSampleRate(float hz) = 0;
    virtual void setMasterTune(float hz) = 0;
    virtual void resume() = 0;
    virtual void suspend() = 0;

    // A block from the C allocator in *data with its size in *size; the caller frees it.
    virtual void getChunk(void** data, std::uint32_t* size) = 0;
    virtual void setChunk(const void* data, std::uint32_t size) = 0;

    // Operations of the framework that this build's generators answer with nothing: setters that
    // ignore their argument, integer queries that answer 0 and text queries that answer "".
    virtual void reservedSetter1(std::int32_t) {}
    virtual std::int32_t reservedQuery2() const { return 0; }
    virtual std::int32_t reservedQuery3() const { return 0; }
    virtual void reservedSetter2(std::int32_t) {}
    virtual std::int32_t reservedQuery4() const { return 0; }
    virtual void reservedSetter3(std::int32_t) {}
    virtual void reservedSetter4(std::int32_t) {}
    virtual std::string reservedText1(std::int32_t) const { return {}; }
    // Program-name and reset operations: only the app's sample-based tone generator answers them.
    virtual void resetToDefaults() {}
    virtual std::string getProgramName() const { return {}; }
    virtual void setProgramName(const std::string&) {}

    // A float status value by selector; 0 for selectors the generator does not define.
    virtual float getStatus(std::int32_t selector) const = 0;

    // The generator's sample catalogue (not owned by the caller); null for every generator but the
    // app's sample-based tone generator.
    virtual SampleLibrary* getSampleLibrary() { return nullptr; }
    virtual std::int32_t reservedQuery6() const { return 0; }

    // Not called on the render thread; null detaches the listener.
    void setListener(PluginListener* listener) { listener_ = listener; }
    PluginListener* listener() const { return listener_; }

protected:
    // Called once after each drain of a non-empty parameter ring.
    void notifyParametersChanged_() {
        if (listener_ != nullptr)
            listener_->pluginParametersChanged();
    }

private:
    PluginListener* listener_ = nullptr;
};

extern template class Generator<float>;

} // namespace vesk::morv
