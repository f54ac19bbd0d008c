/*
 * Shares one loaded multisound among storages by counting references, and lays out the memory of a
 * new one. Create turns the zones' byte offsets into sample indices of one packed buffer;
 * StartLoading repeats the same walk over the file's zones to issue one read per recording, and
 * then lists the result. The last Release unlists the object and sends its memory through the
 * reader queue, so a read still waiting there keeps valid memory.
 */
#include "core/pcm/MultiSampleList.h"

#include <algorithm>

#include "core/pcm/PCMConstants.h"
#include "core/pcm/SampleReaderQueue.h"

namespace vesk::bramel::PCM {

MultiSampleList& MultiSampleList::Shared() {
    static MultiSampleList list;
    return list;
}

MultiSample* MultiSampleList::Acquire(int package, int multisound) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (MultiSample* sample : samples_) {
        if (sample->package == package && sample->multisound == multisound) {
            // Raised under the lock, so a Release on another thread cannot take the count to zero
            // between the match and this line.
            sample->referenceCount.fetch_add(1, std::memory_order_relaxed);
            return sample;
        }
    }
    return nullptr;
}

void MultiSampleList::Add(MultiSample* sample) {
    std::lock_guard<std::mutex> lock(mutex_);
    samples_.push_back(sample);
}

bool MultiSampleList::Release(MultiSample* sample) {
    if (sample == nullptr) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // fetch_sub returns the value before the decrement, so 1 means that this caller held the
        // last reference.
        if (sample->referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1) {
            return false;
        }
        samples_.erase(std::remove(samples_.begin(), samples_.end(), sample), samples_.end());
    }
    if (sample->memory) {
        sample->memory->cancelled.store(true, std::memory_order_release);
        // Queued reads hold the memory too; this last request frees it on the reader thread after them.
        ReadRequest dispose;
        dispose.memory = std::move(sample->memory);
        SampleReaderQueue::Shared().Enqueue(std::move(dispose));
    }
    delete sample;
    return true;
}

std::size_t MultiSampleList::Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_.size();
}

MultiSample* MemoryMultiSampleLoader::Create(int package, int multisound,
                                             const std::vector<SampleParameter>& zones) {
    auto* sample = new MultiSample;
    sample->package = package;
    sample->multisound = multisound;
    sample->zones = zones;
    for (const SampleParameter& zone : zones) {
        sample->topKey = std::max(sample->topKey, static_cast<int>(zone.topKey));
    }
    // Convert offsets to memory indices; a start offset seen before reuses that recording.
    std::vector<MemoryRecording> recordings;
    // The first free sample index, counted in 64 bits so that the limit test below cannot wrap
    // around.
    std::uint64_t next = 0;
    for (std::size_t z = 0; z < zones.size(); ++z) {
        const SampleParameter& zone = zones[z];
        SampleParameter& converted = sample->zones[z];
        std::size_t earlier = 0;
        while (earlier < z && zones[earlier].start != zone.start) {
            ++earlier;
        }
        if (earlier < z) {
            // The copied indices come from the first zone with this start, so its loop start and
            // end win over any that this zone has of its own.
            converted.start = sample->zones[earlier].start;
            converted.loopStart = sample->zones[earlier].loopStart;
            converted.end = sample->zones[earlier].end;
            continue;
        }
        // Zones come checked from the parameter reader; an unordered one still gets a sane span, and
        // a recording that would take the multisound past its memory limit is held as one silent slot.
        std::uint32_t length = zone.end >= zone.start ? zone.end - zone.start : 0;
        std::uint32_t loop =
            zone.loopStart >= zone.start ? std::min(zone.loopStart, zone.end) - zone.start : 0;
        if (next + length / kBytesPerSample + 1 > kMaxMemoryMultiSampleSamples) {
            length = 0;
            loop = 0;
        }
        // With 2-byte samples, a first zone over bytes 1000 to 1200 gets start 0 and end 100; slot
        // 100 is the guard, and the next recording begins at 101.
        converted.start = static_cast<std::uint32_t>(next);
        converted.loopStart = static_cast<std::uint32_t>(next + loop / kBytesPerSample);
        converted.end = static_cast<std::uint32_t>(next + length / kBytesPerSample);
        recordings.push_back({converted.start, converted.end});
        next = static_cast<std::uint64_t>(converted.end) + 1;
    }
    sample->memory =
        std::make_shared<MultiSampleMemory>(static_cast<std::uint32_t>(next), std::move(recordings));
    return sample;
}

void MemoryMultiSampleLoader::StartLoading(MultiSample* sample, const std::vector<SampleParameter>& fileZones,
                                           const std::string& dataPath, bool asynchronous) {
    // Goes up only for a start offset not met before, the rule Create follows, so it matches the
    // position in the memory's recordings.
    std::int32_t recording = 0;
    for (std::size_t z = 0; z < fileZones.size() && z < sample->zones.size(); ++z) {
        std::size_t earlier = 0;
        while (earlier < z && fileZones[earlier].start != fileZones[z].start) {
            ++earlier;
        }
        if (earlier < z) {
            continue;
        }
        const SampleParameter& converted = sample->zones[z];
        ReadRequest request;
        // Covers the samples before the guard slot: start 0 and end 100 make 200 bytes at 2 bytes
        // each.
        request.length = (converted.end - converted.start) * static_cast<std::uint32_t>(kBytesPerSample);
        request.path = dataPath;
        // Taken from the file's zones, because the multisample's own zones now hold memory
        // indices.
        request.fileOffset = fileZones[z].start;
        request.memory = sample->memory;
        request.firstIndex = static_cast<std::int32_t>(converted.start);
        request.loopStartIndex = static_cast<std::int32_t>(converted.loopStart);
        request.guardIndex = static_cast<std::int32_t>(converted.end);
        request.recording = recording++;
        if (asynchronous) {
            SampleReaderQueue::Shared().Enqueue(std::move(request));
        } else {
            ReadRecording(request);
        }
    }
    // Listed last, so another storage can find the multisample only after its reads are queued or
    // done.
    MultiSampleList::Shared().Add(sample);
}

} // namespace vesk::bramel::PCM
