// One instrument as the demo plays it: the plug-in's processor for the instrument folder with its
// plug-in chunk, and a macro controller over it holding the folder's macro chunk, so factory programs
// reach the processor only through their macro-control values, merged as the plug-in loads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "extension/audiounit/OrvaneDspBuilder.h"
#include "tools/demo/DemoPhrase.h"

namespace orvane::tools::demo {

inline constexpr float kDemoSampleRate = 44100.0f;
// The host tempo, the phrase's: the synthesizer's arpeggiator and synced modulation follow it.
inline constexpr float kDemoTempo = static_cast<float>(kPhraseBeatsPerMinute);

class InstrumentRig {
public:
    using Processor = ::AbstractOrvaneAUProcessor;

    // Opens the instrument folder `folder` of the bundle. Throws std::runtime_error when its files are
    // missing or unreadable or the folder names no instrument.
    InstrumentRig(const std::filesystem::path& bundleDir, const std::string& folder);
    ~InstrumentRig();
    InstrumentRig(const InstrumentRig&) = delete;
    InstrumentRig& operator=(const InstrumentRig&) = delete;

    // Whether this build can render the instrument of `folder`.
    static bool CanRender(const std::string& folder);

    std::size_t ProgramCount() const;
    // The stored name of factory program i.
    std::string StoredName(std::size_t i) const;
    // Silences the processor, loads factory program i, then renders kSettleFrames into a scratch buffer
    // with a pause after each block: the processor loads the program's multisounds (and the synthesizer
    // its sub-oscillator sample) between blocks, as it would in the blocks after a host's program change.
    void LoadProgram(std::size_t i);
    // Renders kSettleFrames block by block, then waits until every sample the settling asked for has
    // been read (after a change that may pick other multisounds, so the next note sounds from its start).
    void Settle();
    // Loads factory program i through the macro controller as a program change does, and nothing else
    // (no settling): the processor's loads are still on their way.
    void ChangeProgram(std::size_t i);
    void Midi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    // Renders `frames` stereo frames, in blocks of at most kBlockFrames.
    void Render(float* left, float* right, std::size_t frames);
    // The macro controller over the processor, for callers that turn single macro controls.
    OrvaneAUMacroController& Controller() { return *controller_; }
    // The processor, for callers that send host values and render blocks of their own.
    Processor& GetProcessor() { return *processor_; }
    // Gives the processor the instrument's plug-in chunk again (every parameter as the rig began);
    // false, with nothing done, for an instrument without one.
    bool RestoreProcessorState();

    static constexpr std::size_t kBlockFrames = 256;
    static constexpr std::size_t kSettleFrames = 11025;
    // Whether Render pauses for the streaming thread (by default, for an instrument with streamed
    // multisounds); a caller that plays nothing may turn it off.
    void SetPaced(bool paced) { paced_ = paced; }
    // Seconds spent inside the processor's render since construction (pauses not counted).
    double RenderSeconds() const { return renderSeconds_; }

    // An instrument with streamed multisounds renders with a pause of kPauseMicroseconds after every
    // kBlocksPerPause blocks (about 23 times real time).
    static constexpr std::size_t kBlocksPerPause = 4;
    static constexpr int kPauseMicroseconds = 1000;

private:
    // The factory record a program takes its other controls from.
    std::int32_t VariationOf_(std::size_t i) const;

    std::int32_t type_ = -1;
    bool paced_ = false;
    std::size_t blocks_ = 0;
    double renderSeconds_ = 0.0;
    std::unique_ptr<Processor> processor_;
    std::unique_ptr<OrvaneAUMacroController> controller_;
    std::vector<std::uint8_t> pluginChunk_;
};

} // namespace orvane::tools::demo
