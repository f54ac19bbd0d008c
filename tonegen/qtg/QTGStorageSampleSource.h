// The tone generator's sample source over its own BramelPCMStorage: the storage's voice handles, zones
// and reads, its lock held across a render, and the shared streaming engine's render cycle.
#pragma once

#include <memory>
#include <vector>

#include "core/pcm/PCMFileInfo.h"
#include "tonegen/qtg/QTGSampleSource.h"

namespace vesk::bramel::PCM {
class BramelPCMStorage;
}

namespace vesk::bramel::plugin::QTG {

class QTGStorageSampleSource : public QTGSampleSource {
public:
    // Builds the storage over the given package files (slots, waves and engine voices as the tone
    // generator asks for them).
    explicit QTGStorageSampleSource(std::vector<PCM::PCMFileInfo> files);
    ~QTGStorageSampleSource() override;

    void BeginRender() override;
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

private:
    std::unique_ptr<PCM::BramelPCMStorage> storage_;
};

} // namespace vesk::bramel::plugin::QTG
