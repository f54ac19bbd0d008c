// The sample storage of one sample-based tone generator: knows the sound-data packages, reads their
// parameter files, decides once per multisound whether it is held in memory or streamed, and loads
// multisounds into its slots.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/pcm/MultiSoundInfo.h"
#include "core/pcm/PCMFileInfo.h"
#include "core/pcm/SampleParameter.h"
#include "core/pcm/storage/MultiSampleState.h"
#include "core/pcm/storage/PCMStorage.h"

namespace vesk::bramel::PCM {

class BramelPCMStorage : public PCMStorage {
public:
    BramelPCMStorage(std::vector<PCMFileInfo> files, int slots, int waveCapacity, int voiceCapacity);
    ~BramelPCMStorage() override;

    // Reads the package's multisample parameter file when its list is still empty.
    void EnsureMasterParameter_(int package);
    // The multisounds of a package (empty until read).
    const std::vector<MultiSoundInfo>& MultiSounds(int package) const;
    // The zones of a multisound, read once and cached (an empty result is read again next time).
    const std::vector<SampleParameter>& LoadSampleParameter_(int package, int multisound);
    // 0 none, 1 memory, 2 virtual (streamed).
    int DetectStorageType_(int package, int multisound, const std::vector<SampleParameter>& zones);
    // Reads what a load of the multisound needs from files (its zones, where it is kept, the data
    // file's path) into the storage's caches, without the shared lock, so that LoadMultiSound then
    // holds the lock only to put the multisound in place. Call it from the thread that loads.
    void PrepareMultiSound(int package, int multisound);
    // Loads the multisound into the slot, in memory or streamed, as decided.
    void LoadMultiSound(int package, int multisound, int slot, bool asynchronous);
    void LoadMemoryMultiSound_(int package, int multisound, int slot,
                               const std::vector<SampleParameter>& zones, bool asynchronous);
    void LoadVirtualMultiSound_(int package, int multisound, int slot,
                                const std::vector<SampleParameter>& zones);
    void ReleaseMultiSample(MultiSampleState& state);

    void Resume();
    void Suspend();

    const MultiSampleState& SlotState(int slot) const { return slotStates[static_cast<std::size_t>(slot)]; }

private:
    static std::uint64_t Key_(int package, int multisound) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(package)) << 32) |
               static_cast<std::uint32_t>(multisound);
    }
    bool IsPackage_(int package) const { return package >= 0 && package < static_cast<int>(files.size()); }
    const std::string& DataPath_(int package);
    // The slot's state, emptied for a new multisound; null when the slot is out of range or already
    // holds this multisound.
    MultiSampleState* FreeSlotFor_(int package, int multisound, int slot);

    std::vector<PCMFileInfo> files;
    std::vector<std::vector<MultiSoundInfo>> masterParameters;
    std::vector<MultiSampleState> slotStates;
    std::unordered_map<std::uint64_t, std::vector<SampleParameter>> zoneCache;
    std::unordered_map<std::uint64_t, int> storageTypeCache;
    bool suspended = false;
    std::unordered_map<int, std::string> zonePathCache;
    std::unordered_map<int, std::string> dataPathCache;
};

} // namespace vesk::bramel::PCM
