/*
 * Loads multisounds into numbered slots, either held in memory or streamed from the data file, and
 * releases them again. A load takes the cached zone records, picks a storage type from them and
 * runs the matching loader, which fills the slot's state, sets the slot's sample and registers it
 * for playback. Zones, paths and storage types are cached, so PrepareMultiSound can do the file
 * lookups before LoadMultiSound needs them. Loading and releasing hold a Guard, which nested calls
 * take again.
 */
#include "core/pcm/storage/BramelPCMStorage.h"

#include <algorithm>
#include <cmath>

#include "core/pcm/MasterParameterReader.h"
#include "core/pcm/MultiSampleList.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "core/pcm/ParameterReader.h"
#include "core/pcm/stream/VirtualPCMEngine.h"

namespace vesk::bramel::PCM {

namespace {

// Empty lists to return by reference when the package index is out of range.
const std::vector<MultiSoundInfo> kNoMultiSounds;
const std::vector<SampleParameter> kNoZones;

int TopKeyOf(const std::vector<SampleParameter>& zones) {
    int top = 0;
    for (const SampleParameter& zone : zones) {
        top = std::max(top, static_cast<int>(zone.topKey));
    }
    return top;
}

} // namespace

BramelPCMStorage::BramelPCMStorage(std::vector<PCMFileInfo> fileList, int slots, int waveCapacity,
                                   int voiceCapacity)
    : PCMStorage(slots, waveCapacity, voiceCapacity), files(std::move(fileList)),
      masterParameters(files.size()), slotStates(static_cast<std::size_t>(std::max(slots, 0))) {
    // Reads each package's multisound table up front; a package whose table stays empty is tried
    // again by LoadSampleParameter_.
    for (int package = 0; package < static_cast<int>(files.size()); ++package) {
        EnsureMasterParameter_(package);
    }
}

// Goes through ReleaseMultiSample so that slot pointers, memory registrations and reference counts
// are undone as in a normal release.
BramelPCMStorage::~BramelPCMStorage() {
    Guard guard(*this);
    for (MultiSampleState& state : slotStates) {
        if (state.HoldsAny()) {
            ReleaseMultiSample(state);
        }
    }
}

void BramelPCMStorage::EnsureMasterParameter_(int package) {
    // An empty table counts as not read yet, so a file that was missing earlier can still be
    // picked up by a later call.
    if (!IsPackage_(package) || !masterParameters[package].empty()) {
        return;
    }
    const std::string path = PathResolver::ResolvePath(package, files[package].multiSoundFile.c_str());
    MasterParameterReader::ReadFrom(path, masterParameters[package]);
}

const std::vector<MultiSoundInfo>& BramelPCMStorage::MultiSounds(int package) const {
    return IsPackage_(package) ? masterParameters[package] : kNoMultiSounds;
}

const std::vector<SampleParameter>& BramelPCMStorage::LoadSampleParameter_(int package, int multisound) {
    if (!IsPackage_(package)) {
        return kNoZones;
    }
    // The lookup makes an empty entry on first use. Empty means not loaded, so a failed read is
    // repeated on the next call.
    std::vector<SampleParameter>& zones = zoneCache[Key_(package, multisound)];
    if (!zones.empty()) {
        return zones;
    }
    EnsureMasterParameter_(package);
    const std::vector<MultiSoundInfo>& multiSounds = masterParameters[package];
    if (multisound < 0 || multisound >= static_cast<int>(multiSounds.size())) {
        return zones;
    }
    auto cached = zonePathCache.find(package);
    std::string path = cached != zonePathCache.end() ? cached->second : std::string();
    if (path.empty()) {
        path = PathResolver::ResolvePath(package, files[package].zoneFile.c_str());
        // Only a path that was found is cached; otherwise the next call resolves it again.
        if (!path.empty()) {
            zonePathCache[package] = path;
        }
    }
    ParameterReader::ReadFrom(path, multiSounds[multisound], zones);
    return zones;
}

// Chooses between memory and streaming by total size and by how fast the zones are played. The
// choice is cached per multisound, but kStorageNone is not, so a multisound whose zones load later
// still gets a real decision.
int BramelPCMStorage::DetectStorageType_(int package, int multisound,
                                         const std::vector<SampleParameter>& zones) {
    if (!IsPackage_(package) || multisound < 0 ||
        multisound >= static_cast<int>(masterParameters[package].size()) || zones.empty()) {
        return kStorageNone;
    }
    const std::uint64_t key = Key_(package, multisound);
    if (auto it = storageTypeCache.find(key); it != storageTypeCache.end()) {
        return it->second;
    }
    // Total size in samples, a recording shared by several zones counted once.
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const bool shared =
            std::any_of(zones.begin(), zones.begin() + static_cast<std::ptrdiff_t>(i),
                        [&](const SampleParameter& earlier) { return earlier.start == zones[i].start; });
        if (!shared && zones[i].end >= zones[i].start) {
            // Byte offsets become samples, plus one for the guard slot: start 0 and end 200 count
            // as 101.
            total += (zones[i].end - zones[i].start) / 2 + 1;
        }
    }
    // Highest pitch ratio each zone is played at, up to the limit key.
    const int limit = package == kPackageWithLowRatioLimit ? kRatioLimitKeyPackage5 : kRatioLimitKey;
    std::vector<double> ratios;
    double highest = 1.0;
    for (const SampleParameter& zone : zones) {
        const double root = zone.rootKey + zone.fine * 0.01;
        // The zone's highest key, capped at the limit, against its root: root 60, fine 0 and top
        // key 72 give 2.0, twice the recorded speed, if the limit is 72 or more.
        const double ratio = std::pow(2.0, (std::min(limit, static_cast<int>(zone.topKey)) - root) / 12.0);
        ratios.push_back(ratio);
        highest = std::max(highest, ratio);
        // Zones after the first one to reach the limit key are not weighed, so the order of the
        // zones matters.
        if (zone.topKey >= limit) {
            break;
        }
    }
    int kind;
    // A small multisound is kept in memory whatever its pitch ratios are.
    if (total < kStreamThresholdSamples) {
        kind = kStorageMemory;
    } else if (highest <= kStreamMaxPitchRatio) {
        kind = kStorageVirtual;
    } else if (ratios.size() == 1) {
        kind = kStorageMemory;
    } else {
        // Only the last zone walked may go above the ratio streaming keeps up with.
        const double others = *std::max_element(ratios.begin(), ratios.end() - 1);
        // With ratios 1.2, 1.8 and 4.0 only 1.8 is compared with the streaming limit; the last
        // zone's 4.0 does not count.
        kind = std::max(1.0, others) > kStreamMaxPitchRatio ? kStorageMemory : kStorageVirtual;
    }
    storageTypeCache[key] = kind;
    return kind;
}

// Fills the zone, storage type and data path caches without touching a slot.
void BramelPCMStorage::PrepareMultiSound(int package, int multisound) {
    if (!IsPackage_(package)) {
        return;
    }
    const std::vector<SampleParameter>& zones = LoadSampleParameter_(package, multisound);
    if (DetectStorageType_(package, multisound, zones) != kStorageNone) {
        (void)DataPath_(package);
    }
}

void BramelPCMStorage::LoadMultiSound(int package, int multisound, int slot, bool asynchronous) {
    if (!IsSlot_(slot)) {
        return;
    }
    // Held from the zone lookup to the end of the loader. The loader and ReleaseMultiSample take
    // it again on the same thread, so Guard must allow nesting.
    Guard guard(*this);
    const std::vector<SampleParameter>& zones = LoadSampleParameter_(package, multisound);
    switch (DetectStorageType_(package, multisound, zones)) {
    case kStorageMemory:
        LoadMemoryMultiSound_(package, multisound, slot, zones, asynchronous);
        break;
    case kStorageVirtual:
        LoadVirtualMultiSound_(package, multisound, slot, zones);
        break;
    // Without usable zones the slot keeps what it held before.
    default:
        break;
    }
}

// Does not check the index, so callers must pass a valid package. An empty path is resolved again
// on the next call.
const std::string& BramelPCMStorage::DataPath_(int package) {
    std::string& path = dataPathCache[package];
    if (path.empty()) {
        path = PathResolver::ResolvePath(package, files[package].sampleDataFile.c_str());
    }
    return path;
}

// Gives the slot's state ready to be filled, releasing another multisound it may hold. Null means
// a bad index or that this multisound is already there; the loaders stop in both cases.
MultiSampleState* BramelPCMStorage::FreeSlotFor_(int package, int multisound, int slot) {
    if (!IsSlot_(slot) || !IsPackage_(package)) {
        return nullptr;
    }
    MultiSampleState& state = slotStates[static_cast<std::size_t>(slot)];
    if (state.Holds(package, multisound)) {
        return nullptr; // already loaded: nothing to do
    }
    if (state.HoldsAny()) {
        ReleaseMultiSample(state);
    }
    return &state;
}

void BramelPCMStorage::LoadMemoryMultiSound_(int package, int multisound, int slot,
                                             const std::vector<SampleParameter>& zones, bool asynchronous) {
    Guard guard(*this);
    MultiSampleState* slotState = FreeSlotFor_(package, multisound, slot);
    if (slotState == nullptr) {
        return;
    }
    MultiSampleState& state = *slotState;
    const std::string path = DataPath_(package);
    // The callback captures locals by reference, so it must run before Load returns, for
    // asynchronous loads too.
    MemoryMultiSampleLoader::Load(package, multisound, zones, path, asynchronous, [&](MultiSample* sample) {
        state = MultiSampleState{1, 1, package, multisound, kStorageMemory, sample};
        SetSlotMultiSample_(slot, sample);
        RegisterMemoryStorage(slot, sample->topKey, sample->memory.get());
    });
}

void BramelPCMStorage::LoadVirtualMultiSound_(int package, int multisound, int slot,
                                              const std::vector<SampleParameter>& zones) {
    Guard guard(*this);
    MultiSampleState* slotState = FreeSlotFor_(package, multisound, slot);
    if (slotState == nullptr) {
        return;
    }
    MultiSampleState& state = *slotState;
    auto* sample = new MultiSample;
    sample->package = package;
    sample->multisound = multisound;
    // A copy, because the offsets are halved below. The cached zones must keep byte offsets, or
    // the next load would halve them again.
    sample->zones = zones;
    sample->topKey = TopKeyOf(zones);
    state = MultiSampleState{1, 1, package, multisound, kStorageVirtual, sample};
    SetSlotMultiSample_(slot, sample);

    // Streamed zones address the data file by sample index.
    std::vector<std::uint32_t> starts, loopStarts, ends;
    std::vector<float> rootFrequencies;
    for (SampleParameter& zone : sample->zones) {
        // Byte 200 becomes sample 100. ParameterReader lets only even offsets through, so nothing
        // is lost.
        zone.start /= 2;
        zone.loopStart /= 2;
        zone.end /= 2;
        starts.push_back(zone.start);
        loopStarts.push_back(zone.loopStart);
        ends.push_back(zone.end);
        // Root key as a frequency: key 69 with fine 0 gives 440 Hz, key 57 gives 220 Hz.
        rootFrequencies.push_back(
            static_cast<float>(440.0 * std::pow(2.0, (zone.rootKey + zone.fine * 0.01 - 69.0) / 12.0)));
    }
    // Entry i of each list belongs to zone i, so the lists must stay equally long and in zone
    // order.
    RegisterVirtualStorage(slot, sample->topKey, DataPath_(package), starts, loopStarts, ends,
                           rootFrequencies, static_cast<int>(sample->zones.size()));
}

// Empties a slot; on one that is already empty it does no harm, since `loaded` and the pointer are
// tested first.
void BramelPCMStorage::ReleaseMultiSample(MultiSampleState& state) {
    Guard guard(*this);
    if (state.loaded != 0 && state.multiSample != nullptr) {
        // The slot number is the state's distance from the first element, so `state` must be an
        // element of slotStates and not a copy.
        const int slot = static_cast<int>(&state - slotStates.data());
        // The slot lets go of the sample first, because the steps below may free it.
        SetSlotMultiSample_(slot, nullptr);
        if (state.kind == kStorageMemory) {
            // The slot no longer reads the memory, which goes once pending reads are done.
            MemoryEngine().Register(slot, nullptr);
            MultiSampleList::Shared().Release(state.multiSample);
        } else if (state.multiSample->referenceCount.fetch_sub(1) == 1) {
            delete state.multiSample;
        }
    }
    state.loaded = 0;
    state.multiSample = nullptr;
}

// Undoes Suspend. Calls are not counted: one Resume ends the suspension however often Suspend was
// called.
void BramelPCMStorage::Resume() {
    if (suspended) {
        pVirtualPCMEngine->Queue().SetIdleFlag(false);
        suspended = false;
    }
}

// Sets the streaming queue's idle flag once; `suspended` makes repeated calls do nothing.
void BramelPCMStorage::Suspend() {
    if (!suspended) {
        pVirtualPCMEngine->Queue().SetIdleFlag(true);
        suspended = true;
    }
}

} // namespace vesk::bramel::PCM
