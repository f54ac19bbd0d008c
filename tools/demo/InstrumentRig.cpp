#include "tools/demo/InstrumentRig.h"

#include <picojson.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/container/OrvaneAppGroupContainer.h"
#include "core/macro/MacroChunk.h"
#include "core/midi/MidiMessage.h"
#include "core/pcm/PathResolver.h"
#include "core/pcm/SampleReaderQueue.h"
#include "core/program/BramelInstrumentType.h"
#include "core/program/ProgramDescriptor.h"
#include "core/selvan/SelvanPCMSample.h"
#include "extension/audiounit/OrvaneAUProcessorQTG.h"
#include "extension/audiounit/OrvaneAUProcessorTundrel.h"
#include "extension/audiounit/OrvaneAUv3KnobTable.h"
#include "extension/audiounit/OrvaneAUv3ProgramConstants.h"
#include "extension/audiounit/OrvaneDspBuilder.h"
#include "extension/audiounit/OrvaneMacroChunkLoader.h"
#include "platform/foundation/FoundationConstants.h"

namespace orvane::tools::demo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSampleInstrumentFolder = "BramelSample";
// The acoustic piano's hard layer streams from its package file.
constexpr const char* kStreamingFolders[] = {"BramelAPiano"};

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The processors find shared sample files (the synthesizer's sub-oscillator sample sets among them)
// in the app-group container. Unless a container is named in the environment, the generated content
// folder, laid out as the default container, serves as it, also when the process already made its
// container elsewhere.
void useContentContainer() {
    namespace foundation = orvane::platform::foundation;
    if (std::getenv(foundation::kEnvAppGroupDir) != nullptr) {
        return;
    }
    const char* env = std::getenv("ORVANE_CONTENT_DIR");
    const std::string content = env != nullptr ? env : ORVANE_DEFAULT_CONTENT_DIR;
    ::setenv(foundation::kEnvAppGroupDir, content.c_str(), 0);
    if (OrvaneAppGroupContainer* container = OrvaneAppGroupContainer::orvaneContainer()) {
        container->setContainerRootUrl(fs::path(content));
    }
}

void requireSynthesizerSamples() {
    const std::string samples = vesk::bramel::PCM::PathResolver::ResolveTundrelPath();
    std::error_code error;
    if (samples.empty() || !fs::is_directory(samples, error)) {
        throw std::runtime_error("the virtual-analogue sample sets are missing" +
                                 (samples.empty() ? std::string() : " from " + samples) +
                                 ": build the content first");
    }
}

// The instrument type of a resource folder; -1 for none.
std::int32_t instrumentType(const std::string& folder) {
    const auto end = std::end(kBramelInstrumentFolders);
    const auto it = std::find(std::begin(kBramelInstrumentFolders), end, folder);
    return it == end ? -1 : static_cast<std::int32_t>(it - std::begin(kBramelInstrumentFolders));
}

} // namespace

bool InstrumentRig::CanRender(const std::string& folder) {
    return instrumentType(folder) >= 0;
}

InstrumentRig::InstrumentRig(const fs::path& bundleDir, const std::string& folder) {
    if (!CanRender(folder)) {
        throw std::runtime_error("no processor for " + folder + " in this build");
    }
    useContentContainer();
    const fs::path dir = bundleDir / folder;
    const std::vector<std::uint8_t> readme = readFile(dir / "readme.json");
    picojson::value root;
    const std::string error = picojson::parse(root, std::string(readme.begin(), readme.end()));
    if (!error.empty() || !root.is<picojson::object>() || !root.get("processor").is<picojson::object>() ||
        !root.get("processor").get("plugin_chunk").is<std::string>() ||
        !root.get("processor").get("macro_chunk").is<std::string>()) {
        throw std::runtime_error("malformed " + (dir / "readme.json").string());
    }
    const std::string pluginChunk = root.get("processor").get("plugin_chunk").get<std::string>();
    const std::string macroChunk = root.get("processor").get("macro_chunk").get<std::string>();

    paced_ = std::find(std::begin(kStreamingFolders), std::end(kStreamingFolders), folder) !=
             std::end(kStreamingFolders);
    type_ = instrumentType(folder);
    OrvaneAUProcessorQTG* sampleBased = nullptr;
    if (type_ == BramelInstrumentVA) {
        requireSynthesizerSamples();
        processor_ = std::make_unique<OrvaneAUProcessorTundrel>();
        processor_->setTempo(kDemoTempo);
    } else {
        auto processor = std::make_unique<OrvaneAUProcessorQTG>(folder != kSampleInstrumentFolder);
        sampleBased = processor.get();
        processor_ = std::move(processor);
    }
    processor_->setSampleRate(kDemoSampleRate);
    if (!pluginChunk.empty()) {
        pluginChunk_ = readFile(dir / pluginChunk);
        const std::vector<std::uint8_t>& chunk = pluginChunk_;
        processor_->setChunk(chunk.data(), chunk.size());
        if (sampleBased != nullptr &&
            sampleBased->lastChunkResult() != vesk::bramel::plugin::QTG::AllDataChunk::Result::kLoaded) {
            throw std::runtime_error("the instrument's all-data chunk was not loaded");
        }
    }
    controller_ = std::make_unique<OrvaneAUMacroController>(processor_.get());
    if (!loadMacroChunk(*controller_, readFile(dir / macroChunk), true)) {
        throw std::runtime_error("malformed macro chunk in " + dir.string());
    }
    processor_->resume();
}

InstrumentRig::~InstrumentRig() = default;

std::size_t InstrumentRig::ProgramCount() const {
    return controller_->getBank(vesk::morv::MacroController<Processor>::kFactoryBank).getNumPrograms();
}

std::string InstrumentRig::StoredName(std::size_t i) const {
    return controller_->getBank(vesk::morv::MacroController<Processor>::kFactoryBank).getProgramName(i);
}

bool InstrumentRig::RestoreProcessorState() {
    if (pluginChunk_.empty()) {
        return false;
    }
    processor_->setChunk(pluginChunk_.data(), pluginChunk_.size());
    return true;
}

void InstrumentRig::ChangeProgram(std::size_t i) {
    // The previous program's notes end here rather than ring on into this one.
    // As the plug-in loads a program: the program's knob controls over its variation's other controls.
    processor_->suspend();
    controller_->setDspBuilder(
        ProgramDspBuilder(&OrvaneAUv3KnobTable::KnobList(type_), &OrvaneAUv3KnobTable::DspAssigns(type_)));
    controller_->setVariationProgram(VariationOf_(i), OrvaneAUMacroController::kFactoryBank);
    controller_->loadProgram(static_cast<std::int32_t>(i), OrvaneAUMacroController::kFactoryBank);
    processor_->resume();
}

void InstrumentRig::LoadProgram(std::size_t i) {
    ChangeProgram(i);
    Settle();
}

void InstrumentRig::Settle() {
    // Multisounds load on a worker thread: settle block by block with a pause after each.
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    for (std::size_t done = 0; done < kSettleFrames; done += kBlockFrames) {
        Render(left.data(), right.data(), kBlockFrames);
        std::this_thread::sleep_for(std::chrono::microseconds(kPauseMicroseconds));
    }
    // The settling blocks have asked for every multisound (and the synthesizer for its sub-oscillator
    // sample); wait until the reader threads have read them, so a note played next sounds from its
    // start however busy the machine is.
    vesk::bramel::PCM::SampleReaderQueue::Shared().WaitUntilIdle();
    vesk::selvan::SelvanPCMSample::waitForReaderQueue();
}

std::int32_t InstrumentRig::VariationOf_(std::size_t i) const {
    const vesk::morv::MacroProgramDatabase& bank =
        controller_->getBank(OrvaneAUMacroController::kFactoryBank);
    if (type_ == BramelInstrumentVA) {
        return static_cast<std::int32_t>(i);
    }
    // The first factory variation of that name, else the first variation, else the program itself.
    const std::string wanted =
        vesk::uilayer::ProgramDescriptor::DecodeName(bank.getProgramName(i)).VariationName;
    std::int32_t first = -1;
    for (std::size_t v = 0; v < bank.getNumPrograms(); ++v) {
        const auto d = vesk::uilayer::ProgramDescriptor::DecodeName(bank.getProgramName(v));
        if (d.PresetType != orvane::extension::kPresetTypeVariation) {
            continue;
        }
        if (d.VariationName == wanted) {
            return static_cast<std::int32_t>(v);
        }
        if (first < 0) {
            first = static_cast<std::int32_t>(v);
        }
    }
    return first >= 0 ? first : static_cast<std::int32_t>(i);
}

void InstrumentRig::Midi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    processor_->midiProc(status, data1, data2);
}

void InstrumentRig::Render(float* left, float* right, std::size_t frames) {
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(kBlockFrames, frames - done);
        float* outputs[2] = {left + done, right + done};
        const auto begin = std::chrono::steady_clock::now();
        processor_->processReplacing(nullptr, outputs, static_cast<std::uint32_t>(n));
        renderSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        done += n;
        // Every read a block asked for (a note's multisound, the synthesizer's samples) lands before the
        // next block, whatever the machine's speed: one input renders to the same samples every time.
        vesk::bramel::PCM::SampleReaderQueue::Shared().WaitUntilIdle();
        vesk::selvan::SelvanPCMSample::waitForReaderQueue();
        // Streamed multisounds: give the streaming thread wall-clock time to keep ahead of a render that
        // runs far faster than real time.
        if (paced_ && ++blocks_ % kBlocksPerPause == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(kPauseMicroseconds));
        }
    }
}

} // namespace orvane::tools::demo
