/*
 * Routes each voice's sample reads either to memory or to the shared streaming engine. Registering
 * a slot sets its kind and top key; StartVoice turns a zone of the slot into a handle, Read and
 * GetZone resolve that handle, and StopVoice retires it. Loads and renders exclude each other
 * through one process-wide mutex, held from BeginRender to EndRender. The voice calls take no lock
 * themselves and rely on the caller holding it.
 */
#include "core/pcm/storage/PCMStorage.h"

#include <algorithm>

#include "core/pcm/stream/VirtualPCMEngine.h"

namespace vesk::bramel::PCM {

std::mutex PCMStorage::globalMutex;
std::int16_t* PCMStorage::whitePage = nullptr;
VirtualPCM::VirtualPCMEngine* PCMStorage::pVirtualPCMEngine = nullptr;
std::atomic<int> PCMStorage::staticVoiceCount{0};
int PCMStorage::referenceCount = 0;

// A negative slot count becomes zero. The other slot vectors take their size from slotKind, so it
// has to stay declared before them.
PCMStorage::PCMStorage(int slots, int waveCapacity, int voiceCapacity)
    : slotKind(static_cast<std::size_t>(std::max(slots, 0)), kStorageNone), slotTopKey(slotKind.size(), 0),
      slotWaveIds(slotKind.size()),
      memoryEngine(std::make_unique<MemoryPCMEngine>(static_cast<int>(slotKind.size()))),
      slotSamples_(slotKind.size(), nullptr) {
    {
        // The first storage makes the zero page and the streaming engine; later ones share them.
        std::lock_guard guard(globalMutex);
        if (referenceCount == 0) {
            whitePage = new std::int16_t[kZeroPageSamples]();
            // Only the capacities of the storage that creates the engine take effect; later ones
            // get the engine as it stands.
            pVirtualPCMEngine = new VirtualPCM::VirtualPCMEngine(waveCapacity, voiceCapacity);
            pVirtualPCMEngine->Start();
        }
        ++referenceCount;
        zeroPage = whitePage;
    }
    // Indexed by engine voice id, hence sized from the engine's own capacity and not from the
    // argument.
    zoneOfVoice.assign(static_cast<std::size_t>(std::max(pVirtualPCMEngine->VoiceCapacity(), 1)), 0);
    activeVoiceIds.reserve(zoneOfVoice.size());
    for (auto& ids : slotWaveIds) {
        ids.reserve(64);
    }
}

PCMStorage::~PCMStorage() {
    {
        // FreeVirtualStorage nests inside this guard through the depth count. The scope must end
        // before globalMutex is locked directly below, because the mutex itself is not recursive.
        Guard guard(*this);
        // Streamed voices and waves of this storage go with it, so their pages and file slots do not
        // stay taken in the shared engine.
        for (const int voiceId : activeVoiceIds) {
            pVirtualPCMEngine->InvalidateVoice(voiceId);
        }
        activeVoiceIds.clear();
        for (int slot = 0; slot < Slots(); ++slot) {
            FreeVirtualStorage(slot);
        }
    }
    memoryEngine.reset();
    std::lock_guard guard(globalMutex);
    if (--referenceCount == 0) {
        delete pVirtualPCMEngine;
        pVirtualPCMEngine = nullptr;
        delete[] whitePage;
        whitePage = nullptr;
    }
}

// Builds nesting on a plain mutex from an owner and a depth. A relaxed load suffices: a thread
// finds its own id here only if it stored it itself. The owner is kept per storage, so a thread
// holding the lock through one storage must not lock another.
void PCMStorage::Lock() {
    if (lockOwner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        ++lockDepth;
        return;
    }
    lock.lock();
    lockOwner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    lockDepth = 1;
}

bool PCMStorage::TryLock() {
    if (lockOwner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        ++lockDepth;
        return true;
    }
    if (!lock.try_lock()) {
        return false;
    }
    lockOwner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    lockDepth = 1;
    return true;
}

void PCMStorage::Unlock() {
    if (--lockDepth == 0) {
        // Cleared before the mutex is released; afterwards, this store could wipe the id a new
        // owner has just written.
        lockOwner_.store(std::thread::id{}, std::memory_order_relaxed);
        lock.unlock();
    }
}

// True leaves the lock held until EndRender. After false, EndRender must not be called, since its
// Unlock would lower a depth this thread does not own.
bool PCMStorage::BeginRender() {
    // A live render skips the block while a load holds the lock; an offline one waits for it.
    if (VirtualPCM::VirtualPCMEngine::OfflineRendering()) {
        Lock();
    } else if (!TryLock()) {
        return false;
    }
    pVirtualPCMEngine->RenderBegin();
    return true;
}

void PCMStorage::EndRender() {
    pVirtualPCMEngine->RenderEnd();
    voiceCountOut->store(liveVoices, std::memory_order_relaxed);
    Unlock();
}

void PCMStorage::SkipRender() {
    pVirtualPCMEngine->RenderSkipped();
}

void PCMStorage::SetSlotMultiSample_(int slot, const MultiSample* sample) {
    if (IsSlot_(slot)) {
        slotSamples_[static_cast<std::size_t>(slot)] = sample;
    }
}

void PCMStorage::RegisterMemoryStorage(int slot, int topKey, MultiSampleMemory* memory) {
    if (!IsSlot_(slot)) {
        return;
    }
    Guard guard(*this);
    if (slotKind[slot] == kStorageVirtual) {
        FreeVirtualStorage(slot);
    }
    slotKind[slot] = kStorageMemory;
    slotTopKey[slot] = topKey;
    memoryEngine->Register(slot, memory);
}

void PCMStorage::RegisterVirtualStorage(int slot, int topKey, const std::string& dataPath,
                                        const std::vector<std::uint32_t>& starts,
                                        const std::vector<std::uint32_t>& loopStarts,
                                        const std::vector<std::uint32_t>& ends,
                                        const std::vector<float>& rootFrequencies, int count) {
    if (!IsSlot_(slot)) {
        return;
    }
    Guard guard(*this);
    if (slotKind[slot] == kStorageVirtual) {
        // The old ids must go first: new ones are appended to the same list, where the index has
        // to equal the zone index.
        FreeVirtualStorage(slot);
    }
    slotKind[slot] = kStorageVirtual;
    slotTopKey[slot] = topKey;
    memoryEngine->Register(slot, nullptr);
    // The shortest input bounds the loop: a count of 5 with four root frequencies registers four
    // waves.
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(count, 0)), starts.size(),
                                    loopStarts.size(), ends.size(), rootFrequencies.size()});
    for (std::size_t i = 0; i < n; ++i) {
        // A negative id is stored as well, so later zones keep their index.
        slotWaveIds[slot].push_back(
            pVirtualPCMEngine->RegisterWave(dataPath, starts[i], loopStarts[i], ends[i], rootFrequencies[i]));
    }
}

// Leaves the slot's kind unchanged; with the list empty, StartVoice finds no wave for any zone and
// passes -1 to the engine.
void PCMStorage::FreeVirtualStorage(int slot) {
    if (!IsSlot_(slot)) {
        return;
    }
    Guard guard(*this);
    for (const int waveId : slotWaveIds[slot]) {
        if (waveId >= 0) {
            pVirtualPCMEngine->InvalidateWave(waveId);
        }
    }
    slotWaveIds[slot].clear();
}

// A memory voice stores its zone in the table; a streamed one stores the engine's voice id, with
// the zone kept in zoneOfVoice. When no handle can be given the zone index is returned, which Read
// answers with an empty result as long as it is below handleBase.
int PCMStorage::StartVoice(int slot, int zone, int key) {
    const int handle = handleBase + nextHandle;
    ++nextHandle;
    ++liveVoices;
    // The largest handle is 4096 + 2147479551 = 2147483647, the highest int, so the sum above
    // cannot overflow.
    if (nextHandle < 0 || nextHandle > 0x7FFFFFFF - handleBase) {
        nextHandle = 0; // after 2^31 - 4096 starts the handles begin again at the base
    }
    switch (SlotKind(slot)) {
    case kStorageMemory:
        if (!voices.Insert(handle, {zone, key, kStorageMemory})) {
            return zone;
        }
        return handle;
    case kStorageVirtual: {
        const std::vector<int>& waves = slotWaveIds[slot];
        const int waveId = zone >= 0 && zone < static_cast<int>(waves.size()) ? waves[zone] : -1;
        const int voiceId = pVirtualPCMEngine->GenerateVoice(waveId, key);
        if (voiceId == -1) {
            return zone;
        }
        // The engine voice already exists here; if the table refuses it, it must be invalidated,
        // as no handle would be left to stop it.
        if (!voices.Insert(handle, {voiceId, key, kStorageVirtual})) {
            pVirtualPCMEngine->InvalidateVoice(voiceId);
            return zone;
        }
        activeVoiceIds.push_back(voiceId);
        if (voiceId < static_cast<int>(zoneOfVoice.size())) {
            zoneOfVoice[voiceId] = zone;
        }
        return handle;
    }
    default:
        return zone;
    }
}

int PCMStorage::ZoneOfEntry_(const VoiceHandleTable::Entry& entry) const {
    if (entry.kind == kStorageVirtual) {
        return entry.value >= 0 && entry.value < static_cast<int>(zoneOfVoice.size())
                   ? zoneOfVoice[entry.value]
                   : 0;
    }
    return entry.value;
}

int PCMStorage::StopVoice(int /*slot*/, int handle) {
    const VoiceHandleTable::Entry* found = voices.Find(handle);
    if (found == nullptr) {
        return 0;
    }
    // Copied because Erase may shift another voice's entry into the cell that found points to.
    const VoiceHandleTable::Entry entry = *found;
    const int zone = ZoneOfEntry_(entry);
    voices.Erase(handle);
    if (entry.kind == kStorageVirtual) {
        // The order of the ids carries no meaning, so the last one fills the gap instead of
        // shifting the rest.
        auto it = std::find(activeVoiceIds.begin(), activeVoiceIds.end(), entry.value);
        if (it != activeVoiceIds.end()) {
            *it = activeVoiceIds.back();
            activeVoiceIds.pop_back();
            pVirtualPCMEngine->InvalidateVoice(entry.value);
        }
    }
    --liveVoices;
    return zone;
}

// Below handleBase the argument is itself a zone index. An unknown handle is kept as a zone number
// of 4096 or more, which the range check rejects for any multisample with fewer zones.
const SampleParameter* PCMStorage::GetZone(int slot, int handle) const {
    int zone = handle;
    if (handle >= handleBase) {
        if (const VoiceHandleTable::Entry* entry = voices.Find(handle)) {
            zone = ZoneOfEntry_(*entry);
        }
    }
    if (!IsSlot_(slot)) {
        return nullptr;
    }
    const MultiSample* sample = slotSamples_[static_cast<std::size_t>(slot)];
    if (sample == nullptr || zone < 0 || zone >= static_cast<int>(sample->zones.size())) {
        return nullptr;
    }
    return &sample->zones[static_cast<std::size_t>(zone)];
}

PCMReadResult PCMStorage::Read(int slot, int handle, std::uint32_t sampleIndex) {
    if (handle < handleBase || !IsSlot_(slot)) {
        return {};
    }
    const VoiceHandleTable::Entry* entry = voices.Find(handle);
    if (entry == nullptr) {
        return {};
    }
    // Tested before the kind, so it covers memory and streamed slots alike: with a top key of 96,
    // key 97 gets the zero page and key 96 still gets samples.
    if (slotTopKey[slot] < entry->key) {
        return {zeroPage, static_cast<std::uint32_t>(zeroPageLength)};
    }
    // A handle reads only from the kind of storage it was started on: after the slot changed kind,
    // its value no longer names anything there.
    if (slotKind[slot] == kStorageVirtual && entry->kind == kStorageVirtual && entry->value != -1) {
        return pVirtualPCMEngine->Read(entry->value, sampleIndex);
    }
    if (slotKind[slot] == kStorageMemory && entry->kind == kStorageMemory) {
        return memoryEngine->Read(slot, sampleIndex);
    }
    return {};
}

} // namespace vesk::bramel::PCM
