/*
 * Hands the page fill to the engine's ReadLine and later returns the task's holds, page before
 * wave.
 */
#include "core/pcm/stream/PageInitTask.h"

#include "core/pcm/stream/VirtualPCMEngine.h"

namespace vesk::bramel::PCM::VirtualPCM {

void PageInitTask::Process() {
    engine_->ReadLine(file_, wave_, page_);
}

void PageInitTask::PostProcess() {
    const int waveId = wave_->waveId;
    engine_->ReleasePage(page_);
    engine_->ReleaseWave(waveId);
}

} // namespace vesk::bramel::PCM::VirtualPCM
