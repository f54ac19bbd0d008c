// Base of the streaming thread's work items: Process runs on the streaming thread, PostProcess on
// the audio thread once the finished task comes back through the completion ring.
#pragma once

namespace vesk::bramel::PCM::VirtualPCM {

class Task {
public:
    virtual ~Task() = default;
    virtual void Process() = 0;
    virtual void PostProcess() = 0;
};

} // namespace vesk::bramel::PCM::VirtualPCM
