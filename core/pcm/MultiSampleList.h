// The process-wide list of memory-resident multisamples through which sample storages share a
// multisound, and the loader that makes and fills them. The list has its own lock; finding (with the
// reference taken) and releasing (with the removal) are each one step under it, so a multisample is
// never handed out while it is being freed.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/pcm/MultiSample.h"
#include "core/pcm/SampleParameter.h"

namespace vesk::bramel::PCM {

class MultiSampleList {
public:
    static MultiSampleList& Shared();

    // The listed multisample of (package, multisound) with its reference count raised; null when none.
    MultiSample* Acquire(int package, int multisound);
    // Enters a multisample in the list.
    void Add(MultiSample* sample);
    // Lowers the reference count; at zero removes the multisample from the list (when listed), marks its
    // memory cancelled, hands the memory to the reader queue to be freed after any pending reads, and
    // deletes the multisample. Answers whether it was freed.
    bool Release(MultiSample* sample);

    std::size_t Size();

private:
    std::mutex mutex_;
    std::vector<MultiSample*> samples_;
};

// Loading a memory-resident multisound in the steps the sample storage runs them in.
class MemoryMultiSampleLoader {
public:
    // A new multisample (reference count 1) of the zones: start, loop start and end become sample
    // indices of its memory, a recording shared by several zones (same start offset) is held once; its
    // memory knows its size and recordings but has no buffer yet.
    static MultiSample* Create(int package, int multisound, const std::vector<SampleParameter>& zones);

    // Reads every recording of the zones as they are in the file (the zones given to Create): queued on
    // the reader queue when `asynchronous`, else at once on this thread; then enters the multisample
    // in the shared list.
    static void StartLoading(MultiSample* sample, const std::vector<SampleParameter>& fileZones,
                             const std::string& dataPath, bool asynchronous);

    // Acquire, or Create + register + StartLoading: `registerMemory` (MultiSample*) runs once the
    // multisample is known and before any sample is read, as the storage registers its slot then.
    template <typename Register>
    static MultiSample* Load(int package, int multisound, const std::vector<SampleParameter>& zones,
                             const std::string& dataPath, bool asynchronous, Register registerMemory) {
        if (MultiSample* shared = MultiSampleList::Shared().Acquire(package, multisound)) {
            registerMemory(shared);
            return shared;
        }
        MultiSample* sample = Create(package, multisound, zones);
        registerMemory(sample);
        StartLoading(sample, zones, dataPath, asynchronous);
        return sample;
    }
};

} // namespace vesk::bramel::PCM
