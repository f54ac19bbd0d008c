// One streamed voice: the two pages it may read now and a ring of the pages requested ahead.
#pragma once

#include <cstdint>

#include "core/pcm/stream/StreamingConstants.h"

namespace vesk::bramel::PCM::VirtualPCM {

struct PageInfo;
struct WaveInfo;

struct VoiceInfo {
    int referenceCount = 0; // 1 while the voice exists
    int waveId = -1;
    int waveStart = 0;            // the wave's start
    std::uint32_t pagePeriod = 0; // host ticks to play one page at this voice's pitch
    float pitchRatio = 1.0f;
    PageInfo* currentPage = nullptr;
    PageInfo* nextPage = nullptr;
    PageInfo* window[kVoiceWindowPages] = {};
    int consumed = 0; // ring entries taken
    int queued = 0;   // ring entries put

    WaveInfo* wave = nullptr;
    // Page numbers of nextPage and of each window entry, kept even when a page could not be had,
    // so the voice advances in playback order and asks again for a missing page.
    int nextPageNumber = 0;
    int windowPageNumbers[kVoiceWindowPages] = {};
    bool invalidated = false; // in the released-voice list
};

} // namespace vesk::bramel::PCM::VirtualPCM
