#include "tonegen/qtg/QTGStorageSampleSource.h"

#include "core/pcm/storage/BramelPCMStorage.h"
#include "tonegen/qtg/QTGConstants.h"

namespace vesk::bramel::plugin::QTG {

QTGStorageSampleSource::QTGStorageSampleSource(std::vector<PCM::PCMFileInfo> files)
    : storage_(std::make_unique<PCM::BramelPCMStorage>(std::move(files), kStorageSlots, kStorageWaves,
                                                         kStorageEngineVoices)) {}

QTGStorageSampleSource::~QTGStorageSampleSource() = default;

void QTGStorageSampleSource::BeginRender() { storage_->BeginRender(); }

void QTGStorageSampleSource::EndRender() { storage_->EndRender(); }

// Clearing happens in BeginRender, which wakes the streaming thread when it slept.
void QTGStorageSampleSource::SetEngineIdle(bool idle) {
    if (idle) {
        storage_->SkipRender();
    }
}

int QTGStorageSampleSource::GetNumMultisounds(int package) {
    if (storage_->MultiSounds(package).empty()) {
        storage_->EnsureMasterParameter_(package);
    }
    return static_cast<int>(storage_->MultiSounds(package).size());
}

void QTGStorageSampleSource::LoadMultiSound(int package, int multisound, int slot, bool asynchronous) {
    storage_->LoadMultiSound(package, multisound, slot, asynchronous);
}

int QTGStorageSampleSource::StartVoice(int slot, int zone, int key) { return storage_->StartVoice(slot, zone, key); }

int QTGStorageSampleSource::StopVoice(int slot, int handle) { return storage_->StopVoice(slot, handle); }

const SampleParameter* QTGStorageSampleSource::GetZone(int slot, int handle) {
    return storage_->GetZone(slot, handle);
}

PCM::PCMReadResult QTGStorageSampleSource::Read(int slot, int handle, std::uint32_t sampleIndex) {
    return storage_->Read(slot, handle, sampleIndex);
}

// The tone generator stops every handle it still holds before it calls this; the storage keeps no other
// engine voices for it.
void QTGStorageSampleSource::InvalidateVoices() {}

void QTGStorageSampleSource::Resume() { storage_->Resume(); }

void QTGStorageSampleSource::Suspend() { storage_->Suspend(); }

} // namespace vesk::bramel::plugin::QTG
