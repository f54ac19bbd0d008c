// A multisound held in memory: its zones (offsets turned into sample indices of its memory) and the
// shared buffer of its samples, which a serial reader fills one recording at a time while voices play.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/pcm/SampleParameter.h"

namespace vesk::bramel::PCM {

// One recording of a multisound in memory: sample indices of its first sample and its guard slot.
struct MemoryRecording {
    std::uint32_t first = 0;
    std::uint32_t guard = 0;
};

// The samples of a memory-resident multisound. The buffer is allocated (zero-filled) by the first read
// job and never reallocated; `allocated` is set after it exists. Each recording has its own ready flag,
// set (release) after its samples and guard slot are in, so the audio thread reads a recording only
// once it is complete and never while the reader writes it; until then it reads as silence.
struct MultiSampleMemory {
    explicit MultiSampleMemory(std::uint32_t count, std::vector<MemoryRecording> spans)
        : sampleCount(count), recordings(std::move(spans)),
          recordingReady(std::make_unique<std::atomic<bool>[]>(recordings.size())) {}

    std::uint32_t sampleCount = 0;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> allocated{false};
    std::vector<std::int16_t> sampleData;

    // Recordings in ascending order of their first index, with their ready flags.
    std::vector<MemoryRecording> recordings;
    std::unique_ptr<std::atomic<bool>[]> recordingReady;

    // The recording that holds sample index `index`, or -1.
    int RecordingAt(std::uint32_t index) const;
    // Whether every recording has been read (for synchronous loads and tests).
    bool IsComplete() const;
};

// One loaded multisound, shared by every slot (of any storage) that holds it.
struct MultiSample {
    std::atomic<int> referenceCount{1};
    int package = 0;
    int multisound = 0;
    std::vector<SampleParameter> zones; // start, loop start and end as sample indices into `memory`
    std::shared_ptr<MultiSampleMemory> memory;
    int topKey = 0;
};

} // namespace vesk::bramel::PCM
