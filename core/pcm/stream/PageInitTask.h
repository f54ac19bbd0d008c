// Fills one page of a wave from its sample data file on the streaming thread, line by line.
#pragma once

#include "core/pcm/stream/Task.h"

namespace vesk::bramel::PCM::VirtualPCM {

class VirtualPCMEngine;
struct FileInfo;
struct PageInfo;
struct WaveInfo;

class PageInitTask : public Task {
public:
    // The caller has taken a reference to the page and to the wave for the task.
    void Set(VirtualPCMEngine* engine, FileInfo* file, WaveInfo* wave, PageInfo* page) {
        engine_ = engine;
        file_ = file;
        wave_ = wave;
        page_ = page;
    }
    void Process() override;
    // Drops the task's references to the page and the wave.
    void PostProcess() override;

private:
    VirtualPCMEngine* engine_ = nullptr;
    FileInfo* file_ = nullptr;
    WaveInfo* wave_ = nullptr;
    PageInfo* page_ = nullptr;
};

} // namespace vesk::bramel::PCM::VirtualPCM
