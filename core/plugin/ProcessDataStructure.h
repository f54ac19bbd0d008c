// Per-block record of a plug-in's process call: buffers, frame count, the parameter-change rings and
// the block's MIDI messages. The caller builds it once and refills the buffer fields per block.
#pragma once

#include <cstdint>
#include <vector>

#include "core/plugin/ParameterChangeRing.h"

namespace vesk::morv {

class MidiMessage;

struct ProcessDataStructure {
    static constexpr std::uint32_t kMaxFrames = 2048;

    float** inputs = nullptr;
    float** outputs = nullptr;    // left, right
    std::int32_t inputCount = 0;  // set to 0 by the synthesizer's adapter; not read by the plug-in
    std::int32_t outputCount = 2; // set to 2 by the synthesizer's adapter; not read by the plug-in
    std::uint32_t frames = 0;     // at most kMaxFrames
    ParameterChangeRing* parameterRing = nullptr;     // 512 entries, drained by the plug-in
    ParameterChangeRing* secondRing = nullptr;        // 128 entries, not read by the plug-in
    std::vector<MidiMessage>* midiMessages = nullptr; // the block's messages, cleared after the block
};

} // namespace vesk::morv
