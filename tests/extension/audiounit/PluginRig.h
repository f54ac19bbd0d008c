// Test fixture: the six instruments as the plug-in sets them up (processor, plug-in chunk, macro chunk
// from the generated bundle, knob lists and index maps) and a program layer over them.
#pragma once

#include <picojson.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/container/OrvaneAppGroupContainer.h"
#include "core/pcm/SampleReaderQueue.h"
#include "extension/audiounit/OrvaneAUProcessorQTG.h"
#include "extension/audiounit/OrvaneAUProcessorTundrel.h"
#include "extension/audiounit/OrvaneAUv3KnobTable.h"
#include "extension/audiounit/OrvaneAUv3ProgramLayer.h"
#include "extension/audiounit/OrvaneMacroChunkLoader.h"
#include "platform/foundation/FoundationConstants.h"

namespace plugintest {

namespace fs = std::filesystem;

inline fs::path bundleDir() {
    const char* dir = std::getenv("ORVANE_BUNDLE_DIR");
    return dir != nullptr ? fs::path(dir) : fs::path(ORVANE_DEFAULT_BUNDLE_DIR);
}

inline std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The processors read shared sample files from the container: the generated content serves as it.
// Call before anything in the process asks for the container.
inline void useContentContainer() {
    const char* content = std::getenv("ORVANE_CONTENT_DIR");
    if (content != nullptr) {
        ::setenv(orvane::platform::foundation::kEnvAppGroupDir, content, 1);
    }
}

struct Rig {
    std::map<BramelInstrumentType, std::unique_ptr<AbstractOrvaneAUProcessor>> processors;
    std::map<BramelInstrumentType, std::unique_ptr<OrvaneAUMacroController>> controllers;
    std::unique_ptr<OrvaneAUv3ProgramLayer> layer;

    // The instruments of `types` (all six by default), then a started layer.
    explicit Rig(std::vector<BramelInstrumentType> types = {BramelInstrumentAPiano, BramelInstrumentEPiano,
                                                            BramelInstrumentClav, BramelInstrumentOrgan,
                                                            BramelInstrumentSample, BramelInstrumentVA}) {
        OrvaneAUv3ProgramLayer::ProcessorMap processorMap;
        OrvaneAUv3ProgramLayer::ControllerMap controllerMap;
        OrvaneAUv3ProgramLayer::KnobMap knobs;
        OrvaneAUv3ProgramLayer::AssignMap assigns;
        for (std::int32_t type = 0; type < kBramelInstrumentCount; ++type) {
            const auto t = static_cast<BramelInstrumentType>(type);
            knobs[t] = OrvaneAUv3KnobTable::KnobList(type);
            assigns[t] = OrvaneAUv3KnobTable::DspAssigns(type);
        }
        for (BramelInstrumentType type : types) {
            const fs::path dir = bundleDir() / kBramelInstrumentFolders[type];
            std::unique_ptr<AbstractOrvaneAUProcessor> processor;
            if (type == BramelInstrumentVA) {
                processor = std::make_unique<OrvaneAUProcessorTundrel>();
            } else {
                processor = std::make_unique<OrvaneAUProcessorQTG>(type != BramelInstrumentSample);
            }
            processor->setSampleRate(44100.0f);
            picojson::value readme;
            const auto text = readFile(dir / "readme.json");
            picojson::parse(readme, std::string(text.begin(), text.end()));
            const std::string pluginChunk = readme.get("processor").get("plugin_chunk").to_str();
            if (!pluginChunk.empty()) {
                const auto chunk = readFile(dir / pluginChunk);
                processor->setChunk(chunk.data(), chunk.size());
            }
            auto controller = std::make_unique<OrvaneAUMacroController>(processor.get());
            loadMacroChunk(*controller, readFile(dir / readme.get("processor").get("macro_chunk").to_str()),
                           true);
            processorMap[type] = processor.get();
            controllerMap[type] = controller.get();
            processors[type] = std::move(processor);
            controllers[type] = std::move(controller);
        }
        layer = std::make_unique<OrvaneAUv3ProgramLayer>(processorMap, controllerMap, knobs, assigns);
        layer->start();
    }
    ~Rig() { layer.reset(); }

    // After a program change: renders a while so the instrument asks for its multisounds, then waits
    // until the reader thread has read them.
    void settle() {
        std::vector<float> l, r;
        for (int i = 0; i < 8; ++i) {
            render(l, r, 2048, 512);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        vesk::bramel::PCM::SampleReaderQueue::Shared().WaitUntilIdle();
    }

    // Renders `frames` through the layer in blocks of `block`.
    void render(std::vector<float>& left, std::vector<float>& right, std::size_t frames,
                std::uint32_t block = 256) {
        left.assign(frames, 0.0f);
        right.assign(frames, 0.0f);
        for (std::size_t done = 0; done < frames;) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, frames - done));
            float* out[2] = {left.data() + done, right.data() + done};
            layer->processReplacing(out, n);
            done += n;
        }
    }
};

} // namespace plugintest
