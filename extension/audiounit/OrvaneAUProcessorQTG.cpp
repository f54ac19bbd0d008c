/*
 * Adapts the plug-in's processor interface to one owned QTGVst, which does the rendering and takes
 * the MIDI, parameters and program data. Calls pass straight through with at most a change of
 * integer type; the only state kept here is the result of the last chunk load.
 */
#include "extension/audiounit/OrvaneAUProcessorQTG.h"

#include <cstddef>

#include "tonegen/qtg/QTGTG.h"
#include "tonegen/qtg/vst/QTGVst.h"

using vesk::bramel::plugin::QTG::AllDataChunk;
using vesk::bramel::plugin::QTG::QTGTG;
using vesk::bramel::plugin::QTG::QTGVst;

// The tone generator is handed over as a factory, so QTGVst decides when one is made. Until the
// first setChunk the stored result reads kIgnored.
OrvaneAUProcessorQTG::OrvaneAUProcessorQTG(bool forcePoly)
    : vst_(std::make_unique<QTGVst>([] { return std::make_unique<QTGTG>(); })),
      lastChunkResult_(AllDataChunk::Result::kIgnored) {
    vst_->SetForcePoly(forcePoly);
}

// Defined here because the header only forward-declares QTGVst, and unique_ptr needs the complete
// type to delete it.
OrvaneAUProcessorQTG::~OrvaneAUProcessorQTG() = default;

void OrvaneAUProcessorQTG::resume() {
    vst_->Resume();
}

void OrvaneAUProcessorQTG::suspend() {
    vst_->Suspend();
}

// Suspend and resume would send every parameter again, which asks the tone generator to load its
// multisounds anew at the next note, on the loader threads while the render goes on.
void OrvaneAUProcessorQTG::restart() {
    vst_->Restart();
}

void OrvaneAUProcessorQTG::processReplacing(float** inputs, float** outputs, std::uint32_t frames) {
    vst_->ProcessReplacing(inputs, outputs, static_cast<int>(frames));
}

void OrvaneAUProcessorQTG::setParameter(std::int32_t index, float value) {
    vst_->SetParameter(index, value);
}

void OrvaneAUProcessorQTG::midiProc(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    vst_->ProcessMidiEvent(status, data1, data2, 0);
}

void OrvaneAUProcessorQTG::setTempo(float beatsPerMinute) {
    vst_->SetHostTempo(beatsPerMinute);
}

void OrvaneAUProcessorQTG::setSampleRate(float hz) {
    vst_->SetSampleRate(hz);
}

void OrvaneAUProcessorQTG::setMasterTune(float hz) {
    vst_->SetMasterTune(hz);
}

void OrvaneAUProcessorQTG::setChunk(const void* data, std::uint64_t size) {
    lastChunkResult_ = vst_->SetChunkAllData(data, static_cast<std::size_t>(size));
}

float OrvaneAUProcessorQTG::getStatus(std::int32_t) {
    return 0.0f;
}
