#include "tools/demo/InstrumentRig.h"

#include <picojson.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "core/container/OrvaneAppGroupContainer.h"
#include "core/macro/MacroChunk.h"
#include "core/midi/MidiMessage.h"
#include "core/pcm/PathResolver.h"
#include "core/pcm/SampleReaderQueue.h"
#include "core/plugin/ParameterChangeRing.h"
#include "core/plugin/ProcessDataStructure.h"
#include "platform/foundation/FoundationConstants.h"
#include "tonegen/va/TundrelPlugin.h"
#if ORVANE_DEMO_SAMPLE_PROCESSOR
#include "tonegen/qtg/QTGTG.h"
#include "tonegen/qtg/vst/QTGVst.h"
#endif

namespace orvane::tools::demo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSampleInstrumentFolder = "BramelSample";
constexpr const char* kSynthesizerFolder = "BramelVA";
// The acoustic piano's hard layer streams from its package file.
constexpr const char* kStreamingFolders[] = {"BramelAPiano"};
constexpr const char* kSampleBasedFolders[] = {"BramelAPiano", "BramelEPiano", "BramelClav", "BramelOrgan",
                                               kSampleInstrumentFolder};

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

#if ORVANE_DEMO_SAMPLE_PROCESSOR
using vesk::bramel::plugin::QTG::QTGTG;
using vesk::bramel::plugin::QTG::QTGVst;

// The sample-based instruments' processor: the tone generator's host wrapper over the built-in package.
class SampleBasedProcessor final : public InstrumentRig::Processor {
public:
    explicit SampleBasedProcessor(bool forcePoly) : vst_([] { return std::make_unique<QTGTG>(); }) {
        vst_.SetForcePoly(forcePoly);
        vst_.SetSampleRate(kDemoSampleRate);
    }
    void resume() override { vst_.Resume(); }
    void suspend() override { vst_.Suspend(); }
    void processReplacing(float** inputs, float** outputs, std::uint32_t frames) override {
        vst_.ProcessReplacing(inputs, outputs, static_cast<int>(frames));
    }
    void setParameter(std::int32_t index, float value) override { vst_.SetParameter(index, value); }
    void midiProc(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override {
        vst_.ProcessMidiEvent(status, data1, data2, 0);
    }
    void setTempo(float bpm) override { vst_.SetHostTempo(bpm); }
    void setSampleRate(float hz) override { vst_.SetSampleRate(hz); }
    void setMasterTune(float hz) override { vst_.SetMasterTune(hz); }
    void setChunk(const void* data, std::uint64_t size) override {
        if (vst_.SetChunkAllData(data, static_cast<std::size_t>(size)) !=
            vesk::bramel::plugin::QTG::AllDataChunk::Result::kLoaded) {
            throw std::runtime_error("the instrument's all-data chunk was not loaded");
        }
    }
    float getStatus(std::int32_t) override { return 0.0f; }

private:
    QTGVst vst_;
};
#endif

// The synthesizer's processor: the virtual-analogue plug-in behind a process record that carries the
// block's buffers, its MIDI messages and the (unused) parameter-change rings.
class SynthesizerProcessor final : public InstrumentRig::Processor {
public:
    SynthesizerProcessor()
        : ring_(vesk::morv::ParameterChangeRing::kProcessorCapacity),
          secondRing_(vesk::morv::ParameterChangeRing::kSecondCapacity) {
        midi_.reserve(kMidiCapacity);
        record_.inputCount = 0;
        record_.outputCount = 2;
        record_.parameterRing = &ring_;
        record_.secondRing = &secondRing_;
        record_.midiMessages = &midi_;
        plugin_.setSampleRate(kDemoSampleRate);
        plugin_.setMaxBlockSize(static_cast<std::uint32_t>(InstrumentRig::kBlockFrames));
        plugin_.setTempo(kDemoTempo);
    }
    void resume() override { plugin_.resume(); }
    void suspend() override { plugin_.suspend(); }
    void processReplacing(float** inputs, float** outputs, std::uint32_t frames) override {
        record_.inputs = inputs;
        record_.outputs = outputs;
        record_.frames = frames;
        plugin_.process2(record_);
        midi_.clear();
    }
    void setParameter(std::int32_t index, float value) override { plugin_.setParameter(index, value); }
    void midiProc(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override {
        midi_.emplace_back(status, data1, data2, 0);
    }
    void setTempo(float bpm) override { plugin_.setTempo(bpm); }
    void setSampleRate(float hz) override { plugin_.setSampleRate(hz); }
    void setMasterTune(float hz) override { plugin_.setMasterTune(hz); }
    // The synthesizer keeps no chunk state.
    void setChunk(const void* data, std::uint64_t size) override {
        plugin_.setChunk(data, static_cast<std::uint32_t>(size));
    }
    float getStatus(std::int32_t selector) override { return plugin_.getStatus(selector); }

private:
    static constexpr std::size_t kMidiCapacity = 64;

    vesk::bramel::plugin::va::TundrelPlugin plugin_;
    vesk::morv::ParameterChangeRing ring_;
    vesk::morv::ParameterChangeRing secondRing_;
    vesk::morv::ProcessDataStructure record_;
    std::vector<vesk::morv::MidiMessage> midi_;
};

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

bool isSampleBased(const std::string& folder) {
    return std::find(std::begin(kSampleBasedFolders), std::end(kSampleBasedFolders), folder) !=
           std::end(kSampleBasedFolders);
}

} // namespace

bool InstrumentRig::CanRender(const std::string& folder) {
    return folder == kSynthesizerFolder || (ORVANE_DEMO_SAMPLE_PROCESSOR != 0 && isSampleBased(folder));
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
    if (folder == kSynthesizerFolder) {
        requireSynthesizerSamples();
        processor_ = std::make_unique<SynthesizerProcessor>();
    }
#if ORVANE_DEMO_SAMPLE_PROCESSOR
    else {
        processor_ = std::make_unique<SampleBasedProcessor>(folder != kSampleInstrumentFolder);
    }
#endif
    if (!pluginChunk.empty()) {
        const std::vector<std::uint8_t> chunk = readFile(dir / pluginChunk);
        processor_->setChunk(chunk.data(), chunk.size());
    }
    controller_ = std::make_unique<vesk::morv::MacroController<Processor>>(processor_.get());
    const std::vector<std::uint8_t> macro = readFile(dir / macroChunk);
    if (!vesk::morv::loadMacroChunk(*controller_, macro.data(), macro.size(), true)) {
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

void InstrumentRig::LoadProgram(std::size_t i) {
    // The previous program's notes end here rather than ring on into this one.
    processor_->suspend();
    controller_->loadProgram(static_cast<std::int32_t>(i), vesk::morv::MacroController<Processor>::kFactoryBank);
    processor_->resume();
    // Multisounds load on a worker thread: settle block by block with a pause after each.
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    for (std::size_t done = 0; done < kSettleFrames; done += kBlockFrames) {
        Render(left.data(), right.data(), kBlockFrames);
        std::this_thread::sleep_for(std::chrono::microseconds(kPauseMicroseconds));
    }
    // The settling blocks have asked for every multisound; wait until the reader thread has read them,
    // so a note played next sounds from its start however busy the machine is.
    vesk::bramel::PCM::SampleReaderQueue::Shared().WaitUntilIdle();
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
        // Streamed multisounds: give the streaming thread wall-clock time to keep ahead of a render that
        // runs far faster than real time.
        if (paced_ && ++blocks_ % kBlocksPerPause == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(kPauseMicroseconds));
        }
    }
}

} // namespace orvane::tools::demo
