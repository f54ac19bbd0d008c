// The app's build of the virtual-analogue synthesizer: two timbres and a smooth sound transition
// between them on a program change (the timbre that was playing keeps its notes until they end, new
// notes start on the other one), and a message intake that lets held notes of the previous timbre take
// their note-offs, controllers and pedal. Everything else is the plug-in's processor.
//
// Threads: setSmoothSoundTransition on any thread (it only writes two atomic flags); switchTimbre,
// process2 and RefreshTimbre on the render thread; the rest as the plug-in's processor says.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tonegen/va/TundrelPlugin.h"

namespace vesk::bramel::plugin::va {

class AppTundrelPlugin final : public TundrelPlugin {
public:
    AppTundrelPlugin();

    void process2(morv::ProcessDataStructure& data) override;
    void switchTimbre() override;
    void setSmoothSoundTransition(bool on) override;
    void resume() override { SetResumed(true); }
    void suspend() override { SetResumed(false); }
    // Suspended with nothing left to render (no tail, fade or transition change): a block only writes
    // silence.
    bool isAtRest() const override;

    // Counts as a render input (as setSmoothSoundTransition does): an instrument at rest is taken to
    // stay so until one arrives.
    void SetResumed(bool resumed);
    void RefreshTimbre(std::size_t index);
    void RouteMessages(const std::vector<morv::MidiMessage>& messages);

    // The folder of the synthesizer's sample data for the voicing editor: kind 0 the container's
    // "TundrelSamples" folder ("" without a container); any other kind "".
    static std::string SampleFolder(int kind);

    // Read access for tests.
    bool TransitionApplied() const;
    bool TransitionInProgress() const;
    std::size_t CurrentTimbre() const;

private:
    void ApplyTransitionChange_();
    void ApplyResumed_(bool resumed);

    std::atomic<std::uint8_t> transitionRequested_{0};
    std::atomic<std::uint8_t> transitionChanged_{0};
};

} // namespace vesk::bramel::plugin::va
