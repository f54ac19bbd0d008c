#include "extension/audiounit/OrvaneAUProcessorTundrel.h"

#include <algorithm>

#include "tonegen/va/TundrelPlugin.h"

using vesk::morv::ParameterChangeRing;
using vesk::morv::ProcessDataStructure;

OrvaneAUProcessorTundrel::OrvaneAUProcessorTundrel()
    : plugin_(std::make_unique<vesk::bramel::plugin::va::TundrelPlugin>()),
      parameterRing_(ParameterChangeRing::kProcessorCapacity),
      secondRing_(ParameterChangeRing::kSecondCapacity) {
    midi_.reserve(kMidiReserve);
    record_.inputCount = 0;
    record_.outputCount = 2;
    record_.parameterRing = &parameterRing_;
    record_.secondRing = &secondRing_;
    record_.midiMessages = &midi_;
}

// Members go in reverse order: the MIDI list, the record and the rings before the plug-in.
OrvaneAUProcessorTundrel::~OrvaneAUProcessorTundrel() = default;

void OrvaneAUProcessorTundrel::resume() {
    plugin_->resume();
}

void OrvaneAUProcessorTundrel::suspend() {
    plugin_->suspend();
}

void OrvaneAUProcessorTundrel::processReplacing(float** inputs, float** outputs, std::uint32_t frames) {
    // The plug-in renders at most kMaxFrames per record: a longer request goes in pieces, the collected
    // MIDI with the first.
    std::uint32_t done = 0;
    do {
        const std::uint32_t n = std::min(frames - done, ProcessDataStructure::kMaxFrames);
        float* in[2] = {nullptr, nullptr};
        float* piece[2] = {outputs[0] + done, outputs[1] + done};
        if (inputs != nullptr) {
            in[0] = inputs[0] != nullptr ? inputs[0] + done : nullptr;
            in[1] = inputs[1] != nullptr ? inputs[1] + done : nullptr;
        }
        record_.inputs = inputs != nullptr ? in : nullptr;
        record_.outputs = piece;
        record_.frames = n;
        plugin_->process2(record_);
        midi_.clear();
        done += n;
    } while (done < frames);
    record_.inputs = nullptr;
    record_.outputs = nullptr;
}

void OrvaneAUProcessorTundrel::setParameter(std::int32_t index, float value) {
    plugin_->setParameter(index, value);
}

void OrvaneAUProcessorTundrel::midiProc(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    // The list never grows on the render thread: messages beyond its reserve in one block are dropped.
    if (midi_.size() < midi_.capacity()) {
        midi_.emplace_back(status, data1, data2, 0);
    }
}

void OrvaneAUProcessorTundrel::setTempo(float beatsPerMinute) {
    plugin_->setTempo(beatsPerMinute);
}

void OrvaneAUProcessorTundrel::setSampleRate(float hz) {
    plugin_->setSampleRate(hz);
}

void OrvaneAUProcessorTundrel::setMasterTune(float hz) {
    plugin_->setMasterTune(hz);
}

void OrvaneAUProcessorTundrel::setChunk(const void* data, std::uint64_t size) {
    plugin_->setChunk(data, static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX)));
}

float OrvaneAUProcessorTundrel::getStatus(std::int32_t selector) {
    return plugin_->getStatus(selector);
}
