/*
 * Has the engine read a wave's guard sample and afterwards gives up the task's reference by wave
 * id.
 */
#include "core/pcm/stream/WaveInitTask.h"

#include "core/pcm/stream/VirtualPCMEngine.h"
#include "core/pcm/stream/WaveInfo.h"

namespace vesk::bramel::PCM::VirtualPCM {

void WaveInitTask::Process() {
    engine_->ReadGuardSample(file_, wave_);
}

void WaveInitTask::PostProcess() {
    engine_->ReleaseWave(wave_->waveId);
}

} // namespace vesk::bramel::PCM::VirtualPCM
