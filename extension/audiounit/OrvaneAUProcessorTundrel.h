// The virtual-analogue synthesizer behind the plug-in's processor interface. MIDI messages collect in
// a list that goes to the plug-in with the next rendered block (each takes effect at the block's start)
// inside a process record that also carries the plug-in's two parameter-change rings.
//
// Threads: one owner at a time, as for every processor: the render thread renders and sends MIDI and
// parameters; set-up and a program load (while the render thread is kept off) call the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/midi/MidiMessage.h"
#include "core/plugin/AbstractOrvaneAUProcessor.h"
#include "core/plugin/ParameterChangeRing.h"
#include "core/plugin/ProcessDataStructure.h"

namespace vesk::bramel::plugin::va {
class TundrelPlugin;
}

class OrvaneAUProcessorTundrel final : public AbstractOrvaneAUProcessor {
public:
    // Room for this many MIDI messages between two blocks; the list never grows (more are dropped).
    static constexpr std::size_t kMidiReserve = 1024;

    OrvaneAUProcessorTundrel();
    ~OrvaneAUProcessorTundrel() override;
    OrvaneAUProcessorTundrel(const OrvaneAUProcessorTundrel&) = delete;
    OrvaneAUProcessorTundrel& operator=(const OrvaneAUProcessorTundrel&) = delete;

    void resume() override;
    void suspend() override;
    // Hands the buffers and the collected MIDI to the plug-in, then empties the MIDI list.
    void processReplacing(float** inputs, float** outputs, std::uint32_t frames) override;
    void setParameter(std::int32_t index, float value) override;
    // Queues the message at sample time 0 of the next block.
    void midiProc(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
    void setTempo(float beatsPerMinute) override;
    void setSampleRate(float hz) override;
    void setMasterTune(float hz) override;
    // The synthesizer keeps no chunk state: the plug-in ignores the bytes.
    void setChunk(const void* data, std::uint64_t size) override;
    // The plug-in's status: 3 the pitch bend (0..1, 0.5 centre), 4 the modulation wheel (0..1).
    float getStatus(std::int32_t selector) override;

    // Read access for tools and tests.
    const std::vector<vesk::morv::MidiMessage>& pendingMidi() const { return midi_; }
    vesk::bramel::plugin::va::TundrelPlugin& plugin() { return *plugin_; }

private:
    std::unique_ptr<vesk::bramel::plugin::va::TundrelPlugin> plugin_;
    vesk::morv::ParameterChangeRing parameterRing_;
    vesk::morv::ParameterChangeRing secondRing_;
    vesk::morv::ProcessDataStructure record_;
    std::vector<vesk::morv::MidiMessage> midi_;
};
