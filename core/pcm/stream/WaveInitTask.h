// Reads a new wave's guard sample (the sample at its loop start) on the streaming thread.
#pragma once

#include "core/pcm/stream/Task.h"

namespace vesk::bramel::PCM::VirtualPCM {

class VirtualPCMEngine;
struct FileInfo;
struct WaveInfo;

class WaveInitTask : public Task {
public:
    void Set(VirtualPCMEngine* engine, FileInfo* file, WaveInfo* wave) {
        engine_ = engine;
        file_ = file;
        wave_ = wave;
    }
    void Process() override;
    // Drops the task's reference to the wave.
    void PostProcess() override;

private:
    VirtualPCMEngine* engine_ = nullptr;
    FileInfo* file_ = nullptr;
    WaveInfo* wave_ = nullptr;
};

} // namespace vesk::bramel::PCM::VirtualPCM
