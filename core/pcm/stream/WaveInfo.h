// One registered wave of the streaming engine: one zone's recording in a sample data file, with its
// page table and the head pages it keeps for its whole life. Positions are sample indices of the file.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/pcm/stream/StreamingConstants.h"

namespace vesk::bramel::PCM::VirtualPCM {

struct FileInfo;
struct PageInfo;

struct WaveInfo {
    int referenceCount = 0; // registrations, voices and pending tasks (audio thread only)
    // Set when the last reference went: the wave is gone for lookups and waits in the retired list
    // until a loading call frees its map entry and file.
    bool retired = false;
    int waveId = -1;
    int fileSlot = -1;
    std::uint32_t start = 0;     // first sample index in the file
    std::uint32_t loopStart = 0; // loop start sample index in the file
    std::uint32_t end = 0;       // guard slot sample index in the file
    float rootFrequency = 0.0f;  // Hz
    // The sample at loopStart, copied into the guard slot; set by the streaming thread.
    std::atomic<std::int32_t> guardSample{0};
    std::atomic<bool> guardKnown{false};
    PageInfo* headPages[kHeadPageCount] = {};

    FileInfo* file = nullptr;
    // Which page last held page k of the wave (a cache: check the page's wave id and number).
    std::vector<PageInfo*> pageTable;

    // Pages of the wave: its samples plus the guard slot, rounded up.
    int PageCount() const {
        return static_cast<int>(((std::uint64_t{end} - start) * 2 + kPageBytes + 1) >> 12);
    }
    int LoopPage() const { return static_cast<int>((loopStart - start) >> kPageSampleShift); }
    // The page after page k in playback order.
    int Successor(int k) const { return k < PageCount() - 1 ? k + 1 : LoopPage(); }
};

} // namespace vesk::bramel::PCM::VirtualPCM
