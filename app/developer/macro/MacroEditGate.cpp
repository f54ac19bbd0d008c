/*
 * Counts nested pauses so that they share one stop: the first enter_ stops a running output and
 * notes in restart_ whether that worked, and the last leave_ starts it again only in that case.
 */
#include "app/developer/macro/MacroEditGate.h"

#include "app/engine/AudioIO.h"

namespace vesk::morv {

MacroEditGate::MacroEditGate(AudioIO* output) : output_(output) {}

MacroEditGate::Pause::Pause(MacroEditGate* gate) : gate_(gate) {
    if (gate_ != nullptr) {
        gate_->enter_();
    }
}

// The source gives up the gate, otherwise both destructors would call leave_ for one enter_.
MacroEditGate::Pause::Pause(Pause&& other) noexcept : gate_(other.gate_) {
    other.gate_ = nullptr;
}

MacroEditGate::Pause::~Pause() {
    if (gate_ != nullptr) {
        gate_->leave_();
    }
}

void MacroEditGate::enter_() {
    if (depth_++ > 0 || output_ == nullptr) {
        return;
    }
    // The output's stop returns once its render callback has finished: from here on nothing renders.
    restart_ = output_->isRunning() && output_->stop() == 0;
    if (restart_) {
        ++stops_;
    }
}

void MacroEditGate::leave_() {
    if (--depth_ > 0) {
        return;
    }
    if (restart_ && output_ != nullptr) {
        output_->start();
    }
    restart_ = false;
}

} // namespace vesk::morv
