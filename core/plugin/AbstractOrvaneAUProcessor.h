// Interface of one instrument's sound processor: the kernel, the program layer and the macro
// controllers drive every instrument through it alike.
#pragma once

#include <cstdint>

class AbstractOrvaneAUProcessor {
public:
    virtual ~AbstractOrvaneAUProcessor() = default;

    virtual void resume() = 0;
    virtual void suspend() = 0;
    // Render thread: the sound starts afresh (voices silent, controllers, modulators and effects from
    // their start) with the parameters and samples it has; no allocation, no waiting lock.
    virtual void restart() {
        suspend();
        resume();
    }
    // Renders frames into the two output channels (left, right).
    virtual void processReplacing(float** inputs, float** outputs, std::uint32_t frames) = 0;
    // Sets one normalised parameter; indices outside the processor's list are ignored by it.
    virtual void setParameter(std::int32_t index, float value) = 0;
    virtual void midiProc(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) = 0;
    virtual void setTempo(float beatsPerMinute) = 0;
    virtual void setSampleRate(float hz) = 0;
    virtual void setMasterTune(float hz) = 0;
    virtual void setChunk(const void* data, std::uint64_t size) = 0;
    virtual float getStatus(std::int32_t selector) = 0;
};
