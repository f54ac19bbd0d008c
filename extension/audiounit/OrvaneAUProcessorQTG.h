// The sample-based instruments (acoustic piano, electric piano, clav, organ, sample instrument) behind
// the plug-in's processor interface: every operation goes straight to the owned sound processor.
//
// Threads: one owner at a time. The render thread renders and sends MIDI and parameters; set-up and a
// program load (while the program layer keeps the render thread off this processor) call the rest.
#pragma once

#include <cstdint>
#include <memory>

#include "core/plugin/AbstractOrvaneAUProcessor.h"
#include "tonegen/qtg/vst/AllDataChunk.h"

namespace vesk::bramel::plugin::QTG {
class QTGVst;
}

class OrvaneAUProcessorQTG final : public AbstractOrvaneAUProcessor {
public:
    // `forcePoly`: assign voices polyphonically whatever the program says (true for the pianos, clav and
    // organ, false for the sample instrument).
    explicit OrvaneAUProcessorQTG(bool forcePoly);
    ~OrvaneAUProcessorQTG() override;
    OrvaneAUProcessorQTG(const OrvaneAUProcessorQTG&) = delete;
    OrvaneAUProcessorQTG& operator=(const OrvaneAUProcessorQTG&) = delete;

    void resume() override;
    void suspend() override;
    void restart() override;
    void processReplacing(float** inputs, float** outputs, std::uint32_t frames) override;
    void setParameter(std::int32_t index, float value) override;
    void midiProc(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
    void setTempo(float beatsPerMinute) override;
    void setSampleRate(float hz) override;
    void setMasterTune(float hz) override;
    // Loads an all-data chunk; a rejected chunk leaves the processor as it was (see lastChunkResult).
    void setChunk(const void* data, std::uint64_t size) override;
    // The sample-based processor reports no status: always 0.
    float getStatus(std::int32_t selector) override;

    // What the last setChunk did, so the owner can report an instrument whose data did not load.
    vesk::bramel::plugin::QTG::AllDataChunk::Result lastChunkResult() const { return lastChunkResult_; }
    // Read access for tools and tests.
    const vesk::bramel::plugin::QTG::QTGVst& vst() const { return *vst_; }

private:
    std::unique_ptr<vesk::bramel::plugin::QTG::QTGVst> vst_;
    vesk::bramel::plugin::QTG::AllDataChunk::Result lastChunkResult_;
};
