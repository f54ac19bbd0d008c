// The slots, voice handles and read operation through which a sample-based tone generator's voices
// fetch sample data on the audio thread, whether the slot's multisound is held in memory or streamed.
// All storages of the process share one streaming engine, one zero page and one lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/pcm/MemoryPCMEngine.h"
#include "core/pcm/MultiSample.h"
#include "core/pcm/PCMReadResult.h"
#include "core/pcm/SampleParameter.h"
#include "core/pcm/storage/StorageConstants.h"
#include "core/pcm/storage/VoiceHandleTable.h"

namespace vesk::bramel::PCM {

namespace VirtualPCM {
class VirtualPCMEngine;
}

class PCMStorage {
public:
    PCMStorage(int slots, int waveCapacity, int voiceCapacity);
    virtual ~PCMStorage();
    PCMStorage(const PCMStorage&) = delete;
    PCMStorage& operator=(const PCMStorage&) = delete;

    // The shared lock: taken once per storage and thread, nested freely within one storage.
    void Lock();
    // Takes the lock only when nobody else holds it; never waits.
    bool TryLock();
    void Unlock();

    // The render cycle of the tone generator: tries the lock (false, with nothing done, when a loader
    // or another storage's render holds it: the render is skipped, never kept waiting), wakes the
    // streaming thread when it slept, sets the render flag and flushes ...
    bool BeginRender();
    // ... and publishes, clears the render flag, frees the oldest released streamed voice, stores
    // the statistics and releases the lock.
    void EndRender();
    // A render skipped because the tone generator is inactive: the streaming thread may sleep.
    void SkipRender();

    void RegisterMemoryStorage(int slot, int topKey, MultiSampleMemory* memory);
    void RegisterVirtualStorage(int slot, int topKey, const std::string& dataPath,
                                const std::vector<std::uint32_t>& starts,
                                const std::vector<std::uint32_t>& loopStarts,
                                const std::vector<std::uint32_t>& ends,
                                const std::vector<float>& rootFrequencies, int count);
    void FreeVirtualStorage(int slot);

    // A handle of at least kVoiceHandleBase, or the zone index for a voice without sample data.
    int StartVoice(int slot, int zone, int key);
    // The voice's zone index; 0 for an unknown handle.
    int StopVoice(int slot, int handle);
    const SampleParameter* GetZone(int slot, int handle) const;
    // The run of samples from `sampleIndex` on for the voice; null reads as silence.
    PCMReadResult Read(int slot, int handle, std::uint32_t sampleIndex);

    int Slots() const { return static_cast<int>(slotKind.size()); }
    int SlotKind(int slot) const { return IsSlot_(slot) ? slotKind[slot] : kStorageNone; }
    int SlotTopKey(int slot) const { return IsSlot_(slot) ? slotTopKey[slot] : 0; }
    const std::vector<int>& SlotWaveIds(int slot) const { return slotWaveIds[slot]; }
    int LiveVoices() const { return liveVoices; }

    // Process-wide state shared by all storages.
    static std::mutex globalMutex;
    static std::int16_t* whitePage;
    static VirtualPCM::VirtualPCMEngine* pVirtualPCMEngine;
    static std::atomic<int> staticVoiceCount;
    static int referenceCount;

protected:
    bool IsSlot_(int slot) const { return slot >= 0 && slot < static_cast<int>(slotKind.size()); }
    // The zones GetZone answers from: the slot's multisample (null when the slot holds none).
    void SetSlotMultiSample_(int slot, const MultiSample* sample);
    MemoryPCMEngine& MemoryEngine() { return *memoryEngine; }

    // Holds the shared lock for a scope.
    class Guard {
    public:
        explicit Guard(PCMStorage& storage) : storage_(storage) { storage_.Lock(); }
        ~Guard() { storage_.Unlock(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        PCMStorage& storage_;
    };

private:
    int ZoneOfEntry_(const VoiceHandleTable::Entry& entry) const;

    int lockDepth = 0;
    std::atomic<std::thread::id> lockOwner_{};
    std::mutex& lock = globalMutex;
    std::vector<int> slotKind;
    std::vector<int> slotTopKey;
    std::vector<std::vector<int>> slotWaveIds;
    std::vector<int> zoneOfVoice;
    std::vector<int> activeVoiceIds;
    VoiceHandleTable voices{kMaxLiveVoiceHandles};
    int nextHandle = 0;
    int liveVoices = 0;
    std::int16_t* zeroPage = nullptr;
    std::unique_ptr<MemoryPCMEngine> memoryEngine;
    std::atomic<int>* voiceCountOut = &staticVoiceCount;
    int handleBase = kVoiceHandleBase;
    int zeroPageLength = static_cast<int>(kZeroPageSamples);
    std::vector<const MultiSample*> slotSamples_;
};

} // namespace vesk::bramel::PCM
