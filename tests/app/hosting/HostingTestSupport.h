// Small helpers shared by the plug-in hosting tests: a recording engine event queue and a stereo
// block with its processing record.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/hosting/EffectBypass.h"
#include "app/hosting/PluginEffect.h"
#include "app/hosting/PluginEventQueue.h"
#include "app/hosting/PluginMacroControllable.h"
#include "core/midi/MidiMessage.h"
#include "core/plugin/ProcessDataStructure.h"

namespace orvane::testsupport {

struct RecordingEventQueue final : vesk::morv::PluginEventQueue {
    struct Event {
        std::int32_t code;
        std::int64_t argument1;
        std::int64_t argument2;
    };
    bool pushEvent(std::int32_t code, std::int64_t a, std::int64_t b) noexcept override {
        if (events.size() == events.capacity()) {
            return false; // keeps the render path free of allocation
        }
        events.push_back({code, a, b});
        return true;
    }
    RecordingEventQueue() { events.reserve(64); }
    std::vector<Event> events;
};

// A stereo block of up to kMaxFrames frames with its own parameter ring and message list; inputs and
// outputs are separate buffers.
struct StereoBlock {
    static constexpr std::uint32_t kMaxFrames = 2048;

    explicit StereoBlock(std::uint64_t ringCapacity = 1024) : ring(ringCapacity) {
        for (auto* channel : {&inL, &inR, &outL, &outR, &sendL, &sendR}) {
            channel->assign(kMaxFrames, 0.0f);
        }
        messages.reserve(128);
        inputs = {inL.data(), inR.data()};
        outputs = {outL.data(), outR.data(), sendL.data(), sendR.data()};
        record.inputs = inputs.data();
        record.outputs = outputs.data();
        record.inputCount = 2;
        record.outputCount = 2;
        record.parameterRing = &ring;
        record.midiMessages = &messages;
    }
    vesk::morv::ProcessDataStructure& frames(std::uint32_t n) {
        record.frames = n;
        return record;
    }

    std::vector<float> inL, inR, outL, outR, sendL, sendR;
    std::array<float*, 2> inputs{};
    std::array<float*, 4> outputs{};
    vesk::morv::ParameterChangeRing ring;
    std::vector<vesk::morv::MidiMessage> messages;
    vesk::morv::ProcessDataStructure record;
};

// Left and right outputs of a stereo render.
struct Rendered {
    std::vector<float> left, right;
};

// Renders the two input signals through a generator in blocks of `blockSize` frames.
inline Rendered renderStereo(vesk::morv::Generator<float>& generator, const std::vector<float>& inLeft,
                             const std::vector<float>& inRight, std::uint32_t blockSize = 256) {
    StereoBlock block;
    Rendered out{std::vector<float>(inLeft.size()), std::vector<float>(inLeft.size())};
    for (std::size_t start = 0; start < inLeft.size(); start += blockSize) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(blockSize, inLeft.size() - start));
        const auto at = static_cast<std::ptrdiff_t>(start);
        std::copy_n(inLeft.begin() + at, n, block.inL.begin());
        std::copy_n(inRight.begin() + at, n, block.inR.begin());
        generator.process2(block.frames(n));
        std::copy_n(block.outL.begin(), n, out.left.begin() + at);
        std::copy_n(block.outR.begin(), n, out.right.begin() + at);
    }
    return out;
}

// A hosted pass-through plug-in, as the tests of the rings, program changes and banks use.
inline std::unique_ptr<vesk::morv::AppPluginControllable> makeBypassPlugin() {
    return std::make_unique<vesk::morv::AppPluginControllable>(
        "Bypass", std::make_unique<vesk::effect::PluginEffect<vesk::effect::EffectBypass>>());
}

} // namespace orvane::testsupport
