// A host's drive of one instrument, block by block, for the render-thread tests and the benchmark:
// program changes through the macro controller every half second across all factory programs, a
// 64-note storm with the damper pedal, automation of every host parameter (effect types and the
// synthesizer's "Sub Sample" among them), master-tune and tempo sweeps, and blocks of 1 to 2048
// frames. What the render thread does for one block (host values, MIDI, the render) is handed to the
// caller's `onRenderThread` as one callable, so a test can run it under a render-thread guard and a
// benchmark can time it; program changes run outside it, as the plug-in's load thread makes them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/program/BramelInstrumentType.h"
#include "extension/audiounit/OrvaneAUProcessorQTG.h"
#include "tonegen/qtg/vst/QTGVst.h"
#include "tonegen/va/TundrelParameterTable.h"
#include "tools/demo/InstrumentRig.h"

namespace rendertest {

inline std::filesystem::path BundleDir() {
    const char* dir = std::getenv("ORVANE_BUNDLE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(ORVANE_DEFAULT_BUNDLE_DIR);
}

struct DriveOptions {
    double seconds = 2.0;        // audio rendered
    double programSeconds = 0.5; // between program changes
    int parametersPerBlock = 6;  // host parameters automated before each block
    std::uint32_t seed = 1;
    // At most this many times real time (0: as fast as it goes), so the loader threads run while the
    // drive renders, as they do beside a host.
    double speed = 8.0;
};

struct DriveResult {
    std::size_t frames = 0;
    std::size_t blocks = 0;
    std::size_t programChanges = 0;
    bool finite = true;
    float peak = 0.0f;
};

// Block sizes: mostly ordinary host buffers, with single frames and the largest block mixed in.
inline std::uint32_t NextBlockFrames(std::mt19937& random) {
    static constexpr std::uint32_t kSizes[] = {1, 2, 17, 64, 128, 256, 333, 512, 1024, 2048};
    return kSizes[random() % std::size(kSizes)];
}

template <class OnRenderThread>
DriveResult DriveInstrument(orvane::tools::demo::InstrumentRig& rig, const DriveOptions& options,
                            OnRenderThread&& onRenderThread) {
    using Processor = orvane::tools::demo::InstrumentRig::Processor;
    constexpr float kRate = orvane::tools::demo::kDemoSampleRate;
    Processor& processor = rig.GetProcessor();
    const int parameterCount = dynamic_cast<OrvaneAUProcessorQTG*>(&processor) != nullptr
                                   ? vesk::bramel::plugin::QTG::VstParam::kCount
                                   : vesk::bramel::plugin::va::kTundrelParameterCount;
    std::mt19937 random(options.seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> left(2048), right(2048);
    const auto totalFrames = static_cast<std::size_t>(options.seconds * kRate);
    const auto programFrames = static_cast<std::size_t>(options.programSeconds * kRate);
    const std::size_t programs = std::max<std::size_t>(rig.ProgramCount(), 1);

    DriveResult result;
    const auto begin = std::chrono::steady_clock::now();
    int nextParameter = 0;
    std::size_t segmentStart = 0;
    bool stormOn = false, stormOff = false;
    while (result.frames < totalFrames) {
        if (result.frames >= segmentStart + programFrames || result.frames == 0) {
            // The load thread changes the program while the render thread stays off the processor.
            rig.ChangeProgram(result.programChanges % programs);
            ++result.programChanges;
            segmentStart = result.frames;
            stormOn = stormOff = false;
        }
        const std::uint32_t frames = NextBlockFrames(random);
        const double time = static_cast<double>(result.frames) / kRate;
        // Host values of this block, drawn before the render thread runs.
        struct Change {
            int index;
            float value;
        };
        Change changes[16];
        const int changeCount = std::min(options.parametersPerBlock, 16);
        for (int c = 0; c < changeCount; ++c) {
            changes[c] = {nextParameter, unit(random)};
            nextParameter = (nextParameter + 1) % parameterCount;
        }
        const float masterTune = static_cast<float>(440.0 + 20.0 * std::sin(time * 1.7));
        const float tempo = static_cast<float>(170.0 + 130.0 * std::sin(time * 0.9));
        const bool startStorm = !stormOn;
        const bool endStorm = stormOn && !stormOff && result.frames >= segmentStart + programFrames * 3 / 5;
        std::uint8_t velocities[64];
        for (std::uint8_t& v : velocities) {
            v = static_cast<std::uint8_t>(1 + random() % 127);
        }
        stormOn = true;
        stormOff = stormOff || endStorm;

        onRenderThread([&] {
            processor.setMasterTune(masterTune);
            processor.setTempo(tempo);
            for (int c = 0; c < changeCount; ++c) {
                processor.setParameter(changes[c].index, changes[c].value);
            }
            if (startStorm) {
                processor.midiProc(0xB0, 64, 127);
                for (int n = 0; n < 64; ++n) {
                    processor.midiProc(0x90, static_cast<std::uint8_t>(30 + n), velocities[n]);
                }
            }
            if (endStorm) {
                for (int n = 0; n < 64; ++n) {
                    processor.midiProc(0x80, static_cast<std::uint8_t>(30 + n), 0);
                }
                processor.midiProc(0xB0, 64, 0);
            }
            std::fill(left.begin(), left.begin() + frames, 0.0f);
            std::fill(right.begin(), right.begin() + frames, 0.0f);
            float* outputs[2] = {left.data(), right.data()};
            processor.processReplacing(nullptr, outputs, frames);
        });
        for (std::uint32_t i = 0; i < frames; ++i) {
            result.finite = result.finite && std::isfinite(left[i]) && std::isfinite(right[i]);
            result.peak = std::max({result.peak, std::fabs(left[i]), std::fabs(right[i])});
        }
        result.frames += frames;
        ++result.blocks;
        if (options.speed > 0.0) {
            std::this_thread::sleep_until(
                begin + std::chrono::duration<double>(result.frames / kRate / options.speed));
        }
    }
    return result;
}

} // namespace rendertest
