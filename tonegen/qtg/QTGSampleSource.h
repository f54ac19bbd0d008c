// What the sample-based tone generator needs of its sample storage: multisound loading into slots,
// voice handles, zone records and sample reads, the storage lock held across a render and the
// streaming engine's render and idle flags. QTGStorageSampleSource serves it from BramelPCMStorage.
#pragma once

#include <cstdint>

#include "core/pcm/PCMReadResult.h"
#include "core/pcm/SampleParameter.h"

namespace vesk::bramel::plugin::QTG {

class QTGSampleSource {
public:
    virtual ~QTGSampleSource() = default;

    // Start of a render: takes the storage lock, raises the engine's render flag and flushes its
    // completed tasks. End of a render: publishes the engine's indices, clears the render flag,
    // releases one deferred engine voice, copies the live voice count and releases the lock.
    virtual void BeginRender() = 0;
    virtual void EndRender() = 0;
    // The streaming engine's idle flag: set while no tone generator renders; clearing it wakes the
    // streaming thread.
    virtual void SetEngineIdle(bool idle) = 0;

    // Number of multisounds of a package (its parameter file is read first when not yet read).
    virtual int GetNumMultisounds(int package) = 0;
    virtual void LoadMultiSound(int package, int multisound, int slot, bool asynchronous) = 0;

    virtual int StartVoice(int slot, int zone, int key) = 0;
    virtual int StopVoice(int slot, int handle) = 0;
    // A handle below kFirstHandle is a zone index; null when the slot holds no such zone.
    virtual const SampleParameter* GetZone(int slot, int handle) = 0;
    virtual PCM::PCMReadResult Read(int slot, int handle, std::uint32_t sampleIndex) = 0;
    // Drops every engine voice this tone generator still holds and clears its handle map.
    virtual void InvalidateVoices() = 0;

    virtual void Resume() = 0;
    virtual void Suspend() = 0;

    // Voice handles start here; smaller results of StartVoice are plain zone indices.
    static constexpr int kFirstHandle = 4096;
};

} // namespace vesk::bramel::plugin::QTG
