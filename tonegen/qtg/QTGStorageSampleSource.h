// The tone generator's sample source over its own BramelPCMStorage: the storage's voice handles, zones
// and reads, its lock tried for a render, and the shared streaming engine's render cycle. Loads the
// render thread asks for are made by the source's loader thread: the render thread only records the
// wanted multisound of a slot (one atomic word) and wakes the loader, which reads the files, builds
// the multisound and puts it in place under the storage lock; until then the slot has no zones, so a
// note struck meanwhile stays silent.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/pcm/PCMFileInfo.h"
#include "tonegen/qtg/QTGConstants.h"
#include "tonegen/qtg/QTGSampleSource.h"

namespace vesk::bramel::PCM {
class BramelPCMStorage;
class LoaderThread;
} // namespace vesk::bramel::PCM

namespace vesk::bramel::plugin::QTG {

class QTGStorageSampleSource : public QTGSampleSource {
public:
    // Builds the storage over the given package files (slots, waves and engine voices as the tone
    // generator asks for them) and reads every package's multisound list.
    explicit QTGStorageSampleSource(std::vector<PCM::PCMFileInfo> files);
    // Stops the loader after the load in progress; loads still asked for are not made.
    ~QTGStorageSampleSource() override;

    bool BeginRender() override;
    void EndRender() override;
    void SetEngineIdle(bool idle) override;
    int GetNumMultisounds(int package) override;
    void LoadMultiSound(int package, int multisound, int slot, bool asynchronous) override;
    int StartVoice(int slot, int zone, int key) override;
    int StopVoice(int slot, int handle) override;
    const SampleParameter* GetZone(int slot, int handle) override;
    PCM::PCMReadResult Read(int slot, int handle, std::uint32_t sampleIndex) override;
    void InvalidateVoices() override;
    void Resume() override;
    void Suspend() override;

    PCM::BramelPCMStorage& Storage() { return *storage_; }
    bool SlotLoading(int slot) const override;

private:
    // One slot's loads: what the render thread last asked for (a generation in bits 32..63, the
    // package in bits 16..31, the multisound in bits 0..15) and the generation the loader last put in
    // place.
    struct SlotLoad {
        std::atomic<std::uint64_t> wanted{0};
        std::atomic<std::uint32_t> made{0};
    };

    // The loader thread's work: every slot whose wanted generation is not yet made, then the
    // multisound lists asked to be read again.
    void LoadWanted_();
    void CountMultiSounds_(int package);

    std::unique_ptr<PCM::BramelPCMStorage> storage_;
    std::array<SlotLoad, kStorageSlots> slotLoads_;
    std::unique_ptr<std::atomic<int>[]> multiSoundCounts_;
    int packageCount_ = 0;
    std::atomic<bool> recountWanted_{false};
    std::unique_ptr<PCM::LoaderThread> loader_; // last: its thread uses everything above
};

} // namespace vesk::bramel::plugin::QTG
