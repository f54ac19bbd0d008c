// What the sample-based tone generator needs of its sample storage: multisound loading into slots,
// voice handles, zone records and sample reads, the storage lock held across a render and the
// streaming engine's render and idle flags. QTGStorageSampleSource serves it from BramelPCMStorage.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/pcm/PCMReadResult.h"
#include "core/pcm/SampleParameter.h"

namespace vesk::bramel::plugin::QTG {

class QTGSampleSource {
public:
    virtual ~QTGSampleSource() = default;

    // Start of a render: tries the storage lock, raises the engine's render flag and flushes its
    // completed tasks; false when the storage is busy (the block is not rendered, and EndRender is
    // not called). End of a render: publishes the engine's indices, clears the render flag, releases
    // one deferred engine voice, copies the live voice count and releases the lock.
    virtual bool BeginRender() = 0;
    virtual void EndRender() = 0;
    // The streaming engine's idle flag: set while no tone generator renders; clearing it wakes the
    // streaming thread.
    virtual void SetEngineIdle(bool idle) = 0;

    // Number of multisounds of a package (its parameter file is read first when not yet read; a
    // source that reads off the calling thread answers what it knows and reads it for later calls).
    virtual int GetNumMultisounds(int package) = 0;
    // Puts the multisound into the slot. `asynchronous`: the caller (the render thread) does not
    // wait; the slot answers no zones until the multisound is in place.
    virtual void LoadMultiSound(int package, int multisound, int slot, bool asynchronous) = 0;

    // Whether the slot has a load asked for and not yet in place (it answers no zones meanwhile).
    virtual bool SlotLoading(int /*slot*/) const { return false; }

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

    // Counts the events after which GetZone may answer otherwise for a handle or zone index it answered
    // before (a slot's multisound asked for, put in place or replaced, the voices dropped): a reader that
    // keeps what a zone says reads it again once the count moved. Read on the render thread.
    std::uint32_t ZoneChanges() const { return zoneChanges_.load(std::memory_order_acquire); }

protected:
    // A source calls this whenever GetZone's answers may change, before it answers anew.
    void ZonesChanged() { zoneChanges_.fetch_add(1, std::memory_order_acq_rel); }

private:
    std::atomic<std::uint32_t> zoneChanges_{0};
};

} // namespace vesk::bramel::plugin::QTG
