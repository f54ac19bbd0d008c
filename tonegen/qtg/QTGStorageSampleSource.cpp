#include "tonegen/qtg/QTGStorageSampleSource.h"

#include <limits>

#include "core/pcm/LoaderThread.h"
#include "core/pcm/SampleReaderQueue.h"
#include "core/pcm/storage/BramelPCMStorage.h"

namespace vesk::bramel::plugin::QTG {

namespace {

constexpr const char* kLoaderThreadName = "orvane.msload";

std::uint64_t PackLoad(std::uint32_t generation, int package, int multisound) {
    return (std::uint64_t{generation} << 32) | (std::uint64_t{static_cast<std::uint16_t>(package)} << 16) |
           static_cast<std::uint16_t>(multisound);
}
std::uint32_t GenerationOf(std::uint64_t load) {
    return static_cast<std::uint32_t>(load >> 32);
}
int PackageOf(std::uint64_t load) {
    return static_cast<std::int16_t>(load >> 16);
}
int MultiSoundOf(std::uint64_t load) {
    return static_cast<std::int16_t>(load);
}
bool FitsLoad(int value) {
    return value >= std::numeric_limits<std::int16_t>::min() &&
           value <= std::numeric_limits<std::int16_t>::max();
}

} // namespace

QTGStorageSampleSource::QTGStorageSampleSource(std::vector<PCM::PCMFileInfo> files)
    : storage_(std::make_unique<PCM::BramelPCMStorage>(std::move(files), kStorageSlots, kStorageWaves,
                                                       kStorageEngineVoices)) {
    // The reader queue (and its thread) exists before the render thread first asks for a load.
    (void)PCM::SampleReaderQueue::Shared();
    packageCount_ = kPackageCount;
    multiSoundCounts_ = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(packageCount_));
    for (int package = 0; package < packageCount_; ++package) {
        CountMultiSounds_(package);
    }
    loader_ = std::make_unique<PCM::LoaderThread>(kLoaderThreadName, [this] { LoadWanted_(); });
}

QTGStorageSampleSource::~QTGStorageSampleSource() {
    loader_.reset();
    // Loads asked for and never made no longer hold up those who wait for the reader queue.
    for (SlotLoad& load : slotLoads_) {
        const std::uint32_t left = GenerationOf(load.wanted.load(std::memory_order_acquire)) -
                                   load.made.load(std::memory_order_acquire);
        if (left != 0) {
            PCM::SampleReaderQueue::Shared().LoadsMade(static_cast<int>(left));
        }
    }
}

bool QTGStorageSampleSource::BeginRender() {
    return storage_->BeginRender();
}

void QTGStorageSampleSource::EndRender() {
    storage_->EndRender();
}

// Clearing happens in BeginRender, which wakes the streaming thread when it slept.
void QTGStorageSampleSource::SetEngineIdle(bool idle) {
    if (idle) {
        storage_->SkipRender();
    }
}

void QTGStorageSampleSource::CountMultiSounds_(int package) {
    multiSoundCounts_[static_cast<std::size_t>(package)].store(
        static_cast<int>(storage_->MultiSounds(package).size()), std::memory_order_release);
}

int QTGStorageSampleSource::GetNumMultisounds(int package) {
    if (package < 0 || package >= packageCount_) {
        return 0;
    }
    const int count = multiSoundCounts_[static_cast<std::size_t>(package)].load(std::memory_order_acquire);
    if (count == 0) {
        // Not read yet (the package may have been installed since): the loader reads it for later calls.
        recountWanted_.store(true, std::memory_order_release);
        loader_->Wake();
    }
    return count;
}

void QTGStorageSampleSource::LoadMultiSound(int package, int multisound, int slot, bool asynchronous) {
    if (!asynchronous) {
        storage_->LoadMultiSound(package, multisound, slot, false);
        ZonesChanged();
        return;
    }
    if (slot < 0 || slot >= kStorageSlots || !FitsLoad(package) || !FitsLoad(multisound)) {
        return;
    }
    SlotLoad& load = slotLoads_[static_cast<std::size_t>(slot)];
    const std::uint32_t generation = GenerationOf(load.wanted.load(std::memory_order_relaxed)) + 1;
    PCM::SampleReaderQueue::Shared().LoadsAsked(1);
    load.wanted.store(PackLoad(generation, package, multisound), std::memory_order_release);
    ZonesChanged(); // the slot answers no zones until the load is made
    loader_->Wake();
}

bool QTGStorageSampleSource::SlotLoading(int slot) const {
    if (slot < 0 || slot >= kStorageSlots) {
        return false;
    }
    const SlotLoad& load = slotLoads_[static_cast<std::size_t>(slot)];
    return GenerationOf(load.wanted.load(std::memory_order_acquire)) !=
           load.made.load(std::memory_order_acquire);
}

void QTGStorageSampleSource::LoadWanted_() {
    for (int slot = 0; slot < kStorageSlots; ++slot) {
        SlotLoad& load = slotLoads_[static_cast<std::size_t>(slot)];
        const std::uint64_t wanted = load.wanted.load(std::memory_order_acquire);
        const std::uint32_t made = load.made.load(std::memory_order_relaxed);
        if (GenerationOf(wanted) == made) {
            continue;
        }
        const int package = PackageOf(wanted), multisound = MultiSoundOf(wanted);
        // Files are read before the lock is taken; the render that the lock keeps out is skipped
        // only while the multisound is put in place.
        storage_->PrepareMultiSound(package, multisound);
        storage_->Lock();
        storage_->LoadMultiSound(package, multisound, slot, true);
        ZonesChanged(); // before the load shows as made
        load.made.store(GenerationOf(wanted), std::memory_order_release);
        storage_->Unlock();
        PCM::SampleReaderQueue::Shared().LoadsMade(static_cast<int>(GenerationOf(wanted) - made));
        if (package >= 0 && package < packageCount_) {
            CountMultiSounds_(package);
        }
    }
    if (recountWanted_.exchange(false, std::memory_order_acq_rel)) {
        for (int package = 0; package < packageCount_; ++package) {
            if (multiSoundCounts_[static_cast<std::size_t>(package)].load(std::memory_order_relaxed) == 0) {
                storage_->EnsureMasterParameter_(package);
                CountMultiSounds_(package);
            }
        }
    }
}

int QTGStorageSampleSource::StartVoice(int slot, int zone, int key) {
    return storage_->StartVoice(slot, zone, key);
}

int QTGStorageSampleSource::StopVoice(int slot, int handle) {
    return storage_->StopVoice(slot, handle);
}

const SampleParameter* QTGStorageSampleSource::GetZone(int slot, int handle) {
    if (SlotLoading(slot)) {
        return nullptr; // what the slot held is on its way out
    }
    return storage_->GetZone(slot, handle);
}

PCM::PCMReadResult QTGStorageSampleSource::Read(int slot, int handle, std::uint32_t sampleIndex) {
    return storage_->Read(slot, handle, sampleIndex);
}

// The tone generator stops every handle it still holds before it calls this; the storage keeps no other
// engine voices for it.
void QTGStorageSampleSource::InvalidateVoices() {
    ZonesChanged();
}

void QTGStorageSampleSource::Resume() {
    storage_->Resume();
}

void QTGStorageSampleSource::Suspend() {
    storage_->Suspend();
}

} // namespace vesk::bramel::plugin::QTG
